/*
 * Works out, frame by frame, whether the player is zoomed and where the weapon holder sits in the
 * view. The zoom flag is settled first, because look sensitivity, field of view, placement, sway
 * and bob all read it afterwards. Each of these picks a target from the held weapon's handling
 * record and the movement state; the field of view and the offsets then ease toward theirs, and
 * the sum moves the gun. CamAndWeapAnims lets its own offsets fade to zero.
 */
#include "packages/fpskit/iron_sights.h"

#include <algorithm>
#include <cmath>

#include "packages/fpskit/camera_controller.h"
#include "packages/fpskit/input_state.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/fpskit/weapon_pivot.h"
#include "platform/render.h"

namespace fl {

FL_REGISTER(IronSights) {
  r.field("defaultFov", &IronSights::defaultFov);
  r.field("zoomSpeed", &IronSights::zoomSpeed);
  r.field("bobSpeed", &IronSights::bobSpeed);
  r.field("bobAmount", &IronSights::bobAmount);
  r.field("bobRoll", &IronSights::bobRoll);
  r.field("swayAmount", &IronSights::swayAmount);
  r.field("toggleZoom", &IronSights::toggleZoom);
  r.field("gun", &IronSights::gun);
  r.field("camAndWeapAnims", &IronSights::camAndWeapAnims);
  r.field("reloading", &IronSights::reloading, FieldRuntime);
  r.field("climbOffset", &IronSights::climbOffset, FieldRuntime);
  r.field("sideSway", &IronSights::sideSway, FieldRuntime);
  r.field("bobAngles", &IronSights::bobAngles, FieldRuntime);
  r.field("bobPosition", &IronSights::bobPosition, FieldRuntime);
  r.field("currentFov", &IronSights::currentFov, FieldRuntime);
  r.field("gunPosition", &IronSights::gunPosition, FieldRuntime);
}

FL_REGISTER(CamAndWeapAnims) {
  r.field("camAngleAnim", &CamAndWeapAnims::camAngleAnim, FieldRuntime);
  r.field("weapAngleAnim", &CamAndWeapAnims::weapAngleAnim, FieldRuntime);
  r.field("camPosAnim", &CamAndWeapAnims::camPosAnim, FieldRuntime);
  r.field("returnSpeed", &CamAndWeapAnims::returnSpeed);
}

// Field of view and yaw start at their present values. With lastYaw_ left at 0, a camera facing 90
// degrees would look like a 90 degree turn and kick the sway to its limit.
void IronSights::onFirstFrame() {
  if (!camAndWeapAnims) camAndWeapAnims = getComponent<CamAndWeapAnims>();
  player_ = PlayerController::instance;
  currentFov = defaultFov;
  if (Camera* cam = getComponent<Camera>()) cam->fieldOfView = defaultFov;
  lastYaw_ = transform().eulerAngles().y;
}

void IronSights::onFrame() {
  PlayerController* pc = player_ ? player_.get() : PlayerController::instance.get();
  if (!pc) return;
  float dt = Time::deltaTime();
  MovementController* mv = pc->movement.get();
  InputState* in = pc->input.get();
  WeaponInventory* inv = pc->inventory.get();
  KitWeapon* held = inv ? inv->heldWeapon() : nullptr;
  // With no weapon held the record keeps its defaults, so placement and bob still have usable
  // numbers while mayZoom stays false.
  WeaponHandling h;
  if (held) held->readHandling(h);

  // Zoom: a press toggles it (the touch aim button), holding the zoom button keeps it. Sprinting,
  // reloading, switching, a lowered weapon and a weapon that cannot zoom all end it.
  bool mayZoom = held && h.canZoom && !h.unarmed && !pc->dead && !(inv && inv->switching) &&
                 !(mv && (mv->sprintActive || mv->hideWeapon || (!h.canJumpZoom && mv->jumping)));
  if (in && mayZoom) {
    // The modes exclude each other: with toggleZoom on the press flips the flag and zoomHold is
    // ignored, with it off the flag follows zoomHold.
    if (in->zoomPress && toggleZoom) pc->zoomed = !pc->zoomed;
    if (in->zoomHold && !toggleZoom) pc->zoomed = true;
    if (!in->zoomHold && !toggleZoom) pc->zoomed = false;
  }
  // After a reload, toggle mode needs a new press, while a button still held in hold mode zooms
  // again by itself.
  if (!mayZoom || reloading) pc->zoomed = false;

  // The look's sensitivity in force, every frame (so a settings change takes effect at once).
  if (LookControl* look = pc->look()) {
    // The factor is applied to the stored setting, not to the value in force, so it doesn't
    // compound from frame to frame.
    float s = look->lookSensitivity();
    look->setLookSensitivityAmt(pc->zoomed ? s * h.zoomSensitivity : s);
  }

  // Field of view.
  float k = 1 - std::exp(-zoomSpeed * dt);
  float targetFov = pc->zoomed ? h.zoomFOV : defaultFov;
  // Covers the same share of the gap per unit of time at any frame rate. At zoomSpeed 12 and 1/60
  // s, k is about 0.18, so a zoom from 65 to 55 reaches about 63.2 in its first frame.
  currentFov += (targetFov - currentFov) * k;
  if (Camera* cam = getComponent<Camera>()) cam->fieldOfView = currentFov;

  // Weapon placement: zoom or hip, then stance offsets, bob and side sway.
  Vec3 place = pc->zoomed ? h.zoomPosition : h.unzoomPosition;
  bool walking = mv && mv->moving && mv->grounded;
  if (mv && !pc->zoomed) {
    if (mv->sprintActive) place += h.sprintPosition;
    if (mv->crouched) place += Vec3(h.crouchXPosition, walking ? h.crouchWalkYPosition : h.crouchYPosition, 0);
    else if (walking) place.y += h.walkYPosition;
  }
  place.y += climbOffset * 0.25f;

  float yaw = transform().eulerAngles().y;
  float turn = deltaAngle(lastYaw_, yaw);
  lastYaw_ = yaw;
  float swayScale = pc->zoomed ? h.swayAmountZoomed : h.swayAmountUnzoomed;
  float strafe = mv ? mv->inputX : 0;
  float strafeSide = pc->zoomed ? h.strafeSideZoom : (mv && mv->sprintActive) ? h.strafeSideSprint : h.strafeSideUnzoom;
  // The clamp limits the turning part alone: at the defaults 10 degrees in a frame give 0.015 and
  // 20 or more give 0.03. Full unzoomed strafe adds up to 0.005 on top.
  float targetSway = std::clamp(-turn * swayAmount * swayScale, -0.03f, 0.03f) - strafe * strafeSide * 0.01f;
  sideSway += (targetSway - sideSway) * (1 - std::exp(-10 * dt));

  Vec3 bobA = h.walkBobAngles, bobP = h.walkBobPosition;
  if (pc->zoomed) bobA = h.zoomBobAngles, bobP = h.zoomBobPosition;
  else if (mv && mv->sprintActive) bobA = h.sprintBobAngles, bobP = h.sprintBobPosition;
  else if (mv && mv->prone) bobA = h.proneBobAngles, bobP = h.proneBobPosition;
  else if (mv && mv->crouched) bobA = h.crouchBobAngles, bobP = h.crouchBobPosition;
  float speedScale = mv && mv->sprintActive ? 1.5f : 1.0f;
  // The phase stands still when the player stops and resumes from there. Wrapping at a full turn
  // causes no jump, since the sines and cosines below repeat over it.
  if (walking) bobPhase = std::fmod(bobPhase + bobSpeed * speedScale * dt, 6.2831853f);
  float amp = walking ? 1.0f : 0.0f;
  // One phase turn swings the gun sideways once but dips it twice, as the absolute sine peaks
  // twice.
  Vec3 wantPos(std::cos(bobPhase) * bobAmount * 0.5f * bobP.x, std::fabs(std::sin(bobPhase)) * -bobAmount * bobP.y, 0);
  Vec3 wantAng(std::sin(bobPhase * 2) * bobRoll * 0.5f * bobA.x, 0, std::cos(bobPhase) * bobRoll * bobA.z);
  float kb = 1 - std::exp(-8 * dt);
  // Standing or airborne, amp is 0 and the bob eases out instead of being cut off.
  bobPosition += (wantPos * amp - bobPosition) * kb;
  bobAngles += (wantAng * amp - bobAngles) * kb;

  Vec3 target = place + bobPosition + Vec3(sideSway, 0, 0);
  // Stance and zoom offsets switch abruptly in place; this second easing turns those jumps into a
  // glide.
  gunPosition += (target - gunPosition) * k;
  if (Transform* g = gun.get()) g->setLocalPosition(gunPosition);
}

void CamAndWeapAnims::onFrame() {
  float k = 1 - std::exp(-returnSpeed * Time::deltaTime());
  camAngleAnim -= camAngleAnim * k;
  weapAngleAnim -= weapAngleAnim * k;
  camPosAnim -= camPosAnim * k;
}

}  // namespace fl
