#pragma once
// A follow camera: it stays `distance` behind its target and `height` above it, easing round to
// the target's heading and up to its height, and looks at the target. Cutscene rigs use it behind
// a bullet or a vehicle.
//
// Hook points (single slots, empty by default) for the game to install its own listeners while a
// camera is live: `enableHook()` runs whenever a follow camera is enabled, `disableHook()` whenever
// it is disabled or destroyed. They are reached through functions so that a slot filled while the
// program starts is never reset by its own definition starting later. `BackOff` is what such a listener calls to widen the shot.
#include <functional>

#include "platform/engine.h"

namespace fl {

class SmoothFollow : public Script {
  FL_OBJECT(SmoothFollow, Script)
 public:
  using Hook = std::function<void(SmoothFollow&)>;
  static Hook& enableHook();
  static Hook& disableHook();

  Ref<Transform> target;
  float distance = 10;
  float height = 5;
  float heightDamping = 2;
  float rotationDamping = 3;

  void onEnable() override;
  void onDisable() override;
  void onLateFrame() override;
  // Sets the follow distance and height at once; the camera eases out to them.
  void BackOff(float newDistance, float newHeight);
};

}  // namespace fl
