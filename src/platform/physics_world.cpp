// The Bullet side of PhysicsWorld (rules in physics.h).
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
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/log.h"
#include "platform/physics.h"

namespace fl {

namespace {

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

float safeDim(float v) {
  v = std::fabs(v);
  if (!std::isfinite(v)) return 1.0f;
  return std::max(v, 1e-4f);
}

}  // namespace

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

  std::vector<std::unique_ptr<ColliderRec>> colliders;
  std::vector<uint32_t> freeColliders;
  std::vector<std::unique_ptr<BodyRec>> bodies;
  std::vector<uint32_t> freeBodies;
  int liveColliders = 0, liveBodies = 0;

  std::vector<PairState> pairs;  // touching/overlapping pairs after the last step, by key
  std::vector<PairState> scratch;
  std::vector<ContactEvent> events;
  std::vector<BodyId> moved;

  Impl() {
    for (auto& row : matrix) row = 0xffffffffu;
    world.setGravity(btVector3(0, 0, 0));  // gravity is ours, see integrate()
    world.setForceUpdateAllAabbs(false);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(this);
    gCompoundChildShapePairCallback = &childPairAllowed;
    gCompoundCompoundChildShapePairCallback = &childPairAllowed;
  }

  ~Impl() override {
    for (auto& b : bodies)
      if (b->alive && b->rb) world.removeRigidBody(b->rb.get());
    for (auto& c : colliders)
      if (c->inWorld) world.removeCollisionObject(c->object.get());
  }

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

  // ---- filtering
  static uint64_t pairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
  }
  bool isIgnored(const ColliderRec& a, const ColliderRec& b) const {
    if (ignored.empty()) return false;
    auto it = ignored.find(pairKey(a.index, b.index));
    if (it == ignored.end()) return false;
    uint32_t ga = a.index < b.index ? a.gen : b.gen, gb = a.index < b.index ? b.gen : a.gen;
    return it->second.first == ga && it->second.second == gb;
  }
  bool layersMayCollide(uint32_t g0, uint32_t g1) const {
    while (g0) {
      int l = __builtin_ctz(g0);
      if (matrix[l] & g1) return true;
      g0 &= g0 - 1;
    }
    return false;
  }
  bool colliderPairAllowed(const ColliderRec& a, const ColliderRec& b) const {
    if (a.body != kNone && a.body == b.body) return false;
    if (!(matrix[a.layer] & (1u << b.layer))) return false;
    return !isIgnored(a, b);
  }

  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const int f0 = p0->m_collisionFilterMask, f1 = p1->m_collisionFilterMask;
    if (!((f0 | f1) & kHasBodyFlag)) return false;  // static against static: nothing to do
    const uint32_t g0 = static_cast<uint32_t>(p0->m_collisionFilterGroup);
    const uint32_t g1 = static_cast<uint32_t>(p1->m_collisionFilterGroup);
    if (!layersMayCollide(g0, g1)) return false;
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    uint32_t b0 = bodyIndexOf(o0), b1 = bodyIndexOf(o1);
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

  static bool childPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* c0 = static_cast<const ColliderRec*>(s0->getUserPointer());
    auto* c1 = static_cast<const ColliderRec*>(s1->getUserPointer());
    if (!c0 || !c1 || c0->world != c1->world) return true;
    return c0->world->colliderPairAllowed(*c0, *c1);
  }

  // Re-runs the pair filter for an object: its pairs (and their contact history) are dropped and
  // found again through the filter.
  void refresh(btCollisionObject* o) {
    if (o && o->getBroadphaseHandle()) world.refreshBroadphaseProxy(o);
  }
  btCollisionObject* objectOf(ColliderRec& c) {
    if (c.compoundChild()) return bodyAt(c.body)->rb.get();
    return c.inWorld ? c.object.get() : nullptr;
  }
  void refreshAll() {
    for (auto& c : colliders)
      if (c->inWorld) refresh(c->object.get());
    for (auto& b : bodies)
      if (b->alive) refresh(b->rb.get());
  }

  // ---- shapes
  void buildShape(ColliderRec& c) {
    c.btShape.reset();
    c.meshIface.reset();
    c.meshVerts.clear();
    c.meshIdx.clear();
    const ShapeDesc& s = c.shape;
    const glm::vec3 sc = c.scale;
    const ShapeDesc w = scaledShape(s, sc);
    glm::vec3 center = w.center;
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z))
      center = glm::vec3(0.0f);
    c.offset = btTransform(btQuaternion::getIdentity(), bt(center));
    switch (s.type) {
      case ShapeType::Box: {
        glm::vec3 h(safeDim(w.size.x) * 0.5f, safeDim(w.size.y) * 0.5f, safeDim(w.size.z) * 0.5f);
        auto box = std::make_unique<btBoxShape>(bt(h));
        float minHalf = std::min(h.x, std::min(h.y, h.z));
        box->setMargin(std::min(0.01f, minHalf * 0.2f));
        c.half = h;
        c.btShape = std::move(box);
        break;
      }
      case ShapeType::Sphere: {
        float r = safeDim(w.radius);
        c.radius = r;
        c.btShape = std::make_unique<btSphereShape>(r);
        break;
      }
      case ShapeType::Capsule: {
        int ax = w.direction;
        float r = safeDim(w.radius);
        float len = safeDim(w.height);
        float core = std::max(0.0f, len - 2.0f * r);
        c.axis = ax;
        c.radius = r;
        c.halfSeg = core * 0.5f;
        if (ax == 0)
          c.btShape = std::make_unique<btCapsuleShapeX>(r, core);
        else if (ax == 1)
          c.btShape = std::make_unique<btCapsuleShape>(r, core);
        else
          c.btShape = std::make_unique<btCapsuleShapeZ>(r, core);
        break;
      }
      case ShapeType::Mesh: {
        c.offset = btTransform::getIdentity();
        const MeshData* m = s.mesh.get();
        size_t nv = m ? m->vertices.size() : 0;
        size_t bad = 0;
        if (m) {
          for (const auto& v : m->vertices) {
            glm::vec3 p = v * sc;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) p = glm::vec3(0);
            c.meshVerts.insert(c.meshVerts.end(), {p.x, p.y, p.z});
          }
          for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
            uint32_t a = m->indices[i], b = m->indices[i + 1], d = m->indices[i + 2];
            if (a >= nv || b >= nv || d >= nv) {
              ++bad;
              continue;
            }
            c.meshIdx.insert(c.meshIdx.end(),
                             {static_cast<int>(a), static_cast<int>(b), static_cast<int>(d)});
          }
          if (m->indices.size() % 3 != 0) ++bad;
        }
        if (bad)
          Log::warning("Mesh collider: " + std::to_string(bad) +
                       " triangle(s) with indices outside the vertex list were left out");
        if (c.meshIdx.empty()) {
          c.btShape = std::make_unique<btEmptyShape>();
        } else {
          c.meshIface = std::make_unique<btTriangleIndexVertexArray>(
              static_cast<int>(c.meshIdx.size() / 3), c.meshIdx.data(), 3 * sizeof(int),
              static_cast<int>(c.meshVerts.size() / 3), c.meshVerts.data(), 3 * sizeof(float));
          c.btShape = std::make_unique<btBvhTriangleMeshShape>(c.meshIface.get(), true);
        }
        break;
      }
    }
    c.btShape->setUserPointer(&c);
    c.btShape->setUserIndex(static_cast<int>(c.index));
  }

  static float volumeOf(const ColliderRec& c) {
    switch (c.shape.type) {
      case ShapeType::Box: return 8.0f * c.half.x * c.half.y * c.half.z;
      case ShapeType::Sphere: return 4.18879f * c.radius * c.radius * c.radius;
      case ShapeType::Capsule:
        return 3.14159265f * c.radius * c.radius * (2.0f * c.halfSeg) +
               4.18879f * c.radius * c.radius * c.radius;
      case ShapeType::Mesh: return 0.0f;
    }
    return 0.0f;
  }

  // World transform of a collider's shape.
  btTransform shapeWorld(const ColliderRec& c) const {
    if (c.compoundChild()) {
      const BodyRec* b = bodyAt(c.body);
      return b->rb->getWorldTransform() * b->compound->getChildTransform(c.childIndex);
    }
    return c.object->getWorldTransform();
  }

  // Whether a point lies inside a convex collider (meshes have no inside).
  bool contains(const ColliderRec& c, const btVector3& worldPoint) const {
    if (c.shape.type == ShapeType::Mesh) return false;
    glm::vec3 p = gl(shapeWorld(c).invXform(worldPoint));
    switch (c.shape.type) {
      case ShapeType::Box:
        return std::fabs(p.x) < c.half.x - kInsideEps && std::fabs(p.y) < c.half.y - kInsideEps &&
               std::fabs(p.z) < c.half.z - kInsideEps;
      case ShapeType::Sphere: return glm::length(p) < c.radius - kInsideEps;
      case ShapeType::Capsule: {
        glm::vec3 q(0.0f);  // nearest point of the core segment
        q[c.axis] = std::clamp(p[c.axis], -c.halfSeg, c.halfSeg);
        return glm::length(p - q) < c.radius - kInsideEps;
      }
      default: return false;
    }
  }
  // Distance from a point to a convex collider's surface, 0 inside.
  float distanceTo(const ColliderRec& c, const btVector3& worldPoint) const {
    glm::vec3 p = gl(shapeWorld(c).invXform(worldPoint));
    switch (c.shape.type) {
      case ShapeType::Box: return glm::length(glm::max(glm::abs(p) - c.half, glm::vec3(0.0f)));
      case ShapeType::Sphere: return std::max(0.0f, glm::length(p) - c.radius);
      case ShapeType::Capsule: {
        glm::vec3 q(0.0f);  // nearest point of the core segment
        q[c.axis] = std::clamp(p[c.axis], -c.halfSeg, c.halfSeg);
        return std::max(0.0f, glm::length(p - q) - c.radius);
      }
      default: return INFINITY;
    }
  }

  // ---- placing colliders in Bullet
  int standaloneFlags(const ColliderRec& c) const {
    return (c.trigger ? kTriggerFlag : 0) | (c.body != kNone ? kHasBodyFlag : 0);
  }
  bool wantsCompound(const ColliderRec& c) const {
    return c.enabled && c.body != kNone && !c.trigger && c.shape.type != ShapeType::Mesh;
  }

  // Takes a collider out of Bullet (out of its body's compound or out of the world).
  void detach(ColliderRec& c, bool rebuildBody = true) {
    if (c.compoundChild()) {
      BodyRec* b = bodyAt(c.body);
      b->children.erase(std::find(b->children.begin(), b->children.end(), c.index));
      c.childIndex = -1;
      if (rebuildBody) rebuild(*b);
    }
    if (c.inWorld) {
      world.removeCollisionObject(c.object.get());
      c.inWorld = false;
    }
    if (c.follower) {
      BodyRec* b = bodyAt(c.body);
      b->followers.erase(std::find(b->followers.begin(), b->followers.end(), c.index));
      c.follower = false;
    }
    dropPairsOf(c.index);
  }

  void placeStandalone(ColliderRec& c) {
    if (!c.object) {
      c.object = std::make_unique<btCollisionObject>();
      c.object->setUserIndex(kKindCollider);
      c.object->setUserPointer(&c);
    }
    btCollisionObject& o = *c.object;
    o.setCollisionShape(c.btShape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.body != kNone) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    btTransform t = bt(c.pose) * c.offset;
    if (c.body != kNone) t = bodyAt(c.body)->ownerTransform() * t;
    o.setWorldTransform(t);
    o.setInterpolationWorldTransform(t);
    world.addCollisionObject(&o, layerBit(c.layer), standaloneFlags(c));
    // Static solids sleep, so Bullet neither refreshes their bounds each step nor tests them
    // against sleeping bodies; triggers and carried colliders stay awake to notice what arrives.
    if (c.body == kNone && !c.trigger)
      o.forceActivationState(ISLAND_SLEEPING);
    else
      o.forceActivationState(DISABLE_DEACTIVATION);
    c.inWorld = true;
    if (c.body != kNone) {
      c.follower = true;
      bodyAt(c.body)->followers.push_back(c.index);
    }
  }

  void attach(ColliderRec& c) {
    if (!c.enabled) return;
    if (wantsCompound(c)) {
      BodyRec* b = bodyAt(c.body);
      auto& ch = b->children;
      ch.insert(std::upper_bound(ch.begin(), ch.end(), c.index), c.index);
      rebuild(*b);
    } else {
      placeStandalone(c);
    }
  }

  void dropPairsOf(uint32_t index) {
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const PairState& p) {
                                 return static_cast<uint32_t>(p.key >> 32) == index ||
                                        static_cast<uint32_t>(p.key) == index;
                               }),
                pairs.end());
  }

  // ---- bodies
  // Brings a body's Bullet shape, mass properties and filter bits in line with its colliders.
  void rebuild(BodyRec& b) {
    btRigidBody& rb = *b.rb;
    const btTransform owner = b.ownerTransform();
    const btVector3 v = rb.getLinearVelocity(), w = rb.getAngularVelocity();
    const bool inWorld = rb.getBroadphaseHandle() != nullptr;
    if (inWorld) world.removeRigidBody(&rb);

    for (uint32_t ci : b.children) colliders[ci]->childIndex = -1;
    b.compound.reset();
    btVector3 inertia(1, 1, 1);
    uint32_t group = 0;
    const float mass = std::max(b.mass, 1e-7f);
    if (b.children.empty()) {
      b.principal = btTransform::getIdentity();
      rb.setCollisionShape(&b.empty);
      inertia *= mass;
    } else {
      btCompoundShape staging(false);
      std::vector<btScalar> masses;
      float totalVol = 0;
      for (uint32_t ci : b.children) totalVol += volumeOf(*colliders[ci]);
      for (uint32_t ci : b.children) {
        ColliderRec& c = *colliders[ci];
        staging.addChildShape(bt(c.pose) * c.offset, c.btShape.get());
        float share = totalVol > 0 ? volumeOf(c) / totalVol : 1.0f / b.children.size();
        masses.push_back(mass * std::max(share, 1e-6f));
        group |= 1u << c.layer;
      }
      staging.calculatePrincipalAxisTransform(masses.data(), b.principal, inertia);
      b.compound = std::make_unique<btCompoundShape>(b.children.size() > 8);
      const btTransform toCom = b.principal.inverse();
      for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderRec& c = *colliders[b.children[i]];
        b.compound->addChildShape(toCom * staging.getChildTransform(static_cast<int>(i)),
                                  c.btShape.get());
        c.childIndex = static_cast<int>(i);
      }
      rb.setCollisionShape(b.compound.get());
      for (int k = 0; k < 3; ++k)
        if (!(inertia[k] > 1e-9f) || !std::isfinite(inertia[k])) inertia[k] = 1e-9f;
    }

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
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(t);
    rb.updateInertiaTensor();
    rb.setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : v);
    rb.setAngularVelocity(b.kinematic ? btVector3(0, 0, 0) : w);
    world.addRigidBody(&rb, static_cast<int>(group), kHasBodyFlag | kCompoundFlag);
    rb.setGravity(btVector3(0, 0, 0));
    rb.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    rb.setDeactivationTime(0);
  }

  void applyFactors(BodyRec& b) {
    b.rb->setLinearFactor(bt(b.linearFactor()));
    b.rb->setAngularFactor(bt(b.angularFactor()));
  }

  void updateFollowers(BodyRec& b) {
    if (b.followers.empty()) return;
    const btTransform owner = b.ownerTransform();
    for (uint32_t ci : b.followers) {
      ColliderRec& c = *colliders[ci];
      btTransform t = owner * bt(c.pose) * c.offset;
      c.object->setWorldTransform(t);
      c.object->setInterpolationWorldTransform(t);
      world.updateSingleAabb(c.object.get());
    }
  }

  // ---- stepping
  void integrate(float dt) {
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
        rb.setCenterOfMassTransform(bt(p) * b.principal);
        world.updateSingleAabb(&rb);
        rb.activate(true);
        b.hasMovePos = b.hasMoveRot = false;
      }
      const bool pushed = b.linAccel != glm::vec3(0.0f) || b.torque != glm::vec3(0.0f) ||
                          b.angAccel != glm::vec3(0.0f);
      if (pushed) rb.activate(true);
      if (!rb.isActive()) continue;
      const float linDamp = std::clamp(1.0f - dt * b.drag, 0.0f, 1.0f);
      const float angDamp = std::clamp(1.0f - dt * b.angularDrag, 0.0f, 1.0f);
      glm::vec3 v = gl(rb.getLinearVelocity()) * linDamp;
      glm::vec3 accel = b.linAccel;
      if (b.useGravity) accel += gravity;
      v += accel * dt;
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

  static glm::vec3 capAngular(const BodyRec& b, glm::vec3 w) {
    float len = glm::length(w);
    float cap = std::max(0.0f, b.maxAngularVelocity);
    if (len > cap && len > 0) w *= cap / len;
    return w;
  }

  void afterStep() {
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

  void collectPairs() {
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
        ps.genA = swap ? c1->gen : c0->gen;
        ps.genB = swap ? c0->gen : c1->gen;
        ps.trigger = trig;
        ps.point = gl(pt.getPositionWorldOnB());
        // Bullet's normal points from body 1 towards body 0.
        ps.normal = gl(pt.m_normalWorldOnB) * (swap ? -1.0f : 1.0f);
        scratch.push_back(ps);
      }
    }
    std::stable_sort(scratch.begin(), scratch.end(),
                     [](const PairState& a, const PairState& b) { return a.key < b.key; });
    scratch.erase(std::unique(scratch.begin(), scratch.end(),
                              [](const PairState& a, const PairState& b) { return a.key == b.key; }),
                  scratch.end());

    events.clear();
    std::vector<ContactEvent> enters;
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

  glm::vec3 velocityOf(const ColliderRec& c, bool beforeContacts) const {
    if (c.body == kNone) return glm::vec3(0.0f);
    const BodyRec* b = bodyAt(c.body);
    // Kinematic bodies get their velocity from their move inside the step.
    if (beforeContacts && !b->kinematic) return b->preStepVelocity;
    return gl(b->rb->getLinearVelocity());
  }

  ContactEvent makeEvent(const PairState& p, bool enter) {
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

  void sync() {
    if (syncHook) syncHook();
  }

  // ---- casts
  // Length of a cast: a finite request as given, an endless one cut at the world's far side.
  float castLength(const btVector3& from, const btVector3& dir, float maxDist, float pad) const {
    if (std::isfinite(maxDist) && maxDist <= kClipLength) return maxDist;
    btVector3 mn, mx;
    broadphase.getBroadphaseAabb(mn, mx);
    float tExit = INFINITY;
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(dir[k]) < 1e-12f) continue;
      float t = dir[k] > 0 ? (mx[k] + pad - from[k]) / dir[k] : (mn[k] - pad - from[k]) / dir[k];
      tExit = std::min(tExit, t);
    }
    if (!std::isfinite(tExit)) tExit = kClipLength;
    return std::max(0.0f, std::min(maxDist, tExit + 1.0f));
  }
  // A direction that is already unit length is used as given, bit for bit.
  static glm::vec3 unit(const glm::vec3& dir, float len) {
    return std::fabs(len - 1.0f) < 1e-6f ? dir : dir / len;
  }
  bool skipTriggers(QueryTriggers q) const {
    return q == QueryTriggers::Ignore || (q == QueryTriggers::UseGlobal && !hitTriggers);
  }

  struct RawHit {
    ColliderRec* c;
    float fraction;
    btVector3 point, normal;
  };

  static bool proxyPasses(const btBroadphaseProxy* p, uint32_t mask, bool noTriggers) {
    if (!(static_cast<uint32_t>(p->m_collisionFilterGroup) & mask)) return false;
    return !(noTriggers && (p->m_collisionFilterMask & kTriggerFlag));
  }

  struct RayCb : public btCollisionWorld::RayResultCallback {
    const Impl* w;
    uint32_t mask;
    bool noTriggers;
    bool all;
    btVector3 from, to;
    RawHit best{nullptr, 1.0f, {}, {}};
    std::vector<RawHit> hits;

    bool needsCollision(btBroadphaseProxy* p) const override { return proxyPasses(p, mask, noTriggers); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      ColliderRec* c = w->resolve(r.m_collisionObject, child);
      if (!c) return m_closestHitFraction;
      if (c->compoundChild() && !(mask & (1u << c->layer))) return m_closestHitFraction;
      if (w->contains(*c, from)) return m_closestHitFraction;
      btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                  : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      btVector3 p;
      p.setInterpolate3(from, to, r.m_hitFraction);
      if (all) {
        hits.push_back(RawHit{c, r.m_hitFraction, p, n});
        return m_closestHitFraction;
      }
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      best = RawHit{c, r.m_hitFraction, p, n};
      return r.m_hitFraction;
    }
  };

  struct SweepCb : public btCollisionWorld::ConvexResultCallback {
    const Impl* w;
    uint32_t mask;
    bool noTriggers;
    bool all;
    btVector3 from;
    float radius;
    RawHit best{nullptr, 1.0f, {}, {}};
    std::vector<RawHit> hits;

    bool needsCollision(btBroadphaseProxy* p) const override { return proxyPasses(p, mask, noTriggers); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
      int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      ColliderRec* c = w->resolve(r.m_hitCollisionObject, child);
      if (!c) return m_closestHitFraction;
      if (c->compoundChild() && !(mask & (1u << c->layer))) return m_closestHitFraction;
      // A collider the sphere already overlaps where it starts is not met.
      if (c->shape.type == ShapeType::Mesh) {
        if (r.m_hitFraction <= 0) return m_closestHitFraction;
      } else if (w->distanceTo(*c, from) < radius - kInsideEps) {
        return m_closestHitFraction;
      }
      btVector3 n = normalInWorld
                        ? r.m_hitNormalLocal
                        : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      if (all) {
        hits.push_back(RawHit{c, r.m_hitFraction, r.m_hitPointLocal, n});
        return m_closestHitFraction;
      }
      m_closestHitFraction = r.m_hitFraction;
      best = RawHit{c, r.m_hitFraction, r.m_hitPointLocal, n};
      return r.m_hitFraction;
    }
  };

  WorldHit toHit(const RawHit& h, float length) const {
    WorldHit out;
    out.collider = h.c->id();
    out.body = h.c->body != kNone ? bodyAt(h.c->body)->id() : BodyId{};
    out.owner = h.c->owner;
    out.point = gl(h.point);
    glm::vec3 n = gl(h.normal);
    float nl = glm::length(n);
    out.normal = nl > 1e-12f ? n / nl : n;
    out.distance = h.fraction * length;
    return out;
  }

  // One hit per collider, its nearest; sorted by distance, ties by collider id.
  std::vector<WorldHit> finishAll(std::vector<RawHit>& hits, float length) const {
    std::sort(hits.begin(), hits.end(), [](const RawHit& a, const RawHit& b) {
      if (a.c->index != b.c->index) return a.c->index < b.c->index;
      return a.fraction < b.fraction;
    });
    std::vector<WorldHit> out;
    for (size_t i = 0; i < hits.size(); ++i)
      if (i == 0 || hits[i].c != hits[i - 1].c) out.push_back(toHit(hits[i], length));
    std::stable_sort(out.begin(), out.end(), [](const WorldHit& a, const WorldHit& b) {
      return a.distance < b.distance;
    });
    return out;
  }

  bool ray(const glm::vec3& origin, const glm::vec3& dir, float maxDist, uint32_t mask,
           QueryTriggers qt, bool all, RawHit* best, std::vector<WorldHit>* allOut) {
    sync();
    float dl = glm::length(dir);
    if (!(dl > 1e-12f) || !(maxDist > 0) || std::isnan(maxDist)) return false;
    btVector3 from = bt(origin), d = bt(unit(dir, dl));
    float len = castLength(from, d, maxDist, 0.0f);
    if (!(len > 0)) return false;
    RayCb cb;
    cb.w = this;
    cb.mask = mask;
    cb.noTriggers = skipTriggers(qt);
    cb.all = all;
    cb.from = from;
    cb.to = from + d * len;
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    world.rayTest(cb.from, cb.to, cb);
    if (all) {
      *allOut = finishAll(cb.hits, len);
      return !allOut->empty();
    }
    if (!cb.best.c) return false;
    *best = cb.best;
    best->fraction *= len;  // as a distance from here on
    return true;
  }

  bool sweep(const glm::vec3& origin, float radius, const glm::vec3& dir, float maxDist,
             uint32_t mask, QueryTriggers qt, bool all, RawHit* best,
             std::vector<WorldHit>* allOut) {
    sync();
    float dl = glm::length(dir);
    if (!(dl > 1e-12f) || !(maxDist > 0) || std::isnan(maxDist)) return false;
    if (!(radius > 0) || !std::isfinite(radius)) radius = 1e-4f;
    btVector3 from = bt(origin), d = bt(unit(dir, dl));
    float len = castLength(from, d, maxDist, radius);
    if (!(len > 0)) return false;
    btSphereShape sphere(radius);
    SweepCb cb;
    cb.w = this;
    cb.mask = mask;
    cb.noTriggers = skipTriggers(qt);
    cb.all = all;
    cb.from = from;
    cb.radius = radius;
    btTransform t0(btQuaternion::getIdentity(), from), t1(btQuaternion::getIdentity(), from + d * len);
    world.convexSweepTest(&sphere, t0, t1, cb);
    if (all) {
      *allOut = finishAll(cb.hits, len);
      return !allOut->empty();
    }
    if (!cb.best.c) return false;
    *best = cb.best;
    best->fraction *= len;
    return true;
  }
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(const glm::vec3& g) { impl_->gravity = g; }
glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }
void PhysicsWorld::setQueriesHitTriggers(bool hit) { impl_->hitTriggers = hit; }
bool PhysicsWorld::queriesHitTriggers() const { return impl_->hitTriggers; }

void PhysicsWorld::ignoreLayerCollision(int l1, int l2, bool ignore) {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return;
  uint32_t* m = impl_->matrix;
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

void PhysicsWorld::setSyncHook(std::function<void()> hook) { impl_->syncHook = std::move(hook); }

// ---- colliders

ColliderId PhysicsWorld::addCollider(const ColliderDesc& d) {
  Impl& w = *impl_;
  uint32_t idx;
  if (!w.freeColliders.empty()) {
    idx = w.freeColliders.back();
    w.freeColliders.pop_back();
  } else {
    idx = static_cast<uint32_t>(w.colliders.size());
    w.colliders.push_back(std::make_unique<ColliderRec>());
    w.colliders.back()->index = idx;
    w.colliders.back()->world = &w;
  }
  ColliderRec& c = *w.colliders[idx];
  c.alive = true;
  c.shape = d.shape;
  c.pose = d.pose;
  c.scale = d.scale;
  c.layer = std::clamp(d.layer, 0, 31);
  c.trigger = d.isTrigger;
  c.enabled = d.enabled;
  c.owner = d.owner;
  BodyRec* b = w.body(d.body);
  c.body = b ? b->index : kNone;
  c.childIndex = -1;
  c.inWorld = c.follower = false;
  w.buildShape(c);
  w.attach(c);
  ++w.liveColliders;
  return c.id();
}

void PhysicsWorld::removeCollider(ColliderId id) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  w.detach(*c);
  for (auto it = w.ignored.begin(); it != w.ignored.end();) {
    if (static_cast<uint32_t>(it->first >> 32) == c->index || static_cast<uint32_t>(it->first) == c->index)
      it = w.ignored.erase(it);
    else
      ++it;
  }
  c->object.reset();
  c->btShape.reset();
  c->meshIface.reset();
  c->shape.mesh.reset();
  c->owner = nullptr;
  c->alive = false;
  c->body = kNone;
  if (++c->gen == 0) c->gen = 1;
  w.freeColliders.push_back(c->index);
  --w.liveColliders;
}

bool PhysicsWorld::alive(ColliderId c) const { return impl_->col(c) != nullptr; }

void PhysicsWorld::setColliderPose(ColliderId id, const PhysPose& pose, const glm::vec3& scale) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  const bool rescaled = scale != c->scale;
  c->pose = pose;
  if (rescaled) {
    w.detach(*c);
    c->scale = scale;
    w.buildShape(*c);
    w.attach(*c);
    return;
  }
  if (c->compoundChild()) {
    BodyRec* b = w.bodyAt(c->body);
    b->compound->updateChildTransform(c->childIndex, b->principal.inverse() * bt(pose) * c->offset, true);
    w.world.updateSingleAabb(b->rb.get());
  } else if (c->inWorld) {
    btTransform t = bt(pose) * c->offset;
    if (c->body != kNone) t = w.bodyAt(c->body)->ownerTransform() * t;
    c->object->setWorldTransform(t);
    c->object->setInterpolationWorldTransform(t);
    w.world.updateSingleAabb(c->object.get());
  }
}

void PhysicsWorld::setColliderShape(ColliderId id, const ShapeDesc& shape) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  w.detach(*c);
  c->shape = shape;
  w.buildShape(*c);
  w.attach(*c);
}

void PhysicsWorld::setColliderLayer(ColliderId id, int layer) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  layer = std::clamp(layer, 0, 31);
  if (layer == c->layer) return;
  c->layer = layer;
  if (c->compoundChild()) {
    w.rebuild(*w.bodyAt(c->body));
  } else if (c->inWorld) {
    c->object->getBroadphaseHandle()->m_collisionFilterGroup = layerBit(layer);
    w.refresh(c->object.get());
  }
}

void PhysicsWorld::setColliderTrigger(ColliderId id, bool trigger) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c || c->trigger == trigger) return;
  w.detach(*c);
  c->trigger = trigger;
  w.attach(*c);
}

void PhysicsWorld::setColliderEnabled(ColliderId id, bool enabled) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c || c->enabled == enabled) return;
  w.detach(*c);
  c->enabled = enabled;
  w.attach(*c);
}

void PhysicsWorld::setColliderBody(ColliderId id, BodyId bid, const PhysPose& pose) {
  Impl& w = *impl_;
  ColliderRec* c = w.col(id);
  if (!c) return;
  BodyRec* b = w.body(bid);
  uint32_t nb = b ? b->index : kNone;
  w.detach(*c);
  c->body = nb;
  c->pose = pose;
  w.attach(*c);
}

int PhysicsWorld::colliderLayer(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c ? c->layer : 0;
}
bool PhysicsWorld::colliderTrigger(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c && c->trigger;
}
bool PhysicsWorld::colliderEnabled(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c && c->enabled;
}
BodyId PhysicsWorld::colliderBody(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  if (!c || c->body == kNone) return BodyId{};
  return impl_->bodyAt(c->body)->id();
}
void* PhysicsWorld::colliderOwner(ColliderId id) const {
  ColliderRec* c = impl_->col(id);
  return c ? c->owner : nullptr;
}

bool PhysicsWorld::colliderBounds(ColliderId id, glm::vec3& mn, glm::vec3& mx) const {
  ColliderRec* c = impl_->col(id);
  if (!c || (!c->inWorld && !c->compoundChild())) return false;
  btVector3 a, b;
  c->btShape->getAabb(impl_->shapeWorld(*c), a, b);
  mn = gl(a);
  mx = gl(b);
  return true;
}

// ---- bodies

BodyId PhysicsWorld::addBody(const BodyDesc& d) {
  Impl& w = *impl_;
  uint32_t idx;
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
  b.mass = d.mass > 0 && std::isfinite(d.mass) ? d.mass : 1e-7f;
  b.useGravity = d.useGravity;
  b.drag = std::max(0.0f, d.drag);
  b.angularDrag = std::max(0.0f, d.angularDrag);
  b.kinematic = d.isKinematic;
  b.constraints = d.constraints;
  b.maxAngularVelocity = d.maxAngularVelocity;
  b.owner = d.owner;
  b.children.clear();
  b.followers.clear();
  b.principal = btTransform::getIdentity();
  b.linAccel = b.torque = b.angAccel = glm::vec3(0.0f);
  b.hasMovePos = b.hasMoveRot = false;
  btRigidBody::btRigidBodyConstructionInfo ci(b.mass, nullptr, &b.empty, btVector3(1, 1, 1));
  ci.m_linearDamping = 0;
  ci.m_angularDamping = 0;
  ci.m_linearSleepingThreshold = 0.1f;
  ci.m_angularSleepingThreshold = 0.1f;
  b.rb = std::make_unique<btRigidBody>(ci);
  b.rb->setUserIndex(kKindBody);
  b.rb->setUserPointer(&b);
  // Gravity is applied by integrate(); no gyroscopic term, so a free body keeps its spin.
  b.rb->setFlags(BT_DISABLE_WORLD_GRAVITY);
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
  std::vector<uint32_t> carried = b->children;
  carried.insert(carried.end(), b->followers.begin(), b->followers.end());
  for (uint32_t ci : carried) {
    ColliderRec& c = *w.colliders[ci];
    w.detach(c, false);
  }
  w.world.removeRigidBody(b->rb.get());
  for (uint32_t ci : carried) {
    ColliderRec& c = *w.colliders[ci];
    c.body = kNone;
    c.pose = gl(owner * bt(c.pose));
    w.attach(c);
  }
  b->children.clear();
  b->followers.clear();
  b->compound.reset();
  b->rb.reset();
  b->alive = false;
  b->owner = nullptr;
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
  const btTransform t = bt(pose) * b->principal;
  if (b->kinematic) {
    // A teleport: the last transform moves too, so no velocity comes of it.
    b->rb->setWorldTransform(t);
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
  if (!b || !(mass > 0) || !std::isfinite(mass) || mass == b->mass) return;
  b->mass = mass;
  impl_->rebuild(*b);
}
float PhysicsWorld::mass(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? b->mass : 0.0f;
}
void PhysicsWorld::setUseGravity(BodyId id, bool on) {
  if (BodyRec* b = impl_->body(id)) {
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
    b->rb->setLinearVelocity(b->rb->getLinearVelocity() * bt(b->linearFactor()));
    b->rb->setAngularVelocity(b->rb->getAngularVelocity() * bt(b->angularFactor()));
  }
}
uint32_t PhysicsWorld::constraints(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? b->constraints : 0;
}
void PhysicsWorld::setMaxAngularVelocity(BodyId id, float w) {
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
  if (v != glm::vec3(0.0f)) b->rb->activate(true);
}
glm::vec3 PhysicsWorld::velocity(BodyId id) const {
  BodyRec* b = impl_->body(id);
  return b ? gl(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::setAngularVelocity(BodyId id, const glm::vec3& w) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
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
  addForce(id, gl(b->ownerTransform().getBasis() * bt(f)), mode);
}

void PhysicsWorld::addTorque(BodyId id, const glm::vec3& t, ForceMode mode) {
  BodyRec* b = impl_->body(id);
  if (!b || b->kinematic) return;
  if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return;
  btRigidBody& rb = *b->rb;
  switch (mode) {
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
  addTorque(id, glm::cross(p - gl(b->rb->getCenterOfMassPosition()), f), mode);
}

void PhysicsWorld::movePosition(BodyId id, const glm::vec3& p) {
  if (BodyRec* b = impl_->body(id)) {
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

// ---- casts

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& dir, WorldHit* out,
                           float maxDistance, uint32_t mask, QueryTriggers triggers) {
  Impl::RawHit h;
  if (!impl_->ray(origin, dir, maxDistance, mask, triggers, false, &h, nullptr)) return false;
  if (out) *out = impl_->toHit(h, 1.0f);
  return true;
}

std::vector<WorldHit> PhysicsWorld::raycastAll(const glm::vec3& origin, const glm::vec3& dir,
                                               float maxDistance, uint32_t mask,
                                               QueryTriggers triggers) {
  std::vector<WorldHit> out;
  impl_->ray(origin, dir, maxDistance, mask, triggers, true, nullptr, &out);
  return out;
}

bool PhysicsWorld::sphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir,
                              WorldHit* out, float maxDistance, uint32_t mask,
                              QueryTriggers triggers) {
  Impl::RawHit h;
  if (!impl_->sweep(origin, radius, dir, maxDistance, mask, triggers, false, &h, nullptr))
    return false;
  if (out) *out = impl_->toHit(h, 1.0f);
  return true;
}

std::vector<WorldHit> PhysicsWorld::sphereCastAll(const glm::vec3& origin, float radius,
                                                  const glm::vec3& dir, float maxDistance,
                                                  uint32_t mask, QueryTriggers triggers) {
  std::vector<WorldHit> out;
  impl_->sweep(origin, radius, dir, maxDistance, mask, triggers, true, nullptr, &out);
  return out;
}

bool PhysicsWorld::linecast(const glm::vec3& start, const glm::vec3& end, WorldHit* out,
                            uint32_t mask, QueryTriggers triggers) {
  const glm::vec3 d = end - start;
  const float len = glm::length(d);
  if (!(len > 1e-12f)) return false;
  return raycast(start, d, out, len, mask, triggers);
}

std::vector<ColliderId> PhysicsWorld::overlapSphere(const glm::vec3& center, float radius,
                                                    uint32_t mask, QueryTriggers triggers) {
  Impl& w = *impl_;
  w.sync();
  std::vector<ColliderId> out;
  if (!(radius >= 0) || !std::isfinite(radius)) return out;
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));

  struct Cb : public btCollisionWorld::ContactResultCallback {
    const Impl* w;
    const btCollisionObject* probe;
    uint32_t mask;
    bool noTriggers;
    std::vector<ColliderRec*> found;
    bool needsCollision(btBroadphaseProxy* p) const override {
      return Impl::proxyPasses(p, mask, noTriggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
      if (cp.getDistance() > 0) return 0;
      const bool first = w0->getCollisionObject() == probe;
      const btCollisionObject* o = first ? w1->getCollisionObject() : w0->getCollisionObject();
      ColliderRec* c = w->resolve(o, first ? i1 : i0);
      if (c && (mask & (1u << c->layer))) found.push_back(c);
      return 0;
    }
  } cb;
  cb.w = &w;
  cb.probe = &probe;
  cb.mask = mask;
  cb.noTriggers = w.skipTriggers(triggers);
  w.world.contactTest(&probe, cb);
  std::sort(cb.found.begin(), cb.found.end(),
            [](const ColliderRec* a, const ColliderRec* b) { return a->index < b->index; });
  cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
  for (ColliderRec* c : cb.found) out.push_back(c->id());
  return out;
}

// ---- stepping

void PhysicsWorld::step(float dt) {
  Impl& w = *impl_;
  if (!(dt > 0) || !std::isfinite(dt)) return;
  w.sync();
  w.integrate(dt);
  w.world.stepSimulation(dt, 0, dt);
  w.afterStep();
  w.collectPairs();
}

const std::vector<ContactEvent>& PhysicsWorld::events() const { return impl_->events; }
const std::vector<BodyId>& PhysicsWorld::movedBodies() const { return impl_->moved; }
int PhysicsWorld::colliderCount() const { return impl_->liveColliders; }
int PhysicsWorld::bodyCount() const { return impl_->liveBodies; }

}  // namespace fl
