// The team match's own content, played: each arena the menu can choose is set up from the
// team-match scene's places, its soldiers stand on the arena's navmesh with their hit boxes where
// the player's shots look for them, and a fight starts that scores, hurts the player and brings
// the dead back on the arena's spawn points.
#include <gtest/gtest.h>

#include <string>

#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/shell/scenes.h"
#include "game/teammatch/arena_markers.h"
#include "game/teammatch/respawn_tdm_char.h"
#include "packages/fpskit/player_controller.h"
#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_gun.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/prefs.h"

namespace fl {
namespace {

constexpr float Dt = 1.0f / 60.0f;

struct ArenaCase {
  int tdmEnv;
  const char* key;  // the arena key the set-up writes 1 under, and the name of its victory view
  int flag;         // the environment flag set in the arena scene (0 pool .. 4 winter)
};

const ArenaCase kArenas[] = {{2, "Pool", 0}, {3, "Urban", 1}, {4, "Park", 2}, {5, "Hanger", 3}, {6, "Snow", 4}};
const char* const kKeys[] = {"Pool", "Urban", "Park", "Hanger", "Snow"};

class TeamMatchContent : public ::testing::TestWithParam<ArenaCase> {
 protected:
  void SetUp() override { NewMainMenu::MultiplayerMode = true; }
  void TearDown() override { NewMainMenu::MultiplayerMode = false; }
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) e.tick(Dt);
  }
  std::string complaints() const {
    std::string out;
    for (const LogLine& l : log.lines())
      if (l.level != LogLevel::Info) out += l.text + "\n";
    return out;
  }
  LogCapture log;
  Engine e;
};

TEST_P(TeamMatchContent, TheArenaIsSetUpAndFoughtIn) {
  const ArenaCase& a = GetParam();
  e.prefs().setInt("TdmEnv", a.tdmEnv);
  e.scenes().loadScene(scenes::TeamMatch);
  run(16);  // matchmaking, the arena and the countdown: the guns are free
  EXPECT_EQ(complaints(), "");
  for (const char* k : kKeys) EXPECT_EQ(e.prefs().getInt(k), std::string(k) == a.key ? 1 : 0) << k;
  const EnvironmentScript* env = e.findObjectOfType<EnvironmentScript>();
  ASSERT_NE(env, nullptr) << "the arena scene is there";
  EXPECT_EQ(env->arenaIndex(), a.flag);
  GameManager& gm = *GameManager::instance;
  ASSERT_TRUE(gm.victoryAnimationObj);
  EXPECT_EQ(gm.victoryAnimationObj->name, a.key);

  int blue = 0, red = 0;
  for (SoldierHealth* s : e.findObjectsOfType<SoldierHealth>()) {
    SCOPED_TRACE(s->name());
    (s->isEnemy ? red : blue) += 1;
    EXPECT_EQ(s->gameObject().tag == "Enemy", s->isEnemy) << "the player's hits look for the tag";
    EXPECT_EQ(s->getComponent<TacticalTarget>()->team, s->isEnemy ? 1 : 0);
    EXPECT_TRUE(s->getComponent<NavMeshAgent>()->isOnNavMesh()) << "placed where it can walk";
    EXPECT_TRUE(s->gunObject && s->getComponentInChildren<SoldierGun>()->enabled()) << "its gun, released";
    bool head = false;
    for (HitBox* box : s->gameObject().getComponentsInChildren<HitBox>()) {
      EXPECT_EQ(box->gameObject().layer(), 0);
      EXPECT_EQ(box->gameObject().tag, "Flesh");
      head = head || box->damageMultiplier > 15;
    }
    EXPECT_TRUE(head) << "a hit box that counts as a head shot";
  }
  EXPECT_EQ(blue, 3) << "the three companions";
  EXPECT_EQ(red, 4);

  // The player steps in front of a red soldier, who turns to him and fires.
  PlayerController& player = *PlayerController::instance;
  for (SoldierHealth* s : e.findObjectsOfType<SoldierHealth>())
    if (s->isEnemy) {
      player.transform().setPosition(s->transform().position() + s->transform().forward() * 2.0f);
      break;
    }
  bool hurt = false;
  for (int i = 0; i < 60 * 60 && !(hurt && gm.playerScore + gm.enemyScore >= 4); ++i) {
    e.tick(Dt);
    hurt = hurt || player.hitPoints < 100 || gm.playerDeaths > 0;
  }
  EXPECT_TRUE(hurt) << "the red soldiers shoot the player";
  EXPECT_GE(gm.playerScore + gm.enemyScore, 4) << "a fight that scores, blue " << gm.playerScore << " red "
                                                << gm.enemyScore;
  run(3.5);  // the last dead are back
  int back = 0;
  for (Transform* c : RespawnTDMChar::instance->transform().children()) {
    SCOPED_TRACE(c->gameObject().name);
    if (SoldierHealth* h = c->gameObject().getComponent<SoldierHealth>(); h && h->alive()) {
      ++back;
      EXPECT_TRUE(c->gameObject().getComponent<NavMeshAgent>()->isOnNavMesh()) << "back on the arena's ground";
    }
  }
  EXPECT_GT(back, 0) << "soldiers come back on the arena's spawn points";
  EXPECT_EQ(complaints(), "");
}

INSTANTIATE_TEST_SUITE_P(Arenas, TeamMatchContent, ::testing::ValuesIn(kArenas),
                         [](const ::testing::TestParamInfo<ArenaCase>& i) { return std::string(i.param.key); });

}  // namespace
}  // namespace fl
