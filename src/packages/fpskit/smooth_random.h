#pragma once
// A smoothly wandering random vector: each component drifts through -1..1 with game time at the
// given speed, never jumping (camera shake, weapon idle sway).
#include "platform/math.h"

namespace fl {

struct SmoothRandom {
  // At the current game time.
  static Vec3 getVector(float speed);
  // At a given time, for tests and for callers with their own clock.
  static Vec3 vectorAt(double time, float speed);
};

}  // namespace fl
