#pragma once
// A full-body pose for a dive: while enabled, the posed body (its own object unless `body` names
// another) turns from the pose it had when the component was switched on toward `poseAngles`
// (local Euler degrees; by default head first, arms forward) over `blendTime` seconds, and holds
// it there. Switching it off leaves the body as it is.
#include "platform/engine.h"

namespace fl {

class DivePose : public Script {
  FL_OBJECT(DivePose, Script)
 public:
  Ref<Transform> body;
  Vec3 poseAngles{80, 0, 0};
  float blendTime = 0.6f;
  float weight = 0;  // run-time: 0 at the start pose, 1 in the dive

  void onEnable() override;
  void onFrame() override;

 private:
  Transform* posed();
  Quat from_{1, 0, 0, 0};
};

}  // namespace fl
