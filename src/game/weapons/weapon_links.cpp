/*
 * Answers the weapon code's questions by looking up the scene's singletons afresh on every call.
 * Nothing is cached here, so an answer follows the scene as controllers come and go. Where a
 * controller is absent, the queries give false or null and the actions do nothing, so callers need
 * no check of their own first.
 */
#include "game/weapons/weapon_links.h"

#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/shell/level_controller.h"
#include "game/teammatch/respawn_tdm_char.h"
#include "platform/ui.h"

namespace fl::links {

namespace {
GameManager* mission() { return GameManager::instance.get(); }
void show(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* obj = o.get()) obj->setActive(on);
}
}  // namespace

Camera* missionCamera() {
  GameManager* gm = mission();
  return gm ? gm->mainCamera.get() : nullptr;
}

Animator* cameraAnimator(Camera* cam) {
  if (!cam) return nullptr;
  if (Animator* a = cam->getComponent<Animator>()) return a;
  Transform* parent = cam->transform().parent();
  return parent ? parent->gameObject().getComponent<Animator>() : nullptr;
}

bool teamMatchRunning() { return static_cast<bool>(RespawnTDMChar::instance); }
bool multiplayerMode() { return NewMainMenu::MultiplayerMode; }

bool snowOrMarketCampaign() {
  GameManager* gm = mission();
  return gm && (gm->selectedMode || gm->marketMode);
}

bool waveManagerExists() { return static_cast<bool>(LevelManager::instance); }
bool lastEnemy() {
  LevelManager* lm = LevelManager::instance.get();
  return lm && lm->isLast;
}

bool levelControllerExists() { return static_cast<bool>(LevelController::instance); }
bool aircraftMission() {
  LevelController* lc = LevelController::instance.get();
  return lc && lc->isAirCraft;
}

bool autoFireOn() {
  GameManager* gm = mission();
  return gm && gm->autoFire;
}

// Enables only the Image component and leaves the badge object's active state as it was.
void enableKillerBadgeImage() {
  GameManager* gm = mission();
  SceneObject* badge = gm ? gm->killerBadge.get() : nullptr;
  if (Image* image = badge ? badge->getComponent<Image>() : nullptr) image->setEnabled(true);
}

void showHeadShotImage(bool shown) {
  if (GameManager* gm = mission()) show(gm->headShotImage, shown);
}

void scoreHeadShot(int xp) {
  GameManager* gm = mission();
  if (!gm) return;
  show(gm->headShotImage, true);
  // The counter and points go up before the kill display is called, so it runs with the new
  // totals.
  gm->_headShotCounter += 1;
  gm->headShotXP += xp;
  gm->EnemyKilledUI();
}

// The soldier's reference serves only as a gate: the result is the one shared player controller,
// which may itself be null.
PlayerController* playerOf(NpcAi& ai) {
  if (!ai.playerWeapons) return nullptr;
  return PlayerController::instance.get();
}

Transform* missionStartPoint() {
  GameManager* gm = mission();
  if (!gm || NewMainMenu::MultiplayerMode) return nullptr;
  // Levels count from 0: with three points, level 2 gives the last one, while 3 or -1 gives null
  // instead of reading outside the list.
  auto pick = [](const std::vector<Ref<Transform>>& points, int level) -> Transform* {
    return level >= 0 && level < static_cast<int>(points.size()) ? points[static_cast<size_t>(level)].get() : nullptr;
  };
  if (!gm->selectedMode && !gm->marketMode) return pick(gm->startPos, gm->currentLevel);
  // Snow is tested before market, so it wins if both flags are set.
  if (gm->selectedMode) return pick(gm->snowStartPos, gm->snowCurrentLevel);
  return pick(gm->marketStartPos, gm->marketCurrentLevel);
}

Transform* helicopter() {
  LevelManager* lm = LevelManager::instance.get();
  return lm && lm->heliObj ? &lm->heliObj->transform() : nullptr;
}

}  // namespace fl::links
