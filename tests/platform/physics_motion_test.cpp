// Rigid-body motion: drag, gravity, forces and torques, kinematic bodies, sleep and determinism.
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

TEST(PhysicsMotion, DragFollowsTheDocumentedModelExactly) {
  struct Row {
    float drag;
    float angularDrag;
  };
  for (Row r : {Row{0.0f, 0.0f}, Row{2.0f, 0.5f}, Row{10.0f, 3.0f}, Row{80.0f, 200.0f}}) {
    SCOPED_TRACE(r.drag);
    PhysicsWorld w;
    BodyDesc bd;
    bd.useGravity = false;
    bd.drag = r.drag;
    bd.angularDrag = r.angularDrag;
    bd.maxAngularVelocity = 100;
    auto b = addBody(w, sphere({}, 0.5f), {0, 0, 0}, bd);
    w.setVelocity(b.body, {10, 0, 0});
    w.setAngularVelocity(b.body, {0, 3, 0});
    float v = 10.0f, a = 3.0f;
    const float lf = std::clamp(1.0f - kDt * r.drag, 0.0f, 1.0f);
    const float af = std::clamp(1.0f - kDt * r.angularDrag, 0.0f, 1.0f);
    float x = 0;
    for (int i = 0; i < 25; ++i) {
      w.step(kDt);
      v *= lf;
      a *= af;
      x += v * kDt;
      ASSERT_FLOAT_EQ(w.velocity(b.body).x, v) << "step " << i;
      ASSERT_FLOAT_EQ(w.angularVelocity(b.body).y, a) << "step " << i;
    }
    EXPECT_NEAR(w.bodyPose(b.body).position.x, x, 1e-4f);
  }
}

TEST(PhysicsMotion, GravityOnAndOff) {
  PhysicsWorld w;
  BodyDesc off;
  off.useGravity = false;
  auto floating = addBody(w, sphere({}, 0.5f), {0, 10, 0}, off);
  auto falling = addBody(w, sphere({}, 0.5f), {5, 10, 0});
  for (int i = 0; i < 50; ++i) w.step(kDt);
  EXPECT_EQ(w.velocity(floating.body), glm::vec3(0.0f));
  EXPECT_EQ(w.bodyPose(floating.body).position, glm::vec3(0, 10, 0));
  EXPECT_NEAR(w.velocity(falling.body).y, -9.81f * 50 * kDt, 1e-3f);
  // Turned on later, it falls from then on.
  w.setUseGravity(floating.body, true);
  w.step(kDt);
  EXPECT_NEAR(w.velocity(floating.body).y, -9.81f * kDt, 1e-5f);
  // The world's gravity can change.
  w.setGravity({0, 0, 0});
  glm::vec3 before = w.velocity(falling.body);
  w.step(kDt);
  EXPECT_EQ(w.velocity(falling.body), before);
}

TEST(PhysicsMotion, ForceModes) {
  struct Row {
    ForceMode mode;
    float expectBeforeStep;
    float expectAfterStep;
  };
  // Mass 2, push 10 along x, one step of 0.02.
  const Row rows[] = {
      {ForceMode::Force, 0.0f, 10.0f / 2.0f * kDt},
      {ForceMode::Acceleration, 0.0f, 10.0f * kDt},
      {ForceMode::Impulse, 5.0f, 5.0f},
      {ForceMode::VelocityChange, 10.0f, 10.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    PhysicsWorld w;
    BodyDesc bd;
    bd.mass = 2;
    bd.useGravity = false;
    auto b = addBody(w, sphere({}, 0.5f), {}, bd);
    w.addForce(b.body, {10, 0, 0}, r.mode);
    EXPECT_FLOAT_EQ(w.velocity(b.body).x, r.expectBeforeStep);
    w.step(kDt);
    EXPECT_FLOAT_EQ(w.velocity(b.body).x, r.expectAfterStep);
    // Gathered forces are spent once.
    w.step(kDt);
    EXPECT_FLOAT_EQ(w.velocity(b.body).x, r.expectAfterStep);
  }
}

TEST(PhysicsMotion, TorquesAndTheirLimits) {
  PhysicsWorld w;
  BodyDesc bd;
  bd.mass = 2;
  bd.useGravity = false;
  bd.angularDrag = 0;
  bd.maxAngularVelocity = 50;
  auto b = addBody(w, sphere({}, 0.5f), {}, bd);
  const float inertia = 0.4f * 2.0f * 0.25f;  // solid sphere
  w.addTorque(b.body, {0, 1, 0}, ForceMode::Impulse);
  EXPECT_NEAR(w.angularVelocity(b.body).y, 1.0f / inertia, 1e-3f);
  w.setAngularVelocity(b.body, {});
  w.addTorque(b.body, {0, 1, 0}, ForceMode::Force);
  w.step(kDt);
  EXPECT_NEAR(w.angularVelocity(b.body).y, kDt / inertia, 1e-4f);

  // Relative torque turns with the body: about its own x, with the body turned 90 degrees about y.
  w.setAngularVelocity(b.body, {});
  w.setBodyPose(b.body, PhysPose{{}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))});
  w.addRelativeTorque(b.body, {1, 0, 0}, ForceMode::VelocityChange);
  EXPECT_NEAR(w.angularVelocity(b.body).z, -1.0f, 1e-4f);

  // A push off the centre spins as well as moves.
  w.setAngularVelocity(b.body, {});
  w.addForceAtPosition(b.body, {0, 0, 1}, {1, 0, 0}, ForceMode::Impulse);
  EXPECT_NEAR(w.velocity(b.body).z, 0.5f, 1e-4f);
  EXPECT_NEAR(w.angularVelocity(b.body).y, -1.0f / inertia, 1e-3f);

  // The cap holds for direct sets and for pushes.
  w.setMaxAngularVelocity(b.body, 7);
  w.setAngularVelocity(b.body, {0, 100, 0});
  EXPECT_NEAR(glm::length(w.angularVelocity(b.body)), 7.0f, 1e-4f);
  w.addTorque(b.body, {0, 0, 100}, ForceMode::Acceleration);
  w.step(kDt);
  EXPECT_NEAR(glm::length(w.angularVelocity(b.body)), 7.0f, 1e-4f);

  // Frozen rotation takes no torque; frozen position no push along that axis.
  w.setAngularVelocity(b.body, {});
  w.setVelocity(b.body, {});
  w.setConstraints(b.body, FreezeRotation | FreezePositionY);
  w.addTorque(b.body, {3, 3, 3}, ForceMode::VelocityChange);
  w.addForce(b.body, {1, 1, 1}, ForceMode::VelocityChange);
  w.step(kDt);
  EXPECT_EQ(w.angularVelocity(b.body), glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(w.velocity(b.body).y, 0.0f);
  EXPECT_FLOAT_EQ(w.velocity(b.body).x, 1.0f);
}

TEST(PhysicsMotion, KinematicBodiesMoveOnlyWhenToldAndPush) {
  PhysicsWorld w;
  w.addCollider(box({0, -0.5f, 0}, {40, 1, 40}));
  BodyDesc kd;
  kd.isKinematic = true;
  auto pusher = addBody(w, box({}, {1, 1, 1}), {-3, 0.5f, 0}, kd);
  auto crate = addBody(w, box({}, {1, 1, 1}), {0, 0.5f, 0});

  // Gravity and forces do not move it.
  w.addForce(pusher.body, {0, 100, 0}, ForceMode::VelocityChange);
  for (int i = 0; i < 10; ++i) w.step(kDt);
  EXPECT_NEAR(w.bodyPose(pusher.body).position.y, 0.5f, 1e-5f);
  EXPECT_EQ(w.velocity(pusher.body), glm::vec3(0.0f));

  int crateEnters = 0;
  for (int i = 1; i <= 100; ++i) {
    w.movePosition(pusher.body, {-3.0f + 0.04f * i, 0.5f, 0});
    w.step(kDt);
    for (const auto& e : w.events())
      if (e.kind == ContactKind::CollisionEnter &&
          ((e.a == pusher.collider && e.b == crate.collider) ||
           (e.b == pusher.collider && e.a == crate.collider)))
        ++crateEnters;
  }
  EXPECT_NEAR(w.bodyPose(pusher.body).position.x, 1.0f, 1e-4f);
  EXPECT_NEAR(w.velocity(pusher.body).x, 0.04f / kDt, 1e-2f);
  EXPECT_GE(crateEnters, 1);  // it may slide ahead and be caught up with again
  // Pushed ahead of it, not passed through.
  EXPECT_GT(w.bodyPose(crate.body).position.x, 1.9f);
  // A teleport carries no velocity.
  w.setBodyPose(pusher.body, PhysPose{{10, 0.5f, 10}, glm::quat(1, 0, 0, 0)});
  w.step(kDt);
  EXPECT_EQ(w.velocity(pusher.body), glm::vec3(0.0f));
  // Switching to dynamic lets it fall onto the floor and rest.
  w.setKinematic(pusher.body, false);
  w.setBodyPose(pusher.body, PhysPose{{10, 3, 10}, glm::quat(1, 0, 0, 0)});
  for (int i = 0; i < 100; ++i) w.step(kDt);
  EXPECT_NEAR(w.bodyPose(pusher.body).position.y, 0.5f, 0.02f);
}

TEST(PhysicsMotion, SleepingAndWaking) {
  PhysicsWorld w;
  w.addCollider(box({0, -0.5f, 0}, {20, 1, 20}));
  auto crate = addBody(w, box({}, {1, 1, 1}), {0, 0.5f, 0});
  w.sleep(crate.body);
  EXPECT_TRUE(w.isSleeping(crate.body));
  w.addForce(crate.body, {0, 5, 0}, ForceMode::VelocityChange);
  EXPECT_FALSE(w.isSleeping(crate.body));
  w.step(kDt);
  EXPECT_GT(w.bodyPose(crate.body).position.y, 0.55f);
  // Left alone on the floor it settles and falls asleep, and then stays exactly put.
  for (int i = 0; i < 300; ++i) w.step(kDt);
  EXPECT_TRUE(w.isSleeping(crate.body));
  glm::vec3 p = w.bodyPose(crate.body).position;
  for (int i = 0; i < 10; ++i) w.step(kDt);
  EXPECT_EQ(w.bodyPose(crate.body).position, p);
  EXPECT_TRUE(w.movedBodies().empty());
}

// Two worlds fed the same inputs come out bit for bit the same.
TEST(PhysicsMotion, Deterministic) {
  auto run = [](std::vector<float>& out, std::vector<int>& events) {
    PhysicsWorld w;
    w.addCollider(box({0, -0.5f, 0}, {20, 1, 20}));
    std::vector<BodyId> bodies;
    for (int i = 0; i < 12; ++i) {
      BodyDesc bd;
      bd.angularDrag = 0.05f;
      ColliderDesc shape = (i % 2) ? sphere({}, 0.4f) : box({}, {0.7f, 0.5f, 0.9f});
      bodies.push_back(addBody(w, shape, {0.3f * (i % 3), 1.0f + i * 0.8f, 0.2f * (i % 4)}, bd).body);
      w.addTorque(bodies.back(), {0.1f * i, 0.2f, -0.05f * i}, ForceMode::Impulse);
    }
    for (int s = 0; s < 200; ++s) {
      w.step(kDt);
      for (const auto& e : w.events()) events.push_back(static_cast<int>(e.kind) * 10000 + e.a.index * 100 + e.b.index);
    }
    for (BodyId b : bodies) {
      PhysPose p = w.bodyPose(b);
      out.insert(out.end(), {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.w});
    }
  };
  std::vector<float> a, b;
  std::vector<int> ea, eb;
  run(a, ea);
  run(b, eb);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ea, eb);
  EXPECT_FALSE(ea.empty());
}

}  // namespace
}  // namespace fl
