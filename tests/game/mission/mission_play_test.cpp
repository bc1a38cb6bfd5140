// Play in the game's mission scene: the level a campaign opens and the rules of its stored level
// number, the kill count and the counters, automatic and checkpoint waves, the checkpoint walk,
// and the starting weapon.
#include <gtest/gtest.h>

#include "game/mission/agent_destination.h"
#include "game/mission/mission_hooks.h"
#include "game/weapons/smooth_mouse_look.h"
#include "game/weapons/weapon_behavior.h"
#include "mission_run.h"
#include "packages/damageindicator/damage_indicator.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/hudnav/hud_navigation.h"
#include "platform/navigation.h"

namespace fl::test {
namespace {

TEST(MissionSetUp, ClassicLevelActivatesItsOwnLevelAndStartPosition) {
  MissionRun m;
  m.open(Campaign::Classic, 3);
  EXPECT_EQ(m.gm().currentLevel, 3);
  EXPECT_TRUE(m.shown("ClassicLevels/Level03"));
  EXPECT_FALSE(m.shown("ClassicLevels/Level00"));
  // The instance has to be the manager on the level that was opened, not one belonging to another
  // level in the scene.
  EXPECT_EQ(LevelManager::instance.get(), m.find("ClassicLevels/Level03")->getComponent<LevelManager>());
  EXPECT_LT(glm::distance(m.find("Rig/Player")->transform().position(),
                          m.find("ClassicLevels/Level03")->transform().position()),
            0.05f);
  EXPECT_TRUE(m.gm().isTimeRunning);
  EXPECT_TRUE(m.shown("Canvas/GameControls"));
  ASSERT_TRUE(m.gm().hudNavPanel);
  EXPECT_EQ(m.gm().hudNavPanel->tag, "HUD");
  EXPECT_TRUE(m.gm().hudNavPanel->activeInHierarchy()) << "without an intro, play and its HUD begin at once";
}

// The stored level decides the caption, the walking and aircraft controls, the radar-free levels
// and whether the result panel offers Next or Home.
TEST(MissionSetUp, StoredLevelRulesOfTheSnowAndMarketCampaigns) {
  struct Case {
    Campaign c;
    int level;
    const char* caption;
    bool walk, aircraftControls, aircraft, next;
    float radar;
  };
  // The caption counts from 1, so stored level 0 reads 关卡1. In these rows the aircraft levels 4, 9
  // and 19 hide both sets of controls and use a radar radius of 300. Level 16 differs by campaign:
  // Snow has the aircraft controls alone, Market has the walking controls as well. Level 19 is the
  // last and offers Home, not Next.
  for (const Case& k : {Case{Campaign::Snow, 0, "关卡1", true, true, false, true, 60},
                        Case{Campaign::Snow, 4, "关卡5", false, false, true, true, 300},
                        Case{Campaign::Market, 9, "关卡10", false, false, true, true, 300},
                        Case{Campaign::Snow, 16, "关卡17", false, true, false, true, 60},
                        Case{Campaign::Market, 16, "关卡17", true, true, false, true, 60},
                        Case{Campaign::Snow, 19, "关卡20", false, false, true, false, 300},
                        Case{Campaign::Market, 19, "关卡20", false, false, true, false, 300}}) {
    SCOPED_TRACE(std::string(k.caption) + (k.c == Campaign::Snow ? " snow" : " market"));
    MissionRun m;
    m.open(k.c, k.level);
    EXPECT_EQ(m.text("GameControls/LevelText"), k.caption);
    EXPECT_EQ(m.shown("Canvas/GameControls/WalkControls"), k.walk);
    EXPECT_EQ(m.shown("Canvas/GameControls/AirCraftControls"), k.aircraftControls);
    EXPECT_EQ(LevelController::instance->isAirCraft, k.aircraft);
    ASSERT_TRUE(HudNavigation::instance);
    EXPECT_EQ(HudNavigation::instance->radarRadius, k.radar);
    EXPECT_EQ(HudNavigation::instance->maxRadius, k.radar == 300 ? 300 : 120);
    EXPECT_FALSE(m.shown("Canvas/LevelCompletePanel"));
    // The panel chooses between Next and Home from the stored level when it is shown, so switching
    // it on by hand is enough and no win is needed.
    m.findAny("Canvas/LevelCompletePanel")->setActive(true);
    EXPECT_EQ(m.shown("Canvas/LevelCompletePanel/Next"), k.next);
    EXPECT_EQ(m.shown("Canvas/LevelCompletePanel/Home"), !k.next);
    EXPECT_TRUE(m.shown(k.c == Campaign::Snow ? "SnowEnv" : "MarketEnv"));
  }
}

// A damaged store: a level number past either end of the lists opens no level and never fails.
TEST(MissionSetUp, AStoredLevelPastTheListsOpensNoLevelAndNeverTimesOut) {
  // Classic 20 is the nearest miss, one past the last level, 19; the other numbers lie further out
  // or below zero.
  for (auto [c, level] : {std::pair{Campaign::Snow, 57}, {Campaign::Snow, -1}, {Campaign::Market, 1000},
                          {Campaign::Classic, 20}, {Campaign::Classic, -3}}) {
    SCOPED_TRACE(level);
    MissionRun m;
    m.open(c, level);
    EXPECT_FALSE(LevelController::instance);
    EXPECT_FALSE(LevelManager::instance);
    // Without a level there is no level time to run out, so two seconds of play must not end in a
    // failure.
    m.run(2);
    EXPECT_FALSE(m.shown("Canvas/FailedPanel"));
  }
}

// The objective panel shows the line of the level played, and the radar the soldiers standing.
TEST(MissionSetUp, TheObjectivePanelShowsTheLevelsLineAndTheRadarItsSoldiers) {
  struct Case {
    Campaign c;
    int level;
    const char* objective;
  };
  for (const Case& k : {Case{Campaign::Classic, 0, "消灭前哨的敌人"}, Case{Campaign::Classic, 7, "近身夺回油库"},
                        Case{Campaign::Snow, 0, "击败 3 个敌人"},
                        Case{Campaign::Market, 11, "击败 7 个敌人"} /* five soldiers and two riflemen */}) {
    MissionRun m;
    m.open(k.c, k.level);
    EXPECT_TRUE(m.shown("Canvas/TargetPanel"));
    EXPECT_EQ(m.text("TargetPanel/Objective"), k.objective);
  }
  MissionRun m;
  // Three soldiers should use Blip0 to Blip2 and leave Blip3 hidden, which pins the count from
  // both sides. After two kills only Blip0 may remain.
  m.replaceLevel(Campaign::Snow, 3, 3);
  m.open(Campaign::Snow, 3);
  m.run(0.2);
  ASSERT_TRUE(m.shown("Rig/HUD/HudNav")) << "the HUD's radar is the panel tagged \"HUD\"";
  EXPECT_EQ(m.gm().hudNavPanel.get(), m.find("Rig/HUD/HudNav"));
  EXPECT_EQ(m.text("Rig/HUD/HudNav/Count"), "敌人 3");
  EXPECT_TRUE(m.shown("Rig/HUD/HudNav/Blip2"));
  EXPECT_FALSE(m.shown("Rig/HUD/HudNav/Blip3"));
  const Vec3 ahead = m.find("Rig/HUD/HudNav/Blip0")->transform().localPosition();
  EXPECT_GT(ahead.y, 0) << "soldiers ahead are drawn above the centre";
  m.killStanding(2);
  m.run(0.2);
  EXPECT_EQ(m.text("Rig/HUD/HudNav/Count"), "敌人 1") << "the dead leave the radar";
  EXPECT_FALSE(m.shown("Rig/HUD/HudNav/Blip1"));
}

TEST(MissionKills, ASoldierIsCountedOnceHoweverOftenItIsHitAfterDeath) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  NpcDamage* s = m.standing().front();
  // All five shots go to the same soldier. If hits after death counted, the kill count would pass
  // 1 and the quotas of one would release more waves than the single one expected.
  for (int i = 0; i < 5; ++i) m.shoot(*s);
  m.tick();
  EXPECT_EQ(m.gm().killedEnemies, 1);
  EXPECT_EQ(m.lm().waveIndex, 1) << "one quota met, one wave released";
  EXPECT_EQ(m.lm().lastEnemyCount, 1);
  EXPECT_EQ(m.text("GameControls/Kills"), " 1/4");
}

TEST(MissionKills, HeadShotsShowOnTheHudAndTheReloadButtonBlinksWithTenBulletsOrFewer) {
  MissionRun m;
  m.open(Campaign::Snow, 2);
  m.killStanding(1, 1);
  EXPECT_EQ(m.gm()._headShotCounter, 1);
  EXPECT_EQ(m.text("GameControls/HeadShots"), " 1");
  EXPECT_EQ(m.text("GameControls/HeadShotXp"), " 300");
  EXPECT_TRUE(m.shown("Canvas/HeadShotImage"));
  Animator* blink = m.find("Canvas/GameControls/ReloadBtn")->getComponent<Animator>();
  // Eleven and ten lie on either side of the limit. The bullets are set directly, so EnemyKilledUI
  // is called each time to make the HUD look at them again.
  WeaponBehavior::instance->bulletsLeft = 11;
  m.gm().EnemyKilledUI();
  EXPECT_FALSE(blink->enabled());
  WeaponBehavior::instance->bulletsLeft = 10;
  m.gm().EnemyKilledUI();
  EXPECT_TRUE(blink->enabled());
}

TEST(MissionKills, AutoShootHidesBothFireButtons) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  ASSERT_TRUE(m.press("GameControls/AutoShoot"));
  EXPECT_TRUE(m.gm().autoFire);
  EXPECT_FALSE(m.shown("Canvas/GameControls/FireButton"));
  EXPECT_FALSE(m.shown("Canvas/GameControls/FireButtonLeft"));
  // The button is a switch: the second press turns automatic fire off and brings the fire button
  // back.
  ASSERT_TRUE(m.press("GameControls/AutoShoot"));
  EXPECT_FALSE(m.gm().autoFire);
  EXPECT_TRUE(m.shown("Canvas/GameControls/FireButton"));
}

TEST(MissionWaves, EachQuotaReleasesTheNextWaveAndTheLastReleasesNothing) {
  MissionRun m;
  m.open(Campaign::Classic, 0);  // four waves of one soldier, quotas of one
  // Set after opening, when the level exists. Entry 1 counts the kills needed while the second
  // wave is the latest one out; with its stored quota of one, the next kill would release the
  // third wave at once.
  m.lm().waveEnemiesCounter[1] = 2;  // the second wave holds the third back for two kills
  EXPECT_TRUE(m.shown("ClassicLevels/Level00/Waves/Wave0"));
  EXPECT_FALSE(m.shown("ClassicLevels/Level00/Waves/Wave1"));
  m.killStanding(1);
  EXPECT_TRUE(m.shown("ClassicLevels/Level00/Waves/Wave1"));
  EXPECT_EQ(m.lm().waveIndex, 1);
  // Releasing a wave sets the counter back to 0, so each quota counts only the kills made since
  // the last release.
  EXPECT_EQ(m.lm().enemyKillCounter, 0);
  m.killStanding(1);
  EXPECT_FALSE(m.shown("ClassicLevels/Level00/Waves/Wave2"));
  // One kill of the two needed: the third wave stays back although nobody is left standing.
  EXPECT_EQ(m.lm().enemyKillCounter, 1);
  EXPECT_TRUE(m.standing().empty());
  // A wave let in early (here by hand) counts towards the held quota: its kill releases wave 2,
  // already out, and the count starts again.
  Transform& waves = m.find("ClassicLevels/Level00/Waves")->transform();
  waves.child(2)->gameObject().setActive(true);
  m.killStanding(1);
  EXPECT_EQ(m.lm().waveIndex, 2);
  EXPECT_EQ(m.lm().enemyKillCounter, 0);
  EXPECT_FALSE(m.shown("ClassicLevels/Level00/Waves/Wave3"));
  waves.child(3)->gameObject().setActive(true);
  m.killStanding(1);
  EXPECT_EQ(m.lm().waveIndex, 3);
  // The fourth kill meets the quota of the third wave. The index stops at 3, the last wave, and
  // isLast records that there is nothing more to release.
  EXPECT_TRUE(m.lm().isLast);
  EXPECT_EQ(m.gm().killedEnemies, 4);
}

TEST(MissionWaves, AQuotaOfZeroNeverReleasesTheNextWave) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  // A quota of zero means the wave is held for good, not that it is met at once: kills and a
  // further second of play leave the index at 0.
  m.lm().waveEnemiesCounter[0] = 0;
  m.killStanding(2);
  m.run(1);
  EXPECT_FALSE(m.shown("ClassicLevels/Level00/Waves/Wave1"));
  EXPECT_EQ(m.lm().waveIndex, 0);
}

// Level 1: a checkpoint at the start and one 18 units on; level 5: the second only 8 on.
struct CheckpointLevel : ::testing::Test {
  MissionRun m;
  std::string level;
  // The path is built with a fixed zero before the number, so this helper suits levels 0 to 9
  // only.
  void open(int n) {
    m.open(Campaign::Classic, n);
    level = "ClassicLevels/Level0" + std::to_string(n);
    m.run(0.2);  // the player stands in the first checkpoint's trigger
  }
};

TEST_F(CheckpointLevel, StandingInTheCheckpointReleasesItsWave) {
  open(1);
  EXPECT_TRUE(m.shown(level + "/Waves/Wave0"));
  // A checkpoint is switched off once it has released its wave, and currentCheck moves on to the
  // next one.
  EXPECT_FALSE(m.shown(level + "/Checkpoints/Check0"));
  EXPECT_EQ(m.lm().currentCheck, 1);
  EXPECT_EQ(m.lm().childCount, 1);
}

TEST_F(CheckpointLevel, ANearCheckpointStartsNoWalk) {
  open(5);
  m.killStanding(2);
  EXPECT_TRUE(m.shown(level + "/Checkpoints/Check1"));
  // Three seconds is twice the 1.5 s after which a walk to a far checkpoint would have begun, so
  // its absence here is not a matter of waiting too briefly.
  m.run(3);
  EXPECT_FALSE(m.shown("Avatar"));
  EXPECT_TRUE(m.shown("Canvas/GameControls"));
  EXPECT_FALSE(m.shown(level + "/Waves/Wave1")) << "the player has to walk there";
}

TEST_F(CheckpointLevel, AFarCheckpointIsReachedByTheWalkWhichReleasesTheNextWave) {
  open(1);
  m.killStanding(2);
  // The runs of 1.4 s and 0.2 s bracket the delay of 1.5 s: no avatar just before it, the avatar
  // just after.
  m.run(1.4);
  EXPECT_FALSE(m.shown("Avatar"));
  m.run(0.2);
  ASSERT_TRUE(m.shown("Avatar")) << "the walk starts 1.5 s after the wave is cleared";
  EXPECT_TRUE(m.shown("Canvas/Fade"));
  // While the avatar walks, the player's controls and mouse look are off and the avatar's own
  // camera is on. The hand-over has to undo all of this.
  EXPECT_FALSE(m.shown("Canvas/GameControls"));
  EXPECT_FALSE(m.gm().smoothMouseLook->enabled());
  EXPECT_TRUE(m.shown("Avatar/TpsCam"));
  m.run(1.1);
  EXPECT_FALSE(m.shown("Canvas/Fade"));
  Animator* anim = m.find("Avatar")->getComponent<Animator>();
  EXPECT_EQ(anim->getInteger("AnimState"), AgentDestination::AnimWalk);
  // Hurt marks of the fight behind: arrivals do not bring them along.
  ASSERT_TRUE(DamageIndicator::instance);
  // Two marks, one given no object and one given the avatar, so that the clearing is tested for
  // both kinds.
  DamageIndicator::instance->NewEntry(Vec3(20, 0, 0), nullptr, 100);
  DamageIndicator::instance->NewEntry(Vec3(-20, 0, 0), m.find("Avatar"), 100);
  PlayerController::instance->painFade->setActive(true);
  ASSERT_EQ(DamageIndicator::instance->items().size(), 2u);
  // Walking 18 units at 5 a second, then the fade and the hand-over 2 s after arrival.
  m.run(8);
  // The walk takes 18 / 5 = 3.6 s and the hand-over 2 s more, about 5.6 s in all, so the 8 s just
  // run leave room to spare.
  EXPECT_TRUE(DamageIndicator::instance->items().empty());
  // The list of indicators keeps its two slots and only their contents are gone, so code that goes
  // through it has to expect empty entries.
  EXPECT_TRUE(m.gm()._indicators.size() == 2 && !m.gm()._indicators[0] && !m.gm()._indicators[1]);
  EXPECT_FALSE(PlayerController::instance->painFade->activeSelf());
  EXPECT_FALSE(m.shown("Avatar"));
  const Vec3 check = m.find(level + "/Checkpoints")->transform().child(1)->position();
  const Vec3 player = m.find("Rig/Player")->transform().position();
  // Only the distance on the ground is compared; the heights of player and checkpoint may differ.
  EXPECT_LT(glm::distance(Vec2(player.x, player.z), Vec2(check.x, check.z)), 0.5f);
  // The player now stands in the checkpoint, and it is this contact that releases the second wave,
  // as it did at the start of the level.
  m.run(0.3);
  EXPECT_TRUE(m.shown(level + "/Waves/Wave1"));
  EXPECT_TRUE(m.shown("Canvas/GameControls"));
  EXPECT_TRUE(m.gm().smoothMouseLook->enabled());
}

TEST_F(CheckpointLevel, APickUpOnTheWayPausesTheWalkForASecond) {
  open(1);
  m.killStanding(2);
  m.run(1.6);
  ASSERT_TRUE(m.shown("Avatar"));
  SceneObject& item = m.e->createObject("Ammo");
  // The walk stops for an object with this tag and a trigger collider, placed here right on the
  // avatar so that they meet within the next few ticks.
  item.tag = "Usable";
  item.addComponent<BoxCollider>().setIsTrigger(true);
  item.transform().setPosition(m.find("Avatar")->transform().position() + Vec3(0, 1, 0));
  m.tick(3);
  NavMeshAgent* agent = m.find("Avatar")->getComponent<NavMeshAgent>();
  EXPECT_TRUE(agent->isStopped());
  EXPECT_EQ(m.find("Avatar")->getComponent<Animator>()->getInteger("AnimState"), AgentDestination::AnimPickUp);
  // The agent moves again after about a second while the item is still there. The item disappears
  // half a second later, at 1.55 s in this test, so the two delays are separate.
  m.run(1.05);
  EXPECT_FALSE(agent->isStopped());
  EXPECT_NE(m.find("Ammo"), nullptr);
  m.run(0.5);
  EXPECT_EQ(m.find("Ammo"), nullptr) << "the item goes 1.5 s after it was met";
}

TEST(MissionWeapon, TheStartingWeaponFollowsCampaignLevelAndStoreChoice) {
  struct Case {
    Campaign c;
    int level, storeWeapon, weapon;
  };
  // Where the store choice counts, the weapon is that choice plus 3: 0 gives 3, 4 gives 7 and 2
  // gives 5. The other rows ignore it: Classic levels 2 and 7 start with 6 whether the store says
  // 4 or 9, and Snow 9 and Market 14 start with 8.
  for (const Case& k : {Case{Campaign::Classic, 0, 0, 3}, Case{Campaign::Classic, 1, 4, 7},
                        Case{Campaign::Classic, 2, 4, 6}, Case{Campaign::Classic, 7, 9, 6},
                        Case{Campaign::Snow, 3, 2, 5}, Case{Campaign::Snow, 9, 2, 8},
                        Case{Campaign::Market, 14, 0, 8}}) {
    SCOPED_TRACE(std::to_string(k.level) + " store " + std::to_string(k.storeWeapon));
    MissionRun m;
    m.open(k.c, k.level, [&](Prefs& p) { keys::Weapon.write(p, k.storeWeapon); });
    // The weapon is read after a second of play, which gives the inventory time to settle on it.
    m.run(1);
    EXPECT_EQ(m.e->findObjectOfType<WeaponInventory>()->currentWeapon, k.weapon);
  }
}

}  // namespace
}  // namespace fl::test
