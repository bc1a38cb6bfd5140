#pragma once
// One score-attack level under the controller's `levelsParent`: when the controller shows it, it
// gives the controller its target count and, when set, its time. Its targets count themselves
// through ScoreAttackTarget.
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
// adds its score and goes down. Struck is what the player's weapon calls on it through
// ScoreAttackTarget::strike (the weapons route a hit on its collider there).
class ScoreAttackTarget : public Script {
  FL_OBJECT(ScoreAttackTarget, Script)
 public:
  float score = 50;
  bool struck = false;
  void Strike();
};

}  // namespace fl
