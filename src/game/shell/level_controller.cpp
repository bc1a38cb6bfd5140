#include "game/shell/level_controller.h"

#include "platform/class_data.h"
#include "platform/log.h"

namespace fl {

Ref<LevelController> LevelController::instance;

FL_CLASS_DATA(LevelController) { d.value("instance", &LevelController::instance); }
std::function<MissionKillCounter*()> LevelController::mission;

FL_REGISTER(LevelController) {
  r.field("Enemies", &LevelController::Enemies);
  r.field("currentEnemy", &LevelController::currentEnemy);
  r.field("totalEnemies", &LevelController::totalEnemies);
  r.field("humveeEnemy", &LevelController::humveeEnemy);
  r.field("staticEnemies", &LevelController::staticEnemies);
  r.field("levelTime", &LevelController::levelTime);
  r.field("humveeCutScen", &LevelController::humveeCutScen);
  r.field("humveeObj", &LevelController::humveeObj);
  r.field("isAirCraft", &LevelController::isAirCraft);
  r.method("LevelSpawnController", &LevelController::LevelSpawnController);
}

void LevelController::onCreate() {
  if (!instance) instance = this;
  Log::info("Is instance");
}

void LevelController::LevelSpawnController(int currentCriteria) {
  if (currentCriteria < 0 || currentCriteria > MaxCriteria) return;
  // A mission scene always has its controller; without one (a bare test scene) the kill is still
  // counted here rather than lost.
  MissionKillCounter* m = mission ? mission() : nullptr;
  if (m) m->addKill(PointsPerKill, 1);
  ++currentEnemy;
  if (m) {
    m->CallEnemies();
    // CallEnemies may end the mission and take the controller with it.
    if (MissionKillCounter* again = mission ? mission() : nullptr) again->EnemyKilledUI();
  }
}

}  // namespace fl
