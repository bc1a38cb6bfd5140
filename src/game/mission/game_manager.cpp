#include "game/mission/game_manager.h"

namespace fl {

Ref<GameManager> GameManager::instance;

FL_REGISTER(GameManager) {
  r.field("mainCamera", &GameManager::mainCamera);
  r.field("headShotImage", &GameManager::headShotImage);
  r.field("killerBadge", &GameManager::killerBadge);
  r.field("_headShotCounter", &GameManager::_headShotCounter, FieldRuntime);
  r.field("headShotXP", &GameManager::headShotXP, FieldRuntime);
  r.field("autoFire", &GameManager::autoFire);
  r.field("selectedMode", &GameManager::selectedMode);
  r.field("marketMode", &GameManager::marketMode);
  r.field("currentLevel", &GameManager::currentLevel);
  r.field("snowCurrentLevel", &GameManager::snowCurrentLevel);
  r.field("marketCurrentLevel", &GameManager::marketCurrentLevel);
  r.field("startPos", &GameManager::startPos);
  r.field("snowStartPos", &GameManager::snowStartPos);
  r.field("marketStartPos", &GameManager::marketStartPos);
  r.method("EnemyKilledUI", &GameManager::EnemyKilledUI);
}

void GameManager::onCreate() { instance = this; }

void GameManager::EnemyKilledUI() {}

}  // namespace fl
