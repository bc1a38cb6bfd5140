#pragma once
// Physics: colliders, rigid bodies, casts, triggers and contacts on Bullet.
//
// Two levels live here.
//
// The scene level (second half of this header): Collider components (BoxCollider, SphereCollider,
// CapsuleCollider, MeshCollider), Rigidbody, the Physics casts the scripts call, Hit and Collision
// records, and PhysicsSystem, which keeps one PhysicsWorld per engine in step with the scene.
//
// PhysicsWorld is the Bullet world described by plain data: colliders (shape, local centre, size,
// layer, trigger and enabled flags, an owner pointer) and rigid bodies (mass, gravity, drag, ...),
// addressed by ids. It knows nothing of scene objects, so it can be tested and measured on its own.
//
// The rules it keeps (the game relies on every one of them):
// - Layers are 0..31. A 32x32 matrix says which layers collide; it is applied in the broadphase
//   pair filter, together with pairwise ignored colliders, so an excluded pair never reaches the
//   narrowphase. Pairs where neither side carries a rigid body (static against static) are never
//   made: they produce neither contacts nor trigger events.
// - Trigger and collision events: a pair is reported when at least one side carries a rigid body;
//   a kinematic body counts. A pair with a trigger on either side reports trigger enter/exit (and
//   never pushes); other pairs report collision enter/exit. A trigger pair is inside while the
//   shapes overlap; a collision pair touches while Bullet keeps a contact point for it (within its
//   contact threshold of 0.02), which keeps a resting body from flickering in and out.
//   Events come out sorted by collider ids, so a run repeats exactly. Disabling or removing a
//   collider drops its pairs without exit events: nothing is told about an object that is gone.
// - Casts take a full 32-bit layer mask, tested per broadphase proxy before any narrowphase work.
//   The default mask is every layer but 2 ("ignore raycast"). Casts meet triggers unless told not
//   to (QueryTriggers). All-hits results hold one hit per collider (its nearest) and are sorted by
//   each hit's own distance. A cast never reports a collider that contains its start point (a ray
//   starting inside a box passes out of it unseen, a sphere cast ignores colliders the sphere
//   already overlaps at its start) but does report whatever lies beyond. Triangle meshes are one
//   sided for rays: a ray meets a triangle from its front only.
// - Rigid bodies integrate at a fixed step. Each step, for every awake dynamic body:
//       v = v * clamp(1 - dt * drag, 0, 1)        + (gravity if useGravity + F / m) * dt
//       w = w * clamp(1 - dt * angularDrag, 0, 1) + I^-1 * T * dt,   |w| capped at maxAngularVelocity
//   then contacts are solved and positions advanced by Bullet. Impulse and VelocityChange change the
//   velocity at once; Force and Acceleration are gathered and spent in the next step. Frozen axes
//   (constraints) hold the velocity along/about those world axes at zero.
// - Kinematic bodies never move by themselves; movePosition/moveRotation give the pose they reach
//   at the end of the next step, with the velocity that implies, so they push dynamic bodies.
//   Setting a pose (setBodyPose) teleports.
// - Same inputs, same results: no randomness, no threads, deterministic event order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/reflect.h"

namespace fl {

// ---------------------------------------------------------------------------------------------
// Layers and masks

// The layers the game's hit rules use; code names them, never bare numbers.
namespace Layers {
inline constexpr int Default = 0;        // props; team-match soldiers' hit boxes
inline constexpr int Breakable = 1;      // breakable props
inline constexpr int IgnoreRaycast = 2;  // left out of the default cast mask
inline constexpr int Player = 11;
inline constexpr int BodyPart = 13;      // campaign soldiers' body parts
inline constexpr int Aircraft = 15;      // helicopters and aircraft
inline constexpr int Drone = 16;
inline constexpr int Water = 18;         // water surfaces
inline constexpr int PlayerLean = 20;    // the player's lean collider
inline constexpr int Count = 32;
}  // namespace Layers

// A layer mask is a plain 32-bit set of layers, bit n for layer n.
struct LayerMask {
  static constexpr uint32_t everything = 0xffffffffu;
  static constexpr uint32_t nothing = 0u;
  static constexpr uint32_t bit(int layer) {
    return (layer >= 0 && layer < Layers::Count) ? (1u << layer) : 0u;
  }
  template <class... L>
  static constexpr uint32_t of(L... layers) {
    return (bit(layers) | ... | 0u);
  }
  static constexpr uint32_t with(uint32_t mask, int layer) { return mask | bit(layer); }
  static constexpr uint32_t without(uint32_t mask, int layer) { return mask & ~bit(layer); }
  static constexpr bool contains(uint32_t mask, int layer) { return (mask & bit(layer)) != 0; }
  // Every layer but "ignore raycast": what a cast uses when it is given no mask.
  static constexpr uint32_t defaultCast = ~(1u << Layers::IgnoreRaycast);
};

// Whether a cast meets trigger colliders.
enum class QueryTriggers : uint8_t { UseGlobal, Ignore, Collide };

// How a force is applied: Force (mass-dependent, over the next step), Acceleration (over the next
// step, mass ignored), Impulse (at once, mass-dependent), VelocityChange (at once, mass ignored).
enum class ForceMode : uint8_t { Force, Acceleration, Impulse, VelocityChange };

// Frozen axes of a rigid body, combinable.
enum RigidbodyConstraints : uint32_t {
  FreezeNone = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
  FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
  FreezeAll = FreezePosition | FreezeRotation,
};

// ---------------------------------------------------------------------------------------------
// The world, by plain data

struct PhysPose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

enum class ShapeType : uint8_t { Box, Sphere, Capsule, Mesh };

struct MeshData {
  std::vector<glm::vec3> vertices;
  std::vector<uint32_t> indices;  // three per triangle
};

// A collider's shape in its owner's frame. Sizes are before the owner's scale.
struct ShapeDesc {
  ShapeType type = ShapeType::Box;
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};  // box: full edge lengths
  float radius = 0.5f;   // sphere, capsule
  float height = 2.0f;   // capsule: full length including both caps
  int direction = 1;     // capsule axis: 0 x, 1 y, 2 z
  std::shared_ptr<const MeshData> mesh;  // mesh
};

// The shape at its owner's scale, as the physics world builds it: a box scales axis by axis, a
// sphere's radius by the largest axis, a capsule's radius by the largest axis across it and its
// length by the axis along it; sizes take the scale's magnitude, the centre the signed scale. A
// mesh keeps its vertices (the world scales them itself). Sizes are not checked here.
ShapeDesc scaledShape(const ShapeDesc& shape, const glm::vec3& scale);

struct ColliderId {
  uint32_t index = UINT32_MAX;
  uint32_t gen = 0;
  bool valid() const { return index != UINT32_MAX; }
  friend bool operator==(ColliderId a, ColliderId b) { return a.index == b.index && a.gen == b.gen; }
};
struct BodyId {
  uint32_t index = UINT32_MAX;
  uint32_t gen = 0;
  bool valid() const { return index != UINT32_MAX; }
  friend bool operator==(BodyId a, BodyId b) { return a.index == b.index && a.gen == b.gen; }
};

struct ColliderDesc {
  ShapeDesc shape;
  // Without a body: the owner's world pose. With a body: the owner's pose relative to the body
  // owner's frame (identity for a collider on the body's own object).
  PhysPose pose;
  glm::vec3 scale{1.0f};  // the owner's world scale
  int layer = 0;
  bool isTrigger = false;
  bool enabled = true;
  BodyId body;
  void* owner = nullptr;
};

struct BodyDesc {
  PhysPose pose;  // the body owner's world pose
  float mass = 1.0f;
  bool useGravity = true;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool isKinematic = false;
  uint32_t constraints = FreezeNone;
  float maxAngularVelocity = 7.0f;
  glm::vec3 velocity{0.0f};
  glm::vec3 angularVelocity{0.0f};
  void* owner = nullptr;
};

// What a cast met.
struct WorldHit {
  ColliderId collider;
  BodyId body;  // the collider's rigid body, if any
  void* owner = nullptr;  // the collider's owner
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

enum class ContactKind : uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

// One event of the last step, for a pair (a, b) with a's id below b's. The point and normal are
// those of the first contact (zero for exits and triggers); the normal points from b towards a.
// relativeVelocity is b's velocity minus a's: for enters as they met (before the step's contacts
// were solved), for exits at the step's end.
struct ContactEvent {
  ContactKind kind;
  ColliderId a, b;
  void* ownerA = nullptr;
  void* ownerB = nullptr;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  glm::vec3 relativeVelocity{0.0f};
};

// One thing a frame asked of the world, as the world did it: a cast cut to the length it was
// tested over, or a step. Benchmarks log these to redo the same work on a bare Bullet world.
struct WorldQuery {
  enum class Kind : uint8_t { Ray, Sweep, Overlap, Step };
  Kind kind = Kind::Ray;
  bool all = false;         // every hit wanted, not only the nearest
  bool noTriggers = false;  // triggers left out
  glm::vec3 from{0.0f}, to{0.0f};
  float size = 0.0f;  // a sweep's or an overlap's radius; a step's time
  uint32_t mask = 0;
  bool hit = false;  // what the cast found: something or nothing
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // ---- settings
  void setGravity(const glm::vec3& g);
  glm::vec3 gravity() const;
  // What QueryTriggers::UseGlobal means; true by default.
  void setQueriesHitTriggers(bool hit);
  bool queriesHitTriggers() const;
  void ignoreLayerCollision(int layer1, int layer2, bool ignore = true);
  bool getIgnoreLayerCollision(int layer1, int layer2) const;
  void ignoreCollision(ColliderId a, ColliderId b, bool ignore = true);
  bool getIgnoreCollision(ColliderId a, ColliderId b) const;

  // Called at the start of every cast and step, so the owner of the world can move the colliders
  // and bodies whose owners were moved since (the scene's transform sync).
  void setSyncHook(std::function<void()> hook);

  // ---- colliders
  ColliderId addCollider(const ColliderDesc& d);
  void removeCollider(ColliderId c);
  bool alive(ColliderId c) const;
  // Pose as in ColliderDesc::pose (world, or relative to the body), with the owner's scale.
  void setColliderPose(ColliderId c, const PhysPose& pose, const glm::vec3& scale);
  void setColliderShape(ColliderId c, const ShapeDesc& shape);
  void setColliderLayer(ColliderId c, int layer);
  void setColliderTrigger(ColliderId c, bool trigger);
  void setColliderEnabled(ColliderId c, bool enabled);
  // Attaches to a body (pose relative to the body owner) or, with an invalid id, makes it static
  // at the given world pose.
  void setColliderBody(ColliderId c, BodyId b, const PhysPose& pose);
  int colliderLayer(ColliderId c) const;
  bool colliderTrigger(ColliderId c) const;
  bool colliderEnabled(ColliderId c) const;
  BodyId colliderBody(ColliderId c) const;
  void* colliderOwner(ColliderId c) const;
  // World-space bounds of an enabled collider.
  bool colliderBounds(ColliderId c, glm::vec3& min, glm::vec3& max) const;

  // ---- rigid bodies
  BodyId addBody(const BodyDesc& d);
  // Colliders attached to a removed body stay in the world as static colliders where they are.
  void removeBody(BodyId b);
  bool alive(BodyId b) const;
  void* bodyOwner(BodyId b) const;
  // Teleports the body's owner pose (velocities kept).
  void setBodyPose(BodyId b, const PhysPose& pose);
  PhysPose bodyPose(BodyId b) const;
  glm::vec3 worldCenterOfMass(BodyId b) const;
  void setMass(BodyId b, float mass);
  float mass(BodyId b) const;
  void setUseGravity(BodyId b, bool on);
  bool useGravity(BodyId b) const;
  void setDrag(BodyId b, float drag);
  float drag(BodyId b) const;
  void setAngularDrag(BodyId b, float drag);
  float angularDrag(BodyId b) const;
  void setKinematic(BodyId b, bool kinematic);
  bool isKinematic(BodyId b) const;
  void setConstraints(BodyId b, uint32_t constraints);
  uint32_t constraints(BodyId b) const;
  void setMaxAngularVelocity(BodyId b, float w);
  float maxAngularVelocity(BodyId b) const;
  void setVelocity(BodyId b, const glm::vec3& v);
  glm::vec3 velocity(BodyId b) const;
  void setAngularVelocity(BodyId b, const glm::vec3& w);
  glm::vec3 angularVelocity(BodyId b) const;
  void addForce(BodyId b, const glm::vec3& f, ForceMode mode = ForceMode::Force);
  void addRelativeForce(BodyId b, const glm::vec3& f, ForceMode mode = ForceMode::Force);
  void addTorque(BodyId b, const glm::vec3& t, ForceMode mode = ForceMode::Force);
  void addRelativeTorque(BodyId b, const glm::vec3& t, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(BodyId b, const glm::vec3& f, const glm::vec3& worldPoint,
                          ForceMode mode = ForceMode::Force);
  void movePosition(BodyId b, const glm::vec3& p);
  void moveRotation(BodyId b, const glm::quat& q);
  void sleep(BodyId b);
  void wakeUp(BodyId b);
  bool isSleeping(BodyId b) const;

  // ---- casts (directions need not be unit length; maxDistance may be infinite)
  bool raycast(const glm::vec3& origin, const glm::vec3& dir, WorldHit* out = nullptr,
               float maxDistance = INFINITY, uint32_t mask = LayerMask::defaultCast,
               QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::vector<WorldHit> raycastAll(const glm::vec3& origin, const glm::vec3& dir,
                                   float maxDistance = INFINITY,
                                   uint32_t mask = LayerMask::defaultCast,
                                   QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool sphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir,
                  WorldHit* out = nullptr, float maxDistance = INFINITY,
                  uint32_t mask = LayerMask::defaultCast,
                  QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::vector<WorldHit> sphereCastAll(const glm::vec3& origin, float radius, const glm::vec3& dir,
                                      float maxDistance = INFINITY,
                                      uint32_t mask = LayerMask::defaultCast,
                                      QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool linecast(const glm::vec3& start, const glm::vec3& end, WorldHit* out = nullptr,
                uint32_t mask = LayerMask::defaultCast,
                QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders that overlap the sphere, in id order.
  std::vector<ColliderId> overlapSphere(const glm::vec3& center, float radius,
                                        uint32_t mask = LayerMask::defaultCast,
                                        QueryTriggers triggers = QueryTriggers::UseGlobal);

  // ---- stepping
  // One fixed step: sync hook, pending moves, velocity integration, Bullet's step, then the
  // contact and trigger pairs are compared with the previous step's.
  void step(float dt);
  // The events of the last step, in pair order: exits first, then enters.
  const std::vector<ContactEvent>& events() const;
  // Bodies whose pose the last step changed (awake dynamic bodies and moved kinematic ones).
  const std::vector<BodyId>& movedBodies() const;

  // Every cast and step from now on is appended to the log (null stops it). The log is the
  // caller's; reserve room in it so logging allocates nothing.
  void setQueryLog(std::vector<WorldQuery>* log);

  // Counters, for tests and benchmarks.
  int colliderCount() const;
  int bodyCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// =============================================================================================
// The scene level
//
// Colliders and rigid bodies are components. A collider belongs to the nearest running Rigidbody
// on its object or above it (it moves with that body and is part of it), or else is static.
// Colliders are in the world only while they are enabled and their object is active.
//
// Transform sync: transforms moved by scripts reach the world before every cast and every physics
// step (PhysicsSystem watches the transforms of colliders and bodies). Moving a body's transform
// teleports the body. Bodies the physics moved write their pose back to their transforms after
// every step. A layer change on a scene object reaches the world at the next step.
//
// Frame order: in each fixed step the engine calls PhysicsSystem::physicsStep (sync, step, write
// back) and then PhysicsSystem::afterPhysicsStep, which delivers the step's events: trigger
// enter/exit and collision enter/exit, to the scripts on the objects of both colliders and, where a
// collider is part of a body on another object, to the scripts on the body's object too. Like the
// platform the game was written for, these reach every script of those objects, enabled or not.
// Within one step, exits come before enters, each in collider-id order.

class Rigidbody;
class PhysicsSystem;

struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // from the other collider towards this one
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// A collision as one side sees it; valid during the callback.
struct Collision {
  Collider* collider = nullptr;       // the other collider
  Rigidbody* rigidbody = nullptr;     // the other collider's body, if any
  SceneObject* gameObject = nullptr;  // the other collider's object
  Transform* transform = nullptr;     // the other's body transform, else its collider's
  Vec3 relativeVelocity{0.0f};        // the other's velocity minus this side's
  std::vector<ContactPoint> contacts;  // empty for exits
};

class Collider : public Behaviour {
  FL_OBJECT(Collider, Behaviour)
 public:
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool trigger);
  const Vec3& center() const { return center_; }
  void setCenter(const Vec3& c);
  // The physics material's name (kept for the game and the front-end; friction is Bullet's default).
  const std::string& material() const { return material_; }
  void setMaterial(const std::string& name) { material_ = name; }

  Rigidbody* attachedRigidbody() const { return body_; }
  bool inWorld() const;
  // World-space bounds while in the world.
  bool bounds(Vec3& min, Vec3& max) const;
  ColliderId worldId() const { return id_; }

  // The shape in the object's frame, from the fields.
  virtual ShapeDesc shapeDesc() const = 0;

 protected:
  Collider() = default;
  void enabledStateChanged(bool running) override;
  // Subclasses call this when a shape field changes.
  void shapeChanged();

 private:
  friend class PhysicsSystem;
  friend class Rigidbody;
  bool isTrigger_ = false;
  Vec3 center_{0.0f};
  std::string material_;

  PhysicsSystem* sys_ = nullptr;
  ColliderId id_;
  Rigidbody* body_ = nullptr;
  uint32_t listIndex_ = UINT32_MAX;  // in the system's collider list
  bool watched_ = false;
  int sentLayer_ = 0;
  PhysPose sentPose_;
  Vec3 sentScale_{1.0f};
};

class BoxCollider : public Collider {
  FL_OBJECT(BoxCollider, Collider)
 public:
  const Vec3& size() const { return size_; }
  void setSize(const Vec3& s);
  ShapeDesc shapeDesc() const override;

 private:
  Vec3 size_{1.0f};
};

class SphereCollider : public Collider {
  FL_OBJECT(SphereCollider, Collider)
 public:
  float radius() const { return radius_; }
  void setRadius(float r);
  ShapeDesc shapeDesc() const override;

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
  FL_OBJECT(CapsuleCollider, Collider)
 public:
  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }  // full length, caps included
  void setHeight(float h);
  int direction() const { return direction_; }  // 0 x, 1 y, 2 z
  void setDirection(int d);
  ShapeDesc shapeDesc() const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// A static triangle mesh given as vertices and index triples in the object's frame.
class MeshCollider : public Collider {
  FL_OBJECT(MeshCollider, Collider)
 public:
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  void setVertices(const std::vector<Vec3>& v);
  void setTriangles(const std::vector<int>& t);
  ShapeDesc shapeDesc() const override;

 private:
  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
  mutable std::shared_ptr<const MeshData> mesh_;  // built from the lists when first needed
};

class Rigidbody : public Behaviour {
  FL_OBJECT(Rigidbody, Behaviour)
 public:
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void setMass(float m);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool k);
  uint32_t constraints() const { return constraints_; }
  void setConstraints(uint32_t c);
  bool freezeRotation() const { return (constraints_ & FreezeRotation) == FreezeRotation; }
  void setFreezeRotation(bool f);
  float maxAngularVelocity() const { return maxAngularVelocity_; }
  void setMaxAngularVelocity(float w);

  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  Vec3 angularVelocity() const;
  void setAngularVelocity(const Vec3& w);
  Vec3 position() const;
  Quat rotation() const;
  Vec3 worldCenterOfMass() const;

  void addForce(const Vec3& f, ForceMode mode = ForceMode::Force);
  void addRelativeForce(const Vec3& f, ForceMode mode = ForceMode::Force);
  void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
  void addRelativeTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  // The pose reached at the end of the next step (kinematic bodies move there with velocity).
  void movePosition(const Vec3& p);
  void moveRotation(const Quat& q);
  void sleep();
  void wakeUp();
  bool isSleeping() const;

  BodyId worldId() const { return id_; }
  bool inWorld() const { return id_.valid(); }

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class PhysicsSystem;
  friend class Collider;
  PhysicsWorld* world() const;
  void leaveWorld();

  float mass_ = 1.0f;
  bool useGravity_ = true;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool isKinematic_ = false;
  uint32_t constraints_ = FreezeNone;
  float maxAngularVelocity_ = 7.0f;
  Vec3 velocity_{0.0f};         // while out of the world
  Vec3 angularVelocity_{0.0f};  // while out of the world

  PhysicsSystem* sys_ = nullptr;
  BodyId id_;
};

// What a cast met. Handles, so a hit kept across frames reads empty once its collider is gone.
struct Hit {
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  // the collider's body, if any
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;

  // The collider's object, null once it is gone.
  SceneObject* gameObject() const;
  // The body's transform when the collider has a body, else the collider's.
  Transform* transform() const;
  // The top of the collider's object's hierarchy.
  SceneObject* root() const;
  int layer() const;               // -1 once gone
  const std::string& tag() const;  // "" once gone
};

// The casts and settings scripts use, on the current engine's world.
struct Physics {
  static constexpr uint32_t defaultMask = LayerMask::defaultCast;

  static bool raycast(const Vec3& origin, const Vec3& dir, Hit& out, float maxDistance = infinity,
                      uint32_t mask = defaultMask, QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool raycast(const Vec3& origin, const Vec3& dir, float maxDistance = infinity,
                      uint32_t mask = defaultMask, QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<Hit> raycastAll(const Vec3& origin, const Vec3& dir, float maxDistance = infinity,
                                     uint32_t mask = defaultMask,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool sphereCast(const Vec3& origin, float radius, const Vec3& dir, Hit& out,
                         float maxDistance = infinity, uint32_t mask = defaultMask,
                         QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<Hit> sphereCastAll(const Vec3& origin, float radius, const Vec3& dir,
                                        float maxDistance = infinity, uint32_t mask = defaultMask,
                                        QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool linecast(const Vec3& start, const Vec3& end, Hit& out, uint32_t mask = defaultMask,
                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool linecast(const Vec3& start, const Vec3& end, uint32_t mask = defaultMask,
                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders overlapping the sphere, in creation order.
  static std::vector<Collider*> overlapSphere(const Vec3& center, float radius,
                                              uint32_t mask = defaultMask,
                                              QueryTriggers triggers = QueryTriggers::UseGlobal);

  static void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
  static bool getIgnoreCollision(Collider& a, Collider& b);
  static void ignoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool getIgnoreLayerCollision(int layer1, int layer2);
  static Vec3 gravity();
  static void setGravity(const Vec3& g);
  static bool queriesHitTriggers();
  static void setQueriesHitTriggers(bool hit);

  static PhysicsWorld& world();
};

// One per engine: owns the world and keeps it in step with the scene.
class PhysicsSystem : public EngineSystem, public TransformWatcher {
 public:
  explicit PhysicsSystem(Engine& engine);
  ~PhysicsSystem() override;

  PhysicsWorld& world() { return world_; }
  static PhysicsSystem& of(Engine& e);

  // Frame order entry points (see above).
  void physicsStep(float dt) override;
  void afterPhysicsStep() override;
  void objectDestroyed(SceneObject& obj) override;
  void transformChanged(Transform& t) override;

  // Brings every moved transform into the world; casts and steps do this themselves.
  void sync();

 private:
  friend class Collider;
  friend class Rigidbody;
  struct Watch {
    std::vector<Collider*> colliders;
    Rigidbody* body = nullptr;
    bool dirty = false;
  };

  void colliderRunning(Collider& c, bool running);
  void colliderGone(Collider& c);
  void syncCollider(Collider& c, bool force);
  void bodyRunning(Rigidbody& b, bool running);
  void syncBody(Rigidbody& b);
  void watch(Transform& t, Collider* c, Rigidbody* b);
  void unwatch(Transform& t, Collider* c, Rigidbody* b);
  Rigidbody* bodyFor(const Collider& c) const;
  // Pose of a collider's object relative to its body's object, scaled as the world sees it.
  PhysPose relativePose(const Transform& body, const Transform& t) const;
  void deliver(const ContactEvent& e);
  // The scripts of the object and of its body's object, into scripts_ (kept buffers, so a step
  // with contacts allocates nothing once they have grown).
  void gatherListeners(Collider& c);
  struct PendingContact {
    ContactKind kind;
    Ref<Collider> a, b;
    Vec3 point, normal, relativeVelocity;
  };
  std::vector<PendingContact> pending_;
  std::vector<Ref<Script>> scripts_;
  Collision collision_;

  Engine& engine_;
  PhysicsWorld world_;
  std::unordered_map<Transform*, Watch> watches_;
  std::vector<Transform*> dirty_;
  std::vector<Collider*> syncColliders_;  // reused by sync, so a steady frame allocates nothing
  std::vector<Collider*> bodyColliders_;  // reused when a body comes and goes
  std::vector<Collider*> colliders_;
  Transform* writingBack_ = nullptr;
  bool syncing_ = false;
};

}  // namespace fl
