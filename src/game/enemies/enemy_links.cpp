#include "game/enemies/enemy_links.h"

#include <string>

#include "game/feedback/story_report.h"
#include "game/mission/game_manager.h"
#include "game/shell/keys.h"
#include "game/shell/level_controller.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl::enemy_links {

Transform* player() {
  if (PlayerController* p = PlayerController::instance.get()) return &p->transform();
  return nullptr;
}

PlayerController* playerController() { return PlayerController::instance.get(); }

int storedClassicLevel() { return keys::LevelToLoad.read(prefs()); }

void countHelicopter(std::string_view name) {
  StoryReport::vehicleDown(name);
  if (GameManager* gm = GameManager::instance.get()) gm->EnemyKilledUI();
  Log::info("Heli Dead..!!!");
}

void countDrone(std::string_view name) {
  StoryReport::vehicleDown(name);
  Log::info("Heli Dead..!!!");
}

void countAircraft(std::string_view name) {
  StoryReport::vehicleDown(name);
  MissionKillCounter* m = LevelController::mission ? LevelController::mission() : nullptr;
  if (m) m->addKill(LevelController::PointsPerKill, 1);
  if (LevelController* lc = LevelController::instance.get()) ++lc->currentEnemy;
  if (!m) return;
  m->CallEnemies();
  // The last kill may end the mission and take its controller with it.
  if (MissionKillCounter* again = LevelController::mission ? LevelController::mission() : nullptr) again->EnemyKilledUI();
}

}  // namespace fl::enemy_links
