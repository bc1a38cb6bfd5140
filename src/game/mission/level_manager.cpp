/*
 * Releases a Classic level's enemy waves and walks the player's avatar towards the next
 * checkpoint. A counted kill raises a counter on LevelManager and then calls AutoWaveChecker() or
 * TriggerWaveChecker(), according to waveTrigger. In checkpoint mode control goes round a loop:
 * WavesTrigger reports the player's entry, checkpointReached() releases the wave and moves
 * currentCheck on, and the wave's last death shows the next checkpoint and may schedule
 * AgentEnable(). WavesTrigger finds the manager through LevelManager::instance, so the manager
 * must exist before the trigger's first frame.
 */
#include "game/mission/level_manager.h"
#include "platform/class_data.h"

#include "game/mission/agent_destination.h"
#include "game/mission/game_manager.h"
#include "game/weapons/smooth_mouse_look.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace fl {

Ref<LevelManager> LevelManager::instance;

FL_CLASS_DATA(LevelManager) { d.value("instance", &LevelManager::instance); }

FL_REGISTER(LevelManager) {
  r.field("waveTrigger", &LevelManager::waveTrigger);
  r.field("totalEnemies", &LevelManager::totalEnemies);
  r.field("levelTime", &LevelManager::levelTime);
  r.field("headShots", &LevelManager::headShots);
  r.field("headShotCounter", &LevelManager::headShotCounter);
  r.field("droneShots", &LevelManager::droneShots);
  r.field("wavesEnemies", &LevelManager::wavesEnemies);
  r.field("waveIndex", &LevelManager::waveIndex);
  r.field("waveEnemiesCounter", &LevelManager::waveEnemiesCounter);
  r.field("enemyKillCounter", &LevelManager::enemyKillCounter);
  r.field("weaponIndex", &LevelManager::weaponIndex);
  r.field("checkPoints", &LevelManager::checkPoints);
  r.field("currentCheck", &LevelManager::currentCheck);
  r.field("enemyWavesCheck", &LevelManager::enemyWavesCheck);
  r.field("childCount", &LevelManager::childCount);
  r.field("waveDieCount", &LevelManager::waveDieCount);
  r.field("lastEnemyCount", &LevelManager::lastEnemyCount);
  r.field("isLast", &LevelManager::isLast);
  r.field("checkEnemyCutscene", &LevelManager::checkEnemyCutscene);
  r.field("humanEnemy", &LevelManager::humanEnemy);
  r.field("heliEnemy", &LevelManager::heliEnemy);
  r.field("_agent", &LevelManager::_agent);
  r.field("pickUp_Item", &LevelManager::pickUp_Item);
  r.field("currentPickUp_Item", &LevelManager::currentPickUp_Item);
  r.field("heliObj", &LevelManager::heliObj);
  r.field("heliNav", &LevelManager::heliNav);
  r.field("heliCutScene", &LevelManager::heliCutScene);
  r.field("isHeliObj", &LevelManager::isHeliObj);
  r.field("droneCutScene", &LevelManager::droneCutScene);
  r.field("DronesToBeActivated", &LevelManager::DronesToBeActivated);
  r.field("isDroneLevel", &LevelManager::isDroneLevel);
  r.field("currentDroneValue", &LevelManager::currentDroneValue);
  r.method("AutoWaveChecker", &LevelManager::AutoWaveChecker);
  r.method("TriggerWaveChecker", &LevelManager::TriggerWaveChecker);
  // AgentEnable and FadeImageOff are started by name through invoke(), so these strings must match
  // the ones passed there.
  r.method("AgentEnable", &LevelManager::AgentEnable);
  r.method("FadeImageOff", &LevelManager::FadeImageOff);
}

FL_REGISTER(WavesTrigger) { r.field("waveTrigger", &WavesTrigger::waveTrigger); }

namespace {

void setActive(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* p = o.get()) p->setActive(on);
}

// Null stands for a bad index as well as an empty slot, so callers test one pointer. The sign is
// tested before the cast, which would turn -1 into a huge index.
template <class T>
T* at(const std::vector<Ref<T>>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

NavMeshObstacle* playerObstacle() {
  PlayerController* pc = PlayerController::instance.get();
  return pc ? pc->getComponent<NavMeshObstacle>() : nullptr;
}

void setPlayerObstacle(bool on) {
  if (NavMeshObstacle* o = playerObstacle()) o->setEnabled(on);
}

}  // namespace

void LevelManager::onCreate() { instance = this; }

void LevelManager::onFrame() {
  // The same as lastEnemyCount >= totalEnemies: with 5 enemies a count of 4 changes nothing and 5
  // sets the flag. Nothing here clears it again.
  if (lastEnemyCount > totalEnemies - 1) isLast = true;
}

SceneObject* LevelManager::checkpoint(int i) const { return at(checkPoints, i); }
SceneObject* LevelManager::wave(int i) const { return at(wavesEnemies, i); }

bool LevelManager::currentCheckpointActive() const {
  SceneObject* c = checkpoint(currentCheck);
  return c && c->activeSelf();
}

void LevelManager::AutoWaveChecker() {
  if (waveIndex < 0 || waveIndex >= static_cast<int>(waveEnemiesCounter.size())) return;
  // The kill counter goes up by one before each call, so it meets a positive quota exactly: with
  // 3, the first two kills return here and the third goes on.
  if (enemyKillCounter != waveEnemiesCounter[static_cast<size_t>(waveIndex)]) return;
  enemyKillCounter = 0;
  // The size is made signed before the subtraction, so an empty list gives -1 instead of wrapping
  // round. With three waves, indices 0 and 1 move on and 2 stays.
  if (waveIndex < static_cast<int>(wavesEnemies.size()) - 1) {
    ++waveIndex;
    if (SceneObject* w = wave(waveIndex)) w->setActive(true);
  }
}

void LevelManager::checkpointReached() {
  GameManager* gm = GameManager::instance.get();
  // Ending the walk and giving back the controls comes before the wave check below, so the player
  // regains control even when no wave is left.
  if (gm) {
    if (AgentDestination* a = gm->_agentDestination.get()) {
      if (NavMeshAgent* agent = a->_navAgent.get()) agent->setEnabled(false);
      a->setEnabled(false);
    }
    if (SmoothMouseLook* look = gm->smoothMouseLook.get()) look->setEnabled(true);
    setActive(gm->gameControls, true);
  }
  if (enemyWavesCheck >= static_cast<int>(wavesEnemies.size())) return;
  Log::info("Trigger is Enter...!!!");
  if (SceneObject* w = wave(enemyWavesCheck)) {
    w->setActive(true);
    // TriggerWaveChecker() compares deaths with this number, so each direct child of the wave
    // object has to stand for one soldier.
    childCount = w->transform().childCount();
  }
  // Hidden before the index moves on: with currentCheck 0, checkpoint 0 goes and the index becomes
  // 1. Further trigger entries are then ignored while checkpoint 1 is still hidden.
  if (SceneObject* c = checkpoint(currentCheck)) c->setActive(false);
  ++currentCheck;
}

void LevelManager::TriggerWaveChecker() {
  // With 4 children, deaths 1 to 3 return here and the fourth clears the wave.
  if (childCount != waveDieCount) return;
  waveDieCount = 0;
  ++enemyWavesCheck;
  // checkpointReached() has already advanced currentCheck, so this is the next checkpoint, or null
  // after the last one.
  SceneObject* next = checkpoint(currentCheck);
  if (!next) return;
  next->setActive(true);
  GameManager* gm = GameManager::instance.get();
  SceneObject* player = gm ? gm->playerPos.get() : nullptr;
  if (player && glm::distance(player->transform().position(), next->transform().position()) > WalkDistance)
    invoke("AgentEnable", WalkDelay);
}

void LevelManager::AgentEnable() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  AgentDestination* a = gm->_agentDestination.get();
  if (a) setActive(a->fadeImg, true);
  setPlayerObstacle(false);
  if (a) a->setEnabled(true);
  if (SmoothMouseLook* look = gm->smoothMouseLook.get()) look->setEnabled(false);
  setActive(gm->gameControls, false);
  if (a) {
    a->gameObject().setActive(true);
    if (SceneObject* tps = a->_TpsPlayer.get()) {
      tps->setActive(true);
      if (SceneObject* p = gm->playerPos.get()) {
        // The avatar takes over where the player stands. The agent is warped as well because it
        // keeps its own position on the navigation mesh.
        tps->transform().setPosition(p->transform().position());
        if (NavMeshAgent* agent = a->_navAgent.get()) agent->warp(p->transform().position());
      }
    }
    // checkpointReached() switches the agent off, so a new walk must switch it on again.
    if (NavMeshAgent* agent = a->_navAgent.get()) {
      agent->setEnabled(true);
      agent->setIsStopped(false);
    }
    if (Behaviour* cam = a->tpsCam.get()) {
      cam->gameObject().setActive(true);
      cam->setEnabled(true);
    }
  }
  invoke("FadeImageOff", FadeTime);
}

void LevelManager::FadeImageOff() {
  GameManager* gm = GameManager::instance.get();
  AgentDestination* a = gm ? gm->_agentDestination.get() : nullptr;
  if (a) setActive(a->fadeImg, false);
}

// ---------------------------------------------------------------------------------------------

void WavesTrigger::onFirstFrame() {
  LevelManager* lm = LevelManager::instance.get();
  if (!lm) return;
  waveTrigger = lm->waveTrigger;
  if (!waveTrigger) {
    // Switches off whatever the scene left on, so that wave 0 alone is out.
    for (auto& w : lm->wavesEnemies) setActive(w, false);
    if (SceneObject* first = lm->wave(0)) first->setActive(true);
    return;
  }
  setPlayerObstacle(false);
  if (SceneObject* c = lm->checkpoint(lm->currentCheck)) c->setActive(true);
}

void WavesTrigger::onTriggerEnter(Collider& other) {
  LevelManager* lm = LevelManager::instance.get();
  if (!lm || !other.compareTag("WaveTrigger") || !lm->currentCheckpointActive()) return;
  lm->checkpointReached();
}

}  // namespace fl
