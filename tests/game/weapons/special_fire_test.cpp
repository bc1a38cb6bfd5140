// The other ways a weapon fires (auto-fire, the aircraft mini-gun, draw and release, the off-hand
// strike) and the pose and shading of the held weapon.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/mission/game_manager.h"
#include "game/shell/level_controller.h"
#include "platform/render.h"
#include "weapon_world.h"

namespace fl::test {
namespace {

// Puts one gun in a small range, sets its special options through field overrides, feeds it touch
// input and simulated frames, and reads back shot counts, sounds and the weapon's own state. Most
// tests wait 2.5 seconds first, since a weapon that is not ready would make a missing shot
// meaningless. Scene objects a feature depends on are added through the range options before the
// range is built, while switches on live objects are set afterwards.
Json withFields(Json overrides) {
  Json f = rifleFields();
  f.update(Json{{"useWeaponKick", false}});
  f.update(overrides);
  return f;
}

// Replaces the weapon list but keeps the rest of the options passed in, so a soldier or extra
// objects set by the caller survive.
RangeOptions one(Json fields, RangeOptions o = {}) {
  o.weapons = {{"Gun", std::move(fields)}};
  return o;
}

Json missionController() { return Json{{"name", "Mission"}, {"components", Json::array({Json{{"type", "GameManager"}}})}}; }

TEST(AutoFire, FiresAtALivingSoldierWithoutTheButtonAndNotAtALimpOne) {
  for (bool limp : {false, true}) {
    RangeOptions o;
    o.soldier = true;
    o.extraObjects = {missionController()};
    Range r(one(withFields({{"semiAuto", true}}), o));
    // Set after the range is built, because the instance comes from the mission object placed in
    // its scene.
    GameManager::instance->autoFire = true;
    r.soldier()->ragdoll = limp;
    r.run(2.5);  // past the weapon's ready time
    EXPECT_EQ(r.shotSounds() > 0, !limp) << limp;
  }
  // Without the option the crosshair on a soldier fires nothing.
  RangeOptions o;
  o.soldier = true;
  o.extraObjects = {missionController()};
  Range r(one(withFields({{"semiAuto", true}}), o));
  r.run(2.5);
  EXPECT_EQ(r.shotSounds(), 0);
}

// The range is built in SetUp, so each test gets a fresh gun. With 500 rounds loaded, a second or
// two of fire cannot empty it and trigger a reload. The aircraft switch is set before the ready
// time runs.
struct MiniGun : ::testing::Test {
  std::unique_ptr<Range> r;
  void SetUp() override {
    r = std::make_unique<Range>(one(withFields({{"miniGunStartSound", "spinup"}, {"ammo", 1000}, {"bulletsLeft", 500},
                                                {"bulletsPerClip", 500}})));
    LevelController::instance->isAirCraft = true;
    r->run(2.5);
  }
};

TEST_F(MiniGun, HoldingPlaysTheStartSoundOnceCutsItAfterASecondAndSpinsShellsOff) {
  WeaponBehavior& gun = r->held();
  gun.spawnShell = true;
  r->holdFire();
  r->run(1.5);
  EXPECT_EQ(r->plays("spinup"), 1);
  EXPECT_TRUE(gun.mini_gun_start_sound_play) << "cut after a second";
  EXPECT_FALSE(gun.spawnShell);
  // The fire input and the quarter-second-late tries together keep to fireRate (0.097 s).
  EXPECT_GE(r->shotSounds(), 14);
  EXPECT_LE(r->shotSounds(), 17);
  r->releaseFire();
  r->tick();
  // Release clears this flag, which is what lets the next hold play the start sound again.
  EXPECT_FALSE(gun.mini_gun_audio_Played);
  r->holdFire();
  r->tick();
  EXPECT_EQ(r->plays("spinup"), 2) << "each hold starts it again";
}

TEST_F(MiniGun, NoPendingShotFiresAfterRelease) {
  // Counts the delayed shots still scheduled on the held weapon, by sequence name.
  auto pending = [&] {
    const std::vector<std::string> names = r->engine().scheduler().sequenceNames(&r->held());
    return std::count(names.begin(), names.end(), "MiniMachineFire");
  };
  r->holdFire();
  r->run(1.0);
  EXPECT_GE(pending(), 10) << "one a frame, each waiting a quarter second";
  r->releaseFire();
  r->tick();
  EXPECT_EQ(pending(), 0) << "the release ends every one of them";
  // Taken after the release, so a rise during the next half second could only come from a shot
  // that outlived it.
  const int fired = r->shotSounds();
  r->run(0.5);  // longer than the quarter second a pending shot waits
  EXPECT_EQ(r->shotSounds(), fired);
}

// A bow that draws for 0.5 seconds, looses over another 0.5 and reaches full strength after 3
// seconds of holding.
Json bow() {
  return withFields({{"fireOnRelease", true}, {"semiAuto", true}, {"pullTime", 0.5}, {"releaseTime", 0.5},
                     {"maxHoldTime", 3}, {"fireRate", 0.2}});
}

TEST(DrawAndRelease, ABowDrawnHalfItsHoldTimeShootsAtHalfStrength) {
  Range r(one(bow()));
  r.run(2.5);
  WeaponBehavior& b = r.held();
  r.holdFire();
  r.run(1.5);
  // 1.5 seconds of the 3 second maximum gives 0.5.
  EXPECT_NEAR(b.fireHoldMult, 0.5f, 0.02f);
  EXPECT_TRUE(b.pullAnimState);
  EXPECT_EQ(r.shotSounds(), 0) << "nothing flies while the bow is drawn";
  float strength = 0;
  r.releaseFire();
  // The strength is copied before each tick, so when the loop ends it holds the value from just
  // before the shot's frame, whatever that frame does to it afterwards. The limit of 90 frames
  // turns a missing shot into a failure instead of an endless loop.
  for (int i = 0; i < 90 && r.shotSounds() == 0; ++i) {
    strength = b.fireHoldMult;
    r.tick();
  }
  EXPECT_EQ(r.shotSounds(), 1);
  EXPECT_NEAR(strength, 0.5f, 0.02f) << "the strength the shot was given";
}

TEST(DrawAndRelease, AnEarlyReleaseStillWaitsForThePullTime) {
  Range r(one(bow()));
  r.run(2.5);
  WeaponBehavior& b = r.held();
  r.holdFire();
  r.tick();
  // Read after the first tick, the one that sees the press, so the draw time is measured from
  // there.
  const double drawn = r.now();
  r.run(0.2);
  r.releaseFire();
  double released = -1;
  for (int i = 0; i < 120 && released < 0; ++i) {
    r.tick();
    // The flag dropping marks the end of the draw. Release comes at about 0.2 seconds, so the
    // remaining 0.3 must still pass.
    if (!b.pullAnimState) released = r.now();
  }
  ASSERT_GT(released, 0);
  EXPECT_GE(released - drawn, 0.5 - 1e-3) << "the release animation waits for pullTime";
  EXPECT_LT(released - drawn, 0.55);
  r.run(1.0);
  EXPECT_EQ(r.shotSounds(), 1) << "a tap shoots once, a second after the press at least";
}

TEST(DrawAndRelease, ATapLoosesOnTimeEvenIfFireIsHeldAgainForTheNextDraw) {
  Range r(one(bow()));
  r.run(2.5);
  WeaponBehavior& b = r.held();
  r.holdFire();
  r.tick();
  const double pressed = r.now();
  r.run(0.2);
  r.releaseFire();
  // This brings the clock to about 0.8 seconds after the press: past pullTime at 0.5 but ahead of
  // the shot due near 1.0, so the new hold lands inside the release animation.
  r.run(0.6);  // the release animation plays from pullTime on
  ASSERT_FALSE(b.fireOnReleaseState);
  r.holdFire();  // and the next draw is asked for before it has played out
  double shot = -1;
  for (int i = 0; i < 60 && shot < 0; ++i) {
    r.tick();
    if (r.shotSounds() > 0) shot = r.now();
  }
  ASSERT_GT(shot, 0) << "the tapped arrow flies while fire is held";
  EXPECT_LT(shot - pressed, 1.1) << "pullTime and releaseTime after the press";
  r.run(0.3);
  EXPECT_TRUE(b.pullAnimState) << "then the new draw begins";
  // Still one: the second hold has begun a draw but has not been released.
  EXPECT_EQ(r.shotSounds(), 1);
}

TEST(OffhandStrike, AGunWithoutAmmunitionStrikesOnFirePress) {
  // A soldier within arm's reach takes the strike; the empty gun itself fires nothing.
  RangeOptions o;
  o.soldier = true;
  o.soldierDistance = 1;
  // Both the magazine and the reserve are empty, so no reload can step in, and the fire press is
  // left to the strike.
  Range r(one(withFields({{"offhandMeleeAttack", true}, {"meleeIfNoAmmo", true}, {"ammo", 0}, {"bulletsLeft", 0},
                          {"semiAuto", true}, {"meleeSnd", "swing"}, {"offhandMeleeDamage", 30}}),
              o));
  r.run(2.5);
  WeaponBehavior& g = r.held();
  r.tap(TouchControls::fire);
  r.tick();
  EXPECT_TRUE(g.meleeActive);
  EXPECT_TRUE(g.meleeBlendState);
  r.run(0.35);
  EXPECT_FALSE(g.meleeActive) << "the strike lasts meleeAttackTime";
  EXPECT_EQ(r.plays("swing"), 1);
  EXPECT_EQ(r.shotSounds(), 0);
  EXPECT_LT(r.soldier()->hitPoints, 100) << "the strike lands";
}

TEST(OffhandStrike, IsRefusedWhileProneAndMovingDuringABurstAndInAnAircraft) {
  enum class Why { None, ProneMoving, Burst, Aircraft };
  // The first case changes nothing and must strike, which shows that the refusals in the others
  // come from their own condition.
  for (Why why : {Why::None, Why::ProneMoving, Why::Burst, Why::Aircraft}) {
    Range r(one(withFields({{"offhandMeleeAttack", true}})));
    r.run(2.5);
    WeaponBehavior& g = r.held();
    switch (why) {
      case Why::None:
        break;
      case Why::ProneMoving:
        r.walker().prone = true;
        r.input().setStick(TouchControls::moveStick, Vec2(0, 1));
        // The stick has to be read into the walker's movement before the melee tap arrives.
        r.tick(2);
        break;
      case Why::Burst:
        g.burstState = true;
        break;
      case Why::Aircraft:
        LevelController::instance->isAirCraft = true;
        break;
    }
    r.tap(TouchControls::melee);
    r.tick();
    EXPECT_EQ(g.meleeActive, why == Why::None) << static_cast<int>(why);
  }
}

TEST(Pose, RightAfterAShotTheRollTargetIsZeroThenTheBlockRollApplies) {
  Range r(one(withFields({{"zoomIsBlock", true}, {"blockRoll", 30}, {"semiAuto", true}, {"fireRate", 0.5}})));
  r.run(2.5);
  WeaponBehavior& g = r.held();
  r.player().zoomed = true;
  r.holdFire();
  r.tick(2);
  r.releaseFire();
  // Zoom is set again right before the tick that is checked, so the roll target is computed with
  // blocking on.
  r.player().zoomed = true;
  r.tick();
  EXPECT_EQ(g.weapRollAmt, 0) << "no block roll while firing";
  // Longer than the 0.5 second fireRate, so the weapon no longer counts as firing and the full
  // block roll of 30 applies.
  r.run(0.6);
  r.player().zoomed = true;
  r.tick();
  EXPECT_EQ(g.weapRollAmt, 30);
}

TEST(Pose, StrafingRightRollsTheModelByTheStrafeRollTowardMinusInput) {
  // The same strafe with and without a strafe roll: the rest of the pose (sway, the pivot's lean)
  // is alike in both.
  float roll[2], strafe = 0;
  for (int i = 0; i < 2; ++i) {
    Range r(one(withFields({{"strafeRoll", i == 0 ? 0.0 : 0.5}})));
    r.run(2.5);
    r.input().setStick(TouchControls::moveStick, Vec2(1, 0));
    r.run(1.5);
    roll[i] = r.held().rollRot;
    strafe = r.held().strafeSmoothed;
  }
  EXPECT_NEAR(strafe, 1, 0.02f);
  // Subtracting the two runs cancels the shared sway and lean. What is left is the strafe roll
  // alone: 0.5 times a strafe near 1, negated, so about -0.5.
  EXPECT_NEAR(roll[1] - roll[0], -0.5f * strafe, 1e-3f);
}

TEST(Pose, AWeaponWithoutMuzzleOrShotOriginNeverRolls) {
  Range r(one(withFields({{"muzzleFlash", nullptr}, {"strafeRoll", 20}})));
  r.run(2.5);
  Transform& mesh = r.held().weaponMesh->transform();
  const Quat before = mesh.localRotation();
  r.input().setStick(TouchControls::moveStick, Vec2(1, 0));
  r.run(1);
  // The roll angle is still worked out, so the unchanged mesh rotation below shows it was not
  // applied, rather than that there was nothing to apply.
  EXPECT_NE(r.held().rollNeutralAngle, 0);
  EXPECT_EQ(mesh.localRotation(), before);
}

TEST(Light, FlippedTheFirstPersonLightPointsAwayFromItsBase) {
  for (bool flip : {false, true}) {
    Json spot{{"name", "Spot"}, {"components", Json::array({Json{{"type", "Light"}, {"lightType", "Spot"}}})}};
    RangeOptions o;
    o.extraObjects = {spot};
    Range r(one(withFields({{"useLight", true}, {"spot", "Spot"}, {"lightBaseObj", "Main Camera"},
                            {"flipLightFacing", flip}}),
                o));
    r.run(2.5);
    const Vec3 f = r.find("Spot")->transform().forward();
    const Vec3 base = Camera::main()->transform().forward();
    // The dot product of the two directions is 1 when they agree and -1 when they are opposite.
    EXPECT_NEAR(glm::dot(f, base), flip ? -1 : 1, 1e-4f) << flip;
  }
}

TEST(Shading, StandingInShadowDarkensTheWeaponOverAFewTenthsAndOutOfItBrightensBack) {
  // The weapon model's one renderer (its muzzle) takes the shade, unless it is the one left out.
  for (bool leftOut : {false, true}) {
    RangeOptions o;
    // The roof lies between the sun and the player, so hiding it later is enough to bring the
    // light back.
    o.extraObjects = {Json{{"name", "Sun"}, {"position", {0, 100, 0}}},
                      Json{{"name", "Roof"}, {"position", {0, 5, 0}},
                           {"components", Json::array({Json{{"type", "BoxCollider"}, {"size", {20, 1, 20}}}})}}};
    Json fields{{"shadeWeapon", true}};
    if (leftOut) fields["ignoreMeshShading"] = "Main Camera/Pivot/WeaponHolder/Gun/Mesh/Muzzle";
    Range r(one(withFields(fields), o));
    WeaponBehavior& g = r.held();
    Renderer& muzzle = *r.find("Main Camera/Pivot/WeaponHolder/Gun/Mesh/Muzzle")->getComponent<Renderer>();
    // Kept as the reference for the left-out case, where the muzzle must hold this color through
    // both the darkening and the brightening.
    const Color before = muzzle.material().color();
    g.sunLightObj = r.find("Sun");
    g.shadeColor = Color(0.4f, 0.4f, 0.4f, 1);
    r.run(0.3);
    EXPECT_TRUE(g.shaded);
    r.run(0.5);
    // The color eases toward the 0.4 shade instead of jumping, so after 0.8 seconds it must be
    // close to the shade without going below it.
    EXPECT_LT(g.smoothedColor.r, 0.6f);
    EXPECT_GE(g.smoothedColor.r, 0.4f);
    // The smoothed color is computed in both cases; leaving the renderer out only stops it from
    // being applied to that material.
    EXPECT_EQ(muzzle.material().color(), leftOut ? before : g.smoothedColor) << leftOut;
    r.find("Roof")->setActive(false);
    r.run(0.3);
    EXPECT_FALSE(g.shaded);
    r.run(1.0);
    EXPECT_GT(g.smoothedColor.r, 0.95f);
    EXPECT_EQ(muzzle.material().color(), leftOut ? before : g.smoothedColor) << leftOut;
  }
}

}  // namespace
}  // namespace fl::test
