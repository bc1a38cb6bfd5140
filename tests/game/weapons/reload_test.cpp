// Reloading: whole magazines and shell by shell, their timings and cancellations, the sprint
// top-up check and the camera move each weapon reloads with.
#include <gtest/gtest.h>

#include "weapon_world.h"

namespace fl::test {
namespace {

// Builds ranges holding one rifle or shotgun, drives the reload through touch input and simulated
// time, then reads the rounds, the reserve, the sounds and the camera triggers. The tests first
// run the clock so the weapon is ready, then start the reload and step to just before and just
// after a load is due. Overrides are merged last, so a test's own values replace the rifle's.
RangeOptions withRifle(Json overrides) {
  Json f = rifleFields();
  f.update(overrides);
  RangeOptions o;
  o.weapons = {{"Rifle", f}};
  return o;
}

// The shotgun is the rifle's fields with a shell-by-shell setup on top. The caller's overrides go
// in last and win over both.
RangeOptions withShotgun(Json overrides = Json::object()) {
  Json f = rifleFields();
  f.update(Json{{"bulletsPerClip", 7}, {"bulletsToReload", 1}, {"bulletsLeft", 4}, {"ammo", 10},
                {"fireRate", 0.8}, {"semiAuto", true}});
  f.update(overrides);
  RangeOptions o;
  o.weapons = {{"Shotgun", f}};
  return o;
}

TEST(Reload, MagazineFillsAfterReloadTimeFromWhatTheReserveHas) {
  Range r(withRifle({{"bulletsLeft", 12}, {"ammo", 10}}));
  r.run(2.5);
  WeaponBehavior& w = r.held();
  r.tap(TouchControls::reload);
  r.tick(2);
  ASSERT_TRUE(r.sights().reloading);
  // The load falls between about 1.7 and 1.8 seconds in, so the count is read on both sides of it.
  // The reserve of 10 cannot fill the magazine: 12 + 10 = 22, leaving 0.
  r.run(1.7);
  EXPECT_EQ(w.bulletsLeft, 12);
  r.run(0.1);
  EXPECT_EQ(w.bulletsLeft, 22);
  EXPECT_EQ(w.ammo, 0);
  EXPECT_FALSE(r.sights().reloading);
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "reload Rifle"), 1);
}

TEST(Reload, ShellByShellLoadsOneAtOnceThenOnePerStepAndSoundsTheLastStep) {
  Range r(withShotgun());
  r.run(2.5);
  WeaponBehavior& w = r.held();
  r.tap(TouchControls::reload);
  r.tick(2);
  EXPECT_EQ(w.bulletsLeft, 5);
  r.run(1.7);
  EXPECT_EQ(w.bulletsLeft, 5);
  r.run(0.1);
  EXPECT_EQ(w.bulletsLeft, 6);
  EXPECT_EQ(r.plays("reloadLast"), 0);
  // The third shell fills the magazine, 4 + 3 = 7, and the reserve drops from 10 to 7. The closing
  // sound belongs to this step, so it was still unheard at six rounds.
  r.run(1.75);
  EXPECT_EQ(w.bulletsLeft, 7);
  EXPECT_EQ(w.ammo, 7);
  EXPECT_EQ(r.plays("reload"), 2);
  EXPECT_EQ(r.plays("reloadLast"), 1);
  EXPECT_FALSE(r.sights().reloading);
  r.run(2.0);  // the step after the last finds nothing missing
  EXPECT_EQ(w.bulletsLeft, 7);
  EXPECT_EQ(w.ammo, 7);
}

TEST(Reload, FireBreaksOffAShellReloadOnceTwoShellsAreInAndAStepHasPassed) {
  Range r(withShotgun({{"bulletsLeft", 1}, {"semiAuto", false}}));
  r.run(2.5);
  WeaponBehavior& w = r.held();
  r.tap(TouchControls::reload);
  r.run(1.8);  // two shells in: 3 rounds
  ASSERT_EQ(w.bulletsLeft, 3);
  ASSERT_TRUE(r.sights().reloading);
  r.holdFire();
  r.run(0.5);  // too soon after the last shell: no shot
  EXPECT_EQ(w.bulletsLeft, 3);
  r.run(1.3);  // a step has passed since: the reload stops and the shot leaves
  r.releaseFire();
  r.tick();
  EXPECT_FALSE(r.sights().reloading);
  EXPECT_EQ(w.bulletsReloaded, 0);
  // Three rounds less the one shot; a further shell loaded by a reload still running would show
  // here.
  EXPECT_EQ(w.bulletsLeft, 2);
}

TEST(Reload, SprintingPastHalfWayCompletesTheMagazineBeforeItAbandonsIt) {
  struct Case {
    double after;
    int bulletsLeft;
  };
  // Both cases start at 12 rounds. Interrupted after 1.0 second the reload has passed its middle
  // and fills to 30; after 0.5 it is dropped and stays at 12.
  for (const Case& c : {Case{1.0, 30}, Case{0.5, 12}}) {
    Range r(withRifle({{"bulletsLeft", 12}, {"ammo", 60}}));
    r.run(2.5);
    WeaponBehavior& w = r.held();
    r.tap(TouchControls::reload);
    r.run(c.after);
    ASSERT_TRUE(r.sights().reloading);
    r.input().setStick(TouchControls::moveStick, Vec2(0, 1));
    r.input().pressTouchButton(TouchControls::sprint);
    r.run(0.3);
    EXPECT_FALSE(r.sights().reloading) << c.after;
    EXPECT_EQ(w.bulletsLeft, c.bulletsLeft) << c.after;
    r.run(2.0);  // nothing arrives later either
    EXPECT_EQ(w.bulletsLeft, c.bulletsLeft) << c.after;
  }
}

TEST(Reload, SprintTopUpStartsOnlyAtExactlyTenRounds) {
  for (int left : {9, 10, 11}) {
    Range r(withRifle({{"bulletsLeft", left}, {"ammo", 60}}));
    r.run(2.5);
    // The call itself starts the reload, so the next check reads the state it leaves behind.
    EXPECT_EQ(r.held().CheckForReload(), left == 10) << left;
    EXPECT_EQ(r.sights().reloading, left == 10) << left;
  }
}

TEST(Reload, CameraMoveFollowsTheWeaponKind) {
  struct Case {
    int weaponNumber;
    bool pistol;
    const char* trigger;
  };
  // The pistol flag outranks the number: weapon 6 uses the rifle move without it and the pistol
  // move with it.
  const Case cases[] = {{6, false, "CamReloadAK47"}, {5, false, "CamReloadAK47"}, {4, false, "CamReloadMP5"},
                        {6, true, "CamReloadPistol"}};
  for (const Case& c : cases) {
    RangeOptions o = withRifle({{"bulletsLeft", 3}, {"PistolSprintAnim", c.pistol}});
    Range r(o);
    r.giveCameraTriggers({"CamReloadAK47", "CamReloadMP5", "CamReloadPistol"});
    r.run(2.5);
    r.held().weaponNumber = c.weaponNumber;
    r.tap(TouchControls::reload);
    r.tick(2);
    // All three triggers are read, so a second one set by mistake fails too.
    for (const char* t : {"CamReloadAK47", "CamReloadMP5", "CamReloadPistol"})
      EXPECT_EQ(r.cameraTrigger(t), std::string(t) == c.trigger) << c.weaponNumber << " " << t;
  }
}

TEST(Reload, EmptyMagazineReloadsByItselfOnlyWithAReserve) {
  Range r(withRifle({{"bulletsLeft", 0}, {"ammo", 5}}));
  r.run(2.5);
  // No button was tapped: the empty magazine alone started this reload, which then takes all 5
  // reserve rounds.
  EXPECT_TRUE(r.sights().reloading);
  r.run(2.0);
  EXPECT_EQ(r.held().bulletsLeft, 5);
  EXPECT_EQ(r.held().ammo, 0);
}

}  // namespace
}  // namespace fl::test
