#pragma once
// The team match's respawn manager. A dead companion or enemy comes back as a fresh copy of its
// slot's template in the loaded arena: a companion 3 s after its death at a drawn spawn point,
// wearing the spawn materials 5 s more; an enemy 3 s after at its slot's fixed spawn point, in
// the spawn materials and taking no damage for 3 s. Each slot's sequence is written once and
// differs only by its data. Its single instance tells the rest of the game that a team match is
// running.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"

namespace fl {

class EnvironmentScript;

class RespawnTDMChar : public Script {
  FL_OBJECT(RespawnTDMChar, Script)
 public:
  static Ref<RespawnTDMChar> instance;

  // Spawn points by arena.
  std::vector<Ref<Transform>> companionSpawnPoints, urbanCompanionSpawnPoints, parkCompanionsSpawnPoint,
      hangerCompanionSpawnPoint, snowCompanionSpawnPoint;
  std::vector<Ref<Transform>> enemySpawnPoints, urbanEnemySpawnPoints, parkEnemySpawnPoint, hangerEnemySpawnPoint,
      snowEnemySpawnPoint;
  // What is created for each slot.
  Template firstcompanionToSpawn, secondcompanionToSpawn, thirdcompanionToSpawn;
  Template firsteasyenemyToSpawn, secondeasyenemyToSpawn, thirdeasyenemyToSpawn, fourtheasyenemyToSpawn;

  // Run-time: the spawn-time controllers and the copies last created, per slot.
  Ref<Animator> c1, c2, c3, e1, e2, e3, e4;
  Ref<SceneObject> spawnedCompanion1, spawnedCompanion2, spawnedCompanion3;
  Ref<SceneObject> spawnedEnemy1, spawnedEnemy2, spawnedEnemy3, spawnedEnemy4;

  void onCreate() override;
  void onDestroy() override;

  void CompanionRespawn(std::string name);
  void EnemyRespawn(std::string name);

  Sequence RespawnFirstCompanion() { return RespawnCompanion(0); }
  Sequence RespawnSecondCompanion() { return RespawnCompanion(1); }
  Sequence RespawnThirdCompanion() { return RespawnCompanion(2); }
  Sequence RespawnFirstEnemy() { return RespawnEnemy(0); }
  Sequence RespawnSecondEnemy() { return RespawnEnemy(1); }
  Sequence RespawnThirdEnemy() { return RespawnEnemy(2); }
  Sequence RespawnFourthEnemy() { return RespawnEnemy(3); }

  // The spawn lists of the arena an environment names (pool, urban, park, hangar, winter: the
  // first flag set wins); null when it names none.
  const std::vector<Ref<Transform>>* companionPointsFor(const EnvironmentScript* env) const;
  const std::vector<Ref<Transform>>* enemyPointsFor(const EnvironmentScript* env) const;

 private:
  struct Slot {
    Template RespawnTDMChar::*spawn;
    Ref<Animator> RespawnTDMChar::*controller;
    Ref<SceneObject> RespawnTDMChar::*spawned;
  };
  Sequence RespawnCompanion(int slot);
  Sequence RespawnEnemy(int slot);
};

}  // namespace fl
