/*
 * Keeps the view as two angles in degrees, rotationX and rotationY, and builds the rotation from
 * them again in each frame. onFrame() sets the pitch limits, stops while the game is paused and
 * hands the look input to Look(), which adds it, deals with the climb, clamps and turns the
 * object. The kit steers through fields that Look() reads on every call, such as sensitivityAmt,
 * dzAiming and playerMovedTime, so a change takes effect at the next frame that is not paused.
 */
#include "game/weapons/smooth_mouse_look.h"

#include <cmath>

#include "game/weapons/weapon_links.h"
#include "platform/input.h"

namespace fl {

FL_REGISTER(SmoothMouseLook) {
  r.field("inputState", &SmoothMouseLook::inputState, FieldRuntime);
  r.field("playerObj", &SmoothMouseLook::playerObj, FieldRuntime);
  r.field("fpsPlayer", &SmoothMouseLook::fpsPlayer, FieldRuntime);
  r.field("sensitivity", &SmoothMouseLook::sensitivity);
  r.field("sensitivityAmt", &SmoothMouseLook::sensitivityAmt);
  r.field("minimumX", &SmoothMouseLook::minimumX);
  r.field("maximumX", &SmoothMouseLook::maximumX);
  r.field("minimumY", &SmoothMouseLook::minimumY);
  r.field("maximumY", &SmoothMouseLook::maximumY);
  r.field("rotationX", &SmoothMouseLook::rotationX);
  r.field("rotationY", &SmoothMouseLook::rotationY);
  r.field("xQuaternion", &SmoothMouseLook::xQuaternion, FieldRuntime);
  r.field("yQuaternion", &SmoothMouseLook::yQuaternion, FieldRuntime);
  r.field("inputY", &SmoothMouseLook::inputY, FieldRuntime);
  r.field("horizontalDelta", &SmoothMouseLook::horizontalDelta, FieldRuntime);
  r.field("smoothSpeed", &SmoothMouseLook::smoothSpeed);
  r.field("playerMovedTime", &SmoothMouseLook::playerMovedTime, FieldRuntime);
  r.field("originalRotation", &SmoothMouseLook::originalRotation, FieldRuntime);
  r.field("originalRotation2", &SmoothMouseLook::originalRotation2, FieldRuntime);
  r.field("recoilX", &SmoothMouseLook::recoilX, FieldRuntime);
  r.field("recoilY", &SmoothMouseLook::recoilY, FieldRuntime);
  r.field("dzAiming", &SmoothMouseLook::dzAiming);
  r.field("invertVerticalLook", &SmoothMouseLook::invertVerticalLook);
  r.field("thirdPerson", &SmoothMouseLook::thirdPerson);
  r.field("tpIdleCamRotate", &SmoothMouseLook::tpIdleCamRotate);
  r.field("sphereRadius", &SmoothMouseLook::sphereRadius);
  r.field("rayDistance", &SmoothMouseLook::rayDistance);
  r.field("hitObject", &SmoothMouseLook::hitObject, FieldRuntime);
  r.field("targetLayer", &SmoothMouseLook::targetLayer);
  r.field("distanceToObstacle", &SmoothMouseLook::distanceToObstacle, FieldRuntime);
  r.field("aimLockValue", &SmoothMouseLook::aimLockValue);
  r.field("isAimed", &SmoothMouseLook::isAimed, FieldRuntime);
  r.field("soldierEnemy", &SmoothMouseLook::soldierEnemy, FieldRuntime);
  r.field("rotatorTimer", &SmoothMouseLook::rotatorTimer);
  r.method("heliRotation", &SmoothMouseLook::heliRotation);
}

// The remainder turns 370 into 10 and -370 into -10, but does not bring 350 to -10: with limits of
// -85 and 85, 350 gives 85.
float SmoothMouseLook::ClampAngle(float angle, float min, float max) {
  angle = std::fmod(angle, 360.0f);
  return angle < min ? min : angle > max ? max : angle;
}

void SmoothMouseLook::onFirstFrame() {
  if (Camera* cam = Camera::main())
    if (CameraController* cc = cam->getComponent<CameraController>()) playerObj = cc->playerObj;
  inputState = engine().findObjectOfType<InputState>();
  fpsPlayer = playerObj ? playerObj->getComponent<PlayerController>() : nullptr;
  if (Rigidbody* body = getComponent<Rigidbody>()) body->setFreezeRotation(true);
  if (Transform* parent = transform().parent()) {
    const Vec3 e = parent->eulerAngles();
    // The parent's roll is dropped so that a tilted parent does not tilt the view. The value is
    // taken once and stays the base of the first-person view.
    originalRotation = eulerToQuat(Vec3(e.x, e.y, 0));
  }
  sensitivityAmt = sensitivity;
  TouchControls::setCursorVisible(false);
  // Face the mission's start point.
  if (Transform* start = links::missionStartPoint())
    rotationX = start->eulerAngles().y - transform().eulerAngles().y;
}

void SmoothMouseLook::onFrame() {
  if (thirdPerson) {
    minimumY = PitchDownTp;
    maximumY = PitchUpTp;
  } else {
    minimumY = -PitchLimitFp;
    maximumY = PitchLimitFp;
  }
  // Returning here also keeps Look() from dividing by a time scale of zero in its smoothing.
  if (Time::timeScale() == 0 || Time::smoothDeltaTime() == 0) {
    // Paused: the player needs the pointer for the menus.
    TouchControls::setCursorLocked(false);
    TouchControls::setCursorVisible(true);
    return;
  }
  InputState* in = inputState.get();
  // Without an input state the step still runs with zero deltas, so clamping and smoothing go on.
  Look(in ? in->lookX : 0.0f, in ? in->lookY : 0.0f);
}

void SmoothMouseLook::Look(float lookX, float lookY) {
  const float scale = Time::timeScale();
  // The look slows with the game: at a time scale of 0.25 the same input turns a quarter as far.
  const float dx = lookX * sensitivityAmt * scale;
  const float dy = lookY * sensitivityAmt * scale;
  const float before = rotationX;
  if (!dzAiming) {
    rotationX += dx;
    rotationY += invertVerticalLook ? -dy : dy;
  }
  // The weapon's climb is part of the pitch; the pitch and the climb together stay in the limits.
  if (recoilY > maximumY - dy) {
    rotationY = 0;
    recoilY = 0;
  }
  if (recoilX > maximumX - dx) {
    rotationX += recoilX;
    recoilX = 0;
  }
  // With limits of -85 and 85 and a climb of 10, rotationY is held between -95 and 75, so inputY
  // stays between -85 and 85.
  rotationY = ClampAngle(rotationY, minimumY - recoilY, maximumY - recoilY);
  inputY = rotationY + recoilY;

  if (thirdPerson) ThirdPersonTurn(rotationX);
  xQuaternion = angleAxis(rotationX, up);
  yQuaternion = angleAxis(rotationY, left);
  // Measured from the yaw before the input, so a sideways climb merged above is part of it.
  horizontalDelta = deltaAngle(before, rotationX);
  if (thirdPerson) return;

  // The order matters: the yaw comes before the pitch, so the pitch turns about the axis already
  // yawed and the horizon stays level.
  const Quat target = originalRotation * xQuaternion * yQuaternion;
  Quat rot = target;
  // At 60 frames a second and normal time the blend is 0.35 / 60 * 60 = 0.35 a frame. Dividing by
  // the scale makes up for the shorter game time of slow motion.
  if (Time::time() - playerMovedTime > SnapAfterMove)
    rot = slerp(transform().rotation(), target, smoothSpeed * Time::smoothDeltaTime() * 60 / scale);
  // A blend between two level views can pick up some roll on the way, so only pitch and yaw are
  // kept.
  const Vec3 e = quatToEuler(rot);
  transform().setRotation(eulerToQuat(Vec3(e.x, e.y, 0)));
}

void SmoothMouseLook::ThirdPersonTurn(float yaw) {
  const Vec3 e = transform().eulerAngles();
  // Each call covers half of what is left: from 0 toward 90 the yaw goes to 45, then 67.5. The
  // object keeps its own pitch and roll.
  const Quat rot = lerp(transform().rotation(), eulerToQuat(Vec3(e.x, yaw, e.z)), 0.5f);
  transform().setRotation(rot);
  if (playerObj) playerObj->transform().setRotation(rot);
}

void SmoothMouseLook::heliRotation() {
  if (Transform* heli = links::helicopter()) {
    const Vec3 e = heli->eulerAngles();
    // Only the stored angles change here; the object itself turns at the next Look(). Without a
    // helicopter the view stays as it was.
    rotationX = e.y;
    rotationY = e.x;
  }
}

}  // namespace fl
