#pragma once
// The Classic levels' wave manager, as far as the player's weapons and look reach it so far:
// whether the mission's last enemy is being fought, and the helicopter of the level.
#include "platform/engine.h"

namespace fl {

class LevelManager : public Script {
  FL_OBJECT(LevelManager, Script)
 public:
  static Ref<LevelManager> instance;

  bool isLast = false;  // the mission's last enemy is being fought
  Ref<SceneObject> heliObj;

  void onCreate() override;
};

}  // namespace fl
