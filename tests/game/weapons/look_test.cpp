// The player's look: the pitch limits with the weapon's climb, third person's narrower range,
// dead-zone aiming, and the smoothing that keeps pace in bullet time.
#include <gtest/gtest.h>

#include "weapon_world.h"

namespace fl::test {
namespace {

RangeOptions plain() {
  RangeOptions o;
  o.weapons = {{"Rifle", rifleFields()}};
  return o;
}

// Looks for a number of frames, 5 look units (20 degrees at sensitivity 4) a frame.
void lookFor(Range& r, int frames, float dx, float dy) {
  for (int i = 0; i < frames; ++i) {
    r.input().addLook(Vec2(dx, dy));
    r.tick();
  }
  r.tick();
}

TEST(Look, PitchStopsAtTheLimitLessTheClimb) {
  Range r(plain());
  SmoothMouseLook& look = r.look();
  lookFor(r, 10, 0, 5);
  EXPECT_FLOAT_EQ(look.rotationY, 85);
  look.recoilY = 10;
  lookFor(r, 1, 0, 1);
  EXPECT_FLOAT_EQ(look.rotationY, 75);
  EXPECT_FLOAT_EQ(look.inputY, 85);
  lookFor(r, 20, 0, -5);
  EXPECT_FLOAT_EQ(look.rotationY, -95);  // the climb lifts the floor too
  EXPECT_FLOAT_EQ(look.inputY, -85);
}

TEST(Look, ThirdPersonPitchRangeIsMinusFiftyToTwenty) {
  Range r(plain());
  SmoothMouseLook& look = r.look();
  r.engine().findObjectOfType<CameraController>()->SetThirdPerson(true);
  lookFor(r, 5, 0, 5);
  EXPECT_FLOAT_EQ(look.rotationY, 20);
  lookFor(r, 10, 0, -5);
  EXPECT_FLOAT_EQ(look.rotationY, -50);
}

TEST(Look, DeadZoneAimingIgnoresTheInputButKeepsTheLimits) {
  Range r(plain());
  SmoothMouseLook& look = r.look();
  r.engine().findObjectOfType<WeaponPivot>()->deadzoneLooking = true;
  r.tick();
  ASSERT_TRUE(look.dzAiming);
  look.rotationY = 80;
  look.recoilY = 10;
  r.input().addLook(Vec2(5, 5));
  r.tick(2);
  EXPECT_FLOAT_EQ(look.rotationX, 0);
  EXPECT_FLOAT_EQ(look.rotationY, 75);
}

// The share of the remaining turn the camera makes in one frame.
float stepShare(Range& r) {
  SmoothMouseLook& look = r.look();
  Transform& cam = look.transform();
  const Quat target = look.originalRotation * angleAxis(look.rotationX, up) * angleAxis(look.rotationY, left);
  const float before = angleBetween(cam.rotation(), target);
  r.tick();
  const float after = angleBetween(cam.rotation(), target);
  return 1 - after / before;
}

TEST(Look, SmoothingCoversItsShareEachFrameAndKeepsPaceInBulletTime) {
  for (float scale : {1.0f, 0.5f}) {
    Range r(plain());
    Time::setTimeScale(scale);
    r.tick(30);  // the smoothed frame time settles
    r.input().addLook(Vec2(10, 0));
    r.tick();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(stepShare(r), 0.35f, 0.01f) << scale;
    Time::setTimeScale(1);
  }
}

TEST(Look, ClampAngleKeepsTheSignOfTheRemainder) {
  EXPECT_FLOAT_EQ(SmoothMouseLook::ClampAngle(370, -85, 85), 10);
  EXPECT_FLOAT_EQ(SmoothMouseLook::ClampAngle(-370, -85, 85), -10);
  EXPECT_FLOAT_EQ(SmoothMouseLook::ClampAngle(100, -85, 85), 85);
}

}  // namespace
}  // namespace fl::test
