/*
 * Works out a sway offset from sprinting and sideways input, eases toward it, and switches the
 * look control's dead zone off while the player is zoomed.
 */
#include "packages/fpskit/weapon_pivot.h"

#include <cmath>

#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/player_controller.h"

namespace fl {

FL_REGISTER(WeaponPivot) {
  r.field("deadzoneLooking", &WeaponPivot::deadzoneLooking);
  r.field("sprintOffset", &WeaponPivot::sprintOffset);
  r.field("strafeOffset", &WeaponPivot::strafeOffset);
  r.field("offsetSpeed", &WeaponPivot::offsetSpeed);
  r.field("animOffsetTarget", &WeaponPivot::animOffsetTarget, FieldRuntime);
  r.field("animOffset", &WeaponPivot::animOffset, FieldRuntime);
  r.field("deadzoneZooming", &WeaponPivot::deadzoneZooming, FieldRuntime);
}

void WeaponPivot::onFrame() {
  PlayerController* pc = PlayerController::instance.get();
  MovementController* mv = pc ? pc->movement.get() : nullptr;
  Vec3 target(0);
  if (mv) {
    if (mv->sprintActive) target += sprintOffset;
    target += strafeOffset * mv->inputX;
  }
  // Zooming overrides both offsets, so the weapon eases back to centre.
  if (pc && pc->zoomed) target = Vec3(0);
  animOffsetTarget = target;
  // Exponential easing keeps the speed the same at different frame rates: with offsetSpeed 6 and a
  // 1/60 second frame, k is about 0.095.
  float k = 1 - std::exp(-offsetSpeed * Time::deltaTime());
  animOffset += (animOffsetTarget - animOffset) * k;
  deadzoneZooming = deadzoneLooking && pc && pc->zoomed;
  if (pc)
    if (LookControl* look = pc->look()) look->setLookDeadZone(deadzoneLooking && !deadzoneZooming);
}

}  // namespace fl
