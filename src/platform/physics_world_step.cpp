// One physics step: our own integration of forces, gravity and drag before Bullet solves the
// contacts, and what follows a step (angular caps, carried colliders, the moved bodies).
#include "platform/physics_world_impl.h"

namespace fl {

// Turns requested moves into transforms and accumulated forces into velocities, which Bullet then
// uses in stepSimulation. Kinematic bodies only take moves; sleeping dynamic bodies are skipped
// unless a move or a push wakes them.
void PhysicsWorld::Impl::integrate(float dt) {
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.alive) continue;
    btRigidBody& rb = *b.rb;
    b.movedThisStep = false;
    if (b.kinematic) {
      if (b.hasMovePos || b.hasMoveRot) {
        PhysPose p = gl(b.ownerTransform());
        if (b.hasMovePos) p.position = b.movePos;
        if (b.hasMoveRot) p.rotation = b.moveRot;
        // Only the current transform moves: Bullet derives the velocity from the last one.
        rb.setWorldTransform(bt(p) * b.principal);
        b.movedThisStep = true;
      }
      b.hasMovePos = b.hasMoveRot = false;
      continue;
    }
    if (b.hasMovePos || b.hasMoveRot) {
      PhysPose p = gl(b.ownerTransform());
      if (b.hasMovePos) p.position = b.movePos;
      if (b.hasMoveRot) p.rotation = b.moveRot;
      // p is the owner's pose; principal takes it to the frame Bullet keeps for the body. The
      // bounds are refreshed at once so the broadphase finds the body at its new place.
      rb.setCenterOfMassTransform(bt(p) * b.principal);
      world.updateSingleAabb(&rb);
      rb.activate(true);
      b.hasMovePos = b.hasMoveRot = false;
    }
    const bool pushed = b.linAccel != glm::vec3(0.0f) || b.torque != glm::vec3(0.0f) ||
                        b.angAccel != glm::vec3(0.0f);
    if (pushed) rb.activate(true);
    if (!rb.isActive()) continue;
    // With dt 0.02, a drag of 5 keeps 0.9 of the velocity. A drag of 60 would give -0.2 and
    // reverse the motion, so the clamp stops the body instead.
    const float linDamp = std::clamp(1.0f - dt * b.drag, 0.0f, 1.0f);
    const float angDamp = std::clamp(1.0f - dt * b.angularDrag, 0.0f, 1.0f);
    glm::vec3 v = gl(rb.getLinearVelocity()) * linDamp;
    glm::vec3 accel = b.linAccel;
    if (b.useGravity) accel += gravity;
    v += accel * dt;
    // The factor comes after the acceleration, so an axis it zeroes gains nothing from gravity
    // either.
    v *= b.linearFactor();
    glm::vec3 w = gl(rb.getAngularVelocity()) * angDamp;
    if (b.torque != glm::vec3(0.0f)) w += gl(rb.getInvInertiaTensorWorld() * bt(b.torque)) * dt;
    w += b.angAccel * dt;
    w *= b.angularFactor();
    w = capAngular(b, w);
    rb.setLinearVelocity(bt(v));
    rb.setAngularVelocity(bt(w));
    b.linAccel = b.torque = b.angAccel = glm::vec3(0.0f);
  }
  for (auto& bp : bodies)
    if (bp->alive) bp->preStepVelocity = gl(bp->rb->getLinearVelocity());
}

// Shortens the spin to the cap and keeps its axis: length 14 with a cap of 7 is halved. A negative
// cap counts as 0.
glm::vec3 PhysicsWorld::Impl::capAngular(const BodyRec& b, glm::vec3 w) {
  float len = glm::length(w);
  float cap = std::max(0.0f, b.maxAngularVelocity);
  if (len > cap && len > 0) w *= cap / len;
  return w;
}

// Rebuilds the moved list from awake dynamic bodies and kinematic ones that integrate moved. The
// spin is capped again because contacts may have raised it.
void PhysicsWorld::Impl::afterStep() {
  moved.clear();
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.alive) continue;
    btRigidBody& rb = *b.rb;
    if (!b.kinematic) {
      if (!rb.isActive()) continue;
      btVector3 w = rb.getAngularVelocity();
      glm::vec3 capped = capAngular(b, gl(w));
      if (capped != gl(w)) rb.setAngularVelocity(bt(capped));
    } else if (!b.movedThisStep) {
      continue;
    }
    updateFollowers(b);
    moved.push_back(b.id());
  }
}

void PhysicsWorld::step(float dt) {
  Impl& w = *impl_;
  if (!(dt > 0) || !std::isfinite(dt)) return;
  w.sync();
  w.integrate(dt);
  w.logQuery({WorldQuery::Kind::Step, false, false, glm::vec3(0.0f), glm::vec3(0.0f), dt, 0});
  // With 0 substeps Bullet advances by exactly dt in one go, matching the single dt that integrate
  // has already applied.
  w.world.stepSimulation(dt, 0, dt);
  w.afterStep();
  w.collectPairs();
}

const std::vector<BodyId>& PhysicsWorld::movedBodies() const { return impl_->moved; }

}  // namespace fl
