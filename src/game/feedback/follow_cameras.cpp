/*
 * Once a frame these scripts move or turn a transform, working from a stored rest pose or from a
 * target's current position. The two shakes write local poses, while the follow and look-at
 * cameras work from world positions. A missing target skips the frame and leaves the camera where
 * it is. ShakeCam and AnimPlayerFollowCam take their reference at the first frame, so the object
 * must be in place by then. CameraShake also runs on timers that call its methods by name.
 */
#include "game/feedback/follow_cameras.h"

#include <algorithm>

#include "packages/fpskit/smooth_random.h"
#include "platform/animation.h"
#include "platform/device.h"
#include "platform/render.h"

namespace fl {

// `RandomPoint`, `RemoveParent` and `DisableObj` are also used as strings by the timers below, so
// a rename has to change both places.
FL_REGISTER(CameraShake) {
  r.field("camTransform", &CameraShake::camTransform);
  r.field("shakeDuration", &CameraShake::shakeDuration);
  r.field("shakeAmount", &CameraShake::shakeAmount);
  r.field("decreaseFactor", &CameraShake::decreaseFactor);
  r.field("originalPos", &CameraShake::originalPos, FieldRuntime);
  r.field("lookAtTarget", &CameraShake::lookAtTarget, FieldRuntime);
  r.field("lookAt", &CameraShake::lookAt, FieldRuntime);
  r.method("RandomPoint", &CameraShake::RandomPoint);
  r.method("DisableAnimator", &CameraShake::DisableAnimator);
  r.method("RemoveParent", &CameraShake::RemoveParent);
  r.method("DisableObj", &CameraShake::DisableObj);
}

FL_REGISTER(ShakeCam) {
  r.field("positionShakeSpeed", &ShakeCam::positionShakeSpeed);
  r.field("positionShakeRange", &ShakeCam::positionShakeRange);
  r.field("rotationShakeSpeed", &ShakeCam::rotationShakeSpeed);
  r.field("rotationShakeRange", &ShakeCam::rotationShakeRange);
  r.field("noiseType", &ShakeCam::noiseType);
  r.field("position", &ShakeCam::position, FieldRuntime);
  r.field("initialRotation", &ShakeCam::initialRotation, FieldRuntime);
  r.field("rotationQuat", &ShakeCam::rotationQuat, FieldRuntime);
}

FL_REGISTER(Tps_CameraFollow) {
  r.field("target", &Tps_CameraFollow::target);
  r.field("distance", &Tps_CameraFollow::distance);
  r.field("height", &Tps_CameraFollow::height);
  r.field("rotationDamping", &Tps_CameraFollow::rotationDamping);
  r.field("heightDamping", &Tps_CameraFollow::heightDamping);
}

FL_REGISTER(AnimPlayerFollowCam) {
  r.field("player", &AnimPlayerFollowCam::player);
  r.field("offset", &AnimPlayerFollowCam::offset, FieldRuntime);
}

FL_REGISTER(camfov) { r.field("target", &camfov::target); }
FL_REGISTER(Cam3Script) { r.field("target", &Cam3Script::target); }
FL_REGISTER(LookAtPlan) { r.field("plan", &LookAtPlan::plan); }
FL_REGISTER(lootAtSoldier) { r.field("soldier", &lootAtSoldier::soldier); }

// ---------------------------------------------------------------------------------------------

void CameraShake::onCreate() {
  // onEnable and onFrame do nothing without a transform; with this default an unassigned script
  // shakes its own object.
  if (!camTransform) camTransform = &transform();
  // The timer does not look at `shakeDuration`: after the shake has run out, the camera still
  // jumps to each new rest point.
  invokeRepeating("RandomPoint", WanderPeriod, WanderPeriod);
}

void CameraShake::onEnable() {
  // Taken in local space because onFrame writes local positions. Each enable makes the present
  // position the new rest point.
  if (Transform* t = camTransform.get()) originalPos = t->localPosition();
}

void CameraShake::RandomPoint() {
  // The rest point walks at random and is never pulled back.
  originalPos += device().random.insideUnitSphere();
}

void CameraShake::onFrame() {
  Transform* t = camTransform.get();
  if (!t) return;
  if (shakeDuration > 0) {
    // The share of the remaining gap closed this frame: 0.02 s at 0.7 gives 0.014, or 1.4 %. The
    // clamp keeps a very long frame from overshooting the rest point.
    const float k = std::clamp(Time::deltaTime() * shakeAmount, 0.0f, 1.0f);
    t->setLocalPosition(glm::mix(t->localPosition(), originalPos, k));
    // `decreaseFactor` scales the countdown: a duration of 3 with a factor of 2 lasts 1.5 s.
    shakeDuration -= Time::deltaTime() * decreaseFactor;
  } else {
    shakeDuration = 0;
    t->setLocalPosition(originalPos);
  }
  // This turns the script's own object, which need not be `camTransform`. It comes after the move
  // so that the aim uses this frame's position.
  if (lookAt)
    if (Transform* target = lookAtTarget.get()) transform().lookAt(target->position());
}

void CameraShake::DisableAnimator() {
  // The parent has to be noted now, since RemoveParent detaches the object and it could not be
  // asked for afterwards.
  lookAtTarget = transform().parent();
  if (Animator* a = getComponent<Animator>()) a->setEnabled(false);
  invoke("RemoveParent", RemoveParentDelay);
}

void CameraShake::RemoveParent() {
  transform().setParent(nullptr, true);
  // The target noted by DisableAnimator is ignored until this flag is set, so the aiming starts
  // with the detachment.
  lookAt = true;
  invoke("DisableObj", DisableDelay);
}

void CameraShake::DisableObj() {
  if (Camera* c = getComponent<Camera>()) c->setEnabled(false);
  gameObject().setActive(false);
}

// ---------------------------------------------------------------------------------------------

void ShakeCam::onFirstFrame() {
  // The noise is added to this fixed pose and not to the current one, so the offsets do not pile
  // up from frame to frame.
  position = transform().localPosition();
  initialRotation = transform().localRotation();
  rotationQuat = initialRotation;
}

void ShakeCam::onFrame() {
  // Dual passes both tests and None passes neither.
  if (noiseType == NoiseType::Position || noiseType == NoiseType::Dual) ShakePosition();
  if (noiseType == NoiseType::Rotation || noiseType == NoiseType::Dual) ShakeRotation();
}

void ShakeCam::ShakePosition() {
  // The range multiplies axis by axis; a zero component keeps that axis still.
  transform().setLocalPosition(position + SmoothRandom::getVector(positionShakeSpeed) * positionShakeRange);
}

void ShakeCam::ShakeRotation() {
  // The noise is added to Euler angles so that each axis has its own range, then turned back into
  // a quaternion.
  const Vec3 euler = quatToEuler(initialRotation) + SmoothRandom::getVector(rotationShakeSpeed) * rotationShakeRange;
  rotationQuat = eulerToQuat(euler);
  transform().setLocalRotation(rotationQuat);
}

// ---------------------------------------------------------------------------------------------

void Tps_CameraFollow::onLateFrame() {
  Transform* t = target.get();
  if (!t) return;
  const float dt = Time::deltaTime();
  const float wantedAngle = t->eulerAngles().y;
  const float wantedHeight = t->position().y + height;
  Transform& me = transform();
  // Closes a share of the yaw gap: a damping of 3 over 0.02 s covers 6 % of it. Height is eased
  // separately below, 4 % in the same time at a damping of 2.
  const float angle = lerpAngle(me.eulerAngles().y, wantedAngle, rotationDamping * dt);
  const float h = glm::mix(me.position().y, wantedHeight, heightDamping * dt);
  const Quat turn = eulerToQuat(Vec3(0, angle, 0));
  // Only the damped yaw is used, so the target's pitch and roll do not swing the camera.
  // `distance` is measured flat: at yaw 0, a distance of 10 puts the camera 10 units back along z,
  // and the damped height then replaces y.
  Vec3 p = t->position() - turn * Vec3(0, 0, 1) * distance;
  p.y = h;
  me.setPosition(p);
  me.lookAt(t->position());
}

void AnimPlayerFollowCam::onFirstFrame() {
  // The offset is kept in world axes, so a turning player does not carry the camera round. Without
  // a player here it keeps its current value.
  if (Transform* p = player.get()) offset = transform().position() - p->position();
}

void AnimPlayerFollowCam::onLateFrame() {
  Transform* p = player.get();
  if (!p) return;
  transform().setPosition(p->position() + offset);
  transform().lookAt(p->position());
}

void camfov::onFrame() {
  if (Transform* t = target.get()) transform().lookAt(t->position());
}
void Cam3Script::onLateFrame() {
  if (Transform* t = target.get()) transform().lookAt(t->position());
}
void LookAtPlan::onFrame() {
  if (SceneObject* p = plan.get()) transform().lookAt(p->transform().position());
}
void lootAtSoldier::onFrame() {
  if (Transform* s = soldier.get()) transform().lookAt(s->position());
}

}  // namespace fl
