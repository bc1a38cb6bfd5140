// Play: kills and head shots, the counters on the HUD, auto fire.
#include "game/menu/menu_ui.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/weapons/weapon_behavior.h"
#include "packages/fpskit/player_controller.h"

namespace fl {

using menuui::setActive;

namespace {

void hideKitHud() {
  if (PlayerController* pc = PlayerController::instance.get()) setActive(pc->hudCanvas, false);
}

}  // namespace

// Only adds to the totals. Whether the mission is won is decided in KilledEnemies or CallEnemies,
// which read killedEnemies, so they have to run after this.
void GameManager::addKill(int points, int kills) {
  xP += points;
  killedEnemies += kills;
}

// The Classic win check. A level index outside the list, or a level without a LevelManager, ends
// it quietly with no win; otherwise reaching or passing the quota wins.
void GameManager::KilledEnemies() {
  if (currentLevel < 0 || currentLevel >= static_cast<int>(levels.size())) return;
  SceneObject* level = levels[static_cast<size_t>(currentLevel)].get();
  LevelManager* lm = level ? level->getComponentInChildren<LevelManager>() : nullptr;
  if (!lm || killedEnemies < lm->totalEnemies) return;
  // Soldiers still standing when the quota is met can be killed too; the win is paid once.
  if (classicWon_) return;
  classicWon_ = true;
  lm->levelTime = WonClassicTime;
  hideKitHud();
  LevelCompletePrefernces();
  // All three are started now and differ only in their delays. CompletePanel hides the
  // congratulation panel again, so its delay has to stay the longest.
  invoke("CongratsPanel", CongratsDelay);
  invoke("CongratsEffects", CongratsEffectDelay);
  invoke("CompletePanel", ClassicResultDelay);
  setActive(gameControls, false);
}

// The check for missions run by a LevelController: at the exact total the mission is won, before
// that the next enemy is switched on.
void GameManager::CallEnemies() {
  LevelController* c = LevelController::instance.get();
  if (!c) return;
  if (killedEnemies == c->totalEnemies) {
    iscompleteClassic = true;
    // After a timeout the win flag is still set, but nothing is stored or paid.
    if (isfailedClassic) return;
    hideKitHud();
    if (WeaponBehavior* w = WeaponBehavior::instance.get())
      if (menuui::isActive(w->newScope)) setActive(w->newScope, false);
    setActive(gameControls, false);
    LevelCompletePrefernces();
    invoke("CongratsPanel", CongratsDelay);
    invoke("CongratsEffects", CongratsEffectDelay);
    hideKitHud();
    setActive(hudNavPanel, false);
    setActive(targetPanel, false);
    // CompletePanel is not scheduled here; the reward sequence or its buttons open it.
    startSequence("LevelCompleteReward", LevelCompleteReward());
    if (Toggle* t = autoShoot.get()) t->setIsOn(false);
    return;
  }
  // currentEnemy counts from one: 3 switches on Enemies[2], while 0 gives -1 and is ignored.
  const int next = c->currentEnemy - 1;
  if (next >= 0 && next < static_cast<int>(c->Enemies.size()))
    if (SceneObject* e = c->Enemies[static_cast<size_t>(next)].get()) e->setActive(true);
}

void GameManager::EnemyKilledUI() {
  if (WeaponBehavior* w = WeaponBehavior::instance.get()) {
    SceneObject* r = reloadBtn.get();
    Animator* blink = r ? r->getComponent<Animator>() : nullptr;
    if (w->bulletsLeft > ReloadBlinkBullets) {
      setActive(reloadBtn, true);
      if (blink) blink->setEnabled(false);
    } else if (blink) {
      blink->setEnabled(true);
    }
  }
  auto counter = [this](int total) {
    menuui::setText(killedEnemiesText, " " + std::to_string(killedEnemies) + "/" + std::to_string(total));
  };
  // A LevelManager takes precedence; the controller's total is used when there is none and the
  // mode is Snow or Market.
  if (LevelManager* lm = levelManager()) {
    counter(lm->totalEnemies);
  } else if (LevelController* c = LevelController::instance.get(); c && (NewMainMenu::snowMode || marketMode)) {
    counter(c->totalEnemies);
  }
  menuui::setText(headShottext, " " + std::to_string(_headShotCounter));
  menuui::setText(headshotTextpanel, " " + std::to_string(headShotXP));
}

// A missing toggle counts as off, so both fire buttons stay visible.
void GameManager::AutoFire() {
  const bool on = autoShoot && autoShoot->isOn();
  autoFire = on;
  setActive(fireButton, !on);
  setActive(fireButtonLeft, !on);
}

}  // namespace fl
