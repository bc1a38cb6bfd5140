// The movement controller on the physics layer: walking, sprinting, stances, jumping and falling,
// and holding breath under water.
#include <gtest/gtest.h>

#include <cmath>

#include "kit_rig.h"
#include "platform/input.h"

namespace fl {
namespace {

constexpr float Dt = 1.0f / 60.0f;

struct Movement : ::testing::Test {
  Engine e{bareOptions()};
  KitRig r = buildRig(e);
  void settle() { runFor(e, 0.5); }
  Vec3 feet() const { return r.player->transform().position(); }
};

TEST_F(Movement, WalksAndSprintsAtTheirSpeedsAlongTheView) {
  settle();
  ASSERT_TRUE(r.movement->grounded);
  Input::get()->setStick(TouchControls::moveStick, Vec2(0, 1));
  runFor(e, 0.5);  // up to speed
  float z0 = feet().z;
  runFor(e, 1.0);
  EXPECT_NEAR(feet().z - z0, r.movement->walkSpeed, 0.25f);
  EXPECT_TRUE(r.movement->moving);
  EXPECT_FALSE(r.movement->sprintActive);

  Input::get()->pressTouchButton(TouchControls::sprint);
  runFor(e, 0.5);
  EXPECT_TRUE(r.movement->sprintActive);
  float z1 = feet().z;
  runFor(e, 1.0);
  EXPECT_NEAR(feet().z - z1, r.movement->sprintSpeed, 0.3f);
  // The held weapon is asked for a sprint reload while the player runs.
  EXPECT_GT(r.weapons[0]->reloadChecks, 30);

  // Turning the view turns the walk: looking along +x walks along +x.
  r.camera->transform().setRotation(eulerToQuat(Vec3(0, 90, 0)));
  Input::get()->releaseTouchButton(TouchControls::sprint);
  runFor(e, 0.6);
  float x0 = feet().x;
  runFor(e, 0.5);
  EXPECT_GT(feet().x - x0, 1.5f);
  EXPECT_NEAR(std::fabs(r.player->transform().position().y), 0, 0.05f);
}

TEST_F(Movement, SprintNeedsForwardMovementAndIsCancelledByZoomOrFire) {
  settle();
  Input::get()->pressTouchButton(TouchControls::sprint);
  Input::get()->setStick(TouchControls::moveStick, Vec2(1, 0));  // sideways only
  runFor(e, 0.2);
  EXPECT_FALSE(r.movement->sprintActive);
  Input::get()->setStick(TouchControls::moveStick, Vec2(0, 1));
  runFor(e, 0.2);
  EXPECT_TRUE(r.movement->sprintActive);
  Input::get()->pressTouchButton(TouchControls::fire);
  runFor(e, 0.1);
  EXPECT_FALSE(r.movement->sprintActive);
  EXPECT_TRUE(r.movement->cancelSprint);
}

TEST_F(Movement, CrouchAndProneShrinkTheCapsuleAndLowerTheEye) {
  settle();
  Input::get()->holdKey(Key::C, 1);
  runFor(e, 1.0);
  EXPECT_TRUE(r.movement->crouched);
  EXPECT_FLOAT_EQ(r.movement->capsule->height(), r.movement->crouchingHeight);
  EXPECT_NEAR(r.movement->midPos, r.movement->crouchCamHeight, 0.01f);
  EXPECT_NEAR(r.camera->transform().position().y, r.movement->crouchCamHeight, 0.02f);

  Input::get()->holdKey(Key::Z, 1);
  runFor(e, 1.0);
  EXPECT_TRUE(r.movement->prone);
  EXPECT_FALSE(r.movement->crouched);
  EXPECT_NEAR(r.movement->midPos, r.movement->proneCamHeight, 0.01f);

  // Getting up from prone: the eye rises over a few frames and says so meanwhile.
  Input::get()->holdKey(Key::Z, 1);
  runFor(e, 0.1);
  EXPECT_FALSE(r.movement->prone);
  EXPECT_TRUE(r.movement->proneRisen);
  runFor(e, 1.5);
  EXPECT_FALSE(r.movement->proneRisen);
  EXPECT_FLOAT_EQ(r.movement->capsule->height(), r.movement->standingHeight);
}

TEST_F(Movement, CrouchedPlayerStaysDownUnderALowCeiling) {
  settle();
  Input::get()->holdKey(Key::C, 1);
  runFor(e, 0.5);
  SceneObject& roof = e.createObject("Roof");
  roof.transform().setPosition(Vec3(0, 1.55f, 0));
  roof.addComponent<BoxCollider>().setSize(Vec3(4, 0.2f, 4));
  Input::get()->holdKey(Key::C, 1);  // tries to stand: no room
  runFor(e, 0.3);
  EXPECT_TRUE(r.movement->crouched);
}

TEST_F(Movement, JumpRisesLandsAndMeasuresTheFall) {
  settle();
  Input::get()->holdTouchButton(TouchControls::jump, 1);
  runFor(e, 0.15);
  EXPECT_TRUE(r.movement->jumping);
  EXPECT_FALSE(r.movement->grounded);
  float top = 0;
  float fall = 0;
  for (int i = 0; i < 90; ++i) {
    e.tick(Dt);
    top = std::max(top, feet().y);
    fall = std::max(fall, r.movement->fallingDistance);
  }
  // v^2 / 2g with the default jump speed: about 1 m.
  EXPECT_NEAR(top, r.movement->jumpSpeed * r.movement->jumpSpeed / (2 * 9.81f), 0.15f);
  EXPECT_NEAR(fall, top, 0.15f);
  EXPECT_TRUE(r.movement->grounded);
  EXPECT_FALSE(r.movement->jumping);
  EXPECT_FLOAT_EQ(r.movement->fallingDistance, 0);
}

TEST_F(Movement, UnderWaterTheBreathRunsOutAndHurts) {
  SceneObject& water = e.createObject("Water");
  water.tag = "Water";
  water.setLayer(Layers::Water);
  water.transform().setPosition(Vec3(0, 2.5f, 0));
  auto& surface = water.addComponent<BoxCollider>();
  surface.setSize(Vec3(50, 0.1f, 50));
  surface.setIsTrigger(true);
  settle();
  EXPECT_TRUE(r.movement->swimming);
  EXPECT_TRUE(r.movement->holdingBreath);  // the eye is below the surface
  runFor(e, r.movement->holdBreathDuration - 1);
  EXPECT_FLOAT_EQ(r.controller->hitPoints, 100);
  runFor(e, 3);
  EXPECT_LT(r.controller->hitPoints, 100);
  EXPECT_GT(r.controller->hitPoints, 60);

  // Out of the water the breath comes back at once.
  water.transform().setPosition(Vec3(0, -5, 0));
  runFor(e, 0.1);
  EXPECT_FALSE(r.movement->holdingBreath);
  EXPECT_FLOAT_EQ(r.movement->breathTimer, 0);
}

}  // namespace
}  // namespace fl
