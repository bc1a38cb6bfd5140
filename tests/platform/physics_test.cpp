// Physics in scenes: collider and body components, transforms moved by scripts, the callbacks
// scripts hear, and scene files.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "physics_fixture.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace fl {
namespace {

using namespace physics_test;

// Writes down every physics callback it hears, as "<call> <other object's name>".
class ContactLog : public Script {
  FL_OBJECT(ContactLog, Script)
 public:
  std::vector<std::string> calls;
  std::vector<Collision> collisions;
  void onTriggerEnter(Collider& o) override { calls.push_back("triggerEnter " + o.gameObject().name); }
  void onTriggerExit(Collider& o) override { calls.push_back("triggerExit " + o.gameObject().name); }
  void onCollisionEnter(const Collision& c) override {
    calls.push_back("collisionEnter " + c.gameObject->name);
    collisions.push_back(c);
  }
  void onCollisionExit(const Collision& c) override { calls.push_back("collisionExit " + c.gameObject->name); }
};
FL_REGISTER(ContactLog) {}

class PhysicsScene : public ::testing::Test {
 protected:
  static Engine::Options options() {
    Engine::Options o;
    o.loadBuildTable = false;
    return o;
  }
  SceneObject& boxAt(const char* name, Vec3 pos, Vec3 size = Vec3(1)) {
    SceneObject& o = engine.createObject(name);
    o.transform().setPosition(pos);
    o.addComponent<BoxCollider>().setSize(size);
    return o;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.tick(kDt);
  }
  Engine engine{options()};
};

TEST_F(PhysicsScene, CastsSeeTransformsMovedByScripts) {
  SceneObject& wall = boxAt("Wall", {0, 0, 10});
  SceneObject& child = engine.createObject("Plate", &wall.transform());
  child.transform().setLocalPosition({3, 0, 0});
  child.addComponent<SphereCollider>().setRadius(0.5f);

  Hit hit;
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.gameObject(), &wall);
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  // Moved by a script, seen by the very next cast: no step in between.
  wall.transform().setPosition({0, 0, 20});
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 19.5f, 1e-3f);
  // A child moves with its parent.
  ASSERT_TRUE(Physics::raycast({3, 5, 20}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject(), &child);
  EXPECT_EQ(hit.root(), &wall);
  EXPECT_FALSE(Physics::raycast({3, 5, 10}, {0, -1, 0}));
  // Turned and scaled.
  wall.transform().setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  wall.transform().setLocalScale({2, 2, 2});
  ASSERT_TRUE(Physics::raycast({0, 5, 14}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject(), &child);
  EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);  // radius 0.5 doubled
}

// Under a stretched scale the world keeps round shapes round; scaledShape says what it builds, and
// the window and the navmesh draw and bake colliders from that.
TEST_F(PhysicsScene, StretchedShapesAreBuiltAsScaledShapeSays) {
  struct Case {
    const char* what;
    Vec3 scale;
    Vec3 half;  // the world-space bounds' half extents, unturned
  };
  const Case spheres[] = {
      {"sphere stretched in y", {1, 3, 2}, Vec3(1.5f)},   // radius 0.5 times the largest axis
      {"sphere mirrored in x", {-2, 1, 1}, Vec3(1.0f)},
  };
  for (const Case& c : spheres) {
    SCOPED_TRACE(c.what);
    SceneObject& o = engine.createObject("Ball");
    o.transform().setLocalScale(c.scale);
    auto& col = o.addComponent<SphereCollider>();
    ShapeDesc w = scaledShape(col.shapeDesc(), c.scale);
    EXPECT_NEAR(w.radius, c.half.x, 1e-5f);
    Vec3 lo, hi;
    ASSERT_TRUE(col.bounds(lo, hi));
    EXPECT_NEAR((hi - lo).x * 0.5f, c.half.x, 1e-3f);
    EXPECT_NEAR((hi - lo).y * 0.5f, c.half.y, 1e-3f);
    EXPECT_NEAR((hi - lo).z * 0.5f, c.half.z, 1e-3f);
    engine.destroyImmediate(o);
  }
  // A y capsule (radius 0.5, length 2) under (3, 2, 1): radius by the widest axis across it (x),
  // length by its own axis.
  SceneObject& o = engine.createObject("Pill");
  o.transform().setLocalScale({3, 2, 1});
  auto& cap = o.addComponent<CapsuleCollider>();
  ShapeDesc w = scaledShape(cap.shapeDesc(), {3, 2, 1});
  EXPECT_NEAR(w.radius, 1.5f, 1e-5f);
  EXPECT_NEAR(w.height, 4.0f, 1e-5f);
  Vec3 lo, hi;
  ASSERT_TRUE(cap.bounds(lo, hi));
  EXPECT_NEAR((hi - lo).x, 3.0f, 1e-3f);
  EXPECT_NEAR((hi - lo).y, 4.0f, 1e-3f);
  EXPECT_NEAR((hi - lo).z, 3.0f, 1e-3f);
}

TEST_F(PhysicsScene, DisabledAndInactiveCollidersAreNotMet) {
  SceneObject& wall = boxAt("Wall", {0, 0, 10});
  auto* box = wall.getComponent<BoxCollider>();
  box->setEnabled(false);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
  box->setEnabled(true);
  EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
  wall.setActive(false);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
  // Moved while inactive: found where it is now once it comes back.
  wall.transform().setPosition({0, 0, 30});
  wall.setActive(true);
  Hit hit;
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 29.5f, 1e-3f);
  // Destroyed: gone at the end of the frame, and a kept hit reads empty.
  engine.destroy(wall);
  engine.tick(kDt);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
  EXPECT_EQ(hit.gameObject(), nullptr);
  EXPECT_EQ(hit.layer(), -1);
  EXPECT_EQ(hit.tag(), "");
}

TEST_F(PhysicsScene, LayerAndTagReachHitsAndMasks) {
  SceneObject& part = boxAt("Head", {0, 0, 10});
  part.tag = "Flesh";
  Hit hit;
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::of(Layers::Default)));
  EXPECT_EQ(hit.tag(), "Flesh");
  part.setLayer(Layers::BodyPart);
  engine.tick(kDt);  // a layer change is picked up by the next step
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::of(Layers::Default)));
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::of(Layers::BodyPart)));
  EXPECT_EQ(hit.layer(), Layers::BodyPart);
}

TEST_F(PhysicsScene, FallingBodyWritesBackAndBothSidesHearTheCollision) {
  SceneObject& floor = boxAt("Floor", {0, -0.5f, 0}, {20, 1, 20});
  auto& floorLog = floor.addComponent<ContactLog>();
  SceneObject& crate = boxAt("Crate", {0, 3, 0});
  auto& body = crate.addComponent<Rigidbody>();
  auto& crateLog = crate.addComponent<ContactLog>();
  crateLog.setEnabled(false);  // callbacks reach disabled scripts too

  steps(10);
  EXPECT_LT(crate.transform().position().y, 3.0f);
  EXPECT_EQ(crate.transform().position(), body.position());
  steps(100);
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
  EXPECT_EQ(floorLog.calls, (std::vector<std::string>{"collisionEnter Crate"}));
  EXPECT_EQ(crateLog.calls, (std::vector<std::string>{"collisionEnter Floor"}));
  ASSERT_EQ(crateLog.collisions.size(), 1u);
  const Collision& c = crateLog.collisions[0];
  EXPECT_EQ(c.collider, floor.getComponent<BoxCollider>());
  EXPECT_EQ(c.rigidbody, nullptr);
  ASSERT_EQ(c.contacts.size(), 1u);
  EXPECT_NEAR(c.contacts[0].normal.y, 1.0f, 1e-3f);  // from the floor towards the crate
  EXPECT_GT(c.relativeVelocity.y, 3.0f);             // the floor, as seen from the falling crate
  EXPECT_NEAR(floorLog.collisions[0].contacts[0].normal.y, -1.0f, 1e-3f);
  EXPECT_EQ(floorLog.collisions[0].rigidbody, &body);

  // A script lifting the crate teleports the body.
  crate.transform().setPosition({0, 10, 0});
  steps(1);
  EXPECT_GT(body.position().y, 9.9f);
  EXPECT_EQ(floorLog.calls.back(), "collisionExit Crate");
}

TEST_F(PhysicsScene, TriggersHearWhatPassesThrough) {
  SceneObject& gate = boxAt("Gate", {0, 0, 0}, {2, 2, 2});
  gate.getComponent<BoxCollider>()->setIsTrigger(true);
  auto& gateLog = gate.addComponent<ContactLog>();
  SceneObject& runner = engine.createObject("Runner");
  runner.transform().setPosition({-4, 0, 0});
  auto& rb = runner.addComponent<Rigidbody>();
  rb.setIsKinematic(true);
  // The runner's collider sits on a child: the body's object hears about it as well.
  SceneObject& feet = engine.createObject("Feet", &runner.transform());
  feet.addComponent<SphereCollider>().setRadius(0.5f);
  auto& runnerLog = runner.addComponent<ContactLog>();
  auto& feetLog = feet.addComponent<ContactLog>();

  for (int i = 1; i <= 80; ++i) {
    rb.movePosition({-4.0f + 0.1f * i, 0, 0});
    engine.tick(kDt);
  }
  EXPECT_NEAR(runner.transform().position().x, 4.0f, 1e-4f);
  EXPECT_EQ(gateLog.calls, (std::vector<std::string>{"triggerEnter Feet", "triggerExit Feet"}));
  EXPECT_EQ(feetLog.calls, (std::vector<std::string>{"triggerEnter Gate", "triggerExit Gate"}));
  EXPECT_EQ(runnerLog.calls, feetLog.calls);
  // Casts meet the trigger unless told not to.
  Hit hit;
  ASSERT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject(), &gate);
  EXPECT_FALSE(Physics::raycast({0, 5, 0}, {0, -1, 0}, 100, Physics::defaultMask, QueryTriggers::Ignore));
}

TEST_F(PhysicsScene, CollidersOnChildrenBelongToTheBody) {
  SceneObject& heli = engine.createObject("Heli");
  heli.transform().setPosition({0, 10, 0});
  auto& rb = heli.addComponent<Rigidbody>();
  rb.setUseGravity(false);
  SceneObject& tail = engine.createObject("Tail", &heli.transform());
  tail.setLayer(Layers::Aircraft);
  tail.transform().setLocalPosition({0, 0, -3});
  tail.addComponent<BoxCollider>();
  EXPECT_EQ(tail.getComponent<BoxCollider>()->attachedRigidbody(), &rb);

  Hit hit;
  ASSERT_TRUE(Physics::raycast({0, 20, -3}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject(), &tail);
  EXPECT_EQ(hit.rigidbody.get(), &rb);
  EXPECT_EQ(hit.transform(), &heli.transform());
  EXPECT_EQ(hit.layer(), Layers::Aircraft);
  // The body moves, the tail goes with it.
  rb.setVelocity({5, 0, 0});
  steps(50);
  EXPECT_NEAR(heli.transform().position().x, 5.0f, 1e-3f);
  ASSERT_TRUE(Physics::raycast({5, 20, -3}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject(), &tail);
  // Without the body the tail stays where it is, as a static collider.
  engine.destroy(rb);
  engine.tick(kDt);
  EXPECT_EQ(tail.getComponent<BoxCollider>()->attachedRigidbody(), nullptr);
  ASSERT_TRUE(Physics::raycast({5, 20, -3}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.rigidbody.get(), nullptr);
}

TEST_F(PhysicsScene, ForcesAndIgnoredPairsThroughTheComponents) {
  Physics::setGravity({0, 0, 0});
  SceneObject& a = engine.createObject("A");
  a.transform().setPosition({-2, 0, 0});
  a.addComponent<SphereCollider>();
  auto& ra = a.addComponent<Rigidbody>();
  SceneObject& b = engine.createObject("B");
  b.transform().setPosition({2, 0, 0});
  b.addComponent<SphereCollider>();
  auto& rbb = b.addComponent<Rigidbody>();
  auto& log = a.addComponent<ContactLog>();
  Physics::ignoreCollision(*a.getComponent<Collider>(), *b.getComponent<Collider>());
  EXPECT_TRUE(Physics::getIgnoreCollision(*b.getComponent<Collider>(), *a.getComponent<Collider>()));
  ra.addForce({5, 0, 0}, ForceMode::VelocityChange);
  rbb.addForce({-10, 0, 0}, ForceMode::Impulse);  // mass 1
  steps(50);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_NEAR(a.transform().position().x, 3.0f, 1e-3f);
  EXPECT_NEAR(b.transform().position().x, -8.0f, 1e-3f);
}

TEST_F(PhysicsScene, LoadedFromASceneFile) {
  const char* doc = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Ramp", "position": [0, 0, 8], "components": [{"type": "MeshCollider",
      "vertices": [[-2, 0, -2], [2, 0, -2], [2, 1, 2], [-2, 1, 2]], "triangles": [0, 2, 1, 0, 3, 2]}]},
    {"name": "Ball", "position": [0, 4, 0], "layer": 11, "components": [
      {"type": "SphereCollider", "radius": 0.25, "center": [0, 0.25, 0]},
      {"type": "Rigidbody", "mass": 3, "drag": 0.5, "angularDrag": 1, "constraints": 112, "maxAngularVelocity": 20}]},
    {"name": "Post", "position": [5, 0, 0], "components": [
      {"type": "CapsuleCollider", "radius": 0.3, "height": 4, "direction": 1, "isTrigger": true}]}
  ]})";
  LoadResult r = engine.scenes().loader().loadSceneText("physics.json", doc, 0);
  ASSERT_TRUE(r.ok) << r.error;
  SceneObject* ball = engine.find("Ball");
  ASSERT_NE(ball, nullptr);
  auto* rb = ball->getComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(rb->mass(), 3);
  EXPECT_TRUE(rb->freezeRotation());
  EXPECT_FLOAT_EQ(rb->maxAngularVelocity(), 20);
  Hit hit;
  ASSERT_TRUE(Physics::raycast({5, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject()->name, "Post");
  EXPECT_NEAR(hit.distance, 10.0f - 2.0f, 1e-3f);
  ASSERT_TRUE(Physics::raycast({0, 10, 8}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject()->name, "Ramp");
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  steps(150);
  // The sphere's centre sits 0.25 above the object's origin, so the object comes to rest on 0.
  EXPECT_NEAR(ball->transform().position().y, 0.0f, 0.02f);

  // A bad field refuses the file and names where.
  LoadResult bad = engine.scenes().loader().loadSceneText(
      "bad.json", R"({"objects": [{"components": [{"type": "BoxCollider", "size": [1, 2]}]}]})", 0);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("/objects/0/components/0/size"), std::string::npos) << bad.error;
}

// A layer change is seen by the very next cast, without waiting for a physics step.
TEST_F(PhysicsScene, LayerChangeReachesTheNextCast) {
  SceneObject& wall = boxAt("Wall", {0, 0, 5});
  engine.tick(1.0f / 60);
  const uint32_t onlyBodyParts = LayerMask::bit(Layers::BodyPart);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100.0f, onlyBodyParts));
  wall.setLayer(Layers::BodyPart);
  EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100.0f, onlyBodyParts));
  wall.setLayer(0);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100.0f, onlyBodyParts));
}

// An object switched off collider first, body second, and then on again: the collider, disabled
// while its body went, comes back as a static collider where it stood instead of onto the body.
TEST(PhysicsBodies, AColliderSwitchedOffBeforeItsBodyComesBackWithoutIt) {
  PhysicsWorld w;
  BodyWithCollider bc = addBody(w, box({0, 0, 0}, {1, 1, 1}), {0, 0, 5});
  w.setColliderEnabled(bc.collider, false);
  w.removeBody(bc.body);
  w.setColliderEnabled(bc.collider, true);
  WorldHit h;
  ASSERT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, &h));
  EXPECT_EQ(h.collider, bc.collider);
  EXPECT_NEAR(h.distance, 4.5f, 1e-3f);
  EXPECT_FALSE(h.body.valid());
}

}  // namespace
}  // namespace fl
