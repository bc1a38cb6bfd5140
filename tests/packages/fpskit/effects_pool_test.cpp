// Bullet time, the object pool and the weapon effects' records.
#include <gtest/gtest.h>

#include "kit_rig.h"
#include "packages/fpskit/ammo_text.h"
#include "packages/fpskit/object_pool.h"
#include "packages/fpskit/smooth_random.h"

namespace fl {
namespace {

// A fixed frame length lets the tests turn frame counts into seconds: 120 ticks are 2 s.
constexpr float Dt = 1.0f / 60.0f;

TEST(BulletTime, EasesDownHoldsForItsLengthInRealTimeAndEasesBack) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  e.tick(Dt);
  r.controller->StartBulletTime(1.0f);
  EXPECT_TRUE(r.controller->bulletTimeActive);
  float lowest = 1;
  int framesBelowOne = 0;
  for (int i = 0; i < 120; ++i) {
    e.tick(Dt);
    lowest = std::min(lowest, Time::timeScale());
    // The comparison adds 1 for each slowed frame. Ticks keep their real length whatever the time
    // scale is, so 1.3 s should give 78 frames; timing it in scaled time would give many more.
    framesBelowOne += Time::timeScale() < 1;
  }
  EXPECT_FLOAT_EQ(lowest, r.controller->bulletTimeSpeed);
  // 1 s held plus two eases of 0.15 s, counted in real frames.
  EXPECT_NEAR(framesBelowOne, 78, 3);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1);
  EXPECT_FALSE(r.controller->bulletTimeActive);
}

TEST(BulletTime, APauseInTheMiddleIsLeftAlone) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  e.tick(Dt);
  r.controller->StartBulletTime(1.0f);
  // 20 frames are a third of a second, so the 0.15 s ease down is over and the hold is running
  // when the pause comes.
  for (int i = 0; i < 20; ++i) e.tick(Dt);
  Time::setTimeScale(0);  // the pause menu
  // These 2 s outlast the bullet time, which must end without writing the scale back to 1, or the
  // paused game would start moving again.
  for (int i = 0; i < 120; ++i) e.tick(Dt);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0);
  EXPECT_FALSE(r.controller->bulletTimeActive);
}

// Builds a pool with a single entry of three objects made from a small template.
struct Pool : ::testing::Test {
  Engine e{bareOptions()};
  ObjectPool* pool = nullptr;
  void SetUp() override {
    e.scenes().templates().add("Spark", Json::parse(R"({"name": "Spark", "components": [{"type": "SphereCollider"}]})"));
    SceneObject& o = e.createObject("Pool");
    // The object stays inactive until its entry is in place, so that the pool finds a filled list
    // when it is switched on.
    o.setActive(false);
    pool = &o.addComponent<ObjectPool>();
    PoolEntry entry;
    entry.prefab = *e.scenes().templates().find("Spark");
    entry.count = 3;
    pool->pools.push_back(entry);
    o.setActive(true);
  }
};

TEST_F(Pool, HandsOutItsObjectsInTurnWithoutMakingNewOnes) {
  ASSERT_EQ(pool->size(0), 3);
  // Counted after the pool has been filled, so the same number at the end shows that spawning
  // reuses objects and creates none.
  const size_t objects = e.objects().size();
  SceneObject* first = pool->SpawnPooledObject(0, Vec3(1, 2, 3), quatIdentity);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->activeInHierarchy());
  EXPECT_EQ(first->transform().parent(), nullptr);
  EXPECT_EQ(first->transform().position(), Vec3(1, 2, 3));
  SceneObject* second = pool->SpawnPooledObject(0, Vec3(0), quatIdentity);
  pool->SpawnPooledObject(0, Vec3(0), quatIdentity);
  // All three are out: the oldest is taken back and placed anew.
  SceneObject* again = pool->SpawnPooledObject(0, Vec3(5, 0, 0), quatIdentity);
  EXPECT_EQ(again, first);
  EXPECT_NE(second, first);
  EXPECT_EQ(again->transform().position(), Vec3(5, 0, 0));
  EXPECT_EQ(e.objects().size(), objects);
  // Counts the times an object was handed out, not the objects: four calls on a pool of three.
  EXPECT_EQ(pool->handedOut(0), 4);

  // A spawned object has no parent, so returning it has to both switch it off and hang it under
  // the pool again.
  pool->ReturnToPool(*again);
  EXPECT_FALSE(again->activeSelf());
  EXPECT_EQ(again->transform().parent(), &pool->transform());
}

TEST_F(Pool, BadIndicesGiveNothing) {
  EXPECT_EQ(pool->SpawnPooledObject(-1, Vec3(0), quatIdentity), nullptr);
  // The pool has one entry, so 1 is the first index past the end.
  EXPECT_EQ(pool->SpawnPooledObject(1, Vec3(0), quatIdentity), nullptr);
}

TEST(WeaponEffectsRecords, TracersStopAtWhatTheyMeetAndMarksSkipSoldiersAndWater) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  SceneObject& wall = e.createObject("Wall");
  wall.transform().setPosition(Vec3(0, 1, 10));
  wall.addComponent<BoxCollider>().setSize(Vec3(4, 4, 1));
  SceneObject& flesh = e.createObject("Arm");
  flesh.tag = "Flesh";
  flesh.setLayer(Layers::BodyPart);
  flesh.transform().setPosition(Vec3(3, 1, 5));
  flesh.addComponent<SphereCollider>();
  e.tick(Dt);

  // The direction is two units long on purpose: it must be normalised, or the measured length
  // would be off. The wall is centred at z = 10 and 1 deep, so its near face stops the tracer at
  // 9.5.
  r.effects->BulletTracers(Vec3(0, 0, 2), Vec3(0, 1, 0), 100, 20, true);
  ASSERT_EQ(r.effects->tracers.size(), 1u);
  EXPECT_NEAR(r.effects->tracers.newest().length, 9.5f, 1e-3f);
  EXPECT_EQ(r.effects->tracers.newest().direction, Vec3(0, 0, 1));
  r.effects->BulletTracers(Vec3(0, 0, -1), Vec3(0, 1, 0), 100, 20, true);
  EXPECT_FLOAT_EQ(r.effects->tracers.newest().length, 100);  // met nothing: full length

  Hit onWall, onArm;
  ASSERT_TRUE(Physics::raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), onWall));
  ASSERT_TRUE(Physics::raycast(Vec3(3, 1, 0), Vec3(0, 0, 1), onArm));
  r.effects->BulletMarks(onWall, false);
  r.effects->BulletMarks(onArm, false);
  // Two calls leave one mark, because the hit on the flesh-tagged body part is skipped.
  EXPECT_EQ(r.effects->marks.size(), 1u);
  r.effects->ImpactEffects(onArm.collider.get(), onArm.point, false, false, onArm.normal);
  r.effects->ImpactEffects(onWall.collider.get(), onWall.point, false, true, onWall.normal);
  // newest(0) is the latest record and newest(1) the one before it, so the arm, reported first, is
  // at 1.
  EXPECT_EQ(r.effects->impacts.newest(1).kind, ImpactKind::Flesh);
  EXPECT_EQ(r.effects->impacts.newest(0).kind, ImpactKind::Dirt);
  EXPECT_TRUE(r.effects->impacts.newest(0).melee);
}

TEST(WeaponEffectsRecords, TheRingKeepsTheNewest) {
  EffectRing<int, 4> ring;
  // push() returns the slot to fill. With four slots the values 5 and 6 overwrite 1 and 2, which
  // leaves 3 as the oldest, at newest(3).
  for (int i = 1; i <= 6; ++i) ring.push() = i;
  EXPECT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.newest(0), 6);
  EXPECT_EQ(ring.newest(3), 3);
}

TEST(AmmoDisplay, ShowsMagazineAndReserveOrTheReserveAlone) {
  std::string s;
  AmmoText::format(s, 30, 120, true);
  EXPECT_EQ(s, "30 / 120");
  AmmoText::format(s, 0, 3, false);
  EXPECT_EQ(s, "3");
}

TEST(SmoothRandomVector, StaysInRangeAndMovesSmoothly) {
  Vec3 prev = SmoothRandom::vectorAt(0, 2);
  float biggestStep = 0;
  // Each bound starts at the opposite end of the range, so the first sample replaces both.
  Vec3 lo(1), hi(-1);
  for (int i = 1; i < 2000; ++i) {
    // About 33 s are sampled at 60 steps a second, so the step limit below applies to the movement
    // within one frame.
    Vec3 v = SmoothRandom::vectorAt(i / 60.0, 2);
    biggestStep = std::max(biggestStep, glm::length(v - prev));
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
    prev = v;
  }
  EXPECT_LT(biggestStep, 0.2f);
  EXPECT_GE(lo.x, -1.0f);
  EXPECT_LE(hi.x, 1.0f);
  EXPECT_GT(hi.x - lo.x, 0.8f);  // it does wander
  // The axes must not share one curve, or the vector would only slide along a diagonal.
  EXPECT_NE(SmoothRandom::vectorAt(3.3, 2).x, SmoothRandom::vectorAt(3.3, 2).y);
}

}  // namespace
}  // namespace fl
