#include "game/mission/gameplay_manager_level.h"

#include "game/mission/gameplay_manager.h"

namespace fl {

FL_REGISTER(ScoreAttackLevel) {
  r.field("target", &ScoreAttackLevel::target);
  r.field("levelTime", &ScoreAttackLevel::levelTime);
}

FL_REGISTER(ScoreAttackTarget) {
  r.field("score", &ScoreAttackTarget::score);
  r.field("struck", &ScoreAttackTarget::struck, FieldRuntime);
  r.method("Strike", &ScoreAttackTarget::Strike);
}

void ScoreAttackLevel::onEnable() {
  GameplayManager* gm = GameplayManager::_instance.get();
  if (!gm) return;
  gm->currentTarget = target;
  if (levelTime > 0) gm->levelTimer = levelTime;
}

void ScoreAttackTarget::Strike() {
  GameplayManager* gm = GameplayManager::_instance.get();
  if (struck || !gm || gm->done()) return;
  struck = true;
  ++gm->acheived;
  gm->AddingScoreEffect(score);
  gameObject().setActive(false);
}

}  // namespace fl
