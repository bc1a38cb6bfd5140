#pragma once
// One score-attack level under the controller's `levelsParent`: when the controller shows it, it
// gives the controller its target count and, when set, its time. Its targets count themselves
// through ScoreAttackTarget.
#include <string>

#include "game/shell/scenes.h"
#include "platform/engine.h"

namespace fl {

class ScoreAttackLevel : public Script {
  FL_OBJECT(ScoreAttackLevel, Script)
 public:
  int target = 0;        // hits to reach; 0 completes the level on its first frame
  float levelTime = 0;   // seconds on the clock; 0 keeps the controller's own
  void onEnable() override;
};

// A target of a score-attack level: the first time it is struck it raises the controller's count,
// adds its score and goes down. A shot reaches it like any prop, through ApplyDamage.
class ScoreAttackTarget : public Script {
  FL_OBJECT(ScoreAttackTarget, Script)
 public:
  float score = 50;
  bool struck = false;
  void Strike();
  void ApplyDamage(float /*damage*/) { Strike(); }
};

// The menu's way in: a button per level writes the level to play and opens the score-attack scene.
class ScoreAttackEntry : public Script {
  FL_OBJECT(ScoreAttackEntry, Script)
 public:
  std::string sceneName{scenes::ScoreAttackName};
  Ref<SceneObject> panel;  // the level choice
  void Open();
  void Close();
  void Play(int level);
};

}  // namespace fl
