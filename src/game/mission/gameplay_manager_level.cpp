/*
 * Links the menu, the level, its targets and the end panels to the score-attack controller. The
 * entry stores the chosen level and surroundings before loading the scene, where the controller
 * reads them. The shown level then sets the target count and clock, struck targets raise the
 * count, and the end panels call the controller's result methods as they open. Apart from the
 * entry, they reach the controller through `GameplayManager::_instance` and do nothing while it is
 * empty.
 */
#include "game/mission/gameplay_manager_level.h"

#include "game/mission/gameplay_manager.h"
#include "game/shell/keys.h"

namespace fl {

FL_REGISTER(ScoreAttackLevel) {
  r.field("target", &ScoreAttackLevel::target);
  r.field("levelTime", &ScoreAttackLevel::levelTime);
}

FL_REGISTER(ScoreAttackTarget) {
  r.field("score", &ScoreAttackTarget::score);
  r.field("struck", &ScoreAttackTarget::struck, FieldRuntime);
  r.method("Strike", &ScoreAttackTarget::Strike);
  r.method("ApplyDamage", &ScoreAttackTarget::ApplyDamage);
}

FL_REGISTER(ScoreAttackPanel) { r.field("completed", &ScoreAttackPanel::completed); }

FL_REGISTER(ScoreAttackEntry) {
  r.field("sceneName", &ScoreAttackEntry::sceneName);
  r.field("panel", &ScoreAttackEntry::panel);
  r.method("Open", &ScoreAttackEntry::Open);
  r.method("Close", &ScoreAttackEntry::Close);
  r.method("Play", &ScoreAttackEntry::Play);
}

void ScoreAttackEntry::Open() {
  if (SceneObject* p = panel.get()) p->setActive(true);
}

void ScoreAttackEntry::Close() {
  if (SceneObject* p = panel.get()) p->setActive(false);
}

void ScoreAttackEntry::Play(int level) {
  static const char* const surroundings[] = {"Beach", "PUB", "Forest", "Room"};
  // Both keys must be written before the load, since the controller reads them on its first frame.
  // Level 17 is in series 1 and stores "PUB".
  keys::LeveltoLoad.write(prefs(), level);
  keys::Modes.write(prefs(), surroundings[GameplayManager::seriesOf(level)]);
  engine().scenes().loadScene(sceneName);
}

void ScoreAttackLevel::onEnable() {
  GameplayManager* gm = GameplayManager::_instance.get();
  if (!gm) return;
  gm->currentTarget = target;
  if (levelTime > 0) gm->levelTimer = levelTime;
}

void ScoreAttackTarget::onCreate() { prop_ = getComponent<BreakableProp>(); }

// Watches the prop instead of being called by it; `struck` keeps a broken prop from counting
// again.
void ScoreAttackTarget::onLateFrame() {
  if (!struck && prop_ && prop_->broken) Strike();
}

void ScoreAttackTarget::Strike() {
  GameplayManager* gm = GameplayManager::_instance.get();
  // Hits after completion are ignored, so the count and score stay as they were when the level was
  // won.
  if (struck || !gm || gm->done()) return;
  struck = true;
  // Raised before AddingScoreEffect, which redraws the count.
  ++gm->acheived;
  gm->AddingScoreEffect(score);
  gameObject().setActive(false);
}

void ScoreAttackPanel::onEnable() {
  GameplayManager* gm = GameplayManager::_instance.get();
  if (!gm) return;
  if (completed) {
    // A panel enabled before the level is won fills no stars.
    if (gm->done()) gm->lvlcomplete();
  } else {
    // The order matters: this sets the score and experience that LevelFailedPrefs then stores.
    gm->LevelFailedScoreCounter();
    gm->LevelFailedPrefs();
  }
}

}  // namespace fl
