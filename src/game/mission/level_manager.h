#pragma once
// A Classic level's wave manager (one per level, the newest is the single instance) and the
// player's wave trigger.
//
// Automatic waves (`waveTrigger` false): the first wave is out when play starts; each kill raises
// `enemyKillCounter`, and when it reaches the quota of the newest wave the next wave is released.
// A quota of 0 is never reached by a kill, so such a wave holds the next one back for good.
//
// Checkpoint waves (`waveTrigger` true): a wave is released when the player steps into the
// active checkpoint's trigger (tagged "WaveTrigger"); once every soldier of that wave is dead the
// next checkpoint is shown, and when it lies more than WalkDistance away the avatar of
// AgentDestination walks the player there.
//
// Out-of-range indices (a quota list shorter than the waves, a checkpoint index past the list)
// release nothing rather than read past the lists.
#include <vector>

#include "platform/engine.h"

namespace fl {

class LevelManager : public Script {
  FL_OBJECT(LevelManager, Script)
 public:
  static Ref<LevelManager> instance;
  static constexpr float WalkDistance = 10;  // farther than this, the checkpoint walk takes over
  static constexpr double WalkDelay = 1.5;   // s from the cleared wave to the walk
  static constexpr double FadeTime = 1.0;

  bool waveTrigger = false;
  int totalEnemies = 0;
  float levelTime = 0;
  int headShots = 0, headShotCounter = 0, droneShots = 0;  // not used
  std::vector<Ref<SceneObject>> wavesEnemies;
  int waveIndex = 0;
  std::vector<int> waveEnemiesCounter;
  int enemyKillCounter = 0;
  int weaponIndex = 0;  // not used
  std::vector<Ref<SceneObject>> checkPoints;
  int currentCheck = 0;
  int enemyWavesCheck = 0;
  int childCount = 0;
  int waveDieCount = 0;
  int lastEnemyCount = 0;
  bool isLast = true;  // the mission's last enemy is being fought (levels start it false)
  int checkEnemyCutscene = 0, humanEnemy = 0, heliEnemy = 0;  // not used
  Ref<SceneObject> _agent;                                     // not used
  std::vector<Ref<SceneObject>> pickUp_Item;                   // not used
  int currentPickUp_Item = 0;                                  // not used
  Ref<SceneObject> heliObj, heliNav, heliCutScene;
  bool isHeliObj = false;
  Ref<SceneObject> droneCutScene;
  std::vector<Ref<SceneObject>> DronesToBeActivated;
  bool isDroneLevel = false;
  int currentDroneValue = 0;

  void onCreate() override;
  void onFrame() override;

  void AutoWaveChecker();
  void TriggerWaveChecker();
  // The player reached the active checkpoint: its wave is released.
  void checkpointReached();
  // Starts the checkpoint walk (delayed call) and hides its fade image again.
  void AgentEnable();
  void FadeImageOff();

  SceneObject* checkpoint(int i) const;
  SceneObject* wave(int i) const;
  bool currentCheckpointActive() const;
};

// On the player: on its first frame it sets the level's waves going.
class WavesTrigger : public Script {
  FL_OBJECT(WavesTrigger, Script)
 public:
  bool waveTrigger = false;

  void onFirstFrame() override;
  void onTriggerEnter(Collider& other) override;
};

}  // namespace fl
