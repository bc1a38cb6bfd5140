#pragma once
// The team match's respawn manager. Its single instance tells the rest of the game that a team
// match is running; the respawning itself is not here yet.
#include "platform/engine.h"

namespace fl {

class RespawnTDMChar : public Script {
  FL_OBJECT(RespawnTDMChar, Script)
 public:
  static Ref<RespawnTDMChar> instance;
  void onCreate() override;
};

}  // namespace fl
