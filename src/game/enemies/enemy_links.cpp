/*
 * Finds the player for the hostile vehicles and passes their kills on to the scripts that keep
 * score. Each count function first reports the kill to StoryReport, then raises the counters, and
 * only then calls the methods that act on them, since those calls can end a mission. The
 * controllers are reached through static instances that may be empty, so each is tested before use
 * and a missing one is skipped.
 */
#include "game/enemies/enemy_links.h"

#include <string>

#include "game/feedback/story_report.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/shell/keys.h"
#include "game/shell/level_controller.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl::enemy_links {

Transform* player() {
  if (GameManager* gm = GameManager::instance.get())
    if (SceneObject* p = gm->playerPos.get()) return &p->transform();
  if (PlayerController* p = PlayerController::instance.get()) return &p->transform();
  return nullptr;
}

PlayerController* playerController() { return PlayerController::instance.get(); }

int storedClassicLevel() { return keys::LevelToLoad.read(prefs()); }

namespace {
int missionKills() {
  GameManager* gm = GameManager::instance.get();
  return gm ? gm->killedEnemies : 0;
}
}  // namespace

void countHelicopter(std::string_view name) {
  StoryReport::vehicleDown(name);
  if (GameManager* gm = GameManager::instance.get()) {
    gm->killedEnemies += 1;
    gm->KilledEnemies();
  }
  // Fetched afresh because KilledEnemies() has just run and may have removed the controller.
  if (GameManager* gm = GameManager::instance.get()) gm->EnemyKilledUI();
  if (LevelManager* lm = LevelManager::instance.get()) {
    lm->lastEnemyCount += 1;
    // waveTrigger decides which counter this kill goes to, and the matching checker runs only
    // after that counter has gone up.
    if (lm->waveTrigger) {
      lm->waveDieCount += 1;
      lm->TriggerWaveChecker();
      Log::info("Auto Wave Checker Enter....???");
    } else {
      lm->enemyKillCounter += 1;
      lm->AutoWaveChecker();
    }
  }
  Log::info("Heli Dead..!!!" + std::to_string(missionKills()));
  if (LevelManager* lm = LevelManager::instance.get()) lm->currentDroneValue += 1;
}

void countDrone(std::string_view name) {
  StoryReport::vehicleDown(name);
  // Drones count for the mission only: the waves never hear of them.
  if (GameManager* gm = GameManager::instance.get()) {
    gm->killedEnemies += 1;
    gm->KilledEnemies();
  }
  Log::info("Heli Dead..!!!" + std::to_string(missionKills()));
}

void countAircraft(std::string_view name) {
  StoryReport::vehicleDown(name);
  // The hook itself may be unset, so it is tested before it is called.
  MissionKillCounter* m = LevelController::mission ? LevelController::mission() : nullptr;
  if (m) m->addKill(LevelController::PointsPerKill, 1);
  // Counted even when there is no mission, and before CallEnemies() runs.
  if (LevelController* lc = LevelController::instance.get()) ++lc->currentEnemy;
  if (!m) return;
  m->CallEnemies();
  // The last kill may end the mission and take its controller with it.
  if (MissionKillCounter* again = LevelController::mission ? LevelController::mission() : nullptr) again->EnemyKilledUI();
}

}  // namespace fl::enemy_links
