/*
 * Chooses a scene's sky once, times out an effect and drives two cameras from the input.
 * CameraMove splits its work: onFrame reads the input, turns the camera and stores the movement
 * and jump, and onPhysicsStep hands them to the rigid body. CameraMan has no body and changes its
 * transform directly.
 */
#include "game/feedback/scene_looks.h"

#include "game/mission/game_manager.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace fl {

FL_REGISTER(SkyBoxScript) {
  r.field("skyBoxClassic", &SkyBoxScript::skyBoxClassic);
  r.field("skyBoxSnow", &SkyBoxScript::skyBoxSnow);
  r.field("marketSkybox", &SkyBoxScript::marketSkybox);
}

void SkyBoxScript::onFirstFrame() {
  const GameManager* gm = GameManager::instance.get();
  const bool snow = gm && gm->selectedMode;
  const bool market = gm && gm->marketMode;
  // Snow wins if both flags are set; with neither flag, or no manager, the classic sky is used.
  RenderSettings::current().skybox = snow ? skyBoxSnow : !market ? skyBoxClassic : marketSkybox;
}

FL_REGISTER(VfxEffects) { r.method("DeactivateEffects", &VfxEffects::DeactivateEffects); }

void VfxEffects::onFirstFrame() { invoke("DeactivateEffects", 1); }
void VfxEffects::DeactivateEffects() { gameObject().setActive(false); }

FL_REGISTER(CameraMove) {
  r.field("cameraMode", &CameraMove::cameraMode);
  r.field("rotation", &CameraMove::rotation, FieldRuntime);
  r.field("moveVector", &CameraMove::moveVector, FieldRuntime);
  r.field("jump", &CameraMove::jump, FieldRuntime);
}

void CameraMove::onCreate() {
  rigidbody = getComponent<Rigidbody>();
  if (Rigidbody* body = rigidbody.get()) body->setUseGravity(cameraMode == CameraMode::Gravity);
  if (cameraMode == CameraMode::Free)
    if (Collider* c = getComponent<Collider>()) c->setMaterial("");
  Cursor::setLockState(CursorLockMode::Locked);
}

void CameraMove::onFrame() {
  // Mouse input is summed and the angles are rebuilt from the totals: 2 units of Mouse X add 6 to
  // the yaw at a `cameraSpeed` of 3.
  rotation.x -= Input::getAxis("Mouse Y");
  rotation.y += Input::getAxis("Mouse X");
  transform().setEulerAngles(Vec3(cameraSpeed * rotation.x, cameraSpeed * rotation.y, 0));
  float speed = moveSpeed;
  if (cameraMode == CameraMode::Free && Input::getKey(Key::Space)) speed = freeFastSpeed;
  // A key press is reported for one frame, which may have no physics step, so the impulse waits in
  // `jump`. It is assigned, not added: two presses before a step still give one impulse of 5.
  if (cameraMode == CameraMode::Gravity && Input::getKeyDown(Key::Space)) jump = jumpImpulse;
  moveVector = Vec3(Input::getAxis("Horizontal"), 0, Input::getAxis("Vertical")) * speed;
}

void CameraMove::onPhysicsStep() {
  Rigidbody* body = rigidbody.get();
  if (!body) return;
  const Vec3 v = transform().transformDirection(moveVector);
  if (cameraMode == CameraMode::Free) {
    body->setVelocity(v);
    return;
  }
  // The body's own vertical speed is kept, otherwise each step would cancel falling and jumping.
  body->setVelocity(Vec3(v.x, body->velocity().y, v.z));
  body->addForce(Vec3(0, jump, 0), ForceMode::Impulse);
  // Cleared once applied, so that the following steps do not repeat the jump.
  jump = 0;
}

FL_REGISTER(CameraMan) { r.field("moveSpeed", &CameraMan::moveSpeed); }

void CameraMan::onFrame() {
  const float dt = Time::deltaTime();
  const float step = moveSpeed * dt;
  Transform& t = transform();
  if (Input::getKey(Key::W)) t.translate(Vec3(0, 0, step));
  if (Input::getKey(Key::A)) t.translate(Vec3(-step, 0, 0));
  if (Input::getKey(Key::S)) t.translate(Vec3(0, 0, -step));
  if (Input::getKey(Key::D)) t.translate(Vec3(step, 0, 0));
  if (!Input::getMouseButton(0)) return;
  // Turning about its own position leaves the camera in place. Yaw goes round the world's up axis
  // and pitch round the right axis as it stands after the yaw, which keeps the horizon level.
  const Vec3 at = t.position();
  t.rotateAround(at, Vec3(0, 1, 0), Input::getAxis("Mouse X") * turnSpeed * dt);
  t.rotateAround(at, t.right(), Input::getAxis("Mouse Y") * -turnSpeed * dt);
}

}  // namespace fl
