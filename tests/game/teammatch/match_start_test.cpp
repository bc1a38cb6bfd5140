// The mission controller's side of a team match: the start sequence's held guns and grey
// countdown, the pause that freezes it, the arena choice and the player's places, the score's
// HUD and cues.
#include <gtest/gtest.h>

#include <set>

#include "game/feedback/snapshot_mode.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "packages/fpskit/player_controller.h"
#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_gun.h"
#include "platform/prefs.h"

namespace fl::test {
namespace {

Json pointList(const std::string& prefix, int n, float z) {
  (void)z;
  Json l = Json::array();
  for (int i = 0; i < n; ++i) l.push_back(prefix + std::to_string(i));
  return l;
}

Json scene() {
  Json objects = Json::array();
  const char* prefixes[] = {"Pool", "Urban", "Park", "Hangar", "Winter"};
  for (int a = 0; a < 5; ++a)
    for (int i = 0; i < 3; ++i)
      objects.push_back(Json{{"name", std::string(prefixes[a]) + " spot " + std::to_string(i)},
                             {"position", {10.0 * a, 0, 5.0 * i}}});
  for (int a = 0; a < 5; ++a)
    for (int i = 0; i < 2; ++i)
      objects.push_back(Json{{"name", std::string(prefixes[a]) + " soldier " + std::to_string(i)},
                             {"position", {10.0 * a + 1, 0, -5.0 * i}}});
  Json gm{{"type", "GameManager"}, {"MainPlayer", "Player"}, {"tdmFpsUI", "HUD"}, {"countDownAnim", "Countdown"},
          {"newAgents", {"Soldier", "Soldier"}}, {"playerScoreText", "HUD"}, {"pausePanelTDM", "Pause"}};
  const char* playerLists[] = {"tdmPositions", "tdmUrbanpos", "tdmParkPos", "tdmHangerPos", "tdmWinterPos"};
  const char* soldierLists[] = {"poolPositions", "urbanPositions", "parkPositions", "hangerTdmPositions",
                                "winterTdmPositions"};
  for (int a = 0; a < 5; ++a) {
    gm[playerLists[a]] = pointList(std::string(prefixes[a]) + " spot ", 3, 0);
    gm[soldierLists[a]] = pointList(std::string(prefixes[a]) + " soldier ", 2, 0);
  }
  objects.push_back(Json{{"name", "Mission"}, {"components", Json::array({gm})}});
  objects.push_back(Json{{"name", "HUD"}, {"components", Json::array({Json{{"type", "Text"}}})}});
  objects.push_back(Json{{"name", "Countdown"}, {"active", false}});
  objects.push_back(Json{{"name", "Pause"}, {"active", false}});
  objects.push_back(Json{{"name", "Camera"}, {"tag", "MainCamera"},
                         {"components", Json::array({Json{{"type", "Camera"}}, Json{{"type", "SnapshotMode"}}})}});
  objects.push_back(Json{{"name", "Player"}, {"components", Json::array({Json{{"type", "PlayerController"}}})}});
  objects.push_back(Json{{"name", "Placed soldier"},
                         {"children", Json::array({Json{{"name", "Gun"}, {"components", Json::array({Json{{"type", "SoldierGun"}}})}}})}});
  objects.push_back(Json{{"name", "Respawn"}, {"components", Json::array({Json{{"type", "RespawnTDMChar"}}})}});
  return Json{{"objects", objects}};
}

class MatchStart : public ::testing::Test {
 protected:
  void SetUp() override { NewMainMenu::MultiplayerMode = true; }
  void TearDown() override {
    engine.reset();
    NewMainMenu::MultiplayerMode = false;
  }
  void start(int tdmEnv, uint64_t seed = 1) {
    Engine::Options o;
    o.loadBuildTable = false;
    o.seed = seed;
    engine = std::make_unique<Engine>(o);
    engine->prefs().setInt("TdmEnv", tdmEnv);
    engine->scenes().templates().add(
        "Soldier", Json{{"name", "Team 2 Player 4"},
                        {"children", Json::array({Json{{"name", "Gun"}, {"components", Json::array({Json{{"type", "SoldierGun"}}})}}})}});
    ASSERT_TRUE(engine->scenes().loadDocumentNow("TeamMatch.json", scene()).ok);
  }
  void tick() { engine->tick(1.0f / 60.0f); }
  void run(double s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) tick();
  }
  GameManager& gm() { return *GameManager::instance; }
  bool gunsOn() {
    bool on = true;
    for (SoldierGun* g : engine->findObjectsOfType<SoldierGun>(true)) on = on && g->enabled();
    return on;
  }
  std::unique_ptr<Engine> engine;
};

TEST_F(MatchStart, TheGunsAreHeldForFourSecondsOfGreyCountdown) {
  start(3);
  SnapshotMode& grey = *engine->findObjectOfType<SnapshotMode>();
  EXPECT_FALSE(grey.enabled()) << "switched off when the mission controller is created";
  const double t0 = Time::time();
  double off = -1, on = -1;
  bool greyWhileHeld = true;
  for (int i = 0; i < 20 * 60; ++i) {
    tick();
    const bool held = !gunsOn();
    if (held && off < 0) off = Time::time() - t0;
    if (!held && off >= 0 && on < 0) on = Time::time() - t0;
    if (held) greyWhileHeld = greyWhileHeld && grey.enabled();
  }
  EXPECT_NEAR(off, 11.5, 0.05) << "the countdown starts after the matchmaking's 11.5 s";
  EXPECT_NEAR(on - off, 4.0, 1.0 / 60 + 1e-6);
  EXPECT_TRUE(greyWhileHeld);
  EXPECT_FALSE(grey.enabled()) << "colour again once the match begins";
  EXPECT_FALSE(gm().countDownAnim->activeSelf()) << "the countdown is gone";
  EXPECT_EQ(prefs().getInt("Urban"), 1);
  EXPECT_EQ(prefs().getInt("Pool"), 0);
  int soldiers = 0;
  for (SceneObject* o : engine->objects())
    if (o->name.rfind("Team 2 Player 4", 0) == 0) {
      ++soldiers;
      const Vec3 p = o->transform().position();
      EXPECT_TRUE(p == Vec3(11, 0, 0) || p == Vec3(11, 0, -5)) << "at the urban soldier places";
    }
  EXPECT_EQ(soldiers, 2);
  const Vec3 player = engine->find("Player")->transform().position();
  EXPECT_FLOAT_EQ(player.x, 10) << "on an urban spot";
}

TEST_F(MatchStart, APauseDuringTheCountdownHoldsItUntilResume) {
  start(2);
  run(12);
  ASSERT_FALSE(gunsOn());
  gm().OnPauseBtnTDM();
  EXPECT_TRUE(gm().pausePanelTDM->activeSelf());
  run(10);
  EXPECT_FALSE(gunsOn()) << "paused: the countdown does not move";
  gm().OnResumeBtn();
  EXPECT_FALSE(gm().pausePanelTDM->activeSelf());
  run(3.4);
  EXPECT_FALSE(gunsOn());
  run(0.2);
  EXPECT_TRUE(gunsOn());
}

TEST_F(MatchStart, ARandomArenaReachesEveryOneOfTheFive) {
  const char* keys[] = {"Pool", "Urban", "Park", "Hanger", "Snow"};
  std::set<std::string> reached;
  for (uint64_t seed = 1; seed <= 40 && reached.size() < 5; ++seed) {
    start(1, seed);
    run(11.6);
    int set = 0;
    for (const char* k : keys)
      if (prefs().getInt(k) == 1) {
        reached.insert(k);
        ++set;
      }
    EXPECT_EQ(set, 1) << "exactly one arena key, seed " << seed;
    engine.reset();
  }
  EXPECT_EQ(reached.size(), 5u) << "the winter arena included";
}

TEST_F(MatchStart, AfterADeathInTheUrbanArenaThePlayerComesBackOnAnUrbanSpot) {
  start(3);
  run(17);
  PlayerController& p = *PlayerController::instance;
  const int red = gm().enemyScore;
  p.ApplyDamage(1000);
  EXPECT_EQ(gm().enemyScore, red + 1);
  EXPECT_EQ(gm().playerDeaths, 1);
  EXPECT_EQ(gm().playerScoreText->text, "0") << "the HUD shows blue's score";
  for (int i = 0; i < 30; ++i) {
    engine->find("Player")->transform().setPosition(Vec3(-50, 0, -50));
    run(4.6);
    ASSERT_FALSE(p.dead);
    const Vec3 at = engine->find("Player")->transform().position();
    EXPECT_FLOAT_EQ(at.x, 10) << "an urban spot";
    p.ApplyDamage(1000);
  }
}

TEST_F(MatchStart, TheScoreHUDAndTheCuesFollowEveryDeath) {
  start(0);
  run(1);
  GameManager& g = gm();
  g.playerScore = 9;
  g.playerScore += 1;
  g.UpdateTDMScoreCounter();
  EXPECT_EQ(g.playerScoreText->text, "10");
  g.playerScore = 40;
  g.UpdateTDMScoreCounter();
  EXPECT_TRUE(g.levelCompleted);
  EXPECT_TRUE(g.status);
  g.enemyScore = 40;
  g.UpdateTDMScoreCounter();
  EXPECT_FALSE(g.levelFailed) << "no second end";
}

TEST_F(MatchStart, AnEnemyThatComesCloseTurnsToThePlayer) {
  start(0);
  run(1);
  SceneObject& player = *gm().MainPlayer;  // hidden by the matchmaking, so not found by name
  player.setActive(true);
  player.transform().setPosition(Vec3(0, 0, 0));
  auto enemyAt = [&](const char* name, Vec3 at) -> SceneObject& {
    SceneObject& o = engine->createObject(name);
    o.transform().setPosition(at);
    o.transform().setEulerAngles(Vec3(0, 90, 0));  // facing +x, away from the player
    o.addComponent<TacticalTarget>().team = 1;
    o.addComponent<SoldierHealth>().isEnemy = true;
    o.addComponent<SoldierBrain>();
    return o;
  };
  SceneObject& near = enemyAt("Near", Vec3(0, 0, 4));
  SceneObject& far = enemyAt("Far", Vec3(0, 0, 6));
  run(0.1);
  const Vec3 toPlayer = glm::normalize(Vec3(0, 1, 0) - Vec3(0, 0, 4));
  EXPECT_GT(glm::dot(near.transform().forward(), toPlayer), 0.99f);
  EXPECT_GT(far.transform().forward().x, 0.99f) << "6 m away: left as it was";
}

}  // namespace
}  // namespace fl::test
