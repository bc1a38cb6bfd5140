// The physics world's triggers and contacts: enter, stay and exit, ignored pairs and the layer
// matrix.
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

TEST(PhysicsEvents, TriggerEnterAndExitAsABodyMovesThrough) {
  PhysicsWorld w;
  ColliderDesc td = box({0, 0, 0}, {2, 2, 2});
  td.isTrigger = true;
  ColliderId trig = w.addCollider(td);
  BodyDesc kin;
  kin.isKinematic = true;
  auto mover = addBody(w, sphere({}, 0.5f), {-5, 0, 0}, kin);
  // A static collider passing through alongside (clear of the mover) is never reported.
  ColliderId ghost = w.addCollider(sphere({-5, 0, 0.9f}, 0.3f));

  std::vector<int> enterSteps, exitSteps;
  for (int i = 0; i <= 100; ++i) {
    float x = -5.0f + 0.1f * i;
    w.movePosition(mover.body, {x, 0, 0});
    w.setColliderPose(ghost, PhysPose{{x, 0, 0.9f}, glm::quat(1, 0, 0, 0)}, glm::vec3(1));
    w.step(kDt);
    for (const auto& e : w.events()) {
      EXPECT_TRUE(e.a == trig || e.b == trig);
      EXPECT_TRUE(e.a == mover.collider || e.b == mover.collider);
      if (e.kind == ContactKind::TriggerEnter) enterSteps.push_back(i);
      else if (e.kind == ContactKind::TriggerExit) exitSteps.push_back(i);
      else ADD_FAILURE() << "a trigger pair reported a collision";
    }
  }
  // The sphere (radius 0.5) overlaps the 2-wide box while |x| < 1.5: from step 36 to 64.
  ASSERT_EQ(enterSteps.size(), 1u);
  ASSERT_EQ(exitSteps.size(), 1u);
  EXPECT_NEAR(enterSteps[0], 36, 1);
  EXPECT_NEAR(exitSteps[0], 65, 1);
  // The kinematic mover was pushed nowhere: it went exactly where it was told.
  EXPECT_NEAR(w.bodyPose(mover.body).position.x, 5.0f, 1e-4f);
}

TEST(PhysicsEvents, FallingBodyEntersCollisionOnceAndLeavesWhenLifted) {
  PhysicsWorld w;
  ColliderId floor = w.addCollider(box({0, -0.5f, 0}, {20, 1, 20}));
  auto ball = addBody(w, sphere({}, 0.5f), {0, 2, 0});

  int enters = 0, exits = 0, enterStep = -1;
  ContactEvent first{};
  for (int i = 0; i < 200; ++i) {
    w.step(kDt);
    for (const auto& e : w.events()) {
      if (e.kind == ContactKind::CollisionEnter) {
        if (!enters++) {
          first = e;
          enterStep = i;
        }
      }
      exits += e.kind == ContactKind::CollisionExit;
      EXPECT_NE(e.kind, ContactKind::TriggerEnter);
    }
  }
  EXPECT_EQ(enters, 1);  // and no flicker while it rests
  EXPECT_EQ(exits, 0);
  // It falls 1.5 m: about 0.55 s.
  EXPECT_NEAR(enterStep * kDt, 0.55f, 0.06f);
  EXPECT_TRUE((first.a == floor && first.b == ball.collider) ||
              (first.b == floor && first.a == ball.collider));
  // The normal points from b towards a.
  const float up = first.a == ball.collider ? 1.0f : -1.0f;
  EXPECT_NEAR(first.normal.y, up, 1e-3f);
  EXPECT_NEAR(first.point.y, 0.0f, 0.05f);
  EXPECT_NEAR(w.bodyPose(ball.body).position.y, 0.5f, 0.02f);

  // Changing the body's mass rebuilds it in Bullet; the touching pair goes on without a new enter.
  w.setMass(ball.body, 4.0f);
  w.addCollider([&] {
    ColliderDesc extra = sphere({}, 0.2f);
    extra.body = ball.body;
    extra.pose.position = {0, 0.4f, 0};
    return extra;
  }());
  for (int i = 0; i < 5; ++i) {
    w.step(kDt);
    EXPECT_EQ(countEvents(w.events(), ContactKind::CollisionEnter), 0);
    EXPECT_EQ(countEvents(w.events(), ContactKind::CollisionExit), 0);
  }

  w.setBodyPose(ball.body, PhysPose{{0, 5, 0}, glm::quat(1, 0, 0, 0)});
  w.step(kDt);
  EXPECT_EQ(countEvents(w.events(), ContactKind::CollisionExit), 1);
}

TEST(PhysicsEvents, StaticAgainstStaticNeverReports) {
  PhysicsWorld w;
  w.addCollider(box({0, 0, 0}, {2, 2, 2}));
  w.addCollider(box({0.5f, 0, 0}, {2, 2, 2}));
  ColliderDesc t = sphere({0, 0, 0}, 1);
  t.isTrigger = true;
  w.addCollider(t);
  for (int i = 0; i < 5; ++i) {
    w.step(kDt);
    EXPECT_TRUE(w.events().empty());
  }
}

// The same pair, ignored or not: ignored bodies pass through each other and report nothing.
TEST(PhysicsEvents, IgnoredPairsPassThrough) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ignored" : "colliding");
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    auto a = addBody(w, sphere({}, 0.5f), {-2, 0, 0});
    auto b = addBody(w, sphere({}, 0.5f), {2, 0, 0});
    w.setVelocity(a.body, {5, 0, 0});
    w.setVelocity(b.body, {-5, 0, 0});
    w.ignoreCollision(a.collider, b.collider, ignore);
    EXPECT_EQ(w.getIgnoreCollision(b.collider, a.collider), ignore);
    int enters = 0;
    for (int i = 0; i < 60; ++i) {
      w.step(kDt);
      enters += countEvents(w.events(), ContactKind::CollisionEnter);
    }
    const float ax = w.bodyPose(a.body).position.x;
    if (ignore) {
      EXPECT_EQ(enters, 0);
      EXPECT_NEAR(ax, -2.0f + 5.0f * 60 * kDt, 1e-3f);
    } else {
      EXPECT_EQ(enters, 1);
      EXPECT_LT(ax, 0.0f);
    }
  }
}

// Ignoring a pair that already touches drops its contacts at once; un-ignoring brings them back.
TEST(PhysicsEvents, IgnoringATouchingPairTakesEffectNow) {
  PhysicsWorld w;
  ColliderId floor = w.addCollider(box({0, -0.5f, 0}, {20, 1, 20}));
  auto ball = addBody(w, box({}, {1, 1, 1}), {0, 0.5f, 0});
  for (int i = 0; i < 20; ++i) w.step(kDt);
  EXPECT_NEAR(w.bodyPose(ball.body).position.y, 0.5f, 0.02f);
  w.ignoreCollision(floor, ball.collider, true);
  int exits = 0;
  for (int i = 0; i < 30; ++i) {
    w.step(kDt);
    exits += countEvents(w.events(), ContactKind::CollisionExit);
  }
  EXPECT_EQ(exits, 1);
  EXPECT_LT(w.bodyPose(ball.body).position.y, -0.5f);
  w.ignoreCollision(floor, ball.collider, false);
  w.setBodyPose(ball.body, PhysPose{{0, 0.5f, 0}, glm::quat(1, 0, 0, 0)});
  w.setVelocity(ball.body, {});
  for (int i = 0; i < 30; ++i) w.step(kDt);
  EXPECT_NEAR(w.bodyPose(ball.body).position.y, 0.5f, 0.02f);
}

TEST(PhysicsEvents, LayerMatrix) {
  struct Row {
    int bodyLayer;
    bool ignoreFloor;
    bool lands;
  };
  for (Row r : {Row{Layers::BodyPart, false, true}, Row{Layers::BodyPart, true, false},
                Row{Layers::Player, true, true}}) {
    SCOPED_TRACE(r.bodyLayer);
    PhysicsWorld w;
    w.addCollider(box({0, -0.5f, 0}, {20, 1, 20}, Layers::Default));
    w.ignoreLayerCollision(Layers::Default, Layers::BodyPart, r.ignoreFloor);
    EXPECT_EQ(w.getIgnoreLayerCollision(Layers::BodyPart, Layers::Default), r.ignoreFloor);
    auto ball = addBody(w, sphere({}, 0.5f, r.bodyLayer), {0, 1, 0});
    int enters = 0;
    for (int i = 0; i < 60; ++i) {
      w.step(kDt);
      enters += countEvents(w.events(), ContactKind::CollisionEnter);
    }
    EXPECT_EQ(enters, r.lands ? 1 : 0);
    EXPECT_EQ(w.bodyPose(ball.body).position.y > 0.4f, r.lands);
  }
}

// Changing the matrix while a pair touches applies to that pair too.
TEST(PhysicsEvents, LayerMatrixChangeReachesExistingPairs) {
  PhysicsWorld w;
  w.addCollider(box({0, -0.5f, 0}, {20, 1, 20}, Layers::Default));
  auto ball = addBody(w, box({}, {1, 1, 1}, Layers::BodyPart), {0, 0.5f, 0});
  for (int i = 0; i < 10; ++i) w.step(kDt);
  w.ignoreLayerCollision(Layers::BodyPart, Layers::Default);
  for (int i = 0; i < 20; ++i) w.step(kDt);
  EXPECT_LT(w.bodyPose(ball.body).position.y, 0.0f);
}

}  // namespace
}  // namespace fl
