// The player controller's health, death and revival, and the inventory's weapon selection.
#include <gtest/gtest.h>

#include "kit_rig.h"
#include "platform/input.h"

namespace fl {
namespace {

// The three hooks are static and shared by all tests in the program. Clearing them after each test
// keeps one test's rule or captured counters out of the next.
class PlayerKit : public ::testing::Test {
 protected:
  void TearDown() override {
    PlayerController::deathHook = nullptr;
    PlayerController::reviveHook = nullptr;
    WeaponInventory::firstWeaponRule = nullptr;
  }
};

TEST_F(PlayerKit, DeathHookRunsOnceWhenHitPointsDropBelowOne) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  int deaths = 0;
  PlayerController::deathHook = [&](PlayerController& p) {
    ++deaths;
    // The hook runs with dead already set, so code called from it can rely on the flag.
    EXPECT_TRUE(p.dead);
  };
  e.tick(1.0f / 60);
  r.controller->ApplyDamage(99.5f);  // 0.5 left: fewer than 1 is dead
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(r.controller->dead);
  r.controller->ApplyDamage(10);  // nothing more happens to a dead player
  EXPECT_EQ(deaths, 1);
  // Death sets the hit points to 0: neither the remaining 0.5 nor a negative value from the second
  // blow is kept.
  EXPECT_FLOAT_EQ(r.controller->hitPoints, 0);
}

TEST_F(PlayerKit, DamageThatLeavesOneHitPointIsSurvived) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  e.tick(1.0f / 60);
  r.controller->ApplyDamage(99, nullptr, true);
  EXPECT_FALSE(r.controller->dead);
  EXPECT_TRUE(r.controller->lastDamageMelee);
  r.controller->ApplyDamage(-50);  // healing is not damage
  // Simple subtraction would have given 1 + 50 = 51.
  EXPECT_FLOAT_EQ(r.controller->hitPoints, 1);
}

TEST_F(PlayerKit, ReviveRestoresAfterItsDelayAndRunsTheHook) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  int revived = 0;
  PlayerController::reviveHook = [&](PlayerController& p) {
    ++revived;
    EXPECT_FALSE(p.dead);
  };
  e.tick(1.0f / 60);
  r.controller->ApplyDamage(200);
  // Revive is a sequence that the controller runs over many frames. The two checks below place its
  // end between 4.4 and about 4.6 seconds after this call.
  r.controller->startSequence("Revive", r.controller->Revive());
  runFor(e, 4.4);
  EXPECT_TRUE(r.controller->dead);
  EXPECT_EQ(revived, 0);
  runFor(e, 0.2);
  EXPECT_FALSE(r.controller->dead);
  EXPECT_EQ(revived, 1);
  EXPECT_FLOAT_EQ(r.controller->hitPoints, 100);
  EXPECT_GE(r.look->playerMovedTime, 4.4f);  // the view snaps after the move
}

TEST_F(PlayerKit, FirstWeaponRuleChoosesTheStartingWeapon) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  // The rule is set before the first frame, because the starting weapon is chosen during it.
  WeaponInventory::firstWeaponRule = [](WeaponInventory&) { return 2; };
  e.tick(1.0f / 60);
  EXPECT_EQ(r.inventory->currentWeapon, 2);
  EXPECT_EQ(r.weapons[2]->initializations, 1);
  // The weapon noted the inventory's switching flag inside InitializeWeapon, so this proves the
  // flag was up at that moment, which a check after the frame could not.
  EXPECT_TRUE(r.weapons[2]->switchingAtInit);
  EXPECT_TRUE(r.weapons[2]->gameObject().activeSelf());
  EXPECT_FALSE(r.weapons[0]->gameObject().activeSelf());
}

TEST_F(PlayerKit, NumberKeySwitchesThroughTheSelectSequence) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  runFor(e, 0.5);
  ASSERT_EQ(r.inventory->currentWeapon, 0);
  ASSERT_FALSE(r.inventory->switching);
  Input::get()->pressKey(Key::Alpha2);  // weapon number 2
  e.tick(1.0f / 60);
  EXPECT_TRUE(r.inventory->switching);
  EXPECT_EQ(r.weapons[0]->cancels, 1);  // a draw in progress is abandoned
  EXPECT_EQ(r.weapons[2]->initializations, 0);  // the old weapon is lowered first
  // The weapons change over at half the switch time. The extra 0.02 s is a little more than one
  // frame of 0.0167 s, so the step is not missed by rounding.
  runFor(e, r.inventory->switchTime * 0.5 + 0.02);
  EXPECT_EQ(r.inventory->currentWeapon, 2);
  EXPECT_EQ(r.weapons[2]->initializations, 1);
  EXPECT_TRUE(r.weapons[2]->switchingAtInit);
  EXPECT_FALSE(r.weapons[0]->gameObject().activeSelf());
  // The inventory stays in switching through the second half, while the new weapon is already
  // current.
  runFor(e, r.inventory->switchTime);
  EXPECT_FALSE(r.inventory->switching);
}

TEST_F(PlayerKit, WeaponsThePlayerLacksAreNotSelected) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  r.weapons[1]->handling.haveWeapon = false;
  runFor(e, 0.5);
  EXPECT_FALSE(r.inventory->SelectWeapon(1));
  EXPECT_FALSE(r.inventory->SelectWeapon(7));  // no such slot
  // From slot 0 the next would be 1, which is not owned, so the answer is 2.
  EXPECT_EQ(r.inventory->NextWeapon(0), 2);    // cycling skips it too
  // Giving the weapon also selects it: no SelectWeapon call follows, yet slot 1 is current a
  // second later.
  EXPECT_TRUE(r.inventory->GiveWeapon(1));
  runFor(e, 1);
  EXPECT_EQ(r.inventory->currentWeapon, 1);
}

}  // namespace
}  // namespace fl
