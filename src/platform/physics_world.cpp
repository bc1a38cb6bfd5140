// PhysicsWorld: the Bullet world, its settings and the counters (rules in physics.h;
// how colliders map onto Bullet objects in physics_world_impl.h).
#include "platform/physics_world_impl.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

namespace fl {

PhysicsWorld::Impl::Impl() {
  for (auto& row : matrix) row = 0xffffffffu;
  world.setGravity(btVector3(0, 0, 0));  // gravity is ours, see integrate()
  world.setForceUpdateAllAabbs(false);
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(this);
  gCompoundChildShapePairCallback = &childPairAllowed;
  gCompoundCompoundChildShapePairCallback = &childPairAllowed;
  // Room for a busy scene's contacts from the start (they grow further if a scene needs it).
  constexpr size_t kContactRoom = 256;
  pairs.reserve(kContactRoom);
  scratch.reserve(kContactRoom);
  enters.reserve(kContactRoom);
  events.reserve(kContactRoom);
}

PhysicsWorld::Impl::~Impl() {
  for (auto& b : bodies)
    if (b->alive && b->rb) world.removeRigidBody(b->rb.get());
  for (auto& c : colliders)
    if (c->inWorld) world.removeCollisionObject(c->object.get());
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(const glm::vec3& g) { impl_->gravity = g; }
glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }
void PhysicsWorld::setQueriesHitTriggers(bool hit) { impl_->hitTriggers = hit; }
bool PhysicsWorld::queriesHitTriggers() const { return impl_->hitTriggers; }

void PhysicsWorld::setSyncHook(std::function<void()> hook) { impl_->syncHook = std::move(hook); }

int PhysicsWorld::colliderCount() const { return impl_->liveColliders; }
int PhysicsWorld::bodyCount() const { return impl_->liveBodies; }

}  // namespace fl
