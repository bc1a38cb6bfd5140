/*
 * Turns a body from the local rotation saved on enabling to a fixed pose.
 */
#include "packages/posing/dive_pose.h"

#include <algorithm>

namespace fl {

FL_REGISTER(DivePose) {
  r.field("body", &DivePose::body);
  r.field("poseAngles", &DivePose::poseAngles);
  r.field("blendTime", &DivePose::blendTime);
}

Transform* DivePose::posed() { return body ? body.get() : &transform(); }

void DivePose::onEnable() {
  from_ = posed()->localRotation();
  weight = 0;
}

void DivePose::onFrame() {
  // With blendTime 0.6, weight is 0.5 after 0.3 seconds; zero or less snaps to the pose.
  weight = blendTime > 0 ? std::min(1.0f, weight + Time::deltaTime() / blendTime) : 1.0f;
  posed()->setLocalRotation(slerp(from_, eulerToQuat(poseAngles), weight));
}

}  // namespace fl
