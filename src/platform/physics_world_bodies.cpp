// Rigid bodies: their compound and mass properties, the colliders they carry, and the public
// calls that set, read and push them.
#include "platform/physics_world_impl.h"

namespace fl {

// Takes every child out of a compound, last first, so nothing is moved about; its room stays.
void PhysicsWorld::Impl::clearCompound(btCompoundShape& s) {
  // Only the compound's links to the shapes go; the shapes belong to the colliders and live on.
  for (int i = s.getNumChildShapes() - 1; i >= 0; --i) s.removeChildShapeByIndex(i);
}

// Brings a body's Bullet shape, mass properties and filter bits in line with its colliders.
void PhysicsWorld::Impl::rebuild(BodyRec& b) {
  // Works in a fixed order: take the body out of the world, build the compound about the new
  // centre of mass, set flags and mass, put the transform back, then add the body again. A change
  // to children, mass or the kinematic flag goes through here so these never disagree.
  btRigidBody& rb = *b.rb;
  // Read before principal changes below. The owner's pose is what must stay put; the centre of
  // mass may shift within it.
  const btTransform owner = b.ownerTransform();
  const btVector3 v = rb.getLinearVelocity(), w = rb.getAngularVelocity();
  // A body has a broadphase handle only while it is in the world. A new one from addBody() has
  // none, so removal is skipped and the add further down is its first.
  const bool inWorld = rb.getBroadphaseHandle() != nullptr;
  if (inWorld) world.removeRigidBody(&rb);

  for (uint32_t ci : b.children) colliders[ci]->childIndex = -1;
  // The compound is emptied and filled again rather than made anew, so a body that comes and
  // goes (a pooled shell) keeps its room.
  if (b.compound) clearCompound(*b.compound);
  btVector3 inertia(1, 1, 1);
  uint32_t group = 0;
  // Bullet takes a mass of zero to mean a static body, so a dynamic one needs this floor.
  const float mass = std::max(b.mass, 1e-7f);
  // With no children there is nothing to derive inertia from, so it is simply the mass on each
  // axis: mass 2 gives (2, 2, 2). The group stays 0, as there are no layers to name.
  if (b.children.empty()) {
    b.principal = btTransform::getIdentity();
    rb.setCollisionShape(&b.empty);
    inertia *= mass;
  } else {
    float totalVol = 0;
    for (uint32_t ci : b.children) totalVol += volumeOf(*colliders[ci]);
    childMasses.clear();
    for (uint32_t ci : b.children) {
      ColliderRec& c = *colliders[ci];
      // The staging compound holds the children in the owner's frame, which is what the centre of
      // mass is worked out from.
      staging.addChildShape(bt(c.pose) * c.offset, c.btShape.get());
      // Mass is shared out by volume: a mass of 10 over volumes 3 and 1 gives 7.5 and 2.5. If no
      // child has volume the shares are equal, and the floor keeps a flat child from having a mass
      // of zero.
      float share = totalVol > 0 ? volumeOf(c) / totalVol : 1.0f / b.children.size();
      childMasses.push_back(mass * std::max(share, 1e-6f));
      group |= 1u << c.layer;
    }
    // Bullet wants a body's origin at its centre of mass and its inertia as a diagonal. This
    // yields both: principal is that frame as seen from the owner, inertia the diagonal in it.
    staging.calculatePrincipalAxisTransform(childMasses.data(), b.principal, inertia);
    // Many children are found through a tree of their bounds; the choice is made when the
    // compound is.
    const bool wantTree = b.children.size() > 8;
    // Eight children make do without a tree, nine get one. The compound is replaced only when it
    // crosses that line, otherwise the emptied one is filled again.
    if (!b.compound || (b.compound->getDynamicAabbTree() != nullptr) != wantTree)
      b.compound = std::make_unique<btCompoundShape>(wantTree);
    // Children are stored relative to the centre of mass, so principal times the stored transform
    // gives back the child's place in the owner's frame.
    const btTransform toCom = b.principal.inverse();
    for (size_t i = 0; i < b.children.size(); ++i) {
      ColliderRec& c = *colliders[b.children[i]];
      b.compound->addChildShape(toCom * staging.getChildTransform(static_cast<int>(i)),
                                c.btShape.get());
      // The compound's child i is b.children[i]; the casts depend on this order to turn a Bullet
      // child index into a collider.
      c.childIndex = static_cast<int>(i);
    }
    // The staging compound is shared by the rebuilds, and the next one adds to it without emptying
    // it first.
    clearCompound(staging);
    rb.setCollisionShape(b.compound.get());
    // Bullet reads a zero inertia component as no rotation about that axis. The negated comparison
    // also catches NaN.
    for (int k = 0; k < 3; ++k)
      if (!(inertia[k] > 1e-9f) || !std::isfinite(inertia[k])) inertia[k] = 1e-9f;
  }

  // The flags and mass must be settled before addRigidBody() below, which files static and dynamic
  // bodies differently. Mass 0 also makes Bullet set its static flag, so the other branch clears
  // both flags. The real mass stays in b.mass for the way back.
  if (b.kinematic) {
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.setCollisionFlags((rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT));
  } else {
    rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                    btCollisionObject::CF_STATIC_OBJECT));
    rb.setMassProps(mass, inertia);
  }
  applyFactors(b);
  const btTransform t = owner * b.principal;
  // Both transforms are set alike, so the shift of the centre of mass isn't taken for motion. The
  // world inertia tensor depends on the orientation and so is updated after them.
  rb.setWorldTransform(t);
  rb.setInterpolationWorldTransform(t);
  rb.updateInertiaTensor();
  rb.setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : v);
  rb.setAngularVelocity(b.kinematic ? btVector3(0, 0, 0) : w);
  // The group has one bit for each layer among the children: layers 3 and 5 give 0x28. The mask
  // argument carries flags about the object, not layers.
  world.addRigidBody(&rb, static_cast<int>(group), kHasBodyFlag | kCompoundFlag);
  rb.setGravity(btVector3(0, 0, 0));
  // Comes after the add, since addRigidBody() puts a static-flagged body to sleep and a kinematic
  // one must stay awake. A sleeping dynamic body is woken by a rebuild.
  rb.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  rb.setDeactivationTime(0);
}

void PhysicsWorld::Impl::applyFactors(BodyRec& b) {
  b.rb->setLinearFactor(bt(b.linearFactor()));
  b.rb->setAngularFactor(bt(b.angularFactor()));
}

// Followers are colliders with a Bullet object of their own, outside the compound, so they have to
// be moved by hand whenever the body is.
void PhysicsWorld::Impl::updateFollowers(BodyRec& b) {
  if (b.followers.empty()) return;
  const btTransform owner = b.ownerTransform();
  for (uint32_t ci : b.followers) {
    ColliderRec& c = *colliders[ci];
    btTransform t = owner * bt(c.pose) * c.offset;
    c.object->setWorldTransform(t);
    c.object->setInterpolationWorldTransform(t);
    // The world doesn't refresh the bounds of inactive objects by itself (setForceUpdateAllAabbs
    // is off), so queries would look in the old place.
    world.updateSingleAabb(c.object.get());
  }
}

// ---- bodies

BodyId PhysicsWorld::addBody(const BodyDesc& d) {
  Impl& w = *impl_;
  uint32_t idx;
  // Freed slots are used first. Records are held by pointer, so they keep their address when the
  // list grows; Bullet's user pointer relies on that.
  if (!w.freeBodies.empty()) {
    idx = w.freeBodies.back();
    w.freeBodies.pop_back();
  } else {
    idx = static_cast<uint32_t>(w.bodies.size());
    w.bodies.push_back(std::make_unique<BodyRec>());
    w.bodies.back()->index = idx;
    w.bodies.back()->world = &w;
  }
  BodyRec& b = *w.bodies[idx];
  b.alive = true;
  // Zero, negative, NaN and infinite masses all become a tiny positive one, which keeps 1 / mass
  // in addForce() finite.
  b.mass = d.mass > 0 && std::isfinite(d.mass) ? d.mass : 1e-7f;
  b.useGravity = d.useGravity;
  // With zero as the first argument, std::max turns a NaN into zero as well.
  b.drag = std::max(0.0f, d.drag);
  b.angularDrag = std::max(0.0f, d.angularDrag);
  b.kinematic = d.isKinematic;
  b.constraints = d.constraints;
  b.maxAngularVelocity = d.maxAngularVelocity;
  b.owner = d.owner;
  b.children.clear();
  b.followers.clear();
  b.principal = btTransform::getIdentity();
  // Pushes still waiting from the slot's last body must not reach this one.
  b.linAccel = b.torque = b.angAccel = glm::vec3(0.0f);
  b.hasMovePos = b.hasMoveRot = false;
  btRigidBody::btRigidBodyConstructionInfo ci(b.mass, nullptr, &b.empty, btVector3(1, 1, 1));
  ci.m_linearDamping = 0;
  ci.m_angularDamping = 0;
  // Well below Bullet's defaults of 0.8 and 1.0, so a body must be nearly still before it may
  // sleep.
  ci.m_linearSleepingThreshold = 0.1f;
  ci.m_angularSleepingThreshold = 0.1f;
  if (b.rb) {
    // A slot's Bullet body outlives the body it served: made fresh in the same room.
    b.rb->~btRigidBody();
    new (b.rb.get()) btRigidBody(ci);
  } else {
    b.rb = std::make_unique<btRigidBody>(ci);
  }
  b.rb->setUserIndex(kKindBody);
  b.rb->setUserPointer(&b);
  // Gravity is applied by integrate(); no gyroscopic term, so a free body keeps its spin.
  b.rb->setFlags(BT_DISABLE_WORLD_GRAVITY);
  // Principal is identity here, so the owner's pose and the Bullet transform are the same. Pose
  // and velocities go in before rebuild(), which reads them back and carries them over; a
  // kinematic body loses its velocities there.
  b.rb->setWorldTransform(bt(d.pose));
  b.rb->setLinearVelocity(bt(d.velocity));
  b.rb->setAngularVelocity(bt(d.angularVelocity));
  w.rebuild(b);
  ++w.liveBodies;
  return b.id();
}

void PhysicsWorld::removeBody(BodyId id) {
  Impl& w = *impl_;
  BodyRec* b = w.body(id);
  if (!b) return;
  const btTransform owner = b->ownerTransform();
  // Everything it carried stays where it is, as static colliders.
  std::vector<uint32_t>& carried = w.carried;
  // A copy, so both passes below see the same colliders whatever detaching does to the body's own
  // lists.
  carried.assign(b->children.begin(), b->children.end());
  carried.insert(carried.end(), b->followers.begin(), b->followers.end());
  for (uint32_t ci : carried) {
    ColliderRec& c = *w.colliders[ci];
    w.detach(c, false);
  }
  w.world.removeRigidBody(b->rb.get());
  // Its Bullet body and compound stay with the slot for the next body made in it; the compound
  // lets go of the shapes now, as they may be freed before then.
  if (b->compound) w.clearCompound(*b->compound);
  b->rb->setCollisionShape(&b->empty);
  for (uint32_t ci : carried) {
    ColliderRec& c = *w.colliders[ci];
    c.body = kNone;
    // The pose turns from body-relative to world: an unrotated owner at x = 10 with a collider at
    // x = 2 gives 12. The body must be cleared before attach(), or the collider would still name
    // it.
    c.pose = gl(owner * bt(c.pose));
    w.attach(c);
  }
  // Colliders of the body switched off just now (an object deactivated collider first) are in
  // neither list but still name the body; they must not come back on to a body that is gone.
  for (auto& rec : w.colliders) {
    ColliderRec& c = *rec;
    // Colliders handled above already have no body, so their pose is not converted a second time.
    if (!c.alive || c.body != b->index) continue;
    c.body = kNone;
    c.pose = gl(owner * bt(c.pose));
  }
  b->children.clear();
  b->followers.clear();
  b->alive = false;
  b->owner = nullptr;
  // A new generation tells ids of the old body from those of the next one in this slot. Zero is
  // skipped when the counter wraps.
  if (++b->gen == 0) b->gen = 1;
  w.freeBodies.push_back(b->index);
  --w.liveBodies;
}

bool PhysicsWorld::alive(BodyId b) const { return impl_->body(b) != nullptr; }
void* PhysicsWorld::bodyOwner(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? b->owner : nullptr;
}

void PhysicsWorld::setBodyPose(BodyId id, const PhysPose& pose) {
  Impl& w = *impl_;
  BodyRec* b = w.body(id);
  if (!b) return;
  // Callers speak of the owner's pose, Bullet of the centre of mass; principal leads from one to
  // the other.
  const btTransform t = bt(pose) * b->principal;
  if (b->kinematic) {
    // A teleport: the last transform moves too, so no velocity comes of it.
    b->rb->setWorldTransform(t);
    // setCenterOfMassTransform() would keep the old transform as the last one for a kinematic
    // body, hence the two separate calls.
    b->rb->setInterpolationWorldTransform(t);
  } else {
    b->rb->setCenterOfMassTransform(t);
    b->rb->activate(true);
  }
  w.world.updateSingleAabb(b->rb.get());
  w.updateFollowers(*b);
}

PhysPose PhysicsWorld::bodyPose(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? gl(b->ownerTransform()) : PhysPose{};
}

glm::vec3 PhysicsWorld::worldCenterOfMass(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? gl(b->rb->getCenterOfMassPosition()) : glm::vec3(0.0f);
}

void PhysicsWorld::setMass(BodyId id, float mass) {
  BodyRec* b = impl_->body(id);
  // The negated test turns away NaN along with zero and negative values. An unchanged mass skips
  // the costly rebuild.
  if (!b || !(mass > 0) || !std::isfinite(mass) || mass == b->mass) return;
  b->mass = mass;
  impl_->rebuild(*b);
}
float PhysicsWorld::mass(BodyId id) const {
  BodyRec* b = impl_->body(id);
  // The stored mass, so a kinematic body reports its own and not the zero that Bullet holds.
  return b ? b->mass : 0.0f;
}
void PhysicsWorld::setUseGravity(BodyId id, bool on) {
  if (BodyRec* b = impl_->body(id)) {
    // A sleeping body would otherwise hang in the air after gravity comes on.
    if (on && !b->useGravity) b->rb->activate(true);
    b->useGravity = on;
  }
}
bool PhysicsWorld::useGravity(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b && b->useGravity;
}
void PhysicsWorld::setDrag(BodyId id, float d) {
  if (BodyRec* b = impl_->body(id)) b->drag = std::max(0.0f, d);
}
float PhysicsWorld::drag(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? b->drag : 0.0f;
}
void PhysicsWorld::setAngularDrag(BodyId id, float d) {
  if (BodyRec* b = impl_->body(id)) b->angularDrag = std::max(0.0f, d);
}
float PhysicsWorld::angularDrag(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? b->angularDrag : 0.0f;
}
void PhysicsWorld::setKinematic(BodyId id, bool k) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic == k) return;
  b->kinematic = k;
  impl_->rebuild(*b);
}
bool PhysicsWorld::isKinematic(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b && b->kinematic;
}
void PhysicsWorld::setConstraints(BodyId id, uint32_t c) {
  BodyRec* b = impl_->body(id);
  if (!b) return;
  b->constraints = c;
  impl_->applyFactors(*b);
  if (!b->kinematic) {
    // Motion along a newly frozen axis ends at once: a factor of (1, 0, 1) turns (3, 4, 0) into
    // (3, 0, 0).
    b->rb->setLinearVelocity(b->rb->getLinearVelocity() * bt(b->linearFactor()));
    b->rb->setAngularVelocity(b->rb->getAngularVelocity() * bt(b->angularFactor()));
  }
}
uint32_t PhysicsWorld::constraints(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? b->constraints : 0;
}
void PhysicsWorld::setMaxAngularVelocity(BodyId id, float w) {
  // A spin already above the new limit is not cut here.
  if (BodyRec* b = impl_->body(id)) b->maxAngularVelocity = std::max(0.0f, w);
}
float PhysicsWorld::maxAngularVelocity(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? b->maxAngularVelocity : 0.0f;
}

void PhysicsWorld::setVelocity(BodyId id, const glm::vec3& v) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  b->rb->setLinearVelocity(bt(v * b->linearFactor()));
  // Setting zero doesn't wake a sleeping body.
  if (v != glm::vec3(0.0f)) b->rb->activate(true);
}
glm::vec3 PhysicsWorld::velocity(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? gl(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::setAngularVelocity(BodyId id, const glm::vec3& w) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  // Factors go first, so spin about a frozen axis doesn't use up the cap.
  b->rb->setAngularVelocity(bt(Impl::capAngular(*b, w * b->angularFactor())));
  if (w != glm::vec3(0.0f)) b->rb->activate(true);
}
glm::vec3 PhysicsWorld::angularVelocity(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? gl(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

void PhysicsWorld::addForce(BodyId id, const glm::vec3& f, ForceMode mode) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) return;
  btRigidBody& rb = *b->rb;
  const float invMass = 1.0f / b->mass;
  // Force and Acceleration add up in linAccel for the step to use; the other two change the
  // velocity at once. Force and Impulse are divided by mass: 10 on a mass of 2 gives 5.
  switch (mode) {
    case ForceMode::Force: b->linAccel += f * invMass; break;
    case ForceMode::Acceleration: b->linAccel += f; break;
    case ForceMode::Impulse:
      rb.setLinearVelocity(rb.getLinearVelocity() + bt(f * invMass * b->linearFactor()));
      break;
    case ForceMode::VelocityChange:
      rb.setLinearVelocity(rb.getLinearVelocity() + bt(f * b->linearFactor()));
      break;
  }
  rb.activate(true);
}

void PhysicsWorld::addRelativeForce(BodyId id, const glm::vec3& f, ForceMode mode) {
  BodyRec* b = impl_->body(id);
  if (!b) return;
  // Only the basis is used, as a force has direction but no place. It is the owner's basis, not
  // that of the principal axes Bullet turns the body by.
  addForce(id, gl(b->ownerTransform().getBasis() * bt(f)), mode);
}

void PhysicsWorld::addTorque(BodyId id, const glm::vec3& t, ForceMode mode) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return;
  btRigidBody& rb = *b->rb;
  switch (mode) {
    // Kept apart from angAccel, since making an acceleration of a torque takes the inertia tensor,
    // not just the mass.
    case ForceMode::Force: b->torque += t; break;
    case ForceMode::Acceleration: b->angAccel += t; break;
    case ForceMode::Impulse: {
      glm::vec3 dw = gl(rb.getInvInertiaTensorWorld() * bt(t)) * b->angularFactor();
      rb.setAngularVelocity(bt(Impl::capAngular(*b, gl(rb.getAngularVelocity()) + dw)));
      break;
    }
    case ForceMode::VelocityChange: {
      glm::vec3 dw = t * b->angularFactor();
      rb.setAngularVelocity(bt(Impl::capAngular(*b, gl(rb.getAngularVelocity()) + dw)));
      break;
    }
  }
  rb.activate(true);
}

void PhysicsWorld::addRelativeTorque(BodyId id, const glm::vec3& t, ForceMode mode) {
  BodyRec* b = impl_->body(id);
  if (!b) return;
  addTorque(id, gl(b->ownerTransform().getBasis() * bt(t)), mode);
}

void PhysicsWorld::addForceAtPosition(BodyId id, const glm::vec3& f, const glm::vec3& p,
                                      ForceMode mode) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  addForce(id, f, mode);
  // The lever arm starts at the centre of mass: an arm of (1, 0, 0) and a force of (0, 10, 0) give
  // a torque of (0, 0, 10).
  addTorque(id, glm::cross(p - gl(b->rb->getCenterOfMassPosition()), f), mode);
}

void PhysicsWorld::movePosition(BodyId id, const glm::vec3& p) {
  if (BodyRec* b = impl_->body(id)) {
    // Only the target is noted and nothing moves yet; a second call before it is used replaces the
    // first.
    b->hasMovePos = true;
    b->movePos = p;
  }
}
void PhysicsWorld::moveRotation(BodyId id, const glm::quat& q) {
  if (BodyRec* b = impl_->body(id)) {
    b->hasMoveRot = true;
    b->moveRot = q;
  }
}
void PhysicsWorld::sleep(BodyId id) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  b->rb->setLinearVelocity(btVector3(0, 0, 0));
  b->rb->setAngularVelocity(btVector3(0, 0, 0));
  // Forced, because the plain setter won't override a state that forbids sleep. The velocities are
  // cleared first so the body is truly at rest.
  b->rb->forceActivationState(ISLAND_SLEEPING);
}
void PhysicsWorld::wakeUp(BodyId id) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  b->rb->activate(true);
}
bool PhysicsWorld::isSleeping(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b && !b->kinematic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace fl
