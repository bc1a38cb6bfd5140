// The physics world: casts, layers, triggers, contacts and rigid-body motion.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace fl {
namespace {

constexpr float kDt = 0.02f;

ColliderDesc box(glm::vec3 pos, glm::vec3 size, int layer = 0) {
  ColliderDesc d;
  d.shape.type = ShapeType::Box;
  d.shape.size = size;
  d.pose.position = pos;
  d.layer = layer;
  return d;
}

ColliderDesc sphere(glm::vec3 pos, float r, int layer = 0) {
  ColliderDesc d;
  d.shape.type = ShapeType::Sphere;
  d.shape.radius = r;
  d.pose.position = pos;
  d.layer = layer;
  return d;
}

// A collider carried by a new body at pos.
struct BodyWithCollider {
  BodyId body;
  ColliderId collider;
};
BodyWithCollider addBody(PhysicsWorld& w, ColliderDesc shape, glm::vec3 pos, BodyDesc bd = {}) {
  bd.pose.position = pos;
  BodyId b = w.addBody(bd);
  shape.body = b;
  shape.pose = PhysPose{};
  return {b, w.addCollider(shape)};
}

int countEvents(const std::vector<ContactEvent>& ev, ContactKind kind) {
  int n = 0;
  for (const auto& e : ev) n += e.kind == kind;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Casts

// A row of casts down the +z axis. Colliders are created far ones first, so a result that comes
// out in creation order instead of by distance shows.
class CastTable : public ::testing::Test {
 public:
  void SetUp() override {
    wall2 = w.addCollider(box({0, 0, 30}, {2, 2, 2}, Layers::IgnoreRaycast));
    farBox = w.addCollider(box({0, 0, 20}, {2, 2, 2}, Layers::BodyPart));
    nearBox = w.addCollider(box({0, 0, 10}, {2, 2, 2}, Layers::Default));
    ColliderDesc t = sphere({0, 0, 5}, 1.0f);
    t.isTrigger = true;
    trigger = w.addCollider(t);
    ColliderDesc off = box({0, 0, 2.5f}, {2, 2, 1});
    off.enabled = false;
    disabled = w.addCollider(off);
  }
  PhysicsWorld w;
  ColliderId wall2, farBox, nearBox, trigger, disabled;
};

TEST_F(CastTable, NearestHits) {
  enum Kind { Ray, Sphere, Line };
  struct Row {
    const char* name;
    Kind kind;
    glm::vec3 origin;
    glm::vec3 dirOrEnd;
    float maxDist;
    float radius;
    uint32_t mask;
    QueryTriggers triggers;
    ColliderId CastTable::*expect;  // nullptr: a miss
    float distance;
    glm::vec3 normal;
  };
  const glm::vec3 z(0, 0, 1);
  const glm::vec3 back(0, 0, -1);
  const uint32_t all = LayerMask::everything;
  const Row rows[] = {
      // The disabled box at z 2..3 is never met; the trigger is, by default.
      {"default meets trigger", Ray, {0, 0, 0}, z, INFINITY, 0, LayerMask::defaultCast,
       QueryTriggers::UseGlobal, &CastTable::trigger, 4.0f, back},
      {"triggers skipped", Ray, {0, 0, 0}, z, INFINITY, 0, LayerMask::defaultCast,
       QueryTriggers::Ignore, &CastTable::nearBox, 9.0f, back},
      {"mask without layer 0", Ray, {0, 0, 0}, z, INFINITY, 0,
       LayerMask::without(LayerMask::defaultCast, Layers::Default), QueryTriggers::UseGlobal,
       &CastTable::farBox, 19.0f, back},
      {"only layer 2 asked for", Ray, {0, 0, 0}, z, INFINITY, 0,
       LayerMask::of(Layers::IgnoreRaycast), QueryTriggers::UseGlobal, &CastTable::wall2, 29.0f,
       back},
      {"default mask leaves out layer 2", Ray, {0, 0, 25}, z, INFINITY, 0, LayerMask::defaultCast,
       QueryTriggers::UseGlobal, nullptr, 0, {}},
      {"too short", Ray, {0, 0, 0}, z, 8.9f, 0, all, QueryTriggers::Ignore, nullptr, 0, {}},
      {"just long enough", Ray, {0, 0, 0}, z, 9.1f, 0, all, QueryTriggers::Ignore,
       &CastTable::nearBox, 9.0f, back},
      {"empty mask", Ray, {0, 0, 0}, z, INFINITY, 0, LayerMask::nothing, QueryTriggers::Collide,
       nullptr, 0, {}},
      // A ray starting inside a box does not see that box but sees what lies beyond it.
      {"ray from inside", Ray, {0, 0, 10}, z, INFINITY, 0, all, QueryTriggers::Ignore,
       &CastTable::farBox, 9.0f, back},
      {"ray from inside, nothing beyond", Ray, {0, 0, 10}, z, INFINITY, 0,
       LayerMask::of(Layers::Default), QueryTriggers::Ignore, nullptr, 0, {}},
      {"ray from inside the trigger", Ray, {0, 0, 5}, z, INFINITY, 0, all, QueryTriggers::Collide,
       &CastTable::nearBox, 4.0f, back},
      // 1.3 off the axis a ray passes the 2-wide box; a sphere of 0.5 touches its edge (the
      // box's rounding margin puts the touch up to 0.01 later).
      {"ray passes beside", Ray, {1.3f, 0, 0}, z, INFINITY, 0, all, QueryTriggers::Ignore, nullptr,
       0, {}},
      {"sphere reaches", Sphere, {1.3f, 0, 0}, z, INFINITY, 0.5f, all, QueryTriggers::Ignore,
       &CastTable::nearBox, 9.0f - 0.4f, glm::normalize(glm::vec3(0.3f, 0, -0.4f))},
      {"sphere meets trigger", Sphere, {1.3f, 0, 0}, z, INFINITY, 0.5f, all,
       QueryTriggers::Collide, &CastTable::trigger, 5.0f - std::sqrt(0.56f),
       glm::normalize(glm::vec3(1.3f, 0, -std::sqrt(0.56f)))},
      // A sphere already overlapping the near box where it starts passes through it.
      {"sphere from overlap", Sphere, {0, 0, 8.8f}, z, INFINITY, 0.5f, all, QueryTriggers::Ignore,
       &CastTable::farBox, 19.0f - 0.5f - 8.8f, back},
      {"line reaches", Line, {0, 0, 0}, {0, 0, 9.5f}, 0, 0, all, QueryTriggers::Ignore,
       &CastTable::nearBox, 9.0f, back},
      {"line stops short", Line, {0, 0, 0}, {0, 0, 8.5f}, 0, 0, all, QueryTriggers::Ignore,
       nullptr, 0, {}},
      {"line backwards", Line, {0, 0, 25}, {0, 0, 0}, 0, 0, all, QueryTriggers::Ignore,
       &CastTable::farBox, 4.0f, z},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WorldHit hit;
    bool got = false;
    switch (r.kind) {
      case Ray: got = w.raycast(r.origin, r.dirOrEnd, &hit, r.maxDist, r.mask, r.triggers); break;
      case Sphere:
        got = w.sphereCast(r.origin, r.radius, r.dirOrEnd, &hit, r.maxDist, r.mask, r.triggers);
        break;
      case Line: got = w.linecast(r.origin, r.dirOrEnd, &hit, r.mask, r.triggers); break;
    }
    if (!r.expect) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(hit.collider, this->*r.expect);
    EXPECT_NEAR(hit.distance, r.distance, 1e-2f);
    EXPECT_NEAR(glm::dot(hit.normal, r.normal), 1.0f, 1e-3f);
    if (r.kind != Sphere) {
      const glm::vec3 dir = r.kind == Line ? r.dirOrEnd - r.origin : r.dirOrEnd;
      EXPECT_NEAR(glm::length(hit.point - (r.origin + glm::normalize(dir) * r.distance)), 0.0f, 2e-3f);
    }
  }
}

TEST_F(CastTable, AllHitsAreSortedByTheirOwnDistance) {
  auto hits = w.raycastAll({0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, trigger);
  EXPECT_EQ(hits[1].collider, nearBox);
  EXPECT_EQ(hits[2].collider, farBox);
  EXPECT_NEAR(hits[0].distance, 4.0f, 1e-3f);
  EXPECT_NEAR(hits[1].distance, 9.0f, 1e-3f);
  EXPECT_NEAR(hits[2].distance, 19.0f, 1e-3f);

  auto noTriggers = w.raycastAll({0, 0, 0}, {0, 0, 1}, INFINITY, LayerMask::everything,
                                 QueryTriggers::Ignore);
  ASSERT_EQ(noTriggers.size(), 3u);
  EXPECT_EQ(noTriggers[2].collider, wall2);

  // Sphere casts too; the sphere reaches the near box's edge from 1.3 off the axis.
  auto swept = w.sphereCastAll({1.3f, 0, 0}, 0.5f, {0, 0, 1}, 100.0f, LayerMask::defaultCast,
                               QueryTriggers::Ignore);
  ASSERT_EQ(swept.size(), 2u);
  EXPECT_EQ(swept[0].collider, nearBox);
  EXPECT_EQ(swept[1].collider, farBox);
  EXPECT_LT(swept[0].distance, swept[1].distance);

  // The global switch decides what UseGlobal means.
  w.setQueriesHitTriggers(false);
  WorldHit h;
  ASSERT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, &h));
  EXPECT_EQ(h.collider, nearBox);
  ASSERT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, &h, INFINITY, LayerMask::defaultCast,
                        QueryTriggers::Collide));
  EXPECT_EQ(h.collider, trigger);
}

TEST_F(CastTable, EnablingAndRemovingColliders) {
  WorldHit h;
  w.setColliderEnabled(disabled, true);
  ASSERT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, &h));
  EXPECT_EQ(h.collider, disabled);
  EXPECT_NEAR(h.distance, 2.0f, 1e-3f);
  w.setColliderEnabled(disabled, false);
  w.removeCollider(trigger);
  EXPECT_FALSE(w.alive(trigger));
  ASSERT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, &h));
  EXPECT_EQ(h.collider, nearBox);
  // A stale id does nothing and names nothing, even once its slot is reused.
  ColliderId reused = w.addCollider(sphere({0, 0, 1}, 0.25f));
  EXPECT_EQ(reused.index, trigger.index);
  EXPECT_FALSE(w.alive(trigger));
  w.setColliderEnabled(trigger, false);
  ASSERT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, &h));
  EXPECT_EQ(h.collider, reused);
}

TEST_F(CastTable, DegenerateCastsMissQuietly) {
  WorldHit h;
  EXPECT_FALSE(w.raycast({0, 0, 0}, {0, 0, 0}, &h));
  EXPECT_FALSE(w.raycast({0, 0, 0}, {0, 0, 1}, &h, 0.0f));
  EXPECT_FALSE(w.raycast({0, 0, 0}, {0, 0, 1}, &h, NAN));
  EXPECT_FALSE(w.linecast({1, 1, 1}, {1, 1, 1}, &h));
  EXPECT_TRUE(w.raycastAll({0, 0, 0}, {0, 0, 0}).empty());
  // Away from everything.
  EXPECT_FALSE(w.raycast({0, 0, 0}, {0, 0, -1}, &h));
  EXPECT_FALSE(w.raycast({0, 0, 0}, {0, 1, 0}, &h));
}

// The start-inside rule for each convex shape: a cast from inside passes out unseen; one from
// outside, however near, meets the shape.
TEST(PhysicsCasts, StartInsideRulePerShape) {
  struct Row {
    const char* name;
    ShapeType type;
    glm::vec3 origin, dir;
    float radius;  // 0: a ray
    float distance;  // < 0: a miss
  };
  const Row rows[] = {
      {"box from inside", ShapeType::Box, {0.5f, 0.5f, 0}, {0, 1, 0}, 0, -1},
      {"box from above", ShapeType::Box, {0, 5, 0}, {0, -1, 0}, 0, 4.0f},
      {"sphere from inside", ShapeType::Sphere, {0, 0.9f, 0}, {0, 1, 0}, 0, -1},
      {"sphere from above", ShapeType::Sphere, {0, 5, 0}, {0, -1, 0}, 0, 4.0f},
      // The capsule lies along x: radius 0.5, core from x -1 to 1.
      {"capsule from inside the core", ShapeType::Capsule, {0.8f, 0.2f, 0}, {0, 0, 1}, 0, -1},
      {"capsule from inside a cap", ShapeType::Capsule, {1.3f, 0, 0}, {0, 1, 0}, 0, -1},
      {"capsule beside the core", ShapeType::Capsule, {0, 0.3f, 2}, {0, 0, -1}, 0, 2.0f - 0.4f},
      {"capsule onto a cap", ShapeType::Capsule, {1.2f, 5, 0}, {0, -1, 0}, 0, 5.0f - std::sqrt(0.21f)},
      {"sphere cast beside the core", ShapeType::Capsule, {0, 0, 3}, {0, 0, -1}, 0.3f, 2.2f},
      {"sphere cast overlapping", ShapeType::Capsule, {0, 0, 0.7f}, {0, 0, -1}, 0.3f, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PhysicsWorld w;
    ColliderDesc d;
    d.shape.type = r.type;
    d.shape.size = {2, 2, 2};
    d.shape.radius = r.type == ShapeType::Sphere ? 1.0f : 0.5f;
    d.shape.height = 3.0f;
    d.shape.direction = 0;
    w.addCollider(d);
    WorldHit h;
    bool got = r.radius > 0 ? w.sphereCast(r.origin, r.radius, r.dir, &h, 10.0f)
                            : w.raycast(r.origin, r.dir, &h, 10.0f);
    EXPECT_EQ(got, r.distance >= 0);
    if (got && r.distance >= 0) {
      EXPECT_NEAR(h.distance, r.distance, 1e-2f);
    }
  }
}

TEST(PhysicsCasts, OverlapSphereHonoursMaskAndTriggers) {
  PhysicsWorld w;
  ColliderId a = w.addCollider(box({0, 0, 0}, {1, 1, 1}));
  ColliderId b = w.addCollider(sphere({1.2f, 0, 0}, 0.5f, Layers::Player));
  ColliderDesc td = box({0, 1.2f, 0}, {1, 1, 1});
  td.isTrigger = true;
  ColliderId t = w.addCollider(td);
  w.addCollider(box({5, 0, 0}, {1, 1, 1}));  // too far

  auto got = w.overlapSphere({0.3f, 0.3f, 0}, 0.6f, LayerMask::everything, QueryTriggers::Collide);
  EXPECT_EQ(got, (std::vector<ColliderId>{a, b, t}));
  got = w.overlapSphere({0.3f, 0.3f, 0}, 0.6f, LayerMask::everything, QueryTriggers::Ignore);
  EXPECT_EQ(got, (std::vector<ColliderId>{a, b}));
  got = w.overlapSphere({0.3f, 0.3f, 0}, 0.6f, LayerMask::without(LayerMask::everything, Layers::Player),
                        QueryTriggers::Ignore);
  EXPECT_EQ(got, (std::vector<ColliderId>{a}));
}

TEST(PhysicsCasts, MeshIsOneSidedAndBadIndicesAreDropped) {
  PhysicsWorld w;
  auto mesh = std::make_shared<MeshData>();
  // A floor quad facing up, plus one triangle pointing past the vertex list.
  mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
  mesh->indices = {0, 2, 1, 0, 3, 2, 0, 1, 9};
  ColliderDesc d;
  d.shape.type = ShapeType::Mesh;
  d.shape.mesh = mesh;
  d.pose.position = {0, 1, 0};
  LogCapture log;
  ColliderId floor = w.addCollider(d);
  EXPECT_TRUE(log.containsSubstring("indices outside the vertex list"));

  WorldHit h;
  ASSERT_TRUE(w.raycast({1, 5, 1}, {0, -1, 0}, &h));
  EXPECT_EQ(h.collider, floor);
  EXPECT_NEAR(h.distance, 4.0f, 1e-3f);
  EXPECT_NEAR(h.normal.y, 1.0f, 1e-4f);
  EXPECT_FALSE(w.raycast({1, -5, 1}, {0, 1, 0}, &h));  // from below: the back face
  // Something falling onto it lands.
  auto ball = addBody(w, sphere({}, 0.5f), {0, 3, 0});
  for (int i = 0; i < 150; ++i) w.step(kDt);
  EXPECT_NEAR(w.bodyPose(ball.body).position.y, 1.5f, 0.05f);
}

// A body made of two colliders: casts name the collider met, and mass sits between them.
TEST(PhysicsCasts, CompoundBodyNamesItsChildren) {
  PhysicsWorld w;
  BodyDesc bd;
  bd.useGravity = false;
  BodyId b = w.addBody(bd);
  ColliderDesc left = box({}, {1, 1, 1}, Layers::BodyPart);
  left.body = b;
  left.pose.position = {-2, 0, 0};
  ColliderDesc right = left;
  right.pose.position = {2, 0, 0};
  right.layer = Layers::Default;
  ColliderId l = w.addCollider(left);
  ColliderId r = w.addCollider(right);
  EXPECT_EQ(w.colliderBody(l), b);

  WorldHit h;
  ASSERT_TRUE(w.raycast({-2, 5, 0}, {0, -1, 0}, &h));
  EXPECT_EQ(h.collider, l);
  EXPECT_EQ(h.body, b);
  ASSERT_TRUE(w.raycast({2, 5, 0}, {0, -1, 0}, &h));
  EXPECT_EQ(h.collider, r);
  // The mask applies per child.
  ASSERT_FALSE(w.raycast({-2, 5, 0}, {0, -1, 0}, &h, INFINITY, LayerMask::of(Layers::Default)));
  EXPECT_NEAR(glm::length(w.worldCenterOfMass(b)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(w.bodyPose(b).position), 0.0f, 1e-5f);

  // Moving the body moves both.
  w.setBodyPose(b, PhysPose{{0, 0, 10}, glm::quat(1, 0, 0, 0)});
  ASSERT_TRUE(w.raycast({2, 5, 10}, {0, -1, 0}, &h));
  EXPECT_EQ(h.collider, r);
  EXPECT_NEAR(h.distance, 4.5f, 1e-3f);

  // Removing the body leaves its colliders where they were, as static ones.
  w.removeBody(b);
  EXPECT_FALSE(w.colliderBody(r).valid());
  ASSERT_TRUE(w.raycast({2, 5, 10}, {0, -1, 0}, &h));
  EXPECT_EQ(h.collider, r);
  EXPECT_FALSE(h.body.valid());
}

// ---------------------------------------------------------------------------------------------
// Triggers and contacts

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

// ---------------------------------------------------------------------------------------------
// Motion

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

// ---------------------------------------------------------------------------------------------
// The scene level: components, transform sync, callbacks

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

}  // namespace
}  // namespace fl

namespace fl {
namespace {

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
