#pragma once
// Turns its object about a fixed axis at a fixed speed while enabled: the mini-gun's barrels.
#include "platform/engine.h"

namespace fl {

class SimpleRotator : public Script {
  FL_OBJECT(SimpleRotator, Script)
 public:
  Vec3 axis{0, 0, 1};  // in the object's own space
  float speed = 720;   // degrees per second of game time

  void onFrame() override;
};

}  // namespace fl
