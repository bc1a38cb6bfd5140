#pragma once
// Physics: colliders, rigid bodies, casts, triggers and contacts on Bullet.
//
// Two levels live here.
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
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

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
// relativeVelocity is b's velocity minus a's, at the step's end.
struct ContactEvent {
  ContactKind kind;
  ColliderId a, b;
  void* ownerA = nullptr;
  void* ownerB = nullptr;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  glm::vec3 relativeVelocity{0.0f};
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

  // Counters, for tests and benchmarks.
  int colliderCount() const;
  int bodyCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fl
