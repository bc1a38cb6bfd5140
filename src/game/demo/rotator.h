#pragma once
// A demonstration rotator: turns its object at a steady rate.
#include "platform/engine.h"

namespace fl {

class DemoRotator : public Script {
  FL_OBJECT(DemoRotator, Script)
 public:
  Vec3 degreesPerSecond{0, 90, 0};  // Euler degrees per second, applied in the object's own space
  bool useUnscaledTime = false;     // keep turning while the game is paused

  // How far it has turned since it was created, in degrees along its rate (a run-time reading for
  // scenarios and the inspector; never loaded from a file).
  float degreesTurned = 0;

  void onFrame() override;
  // Turns the other way from now on.
  void Reverse();
  // Sets the rate about the vertical axis only.
  void SetSpeed(float degreesPerSecondAboutY);
};

}  // namespace fl
