// Contacts: the touching and overlapping pairs after a step, compared with the step before to
// give trigger and collision enter and exit events.
#include "platform/physics_world_impl.h"

namespace fl {

void PhysicsWorld::Impl::collectPairs() {
  scratch.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      ColliderRec* c0 = resolve(o0, pt.m_index0);
      ColliderRec* c1 = resolve(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      const bool trig = c0->trigger || c1->trigger;
      if (trig && pt.getDistance() > 0) continue;  // a trigger needs a real overlap
      PairState ps;
      const bool swap = c0->index > c1->index;
      ps.key = pairKey(c0->index, c1->index);
      ps.seq = static_cast<uint32_t>(scratch.size());
      ps.genA = swap ? c1->gen : c0->gen;
      ps.genB = swap ? c0->gen : c1->gen;
      ps.trigger = trig;
      ps.point = gl(pt.getPositionWorldOnB());
      // Bullet's normal points from body 1 towards body 0.
      ps.normal = gl(pt.m_normalWorldOnB) * (swap ? -1.0f : 1.0f);
      scratch.push_back(ps);
    }
  }
  std::sort(scratch.begin(), scratch.end(), [](const PairState& a, const PairState& b) {
    return a.key != b.key ? a.key < b.key : a.seq < b.seq;
  });
  scratch.erase(std::unique(scratch.begin(), scratch.end(),
                            [](const PairState& a, const PairState& b) { return a.key == b.key; }),
                scratch.end());

  // At most every old pair leaves and every new one comes: room for that at once, so the lists
  // grow once to what the scene needs rather than step by step.
  events.clear();
  enters.clear();
  events.reserve(pairs.size() + scratch.size());
  enters.reserve(scratch.size());
  size_t i = 0, j = 0;
  while (i < pairs.size() || j < scratch.size()) {
    if (j == scratch.size() || (i < pairs.size() && pairs[i].key < scratch[j].key)) {
      events.push_back(makeEvent(pairs[i], false));
      ++i;
    } else if (i == pairs.size() || scratch[j].key < pairs[i].key) {
      enters.push_back(makeEvent(scratch[j], true));
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  events.insert(events.end(), enters.begin(), enters.end());
  pairs.swap(scratch);
}

glm::vec3 PhysicsWorld::Impl::velocityOf(const ColliderRec& c, bool beforeContacts) const {
  if (c.body == kNone) return glm::vec3(0.0f);
  const BodyRec* b = bodyAt(c.body);
  // Kinematic bodies get their velocity from their move inside the step.
  if (beforeContacts && !b->kinematic) return b->preStepVelocity;
  return gl(b->rb->getLinearVelocity());
}

ContactEvent PhysicsWorld::Impl::makeEvent(const PairState& p, bool enter) {
  ContactEvent e;
  const uint32_t ia = static_cast<uint32_t>(p.key >> 32), ib = static_cast<uint32_t>(p.key);
  e.a = ColliderId{ia, p.genA};
  e.b = ColliderId{ib, p.genB};
  e.kind = p.trigger ? (enter ? ContactKind::TriggerEnter : ContactKind::TriggerExit)
                     : (enter ? ContactKind::CollisionEnter : ContactKind::CollisionExit);
  const ColliderRec& ca = *colliders[ia];
  const ColliderRec& cb = *colliders[ib];
  e.ownerA = ca.owner;
  e.ownerB = cb.owner;
  if (enter && !p.trigger) {
    e.point = p.point;
    e.normal = p.normal;
  }
  e.relativeVelocity = velocityOf(cb, enter) - velocityOf(ca, enter);
  return e;
}

const std::vector<ContactEvent>& PhysicsWorld::events() const { return impl_->events; }

}  // namespace fl
