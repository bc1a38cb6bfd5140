/*
 * Eases its heading and height toward the target's in the late frame step, then places itself
 * behind the target and looks at it. The object's own transform is the only smoothing state, so
 * anything else that moves or turns it changes where the next step starts.
 */
#include "packages/camerapath/smooth_follow.h"

namespace fl {

SmoothFollow::Hook& SmoothFollow::enableHook() {
  static Hook hook;
  return hook;
}

SmoothFollow::Hook& SmoothFollow::disableHook() {
  static Hook hook;
  return hook;
}

FL_REGISTER(SmoothFollow) {
  r.field("target", &SmoothFollow::target);
  r.field("distance", &SmoothFollow::distance);
  r.field("height", &SmoothFollow::height);
  r.field("heightDamping", &SmoothFollow::heightDamping);
  r.field("rotationDamping", &SmoothFollow::rotationDamping);
}

void SmoothFollow::onEnable() {
  if (Hook& h = enableHook()) h(*this);
}

void SmoothFollow::onDisable() {
  if (Hook& h = disableHook()) h(*this);
}

void SmoothFollow::BackOff(float newDistance, float newHeight) {
  distance = newDistance;
  height = newHeight;
}

void SmoothFollow::onLateFrame() {
  Transform* t = target.get();
  if (!t) return;
  const float dt = Time::deltaTime();
  Transform& me = transform();
  const float wantedAngle = t->eulerAngles().y;
  const float wantedHeight = t->position().y + height;
  // With a damping of 3 and a 0.02 s frame, 6% of the remaining turn is closed.
  const float angle = lerpAngle(me.eulerAngles().y, wantedAngle, rotationDamping * dt);
  const float h = lerp(me.position().y, wantedHeight, heightDamping * dt);
  Vec3 pos = t->position() - (angleAxis(angle, up) * forward) * distance;
  pos.y = h;
  me.setPosition(pos);
  me.lookAt(t->position());
}

}  // namespace fl
