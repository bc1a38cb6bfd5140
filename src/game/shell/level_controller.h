#pragma once
// The per-mission enemy counter of the Snow and Market levels: every enemy that dies there counts
// one kill here and in the mission controller, which then releases the next enemy and updates the
// kill display. The first LevelController of a mission is its single instance.
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace fl {

// What the enemy counter needs of the mission controller. The mission controller implements it
// and installs a finder in LevelController::mission, so this folder never includes mission code.
class MissionKillCounter {
 public:
  virtual ~MissionKillCounter() = default;
  // xP += points, killedEnemies += kills.
  virtual void addKill(int points, int kills) = 0;
  virtual void CallEnemies() = 0;
  virtual void EnemyKilledUI() = 0;
};

class LevelController : public Script {
  FL_OBJECT(LevelController, Script)
 public:
  // The first controller created; later ones leave it alone while it lives.
  static Ref<LevelController> instance;
  // Returns the running mission controller, or null when there is none. Installed by the mission
  // subsystem; a finder rather than a pointer so a destroyed mission controller is never reached.
  static std::function<MissionKillCounter*()> mission;

  std::vector<Ref<SceneObject>> Enemies;
  int currentEnemy = 0;
  int totalEnemies = 0;
  int humveeEnemy = 0;
  int staticEnemies = 0;
  float levelTime = 0;
  Ref<SceneObject> humveeCutScen;
  Ref<SceneObject> humveeObj;
  bool isAirCraft = false;

  static constexpr int PointsPerKill = 100;
  static constexpr int MaxCriteria = 50;

  void onCreate() override;

  // Counts one killed enemy; a criteria outside 0..50 counts nothing.
  void LevelSpawnController(int currentCriteria);
};

}  // namespace fl
