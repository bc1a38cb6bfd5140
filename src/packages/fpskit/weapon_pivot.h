#pragma once
// The weapon pivot between the camera and the weapon holder: it turns the weapon a little with
// the movement (animation offset targets the weapon's angles and roll read) and, when dead-zone
// aiming is on, lets the crosshair wander inside a window before the view turns.
#include "platform/engine.h"

namespace fl {

class WeaponPivot : public Script {
  FL_OBJECT(WeaponPivot, Script)
 public:
  // ---- editor
  bool deadzoneLooking = false;  // dead-zone aiming
  Vec3 sprintOffset{0, -18, 8};  // angle offsets while sprinting: y yaw, z roll
  Vec3 strafeOffset{0, 4, 3};    // per unit of sideways input
  float offsetSpeed = 6;         // how fast the offsets follow

  // ---- run-time
  Vec3 animOffsetTarget{0};      // y and z are read by the weapon
  Vec3 animOffset{0};            // smoothed, applied to this object's local angles
  bool deadzoneZooming = false;  // zoomed while dead-zone aiming

  void onFrame() override;
};

}  // namespace fl
