// The physics world's casts: nearest and all hits, the start-inside rule, masks, meshes and
// compound bodies.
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

}  // namespace
}  // namespace fl
