// The shot: spread and view-climb growth over a string, the kick amounts, shotgun pellets and the
// cast that goes on below a water surface.
#include <gtest/gtest.h>

#include <cmath>

#include "weapon_world.h"

namespace fl::test {
namespace {

RangeOptions rifleWith(Json overrides, RangeOptions o = {}) {
  Json f = rifleFields();
  f.update(overrides);
  o.weapons = {{"Rifle", f}};
  return o;
}

// The sideways offset of one pellet, in the weapon's own frame, for a given random stream.
float spreadX(WeaponBehavior& w, int justFired) {
  w.bulletsJustFired = justFired;
  device().random.seed(99);
  Vec3 d = w.SprayDirection();
  return (glm::inverse(w.transform().rotation()) * d).x;
}

TEST(Shot, SpreadGrowsOnlyPastTheShotsBeforeRecoil) {
  Range r(rifleWith({{"shotSpread", 0.02}, {"useRecoilIncrease", true}, {"shotsBeforeRecoil", 4},
                     {"aimDirRecoilIncrease", 2}}));
  r.run(0.5);
  WeaponBehavior& w = r.held();
  const float base = spreadX(w, 0);
  ASSERT_NE(base, 0);
  for (int n = 1; n <= 4; ++n) EXPECT_FLOAT_EQ(spreadX(w, n), base) << n;
  // Shot six (five before it) grows by 2^(1.2 / 2) against the 1.2 of the first five.
  EXPECT_NEAR(spreadX(w, 5) / base, std::pow(2.0f, 0.6f) / 1.2f, 1e-4);
  EXPECT_NEAR(spreadX(w, 6) / base, std::pow(3.0f, 0.6f) / 1.2f, 1e-4);
  // Without the increase the string length does not matter, and the factor is 1.
  w.useRecoilIncrease = false;
  EXPECT_NEAR(spreadX(w, 9) / base, 1 / 1.2f, 1e-4);
}

TEST(Shot, SpreadIsTighterZoomedAndCrouchedAndForSelectedSemi) {
  Range r(rifleWith({{"shotSpread", 0.03}}));
  r.run(0.5);
  WeaponBehavior& w = r.held();
  const float hip = spreadX(w, 0);
  r.player().zoomed = true;
  EXPECT_NEAR(spreadX(w, 0) / hip, 1 / 3.0f, 1e-4);
  w.fireModeSelectable = w.semiAuto = true;
  EXPECT_NEAR(spreadX(w, 0) / hip, 1 / 5.0f, 1e-4);
  r.player().zoomed = false;
  EXPECT_NEAR(spreadX(w, 0) / hip, 0.5f, 1e-4);
  w.fireModeSelectable = w.semiAuto = false;
  r.walker().crouched = true;
  EXPECT_NEAR(spreadX(w, 0) / hip, 0.75f, 1e-4);
}

TEST(Shot, KickAmountsHipZoomedAndCrouchedOnTheMove) {
  struct Case {
    bool zoomed, crouched;
    float moving;
    float up, side, roll;
  };
  const Case cases[] = {
      {true, false, 0, 7, 2, 15},             // down the sights: the weapon's own amounts
      {false, false, 0, 12.25f, 3.5f, 7.5f},  // from the hip: 1.75 times, half the roll
      {false, true, 1, 19.25f, 5.5f, 7.5f},   // crouched and moving: 2.75 times
      {false, true, 0, 12.25f, 3.5f, 7.5f},   // crouched and still
  };
  for (const Case& c : cases) {
    Range r(rifleWith(Json::object()));
    r.run(0.5);
    WeaponBehavior& w = r.held();
    r.player().zoomed = c.zoomed;
    r.walker().crouched = c.crouched;
    w.vertical = c.moving;
    w.WeaponKick();
    EXPECT_FLOAT_EQ(w.kickUpAmt, c.up);
    EXPECT_FLOAT_EQ(w.kickSideAmt, c.side);
    EXPECT_FLOAT_EQ(w.kickRollAmt, c.roll);
    EXPECT_LE(std::fabs(w.randZkick), c.roll);
  }
}

TEST(Shot, ViewClimbGrowsWithTheStringAndIsFlatWhenProne) {
  auto climb = [](Range& r, int justFired) {
    WeaponBehavior& w = r.held();
    SmoothMouseLook& look = r.look();
    w.bulletsJustFired = justFired;
    look.recoilY = 0;
    device().random.seed(5);
    w.WeaponKick();
    return look.recoilY;
  };
  Range r(rifleWith({{"useViewClimb", true}, {"useRecoilIncrease", true}, {"viewKickIncrease", 1.75}}));
  r.run(0.5);
  const float first = climb(r, 0);
  ASSERT_GT(first, 0);
  EXPECT_FLOAT_EQ(climb(r, 4), first);
  EXPECT_NEAR(climb(r, 5) / first, std::pow(2.0f, 1.2f / 1.75f) / 1.2f, 1e-4);
  // Prone: k is 0.5 whatever the string (the kick itself is the weapon's own amount prone).
  r.walker().prone = true;
  const float prone = climb(r, 0);
  EXPECT_FLOAT_EQ(climb(r, 9), prone);
}

TEST(Shot, ShotgunPelletsEachDamageButDrawAtMostThreeWounds) {
  RangeOptions o;
  o.soldier = true;
  o.soldierDistance = 3;
  o.soldierHitPoints = 10000;
  o = rifleWith({{"projectileCount", 8}, {"damage", 10}, {"shotSpread", 0.005}, {"semiAuto", true},
                 {"bulletsLeft", 7}, {"bulletsPerClip", 7}, {"bulletsToReload", 1}},
                o);
  Range r(o);
  r.run(2.5);
  WeaponEffects& fx = *r.engine().findObjectOfType<WeaponEffects>();
  const uint64_t impactsBefore = fx.impacts.total;
  r.holdFire();
  r.tick(3);
  r.releaseFire();
  EXPECT_EQ(r.held().bulletsLeft, 6);  // one cartridge for eight pellets
  // Every pellet strikes the head (times 4): 8 x 40.
  EXPECT_FLOAT_EQ(r.soldier()->hitPoints, 10000 - 8 * 40);
  EXPECT_EQ(fx.impacts.total - impactsBefore, 3u);
  EXPECT_EQ(r.held().hitCount, 8);
}

TEST(Shot, BelowWaterTheBulletGoesOnAndDamagesWithoutAnEffect) {
  RangeOptions o;
  Json water = Json{{"name", "Pool"}, {"layer", Layers::Water}, {"tag", "Water"}, {"position", {0, 1.65, 5}},
                    {"components", Json::array({Json{{"type", "BoxCollider"}, {"size", {4, 4, 0.1}}}})}};
  Json crate = Json{{"name", "Crate"}, {"layer", Layers::Breakable}, {"position", {0, 1.65, 8}},
                    {"components", Json::array({Json{{"type", "BoxCollider"}},
                                                 Json{{"type", "BreakableProp"}, {"hitPoints", 100}}})}};
  o.extraObjects = {water, crate};
  o = rifleWith({{"semiAuto", true}}, o);
  Range r(o);
  r.run(2.5);
  WeaponEffects& fx = *r.engine().findObjectOfType<WeaponEffects>();
  const uint64_t impacts = fx.impacts.total;
  r.holdFire();
  r.tick(3);
  r.releaseFire();
  EXPECT_FLOAT_EQ(r.find("Crate")->getComponent<BreakableProp>()->hitPoints, 75);
  EXPECT_EQ(fx.impacts.total - impacts, 1u);  // the splash only
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[r.lines.size() - 2], "hit 18 Water 25");
  EXPECT_EQ(r.lines.back(), "hit 1 Untagged 25");
}

}  // namespace
}  // namespace fl::test
