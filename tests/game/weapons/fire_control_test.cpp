// Fire control of the held weapon: the shot schedule, fire modes and bursts, the ready delay, the
// sprint recovery and the empty click, all driven through the fire button.
#include <gtest/gtest.h>

#include "weapon_world.h"

namespace fl::test {
namespace {

RangeOptions oneWeapon(Json overrides = Json::object()) {
  Json f = rifleFields();
  f.update(overrides);
  RangeOptions o;
  o.weapons = {{"Rifle", f}, {"Pistol", rifleFields()}};
  return o;
}

// Counts shots by the rounds they take from the magazine.
int shotsWhileHolding(Range& r, double seconds) {
  const int before = r.held().bulletsLeft;
  r.holdFire();
  r.run(seconds);
  r.releaseFire();
  r.tick();
  return before - r.held().bulletsLeft;
}

TEST(FireControl, AutomaticFiresAboutTenShotsASecondAndTheFirstAfterAPauseAtOnce) {
  Range r(oneWeapon({{"bulletsLeft", 30}, {"ammo", 0}}));
  r.run(2.5);
  const int shots = shotsWhileHolding(r, 1.0);
  EXPECT_GE(shots, 10);
  EXPECT_LE(shots, 11);

  // After a pause the next press fires in the very frame the weapon sees it held.
  r.run(0.5);
  const int before = r.held().bulletsLeft;
  r.holdFire();
  r.tick(2);  // the press reaches the input state on the next frame
  EXPECT_EQ(r.held().bulletsLeft, before - 1);
  r.releaseFire();
}

TEST(FireControl, ShotSoundsAreScheduledOnAlternatingSourcesAtTheFireRate) {
  Range r(oneWeapon());
  r.run(2.5);
  r.engine().system<AudioSystem>()->clearTrack();
  shotsWhileHolding(r, 0.5);
  std::vector<AudioPlay> shots;
  for (const AudioPlay& p : r.engine().system<AudioSystem>()->track())
    if (p.clip == "rifle") shots.push_back(p);
  ASSERT_GE(shots.size(), 4u);
  for (size_t i = 1; i < shots.size(); ++i) {
    EXPECT_EQ(shots[i].kind, AudioPlayKind::Scheduled);
    EXPECT_NEAR(shots[i].audioTime - shots[i - 1].audioTime, 0.097, 1e-6);
  }
}

TEST(FireControl, SemiAutomaticFiresOncePerPress) {
  Range r(oneWeapon({{"semiAuto", true}, {"fireRate", 0.15}}));
  r.run(2.5);
  EXPECT_EQ(shotsWhileHolding(r, 1.0), 1);
  EXPECT_EQ(shotsWhileHolding(r, 0.3), 1);
}

TEST(FireControl, BurstFiresExactlyThreeShotsPerPress) {
  Range r(oneWeapon({{"burstFire", true}}));
  r.run(2.5);
  EXPECT_EQ(shotsWhileHolding(r, 1.5), 3);
  r.run(0.3);
  EXPECT_EQ(shotsWhileHolding(r, 1.5), 3);
}

TEST(FireControl, ReloadOrSwitchMidBurstCancelsTheRest) {
  {
    // The magazine runs dry on the second shot: the reload that follows ends the burst, and the
    // full magazine fires nothing more until fire is pressed again.
    Range r(oneWeapon({{"burstFire", true}, {"bulletsLeft", 2}, {"ammo", 60}}));
    r.run(2.5);
    WeaponBehavior& w = r.held();
    r.holdFire();
    r.run(0.5);
    EXPECT_TRUE(r.sights().reloading);
    EXPECT_FALSE(w.burstState);
    EXPECT_EQ(w.burstShotsFired, 0);
    r.run(2.0);
    EXPECT_EQ(w.bulletsLeft, 30);
    EXPECT_EQ(w.ammo, 30);
    r.releaseFire();
  }
  {
    Range r(oneWeapon({{"burstFire", true}, {"fireRate", 0.2}}));
    r.run(2.5);
    WeaponBehavior& rifle = r.held();
    const int before = rifle.bulletsLeft;
    r.holdFire();
    r.tick(3);
    r.releaseFire();
    r.input().holdKey(Key::Alpha2, 1);
    r.run(1.0);
    EXPECT_EQ(rifle.bulletsLeft, before - 1);
    EXPECT_FALSE(rifle.burstState);
  }
}

TEST(FireControl, FireModePressCyclesSemiBurstAutoWithAClickEach) {
  Range r(oneWeapon({{"fireModeSelectable", true}, {"burstAndAuto", true}, {"semiAuto", true}}));
  r.run(2.5);
  WeaponBehavior& w = r.held();
  struct Mode {
    bool semi, burst;
  };
  const Mode cycle[] = {{false, true}, {false, false}, {true, false}, {false, true}};
  for (const Mode& m : cycle) {
    const int clicks = r.plays("click");
    r.tap(TouchControls::fireMode);
    r.tick(3);
    EXPECT_EQ(w.semiAuto, m.semi);
    EXPECT_EQ(w.burstFire, m.burst);
    EXPECT_EQ(r.plays("click"), clicks + 1);
  }
  // Not during a reload.
  w.bulletsLeft = 5;
  r.tap(TouchControls::reload);
  r.tick(3);
  ASSERT_TRUE(r.sights().reloading);
  const bool burst = w.burstFire, semi = w.semiAuto;
  r.tap(TouchControls::fireMode);
  r.tick(3);
  EXPECT_EQ(w.burstFire, burst);
  EXPECT_EQ(w.semiAuto, semi);
}

TEST(FireControl, NoShotBeforeTheReadyDelayAfterSelection) {
  Range r(oneWeapon());
  r.run(2.5);
  r.select(2);
  WeaponBehavior& pistol = r.held();
  ASSERT_EQ(pistol.weaponNumber, 2);
  const double selected = pistol.startTime;
  const int before = pistol.bulletsLeft;
  r.holdFire();
  while (r.now() < selected + 0.58) r.tick();
  EXPECT_EQ(pistol.bulletsLeft, before);
  r.run(0.1);
  EXPECT_LT(pistol.bulletsLeft, before);
  r.releaseFire();
}

TEST(FireControl, SprintRecoveryIsShorterForPistols) {
  for (bool pistol : {true, false}) {
    Range r(oneWeapon({{"PistolSprintAnim", pistol}}));
    r.run(2.5);
    WeaponBehavior& w = r.held();
    EXPECT_FLOAT_EQ(w.recoveryTimeAmt, pistol ? 0.2f : 0.4f);
    // Sprint forward for a while, then stop: the moment the gate finds the player not sprinting
    // any more starts the recovery.
    r.input().setStick(TouchControls::moveStick, Vec2(0, 1));
    r.input().pressTouchButton(TouchControls::sprint);
    r.run(1.0);
    ASSERT_TRUE(r.walker().sprintActive);
    ASSERT_FALSE(w.canShoot);
    r.input().releaseTouchButton(TouchControls::sprint);
    r.input().setStick(TouchControls::moveStick, Vec2(0, 0));
    while (!w.canShoot) r.tick();
    const double recovered = w.recoveryTime;
    const int before = w.bulletsLeft;
    r.holdFire();
    while (r.now() < recovered + w.recoveryTimeAmt - 0.02) r.tick();
    EXPECT_EQ(w.bulletsLeft, before) << "pistol " << pistol;
    r.run(0.1);
    EXPECT_LT(w.bulletsLeft, before) << "pistol " << pistol;
    r.releaseFire();
  }
}

TEST(FireControl, EmptyClickSoundsOncePerPress) {
  Range r(oneWeapon({{"bulletsLeft", 0}, {"ammo", 0}}));
  r.run(2.5);
  r.holdFire();
  r.run(1.0);
  EXPECT_EQ(r.plays("click"), 1);
  r.releaseFire();
  r.tick(2);
  r.holdFire();
  r.run(0.5);
  EXPECT_EQ(r.plays("click"), 2);
  EXPECT_EQ(r.shotSounds(), 0);
}

}  // namespace
}  // namespace fl::test
