/*
 * Each frame turns the object by its rate times the elapsed time and adds the angle to a running
 * total.
 */
#include "game/demo/rotator.h"

namespace fl {

FL_REGISTER(DemoRotator) {
  r.field("degreesPerSecond", &DemoRotator::degreesPerSecond);
  r.field("useUnscaledTime", &DemoRotator::useUnscaledTime);
  r.field("degreesTurned", &DemoRotator::degreesTurned, FieldRuntime);
  r.method("Reverse", &DemoRotator::Reverse);
  r.method("SetSpeed", &DemoRotator::SetSpeed);
}

void DemoRotator::onFrame() {
  float dt = useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
  if (dt <= 0) return;
  transform().rotate(degreesPerSecond * dt, Space::Self);
  // The rate's length has no sign, so the total grows in either direction: 90 degrees per second
  // adds 180 in 2 s, also after Reverse.
  degreesTurned += glm::length(degreesPerSecond) * dt;
}

void DemoRotator::Reverse() { degreesPerSecond = -degreesPerSecond; }

void DemoRotator::SetSpeed(float degreesPerSecondAboutY) { degreesPerSecond = Vec3(0, degreesPerSecondAboutY, 0); }

}  // namespace fl
