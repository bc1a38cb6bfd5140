// The player's side of a team match: the weapon change on every second kill, and the player's
// death scoring for red and the revive putting the player back in the arena.
#include <gtest/gtest.h>

#include <set>

#include "game/feedback/weapon_mats.h"
#include "game/teammatch/player_rules.h"
#include "game/teammatch/soldier_death.h"
#include "match_world.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/render.h"

namespace fl::test {

// A weapon that only keeps what the inventory tells it.
class RuleWeapon : public Script, public KitWeapon {
  FL_OBJECT(RuleWeapon, Script)
 public:
  bool have = false;
  void InitializeWeapon() override {}
  void CancelWeaponPull(bool) override {}
  bool CheckForReload() override { return false; }
  // Reports back what setHaveWeapon last stored, so the inventory sees its own decision reflected.
  void readHandling(WeaponHandling& out) const override { out.haveWeapon = have; }
  void setHaveWeapon(bool h) override { have = h; }
  void setOffhandThrow(bool) override {}
};
FL_REGISTER(RuleWeapon) {}

namespace {

// The hooks are static and outlive a test's world, so a value left in one would reach the next
// test. The death hook is not among those cleared here; the tests that set it reset it in their
// last line.
class PlayerRules : public ::testing::Test {
 protected:
  void TearDown() override {
    WeaponInventory::frameRule = nullptr;
    PlayerController::reviveHook = nullptr;
    PlayerController::reviveCountdownHook = nullptr;
  }
};

// Builds a holder with the guns as its children. A gun's place in weaponOrder is the index that
// currentWeapon reports, so the slots a test offers must be below the number of guns.
WeaponInventory& inventoryOf(MatchWorld& w, int weapons) {
  SceneObject& holder = w.engine().createObject("Holder");
  WeaponInventory& inv = holder.addComponent<WeaponInventory>();
  for (int i = 0; i < weapons; ++i) {
    SceneObject& g = w.engine().createObject("Gun " + std::to_string(i), &holder.transform());
    g.addComponent<RuleWeapon>();
    inv.weaponOrder.push_back(&g);
  }
  return inv;
}

// Each call places a fresh soldier and kills it, as 500 damage far exceeds its 100 health. The hit
// flag has to be set before the damage, because the death is credited by what the flag says at
// that moment.
void playerKill(MatchWorld& w) {
  SoldierHealth& h = *w.soldier("Enemy3").getComponent<SoldierHealth>();
  h.hitByPlayer = true;
  h.Damage(500);
}

TEST_F(PlayerRules, EverySecondKillOfThePlayerChangesTheWeapon) {
  MatchWorld w;
  TestMatchHost& host = w.host();
  // Both slots are valid in an inventory of four and neither is the starting weapon 0, so drawing
  // one is visible as a change.
  host.slots = {2, 3};
  WeaponInventory& inv = inventoryOf(w, 4);
  // Lets the inventory finish selecting its first weapon, so that selection is not counted as one
  // caused by a kill.
  w.run(1);
  ASSERT_EQ(inv.currentWeapon, 0);
  std::set<int> drawn;
  for (int kill = 1; kill <= 12; ++kill) {
    const int before = inv.selections;
    playerKill(w);
    w.run(0.6);
    // An odd kill leaves weaponChanged true and selects nothing; the following even kill selects a
    // weapon and leaves the flag false. Twelve kills thus give six draws, enough with the world's
    // fixed seed to see both slots.
    if (kill % 2 == 1) {
      EXPECT_EQ(inv.selections, before) << "kill " << kill;
      EXPECT_TRUE(host.score.weaponChanged);
    } else {
      EXPECT_FALSE(host.score.weaponChanged) << "kill " << kill;
      EXPECT_TRUE(inv.currentWeapon == 2 || inv.currentWeapon == 3) << inv.currentWeapon;
      drawn.insert(inv.currentWeapon);
    }
  }
  EXPECT_EQ(drawn, (std::set<int>{2, 3})) << "any slot of the list is drawn";

  // A kill that was not the player's asks for nothing.
  host.score.weaponChanged = false;
  // The kill count is then set by hand to 14, an even number, to show that the count alone draws
  // no weapon when the kill was not the player's.
  const int before = inv.selections;
  w.soldier("Enemy1").getComponent<SoldierHealth>()->Damage(500);
  host.score.playerKills = 14;
  w.run(0.6);
  EXPECT_EQ(inv.selections, before);
}

TEST_F(PlayerRules, ThePlayersDeathScoresForRedAndTheReviveReturnsThePlayerToTheArena) {
  MatchWorld w;
  TestMatchHost& host = w.host();
  SceneObject& gun = w.engine().createObject("Player weapon");
  MeshRenderer& mesh = gun.addComponent<MeshRenderer>();
  mesh.setMaterials({Material(Shader::find("Default/Lit"), "gun")});
  WeaponMats& mats = gun.addComponent<WeaponMats>();
  mats.gunMats = {Material(Shader::find("Default/Lit"), "gun")};
  mats.greenMats = {Material(Shader::find("Default/Lit"), "green")};
  SceneObject& body = w.engine().createObject("Player");
  PlayerController& player = body.addComponent<PlayerController>();
  // Connects the kit's player to the team-match rules; the hook takes a plain function, so the
  // lambda captures nothing.
  PlayerController::deathHook = [](PlayerController& p) { TeamMatchPlayerDied(p); };
  w.tick(2);

  // The score is checked without a tick in between, so scoring must happen inside the damage call
  // and not on a later frame.
  player.ApplyDamage(500);
  EXPECT_EQ(host.score.enemyScore, 1);
  EXPECT_EQ(host.score.playerDeaths, 1);
  EXPECT_EQ(host.updates, 1);
  // The two runs bracket the revive: the player is still dead 4.4 s after the hit and alive at 4.6
  // s.
  w.run(4.4);
  EXPECT_TRUE(player.dead) << "still waiting";
  EXPECT_EQ(host.placements, 0);
  w.run(0.2);
  EXPECT_FALSE(player.dead);
  EXPECT_FLOAT_EQ(player.hitPoints, 100);
  EXPECT_EQ(host.placements, 1) << "placed by the arena's position operation";
  // The test never fills gunMeshes or sets the instance itself, so both checks show that the
  // weapon look was set up along the way.
  EXPECT_EQ(mats.gunMeshes.size(), 1u);
  EXPECT_EQ(WeaponMats::instance.get(), &mats);
  EXPECT_EQ(mesh.sharedMaterials()[0].name(), "green");
  // These runs reach 8.4 s and 8.6 s after the death. With the revive between 4.4 s and 4.6 s,
  // that brackets a look of 4 s.
  w.run(3.8);
  EXPECT_EQ(mesh.sharedMaterials()[0].name(), "green");
  w.run(0.2);
  EXPECT_EQ(mesh.sharedMaterials()[0].name(), "gun") << "the spawn look lasts 4 s";
  PlayerController::deathHook = nullptr;
}

// The revive countdown shows while either team is below 39 points: it hides only once both have
// 39 or more, also when the score gets there during the wait.
TEST_F(PlayerRules, TheReviveCountdownHidesOnceBothTeamsHave39Points) {
  struct Case {
    int blue, red;  // before the death, which gives red one more
    bool shown;
  };
  // The death adds one to red before the countdown is judged. From 38 and 38 it becomes 38 to 39,
  // and blue is still short, so the label shows; from 39 and 38 it becomes 39 to 39 and the label
  // hides.
  const Case cases[] = {{0, 0, true}, {39, 37, true}, {38, 38, true}, {39, 38, false}, {45, 41, false}};
  for (const Case& c : cases) {
    MatchWorld w;
    TestMatchHost& host = w.host();
    SceneObject& body = w.engine().createObject("Player");
    PlayerController& player = body.addComponent<PlayerController>();
    SceneObject& label = w.engine().createObject("Countdown");
    player.reviveCountdown = &label.addComponent<Text>();
    // Starts hidden, so a label found active was switched on by the countdown.
    label.setActive(false);
    PlayerController::deathHook = [](PlayerController& p) { TeamMatchPlayerDied(p); };
    w.tick(2);
    host.score.playerScore = c.blue;
    host.score.enemyScore = c.red;
    player.ApplyDamage(500);
    w.run(1);
    EXPECT_EQ(label.activeSelf(), c.shown) << "blue " << c.blue << " red " << c.red;
    EXPECT_TRUE(player.dead);
    // Brings the wait to 5 s, past the revive, which must happen whether or not the countdown was
    // shown.
    w.run(4);
    EXPECT_FALSE(label.activeSelf()) << "the countdown goes with the revive";
    EXPECT_FALSE(player.dead) << "the player is revived either way";
  }

  // Blue reaching 39 while the player waits hides the countdown from that frame.
  MatchWorld w;
  TestMatchHost& host = w.host();
  // The death hook set in the loop above is still in place, so this death also gives red a point:
  // 38 to 39, with blue alone below the limit.
  PlayerController& player = w.engine().createObject("Player").addComponent<PlayerController>();
  SceneObject& label = w.engine().createObject("Countdown");
  player.reviveCountdown = &label.addComponent<Text>();
  w.tick(2);
  host.score.playerScore = 38;
  host.score.enemyScore = 38;
  player.ApplyDamage(500);
  w.run(1);
  EXPECT_TRUE(label.activeSelf());
  EXPECT_EQ(player.reviveCountdown->text, "4");
  host.score.playerScore = 39;
  // A single frame is enough, which shows that the scores are read again during the wait and not
  // just at the death.
  w.tick(1);
  EXPECT_FALSE(label.activeSelf());
  PlayerController::deathHook = nullptr;
}

}  // namespace
}  // namespace fl::test
