#pragma once
// One score-attack level under the controller's `levelsParent`: when the controller shows it, it
// gives the controller its target count and, when set, its time. Its targets count themselves
// through ScoreAttackTarget.
#include <string>

#include "game/shell/scenes.h"
#include "packages/fpskit/props.h"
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
// adds its score and goes down. The player's shots reach it as they reach any breakable prop: a
// BreakableProp on the same object takes the damage, and the frame it breaks the target counts
// (before the prop's object is gone at the end of that frame). ApplyDamage strikes it directly.
class ScoreAttackTarget : public Script {
  FL_OBJECT(ScoreAttackTarget, Script)
 public:
  float score = 50;
  bool struck = false;
  void onCreate() override;
  void onLateFrame() override;
  void Strike();
  void ApplyDamage(float /*damage*/) { Strike(); }

 private:
  Ref<BreakableProp> prop_;
};

// On the score attack's end panels: the panel's scene events for the controller as it opens. On
// the completed panel the stars are filled; on the failed panel the failure's result is shown and
// stored (the failure store step).
class ScoreAttackPanel : public Script {
  FL_OBJECT(ScoreAttackPanel, Script)
 public:
  bool completed = true;
  void onEnable() override;
};

// The menu's way in: a button per level writes the level to play and the surroundings of its
// series ("Modes": "Beach", "PUB", "Forest" or "Room"), and opens the score-attack scene.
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
