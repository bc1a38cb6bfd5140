/*
 * Places the camera in each late frame, at the eye point above the player object or pulled back
 * along the view. SetThirdPerson flips the flag and resets look recoil and zoom; onLateFrame then
 * eases zoomDistance toward the new target, so one path serves both views and the move between
 * them. The camera's rotation is read here but not written. ThirdPersonCharacter separately copies
 * the player's position onto the body.
 */
#include "packages/fpskit/camera_controller.h"

#include <cmath>

#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/player_controller.h"
#include "platform/physics.h"

namespace fl {

FL_REGISTER(CameraController) {
  r.field("playerObj", &CameraController::playerObj);
  r.field("weaponObj", &CameraController::weaponObj);
  r.field("thirdPersonCharacter", &CameraController::thirdPersonCharacter);
  r.field("thirdPersonDistance", &CameraController::thirdPersonDistance);
  r.field("thirdPersonHeight", &CameraController::thirdPersonHeight);
  r.field("zoomSpeed", &CameraController::zoomSpeed);
  r.field("thirdPersonActive", &CameraController::thirdPersonActive, FieldRuntime);
  r.field("rotating", &CameraController::rotating, FieldRuntime);
  r.field("zoomDistance", &CameraController::zoomDistance, FieldRuntime);
  r.method("ToggleThirdPerson", &CameraController::ToggleThirdPerson);
  r.method("SetThirdPerson", &CameraController::SetThirdPerson);
}

FL_REGISTER(ThirdPersonCharacter) {
  r.field("playerObj", &ThirdPersonCharacter::playerObj);
  r.field("bodyAnimator", &ThirdPersonCharacter::bodyAnimator);
  r.field("visibleInFirstPerson", &ThirdPersonCharacter::visibleInFirstPerson);
}

void CameraController::onFirstFrame() {
  if (!playerObj)
    if (PlayerController* pc = PlayerController::instance.get()) playerObj = &pc->gameObject();
  transform().setPosition(eyePosition());
}

Vec3 CameraController::eyePosition() const {
  SceneObject* p = playerObj.get();
  if (!p) return transform().position();
  // Used when the player object has no MovementController; otherwise the eye height follows
  // midPos.
  float h = 1.65f;
  if (auto* mv = p->getComponent<MovementController>()) h = mv->midPos;
  return p->transform().position() + Vec3(0, h, 0);
}

void CameraController::SetThirdPerson(bool on) {
  // A repeated call with the same value must not clear the recoil or drop the player's zoom.
  if (thirdPersonActive == on) return;
  thirdPersonActive = on;
  if (PlayerController* pc = PlayerController::instance.get()) {
    if (LookControl* look = pc->look()) {
      look->setLookThirdPerson(on);
      look->clearLookRecoil();
    }
    pc->zoomed = false;
  }
}

void CameraController::ToggleThirdPerson() { SetThirdPerson(!thirdPersonActive); }

void CameraController::onLateFrame() {
  float want = thirdPersonActive ? thirdPersonDistance : 0.0f;
  // Exponential easing keeps the pace independent of frame rate: at zoomSpeed 8, one step of 0.1 s
  // covers about 55% of the gap, and so do two steps of 0.05 s.
  float k = 1 - std::exp(-zoomSpeed * Time::deltaTime());
  zoomDistance += (want - zoomDistance) * k;
  // The easing only approaches its target, so the last bit is snapped; first person then reaches
  // exactly 0 and skips the block below.
  if (std::fabs(want - zoomDistance) < 0.001f) zoomDistance = want;
  Vec3 eye = eyePosition();
  if (zoomDistance > 0.001f) {
    // Behind the eye along the view, pulled in where a wall is in the way.
    Vec3 back = -transform().forward();
    Vec3 from = eye + Vec3(0, thirdPersonHeight, 0);
    float dist = zoomDistance;
    Hit h;
    // The ray starts close to the player's own body, which would otherwise count as a wall.
    uint32_t mask = LayerMask::without(LayerMask::defaultCast, Layers::Player);
    // Stops 0.2 short of the hit but stays at least 0.2 back: a hit at 1.5 gives 1.3, a hit at 0.3
    // gives 0.2.
    if (Physics::raycast(from, back, h, dist, mask, QueryTriggers::Ignore)) dist = std::max(0.2f, h.distance - 0.2f);
    eye = from + back * dist;
  }
  transform().setPosition(eye);
}

void ThirdPersonCharacter::onLateFrame() {
  SceneObject* p = playerObj.get();
  if (!p) return;
  transform().setPosition(p->transform().position());
}

}  // namespace fl
