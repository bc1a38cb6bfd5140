#include "game/mission/level_manager.h"

namespace fl {

Ref<LevelManager> LevelManager::instance;

FL_REGISTER(LevelManager) {
  r.field("isLast", &LevelManager::isLast);
  r.field("heliObj", &LevelManager::heliObj);
}

void LevelManager::onCreate() { instance = this; }

}  // namespace fl
