// Inside PhysicsWorld: the records behind the ids and the Bullet world they live in. Shared by
// the physics_world*.cpp files only; nothing outside the physics world includes this.
//
// How the game's colliders map onto Bullet objects:
// - a collider without a rigid body is its own static btCollisionObject;
// - the solid colliders of a rigid body (its own and those it carries on child objects) are the
//   children of one btCompoundShape on the body's btRigidBody, shifted so the body's frame is its
//   centre of mass; casts and contacts name the child through Bullet's child index;
// - trigger and mesh colliders of a rigid body stay separate objects that follow the body after
//   every step (a trigger must not push, and Bullet bodies cannot carry concave shapes).
// Every broadphase proxy carries its layer bits in the filter group and our flags in the filter
// mask; Bullet's own use of those fields is replaced by our pair filter and cast callbacks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include "platform/physics.h"

namespace fl {

namespace physics_detail {

constexpr uint32_t kNone = UINT32_MAX;

// Flags in a proxy's collision filter mask.
constexpr int kTriggerFlag = 1 << 0;
constexpr int kHasBodyFlag = 1 << 1;
constexpr int kCompoundFlag = 1 << 2;

// btCollisionObject user index: what the user pointer points at.
constexpr int kKindCollider = 1;
constexpr int kKindBody = 2;

constexpr float kInsideEps = 1e-5f;
// Casts without a finite length are cut at the far side of the world's bounds.
constexpr float kClipLength = 1e4f;

inline btVector3 bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 gl(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion bt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform bt(const PhysPose& p) {
  glm::quat q = p.rotation;
  float len = glm::length(q);
  q = len > 1e-6f ? q / len : glm::quat(1, 0, 0, 0);
  return btTransform(bt(q), bt(p.position));
}
inline PhysPose gl(const btTransform& t) { return PhysPose{gl(t.getOrigin()), gl(t.getRotation())}; }

inline int layerBit(int layer) { return static_cast<int>(1u << (layer & 31)); }

inline float safeDim(float v) {
  v = std::fabs(v);
  if (!std::isfinite(v)) return 1.0f;
  return std::max(v, 1e-4f);
}

}  // namespace physics_detail

// Only the physics_world*.cpp files see these.
using namespace physics_detail;

struct ColliderRec;
struct BodyRec;

struct ColliderRec {
  PhysicsWorld::Impl* world = nullptr;
  uint32_t index = 0;
  uint32_t gen = 1;
  bool alive = false;

  ShapeDesc shape;
  PhysPose pose;
  glm::vec3 scale{1.0f};
  int layer = 0;
  bool trigger = false;
  bool enabled = true;
  uint32_t body = kNone;
  void* owner = nullptr;

  // Bullet state.
  std::unique_ptr<btCollisionShape> btShape;
  std::unique_ptr<btTriangleIndexVertexArray> meshIface;
  std::vector<float> meshVerts;
  std::vector<int> meshIdx;
  std::unique_ptr<btCollisionObject> object;  // when standalone
  btTransform offset = btTransform::getIdentity();  // shape frame in the owner frame (centre)
  int childIndex = -1;  // in the body's compound
  bool inWorld = false;
  bool follower = false;  // standalone but carried by a body

  // Scaled dimensions for the containment tests.
  glm::vec3 half{0.5f};
  float radius = 0.5f;
  float halfSeg = 0.0f;  // capsule: half the length of the core segment
  int axis = 1;

  ColliderId id() const { return ColliderId{index, gen}; }
  bool compoundChild() const { return childIndex >= 0; }
};

struct BodyRec {
  PhysicsWorld::Impl* world = nullptr;
  uint32_t index = 0;
  uint32_t gen = 1;
  bool alive = false;

  float mass = 1.0f;
  bool useGravity = true;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool kinematic = false;
  uint32_t constraints = FreezeNone;
  float maxAngularVelocity = 7.0f;
  void* owner = nullptr;

  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCompoundShape> compound;
  btEmptyShape empty;
  btTransform principal = btTransform::getIdentity();  // centre-of-mass frame in the owner frame
  std::vector<uint32_t> children;   // compound child i is collider children[i]
  std::vector<uint32_t> followers;  // standalone colliders carried along

  glm::vec3 linAccel{0.0f};  // gathered Force / m and Acceleration
  glm::vec3 torque{0.0f};    // gathered Force-mode torque
  glm::vec3 angAccel{0.0f};  // gathered Acceleration-mode torque
  bool hasMovePos = false, hasMoveRot = false;
  glm::vec3 movePos{0.0f};
  glm::quat moveRot{1, 0, 0, 0};
  bool movedThisStep = false;
  glm::vec3 preStepVelocity{0.0f};  // before this step's contacts: what a collision enter reports

  BodyId id() const { return BodyId{index, gen}; }
  btTransform ownerTransform() const { return rb->getWorldTransform() * principal.inverse(); }
  glm::vec3 linearFactor() const {
    return glm::vec3((constraints & FreezePositionX) ? 0.f : 1.f,
                     (constraints & FreezePositionY) ? 0.f : 1.f,
                     (constraints & FreezePositionZ) ? 0.f : 1.f);
  }
  glm::vec3 angularFactor() const {
    return glm::vec3((constraints & FreezeRotationX) ? 0.f : 1.f,
                     (constraints & FreezeRotationY) ? 0.f : 1.f,
                     (constraints & FreezeRotationZ) ? 0.f : 1.f);
  }
};

struct PairState {
  uint64_t key;  // (a index << 32) | b index, a < b
  uint32_t seq;  // order found in, so the first point of a pair is the one kept
  uint32_t genA, genB;
  bool trigger;
  glm::vec3 point, normal;  // normal from b towards a
};

struct PhysicsWorld::Impl : public btOverlapFilterCallback {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  bool hitTriggers = true;
  uint32_t matrix[32];
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> ignored;  // key -> gens
  std::function<void()> syncHook;
  std::vector<WorldQuery>* queryLog = nullptr;
  // The entry's place in the log, for noteHit once the cast is done.
  size_t logQuery(const WorldQuery& q) {
    if (!queryLog) return SIZE_MAX;
    queryLog->push_back(q);
    return queryLog->size() - 1;
  }
  void noteHit(size_t entry, bool hit) {
    if (queryLog && entry < queryLog->size()) (*queryLog)[entry].hit = hit;
  }

  std::vector<std::unique_ptr<ColliderRec>> colliders;
  std::vector<uint32_t> freeColliders;
  std::vector<std::unique_ptr<BodyRec>> bodies;
  std::vector<uint32_t> freeBodies;
  int liveColliders = 0, liveBodies = 0;

  std::vector<PairState> pairs;  // touching/overlapping pairs after the last step, by key
  std::vector<PairState> scratch;
  std::vector<ContactEvent> enters;  // kept between steps, so a step allocates nothing
  std::vector<ContactEvent> events;
  std::vector<BodyId> moved;
  // Kept for the body calls, so a body that comes and goes allocates nothing.
  btCompoundShape staging{false};     // a body's children before they are centred on its mass
  std::vector<btScalar> childMasses;  // their shares of its mass
  std::vector<uint32_t> carried;      // what a removed body carried

  Impl();
  ~Impl() override;

  // ---- lookup
  ColliderRec* col(ColliderId id) const {
    if (id.index >= colliders.size()) return nullptr;
    ColliderRec* c = colliders[id.index].get();
    return (c->alive && c->gen == id.gen) ? c : nullptr;
  }
  BodyRec* body(BodyId id) const {
    if (id.index >= bodies.size()) return nullptr;
    BodyRec* b = bodies[id.index].get();
    return (b->alive && b->gen == id.gen) ? b : nullptr;
  }
  BodyRec* bodyAt(uint32_t i) const { return i == kNone ? nullptr : bodies[i].get(); }

  // The collider a Bullet object (and child index, for a body's compound) stands for.
  ColliderRec* resolve(const btCollisionObject* o, int child) const {
    if (o->getUserIndex() == kKindCollider) return static_cast<ColliderRec*>(o->getUserPointer());
    if (o->getUserIndex() == kKindBody) {
      auto* b = static_cast<BodyRec*>(o->getUserPointer());
      if (child >= 0 && child < static_cast<int>(b->children.size()))
        return colliders[b->children[child]].get();
    }
    return nullptr;
  }
  uint32_t bodyIndexOf(const btCollisionObject* o) const {
    if (o->getUserIndex() == kKindCollider) return static_cast<ColliderRec*>(o->getUserPointer())->body;
    if (o->getUserIndex() == kKindBody) return static_cast<BodyRec*>(o->getUserPointer())->index;
    return kNone;
  }

  // ---- filtering (physics_world_filter.cpp)
  static uint64_t pairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
  }
  bool isIgnored(const ColliderRec& a, const ColliderRec& b) const;
  bool layersMayCollide(uint32_t g0, uint32_t g1) const;
  bool colliderPairAllowed(const ColliderRec& a, const ColliderRec& b) const;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  static bool childPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1);
  // Re-runs the pair filter for an object: its pairs (and their contact history) are dropped and
  // found again through the filter.
  void refresh(btCollisionObject* o) {
    if (o && o->getBroadphaseHandle()) world.refreshBroadphaseProxy(o);
  }
  btCollisionObject* objectOf(ColliderRec& c) {
    if (c.compoundChild()) return bodyAt(c.body)->rb.get();
    return c.inWorld ? c.object.get() : nullptr;
  }
  void refreshAll();

  // ---- shapes (physics_world_shapes.cpp)
  void buildShape(ColliderRec& c);
  static float volumeOf(const ColliderRec& c);
  btTransform shapeWorld(const ColliderRec& c) const;
  bool contains(const ColliderRec& c, const btVector3& worldPoint) const;
  float distanceTo(const ColliderRec& c, const btVector3& worldPoint) const;

  // ---- placing colliders in Bullet (physics_world_colliders.cpp)
  int standaloneFlags(const ColliderRec& c) const {
    return (c.trigger ? kTriggerFlag : 0) | (c.body != kNone ? kHasBodyFlag : 0);
  }
  bool wantsCompound(const ColliderRec& c) const {
    return c.enabled && c.body != kNone && !c.trigger && c.shape.type != ShapeType::Mesh;
  }
  void detach(ColliderRec& c, bool rebuildBody = true);
  void placeStandalone(ColliderRec& c);
  void attach(ColliderRec& c);
  void dropPairsOf(uint32_t index);

  // ---- bodies (physics_world_bodies.cpp)
  void rebuild(BodyRec& b);
  static void clearCompound(btCompoundShape& s);
  void applyFactors(BodyRec& b);
  void updateFollowers(BodyRec& b);

  // ---- stepping (physics_world_step.cpp)
  void integrate(float dt);
  static glm::vec3 capAngular(const BodyRec& b, glm::vec3 w);
  void afterStep();
  void sync() {
    if (syncHook) syncHook();
  }

  // ---- contacts (physics_world_contacts.cpp)
  void collectPairs();
  glm::vec3 velocityOf(const ColliderRec& c, bool beforeContacts) const;
  ContactEvent makeEvent(const PairState& p, bool enter);

  // ---- casts (physics_world_casts.cpp)
  struct RawHit {
    ColliderRec* c;
    float fraction;
    btVector3 point, normal;
  };
  float castLength(const btVector3& from, const btVector3& dir, float maxDist, float pad) const;
  bool skipTriggers(QueryTriggers q) const {
    return q == QueryTriggers::Ignore || (q == QueryTriggers::UseGlobal && !hitTriggers);
  }
  static bool proxyPasses(const btBroadphaseProxy* p, uint32_t mask, bool noTriggers) {
    if (!(static_cast<uint32_t>(p->m_collisionFilterGroup) & mask)) return false;
    return !(noTriggers && (p->m_collisionFilterMask & kTriggerFlag));
  }
  WorldHit toHit(const RawHit& h, float length) const;
  std::vector<WorldHit> finishAll(std::vector<RawHit>& hits, float length) const;
  bool ray(const glm::vec3& origin, const glm::vec3& dir, float maxDist, uint32_t mask,
           QueryTriggers qt, bool all, RawHit* best, std::vector<WorldHit>* allOut);
  bool sweep(const glm::vec3& origin, float radius, const glm::vec3& dir, float maxDist,
             uint32_t mask, QueryTriggers qt, bool all, RawHit* best,
             std::vector<WorldHit>* allOut);
};

}  // namespace fl
