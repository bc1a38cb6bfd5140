/*
 * Multiplies a small turn onto the local rotation each frame: at 720, 0.02 s adds 14.4 degrees.
 */
#include "game/weapons/simple_rotator.h"

namespace fl {

FL_REGISTER(SimpleRotator) {
  r.field("axis", &SimpleRotator::axis);
  r.field("speed", &SimpleRotator::speed);
}

void SimpleRotator::onFrame() {
  transform().setLocalRotation(transform().localRotation() * angleAxis(speed * Time::deltaTime(), axis));
}

}  // namespace fl
