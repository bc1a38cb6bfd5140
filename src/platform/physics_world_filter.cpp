// The pair filter: which colliders may meet, by the layer matrix, by pairs told to ignore each
// other and by sharing a body. Bullet asks it in the broadphase and, for a body's compound, per
// child shape.
#include "platform/physics_world_impl.h"

namespace fl {

// The key names only slots, which are reused, so the stored generations must match as well. They
// are kept lower index first: for a at index 7, gen 2 and b at index 3, gen 5, the pair compared
// is (5, 2).
bool PhysicsWorld::Impl::isIgnored(const ColliderRec& a, const ColliderRec& b) const {
  if (ignored.empty()) return false;
  auto it = ignored.find(pairKey(a.index, b.index));
  if (it == ignored.end()) return false;
  uint32_t ga = a.index < b.index ? a.gen : b.gen, gb = a.index < b.index ? b.gen : a.gen;
  return it->second.first == ga && it->second.second == gb;
}

// A group can hold several layers, and one permitted combination is enough. Each round takes the
// lowest set bit and clears it: 1010 in binary tries layer 1, then layer 3. An empty group meets
// nothing.
bool PhysicsWorld::Impl::layersMayCollide(uint32_t g0, uint32_t g1) const {
  while (g0) {
    int l = __builtin_ctz(g0);
    if (matrix[l] & g1) return true;
    g0 &= g0 - 1;
  }
  return false;
}

bool PhysicsWorld::Impl::colliderPairAllowed(const ColliderRec& a, const ColliderRec& b) const {
  // Two colliders without a body both hold kNone, which must not count as sharing one.
  if (a.body != kNone && a.body == b.body) return false;
  if (!(matrix[a.layer] & (1u << b.layer))) return false;
  return !isIgnored(a, b);
}

// A true result is final only for two single colliders. With a compound it means that some child
// may be allowed, so the test has to err towards letting the pair through.
bool PhysicsWorld::Impl::needBroadphaseCollision(btBroadphaseProxy* p0,
                                                 btBroadphaseProxy* p1) const {
  const int f0 = p0->m_collisionFilterMask, f1 = p1->m_collisionFilterMask;
  if (!((f0 | f1) & kHasBodyFlag)) return false;  // static against static: nothing to do
  const uint32_t g0 = static_cast<uint32_t>(p0->m_collisionFilterGroup);
  const uint32_t g1 = static_cast<uint32_t>(p1->m_collisionFilterGroup);
  if (!layersMayCollide(g0, g1)) return false;
  auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
  uint32_t b0 = bodyIndexOf(o0), b1 = bodyIndexOf(o1);
  // This also keeps a carried trigger or mesh from pairing with the body that carries it.
  if (b0 != kNone && b0 == b1) return false;
  if (!((f0 | f1) & kCompoundFlag) && !ignored.empty()) {
    // Both single colliders: the pairwise rules can be settled here. Compound children are
    // settled per child by childPairAllowed.
    const ColliderRec* c0 = resolve(o0, -1);
    const ColliderRec* c1 = resolve(o1, -1);
    if (c0 && c1 && isIgnored(*c0, *c1)) return false;
  }
  return true;
}

// Being static, it reaches the matrix and ignore list through the record's world. Shapes without a
// record, or from different worlds, are let through.
bool PhysicsWorld::Impl::childPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  auto* c0 = static_cast<const ColliderRec*>(s0->getUserPointer());
  auto* c1 = static_cast<const ColliderRec*>(s1->getUserPointer());
  if (!c0 || !c1 || c0->world != c1->world) return true;
  return c0->world->colliderPairAllowed(*c0, *c1);
}

// Compound children have no object in the world and are covered by refreshing their body. Contact
// history is lost, so callers should do this only when a rule really changed.
void PhysicsWorld::Impl::refreshAll() {
  for (auto& c : colliders)
    if (c->inWorld) refresh(c->object.get());
  for (auto& b : bodies)
    if (b->alive) refresh(b->rb.get());
}

void PhysicsWorld::ignoreLayerCollision(int l1, int l2, bool ignore) {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return;
  uint32_t* m = impl_->matrix;
  // Both rows are changed together, because colliderPairAllowed looks at just one of them.
  // Ignoring 2 and 5 clears bit 5 in row 2 and bit 2 in row 5.
  const uint32_t before1 = m[l1], before2 = m[l2];
  if (ignore) {
    m[l1] &= ~(1u << l2);
    m[l2] &= ~(1u << l1);
  } else {
    m[l1] |= 1u << l2;
    m[l2] |= 1u << l1;
  }
  if (m[l1] != before1 || m[l2] != before2) impl_->refreshAll();
}

bool PhysicsWorld::getIgnoreLayerCollision(int l1, int l2) const {
  // Layers out of range report as not ignored, matching the setter, which leaves them alone.
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return false;
  return !(impl_->matrix[l1] & (1u << l2));
}

void PhysicsWorld::ignoreCollision(ColliderId a, ColliderId b, bool ignore) {
  ColliderRec* ca = impl_->col(a);
  ColliderRec* cb = impl_->col(b);
  if (!ca || !cb || ca == cb) return;
  const uint64_t key = Impl::pairKey(ca->index, cb->index);
  const ColliderRec* lo = ca->index < cb->index ? ca : cb;
  const ColliderRec* hi = ca->index < cb->index ? cb : ca;
  if (ignore) {
    auto it = impl_->ignored.find(key);
    // An entry with other generations does not count as already set and is overwritten.
    if (it != impl_->ignored.end() && it->second == std::make_pair(lo->gen, hi->gen)) return;
    impl_->ignored[key] = {lo->gen, hi->gen};
  } else {
    if (!impl_->ignored.erase(key)) return;
  }
  // Existing pairs and their contacts must go through the filter again.
  impl_->refresh(impl_->objectOf(*ca));
}

bool PhysicsWorld::getIgnoreCollision(ColliderId a, ColliderId b) const {
  ColliderRec* ca = impl_->col(a);
  ColliderRec* cb = impl_->col(b);
  return ca && cb && impl_->isIgnored(*ca, *cb);
}

}  // namespace fl
