// The dive pose blends the body into the dive over its blend time and holds it.
#include <gtest/gtest.h>

#include <memory>

#include "packages/posing/dive_pose.h"
#include "platform/engine.h"

namespace fl {
namespace {

TEST(DivePose, BlendsFromTheSwitchOnPoseIntoTheDiveAndHolds) {
  Engine::Options o;
  o.loadBuildTable = false;
  Engine e(o);
  // The starting yaw of 90 differs from the dive's pitch of 80, so both leaving the body alone and
  // reaching the pose can be told from the rotation.
  Json body{{"name", "Body"}, {"rotation", {0, 90, 0}},
            {"components", Json::array({Json{{"type", "DivePose"}, {"enabled", false}, {"blendTime", 0.5},
                                             {"poseAngles", {80, 0, 0}}}})}};
  ASSERT_TRUE(e.scenes().loadDocumentNow("body.json", Json{{"objects", {body}}}).ok);
  Transform& t = e.find("Body")->transform();
  DivePose& pose = *e.find("Body")->getComponent<DivePose>();
  e.run(1, 1.0f / 60.0f);
  EXPECT_NEAR(t.localEulerAngles().y, 90, 1e-3f) << "switched off it leaves the body alone";
  pose.setEnabled(true);
  e.run(0.25, 1.0f / 60.0f);
  // 0.25 s of a 0.5 s blend is a weight of one half. One frame adds about 0.033, so the tolerance
  // allows a frame either way.
  EXPECT_NEAR(pose.weight, 0.5f, 0.05f);
  e.run(0.5, 1.0f / 60.0f);
  // 0.75 s have passed since the switch-on, more than the blend time, so the weight must stop at
  // 1.
  EXPECT_FLOAT_EQ(pose.weight, 1);
  const float angle = glm::degrees(glm::angle(glm::inverse(t.localRotation()) * eulerToQuat(Vec3(80, 0, 0))));
  EXPECT_NEAR(angle, 0, 0.1f);
}

}  // namespace
}  // namespace fl
