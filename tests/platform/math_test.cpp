/*
 * Checks rotations, angles, smoothing, vectors, matrices and colours against known values, round
 * trips and degenerate inputs. Many tests walk a local table of cases and share the small helpers
 * at the top, which compare with a tolerance and print both sides on failure. Rotations are
 * compared as rotations or modulo 360, because one rotation has several quaternions and several
 * angle triples. The tests share no state; within a smoothing test, the velocity variable carries
 * the motion from one step to the next.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/device.h"

namespace fl {
namespace {

bool finite(float v) { return std::isfinite(v); }
// The vector and quaternion forms rest on the scalar one, so a single NaN or infinite component
// fails the whole value.
bool finite(const Vec3& v) { return finite(v.x) && finite(v.y) && finite(v.z); }
bool finite(const Quat& q) { return finite(q.w) && finite(q.x) && finite(q.y) && finite(q.z); }

::testing::AssertionResult near(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
  // Compares the distance between the points, not each component. A NaN makes the comparison false
  // and so ends in the failure below.
  if (glm::length(a - b) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// Two angle triples naming the same angles modulo 360.
::testing::AssertionResult sameAngles(const Vec3& a, const Vec3& b, float tolDeg = 1e-3f) {
  // The difference is taken the short way round, so 359.9999 and 0 count as equal where a plain
  // subtraction would give almost 360.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(deltaAngle(a[i], b[i])) > tolDeg)
      return ::testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// ---- axes and Euler angles

TEST(MathEuler, KnownRotationsTurnTheAxesTheGameExpects) {
  struct Case {
    Vec3 euler;
    Vec3 in, out;
    const char* what;
  };
  // The first six rows fix the sign of each axis and the rest fix the order. For {0, 90, 90}, roll
  // takes up to -X and yaw then takes -X to +Z; with yaw first, up would stay put and roll would
  // leave it at -X.
  const Case cases[] = {
      {{0, 90, 0}, forward, right, "yaw +90 turns forward into right"},
      {{0, -90, 0}, forward, left, "yaw -90 turns left"},
      {{0, 180, 0}, right, left, "yaw 180 turns round"},
      {{90, 0, 0}, forward, down, "pitch +90 looks down"},
      {{-90, 0, 0}, forward, up, "pitch -90 looks up"},
      {{0, 0, 90}, up, left, "roll +90 tips up towards -X"},
      // Order: roll first, then pitch, then yaw.
      {{90, 90, 0}, forward, down, "pitch before yaw: looking down stays down"},
      {{0, 90, 90}, up, forward, "roll before yaw: rolled up (-X) then yawed to +Z"},
      {{90, 0, 90}, right, forward, "roll before pitch: right rolled to up, then pitched to forward"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(near(eulerToQuat(c.euler) * c.in, c.out));
  }
}

TEST(MathEuler, ComposesAsYawTimesPitchTimesRoll) {
  const Vec3 angles[] = {{10, 20, 30}, {-45, 170, 5}, {80, -30, 270}, {359, 1, 181}};
  for (const Vec3& e : angles) {
    // In a quaternion product the rightmost factor acts on the vector first: roll, then pitch,
    // then yaw.
    Quat expected = angleAxis(e.y, up) * angleAxis(e.x, right) * angleAxis(e.z, forward);
    EXPECT_TRUE(approximately(eulerToQuat(e), expected, 1e-3f)) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(MathEuler, CanonicalAnglesRoundTripExactly) {
  // Pitch within (-90, 90) read back as 0..360, yaw and roll anywhere.
  const Vec3 angles[] = {{0, 0, 0},    {10, 20, 30},   {350, 0, 0},    {0, 359.5f, 0}, {0, 0, 359.9f},
                         {89, 45, 10}, {271, 300, 90}, {45, 180, 180}, {30, 270, 1},   {0.001f, 0.001f, 0.001f}};
  for (const Vec3& e : angles) {
    Vec3 back = quatToEuler(eulerToQuat(e));
    EXPECT_TRUE(sameAngles(back, e)) << e.x << " " << e.y << " " << e.z;
    for (int i = 0; i < 3; ++i) {
      // The range is half open: a full turn must read as 0, never as 360. sameAngles cannot tell
      // the two apart, so the bounds are checked here.
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  // Negative and oversized inputs come back in 0..360.
  EXPECT_TRUE(sameAngles(quatToEuler(eulerToQuat({-10, -20, -30})), {350, 340, 330}));
  // 735 degrees is two full turns and 15 more.
  EXPECT_TRUE(sameAngles(quatToEuler(eulerToQuat({0, 720 + 15, 0})), {0, 15, 0}));
  // Pitch past the pole is the same rotation as the mirrored pitch with yaw and roll turned round.
  EXPECT_TRUE(sameAngles(quatToEuler(eulerToQuat({100, 0, 0})), {80, 180, 180}));
}

TEST(MathEuler, AnyRotationSurvivesTheTripThroughAngles) {
  // A fixed seed repeats the same rotations in every run, so a failure can be reproduced.
  Random rng(42);
  std::vector<Quat> rotations;
  for (int i = 0; i < 5000; ++i) rotations.push_back(rng.rotationUniform());
  // At and next to the poles, where yaw and roll share an axis.
  for (float pitch : {90.0f, -90.0f, 89.9999f, -89.9999f, 89.99f, 90.0001f})
    for (float yaw : {0.0f, 33.0f, 200.0f})
      for (float roll : {0.0f, 17.0f, 300.0f}) rotations.push_back(eulerToQuat({pitch, yaw, roll}));
  for (const Quat& q : rotations) {
    Vec3 e = quatToEuler(q);
    ASSERT_TRUE(finite(e));
    // Compares the rebuilt rotation and not the angles, because close to the poles quite different
    // yaw and roll values describe nearly the same rotation.
    ASSERT_TRUE(approximately(eulerToQuat(e), q, 0.01f))
        << "q = " << q.w << " " << q.x << " " << q.y << " " << q.z << " -> " << e.x << " " << e.y << " " << e.z;
  }
}

TEST(MathEuler, StraightUpOrDownPutsTheTurnIntoYaw) {
  // A view rebuilt from pitch and yaw without roll must keep its heading at the poles.
  // Looking down, roll turns the view against yaw; looking up, with it.
  for (float yaw = 0; yaw < 360; yaw += 15)
    for (float roll = 0; roll < 360; roll += 40) {
      // With yaw 30 and roll 40 looking down, the answer is yaw 30 - 40 = -10, read as 350, and
      // roll 0.
      EXPECT_TRUE(sameAngles(quatToEuler(eulerToQuat({90, yaw, roll})), {90, yaw - roll, 0}, 1e-3f))
          << "yaw " << yaw << " roll " << roll;
      // With the same angles looking up, the two turns add: yaw 70 and roll 0, with pitch -90 read
      // as 270.
      EXPECT_TRUE(sameAngles(quatToEuler(eulerToQuat({-90, yaw, roll})), {270, yaw + roll, 0}, 1e-3f))
          << "yaw " << yaw << " roll " << roll;
    }
}

TEST(MathEuler, DegenerateQuaternionsReadAsNoRotation) {
  // The first constructor argument is w. A quaternion of length zero cannot be normalised, so it
  // has to be caught and read as no rotation.
  EXPECT_EQ(quatToEuler(Quat(0, 0, 0, 0)), Vec3(0));
  EXPECT_EQ(quatToEuler(Quat(2, 0, 0, 0)), Vec3(0));  // unnormalised identity
  // A length of 3 must not change the angles, so the conversion cannot assume unit input.
  EXPECT_TRUE(sameAngles(quatToEuler(eulerToQuat({0, 90, 0}) * 3.0f), {0, 90, 0}));
}

// ---- scalar angles

TEST(MathAngles, DeltaAngleTakesTheShortWayInHalfOpenRange) {
  struct Case {
    float a, b, expected;
  };
  // The result lies above -180 and up to 180, so a half turn gives +180 whichever way it is asked
  // for. From 0 to 181 the short way is 181 - 360 = -179.
  const Case cases[] = {
      {0, 90, 90},   {350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {180, 0, 180},     {0, -180, 180}, {0, 181, -179},
      {0, 540, 180}, {720, 10, 10}, {-10, 10, 20},  {0, 0, 0},     {359.5f, 0.5f, 1}, {90, -270, 0},  {1e6f, 1e6f, 0},
  };
  for (const Case& c : cases) {
    float d = deltaAngle(c.a, c.b);
    EXPECT_NEAR(d, c.expected, 1e-3f) << c.a << " -> " << c.b;
    EXPECT_GT(d, -180.0f);
    EXPECT_LE(d, 180.0f);
  }
}

TEST(MathAngles, LerpAndMoveTowardsAngleWrapTheShortWay) {
  // The short way from 350 to 10 is +20, so halfway is 350 + 10 = 360.
  EXPECT_NEAR(lerpAngle(350, 10, 0.5f), 360, 1e-4f);  // continuous from a, not wrapped
  EXPECT_NEAR(lerpAngle(10, 350, 0.5f), 0, 1e-4f);
  EXPECT_NEAR(lerpAngle(350, 10, 2.0f), 370, 1e-4f);  // t clamped
  EXPECT_EQ(lerpAngle(350, 10, 0.0f), 350);
  // 270 lies 90 degrees back from 0, so halfway is -45 and not 135.
  EXPECT_NEAR(lerpAngle(0, 270, 0.5f), -45, 1e-4f);

  EXPECT_NEAR(moveTowardsAngle(350, 10, 5), 355, 1e-4f);
  EXPECT_NEAR(moveTowardsAngle(10, 350, 5), 5, 1e-4f);
  // The 20 degrees left are less than the step of 30, so the target comes back as given, 10 and
  // not 370.
  EXPECT_EQ(moveTowardsAngle(350, 10, 30), 10);  // within reach: the target itself
  // Exactly half a turn away, the positive direction is taken, in line with deltaAngle.
  EXPECT_NEAR(moveTowardsAngle(0, 180, 10), 10, 1e-4f);
}

TEST(MathScalars, WrapClampAndInterpolateTable) {
  EXPECT_FLOAT_EQ(repeat(370, 360), 10);
  // A negative input wraps upwards into the range, where std::fmod would keep the sign and give
  // -10.
  EXPECT_FLOAT_EQ(repeat(-10, 360), 350);
  EXPECT_FLOAT_EQ(repeat(720, 360), 0);
  EXPECT_LT(repeat(-1e-7f, 360), 360.0f);  // a hair below zero must not come back as 360
  // A length of zero or less has no range to wrap into and gives 0 instead of NaN.
  EXPECT_EQ(repeat(5, 0), 0);
  EXPECT_EQ(repeat(5, -2), 0);

  EXPECT_FLOAT_EQ(pingPong(0.5f, 1), 0.5f);
  EXPECT_FLOAT_EQ(pingPong(1.5f, 1), 0.5f);
  // With length 1 the wave repeats every 2, so 2.25 reads like 0.25, while 1.5 is on its way back
  // down at 0.5.
  EXPECT_FLOAT_EQ(pingPong(2.25f, 1), 0.25f);
  EXPECT_FLOAT_EQ(pingPong(-0.25f, 1), 0.25f);
  EXPECT_EQ(pingPong(3, 0), 0);

  EXPECT_EQ(clamp01(-1), 0);
  EXPECT_EQ(clamp01(2), 1);
  EXPECT_EQ(clamp01(0.25f), 0.25f);
  EXPECT_FLOAT_EQ(inverseLerp(10, 20, 15), 0.5f);
  // A range may run downwards: (15 - 20) / (10 - 20) = 0.5.
  EXPECT_FLOAT_EQ(inverseLerp(20, 10, 15), 0.5f);
  EXPECT_EQ(inverseLerp(10, 20, 30), 1);
  EXPECT_EQ(inverseLerp(5, 5, 5), 0);  // empty range
  EXPECT_EQ(lerp(0, 10, 2), 10);
  EXPECT_EQ(lerp(0, 10, -1), 0);
  EXPECT_EQ(lerpUnclamped(0, 10, 2), 20);
  EXPECT_EQ(moveTowards(0, 10, 3), 3);
  EXPECT_EQ(moveTowards(0, -10, 3), -3);
  // A step of 3 from 9 would reach 12; it stops at the target.
  EXPECT_EQ(moveTowards(9, 10, 3), 10);

  EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
  // The tolerance grows with the size of the values: a gap of 0.5 passes at a million, while 0.001
  // fails at 1.
  EXPECT_TRUE(approximately(1e6f, 1e6f + 0.5f));
  EXPECT_FALSE(approximately(1.0f, 1.001f));
}

// ---- smoothing

TEST(MathSmoothDamp, ConvergesWithoutOvershoot) {
  struct Case {
    float from, to, velocity, smoothTime, maxSpeed, dt;
  };
  // The rows push the spring where it could overshoot or divide by zero: speed away from the
  // target or far too fast towards it, hardly any smoothing time, very long frames, a speed limit
  // and a tiny distance.
  const Case cases[] = {
      {0, 10, 0, 0.3f, infinity, 1.0f / 60},
      {10, -5, 0, 0.1f, infinity, 1.0f / 60},
      {0, 10, -50, 0.3f, infinity, 1.0f / 60},  // moving away at first
      {0, 10, 200, 0.3f, infinity, 1.0f / 60},  // rushing in far too fast
      {0, 10, 0, 0.0f, infinity, 1.0f / 60},    // no smoothing time at all
      {0, 10, 0, 1e-9f, infinity, 1.0f / 60},
      {0, 10, 0, 0.3f, infinity, 0.5f},  // frame far longer than the smoothing time
      {0, 10, 0, 0.3f, infinity, 1000.0f},
      {0, 10, 0, 0.3f, 2.0f, 1.0f / 60},
      {0, 1e-6f, 0, 0.3f, infinity, 1.0f / 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " v " << c.velocity << " st " << c.smoothTime
                                    << " dt " << c.dt);
    float x = c.from, v = c.velocity;
    // The sign of the way to go, so one check serves both directions. Going from 10 to -5 it is
    // -1, and at x = 0 the product is 5 * -1 = -5, still short of the target.
    const float side = c.to > c.from ? 1.0f : -1.0f;
    // 2000 steps leave room for the slowest row: 10 units at 2 units per second take about 300
    // steps of 1/60.
    for (int i = 0; i < 2000; ++i) {
      // The velocity is passed by reference and updated, so the same variable must be handed back
      // at every step.
      x = smoothDamp(x, c.to, v, c.smoothTime, c.maxSpeed, c.dt);
      ASSERT_TRUE(finite(x) && finite(v));
      ASSERT_LE((x - c.to) * side, 0.0f) << "passed the target at step " << i;
    }
    EXPECT_NEAR(x, c.to, 1e-4f);
  }
}

TEST(MathSmoothDamp, ReachesMostOfTheWayInAboutTheSmoothingTime) {
  float x = 0, v = 0;
  for (int i = 0; i < 60; ++i) x = smoothDamp(x, 1, v, 0.25f, infinity, 1.0f / 60);  // 1 s = 4 smoothing times
  EXPECT_GT(x, 0.95f);
  EXPECT_LT(x, 1.0f);
  // Position and velocity are both reset; a leftover speed would make the single step below look
  // faster than a start from rest.
  x = 0;
  v = 0;
  x = smoothDamp(x, 1, v, 0.25f, infinity, 1.0f / 60);
  EXPECT_GT(x, 0.0f);
  EXPECT_LT(x, 0.05f);  // a spring starts gently
  EXPECT_GT(v, 0.0f);
}

TEST(MathSmoothDamp, MaxSpeedLimitsTheTravel) {
  float x = 0, v = 0;
  // The target is far enough away for the limit to act in all 60 steps. Without it, one second is
  // over three smoothing times and would cover most of the 100 units.
  for (int i = 0; i < 60; ++i) x = smoothDamp(x, 100, v, 0.3f, 2.0f, 1.0f / 60);
  EXPECT_GT(x, 1.0f);
  EXPECT_LE(x, 2.0f * 1.05f);  // about 2 units in one second
}

TEST(MathSmoothDamp, ZeroTimeStepAndRestingOnTargetChangeNothing) {
  float v = 3;
  // With no time passed, position and speed must both survive, so the step must not be used as a
  // divisor.
  EXPECT_EQ(smoothDamp(4, 10, v, 0.3f, infinity, 0), 4);
  EXPECT_EQ(v, 3);
  // Zero smoothing time alone would jump to the target, yet a zero step still wins and nothing
  // moves.
  EXPECT_EQ(smoothDamp(4, 10, v, 0, infinity, 0), 4);
  EXPECT_EQ(v, 3);
  // On the target with speed left over: stays, and the speed is dropped.
  v = 5;
  EXPECT_EQ(smoothDamp(10, 10, v, 0.3f, infinity, 1.0f / 60), 10);
  EXPECT_EQ(v, 0);

  Vec3 vel(1, 2, 3);
  EXPECT_EQ(smoothDamp(Vec3(1), Vec3(5), vel, 0.3f, infinity, 0), Vec3(1));
  EXPECT_EQ(vel, Vec3(1, 2, 3));
  // The leftover vector speed is dropped on the target, as in the scalar form.
  EXPECT_EQ(smoothDamp(Vec3(5), Vec3(5), vel, 0.3f, infinity, 1.0f / 60), Vec3(5));
  EXPECT_EQ(vel, Vec3(0));
}

TEST(MathSmoothDamp, VectorConvergesAlongTheWayWithoutPassing) {
  const Vec3 target(3, -2, 7);
  struct Case {
    Vec3 from, velocity;
    float smoothTime, maxSpeed, dt;
  };
  const Case cases[] = {
      {Vec3(0), Vec3(0), 0.2f, infinity, 1.0f / 60},
      {Vec3(0), Vec3(50, 0, 0), 0.2f, infinity, 1.0f / 60},
      {Vec3(10, 10, 10), Vec3(0), 0, infinity, 1.0f / 30},
      {Vec3(0), Vec3(0), 0.2f, 1.0f, 1.0f / 60},
      {Vec3(0), Vec3(0), 0.2f, infinity, 5.0f},
  };
  for (const Case& c : cases) {
    Vec3 x = c.from, v = c.velocity;
    // Direction from start to target, kept fixed during the loop to define what passing means.
    const Vec3 approach = target - c.from;
    // At 1 unit per second the distance of about 7.9 takes some 470 steps, well within 3000.
    for (int i = 0; i < 3000; ++i) {
      x = smoothDamp(x, target, v, c.smoothTime, c.maxSpeed, c.dt);
      ASSERT_TRUE(finite(x) && finite(v));
      // The dot product is negative until x crosses the plane through the target at right angles
      // to the approach. Sideways motion from the starting speed is thus allowed, and 1e-4 covers
      // rounding.
      ASSERT_LE(glm::dot(x - target, approach), 1e-4f) << "passed the target at step " << i;
    }
    EXPECT_TRUE(near(x, target, 1e-3f));
  }
}

TEST(MathSmoothDamp, AngleTakesTheShortWayRound) {
  float a = 350, v = 0;
  float prev = a;
  for (int i = 0; i < 600; ++i) {
    a = smoothDampAngle(a, 10, v, 0.14f, infinity, 1.0f / 60);
    ASSERT_GE(a, prev);    // always turning up through 360, never back down through 180
    ASSERT_LE(a, 370.0f);  // and never past the target
    prev = a;
  }
  // The angle is not wrapped on the way and settles near 370, so it is compared with 10 modulo
  // 360.
  EXPECT_NEAR(deltaAngle(a, 10), 0, 1e-3f);
}

// ---- vectors

TEST(MathVectors, DegenerateVectorsGiveFiniteAnswers) {
  EXPECT_EQ(normalizeSafe(Vec3(0)), Vec3(0));
  // Vectors this short count as having no direction and give zero instead of a magnified rounding
  // error.
  EXPECT_EQ(normalizeSafe(Vec3(1e-7f)), Vec3(0));
  // The square of 1e30 does not fit a float, so dividing by a plainly computed length would give
  // zero.
  EXPECT_TRUE(near(normalizeSafe(Vec3(1e30f, 0, 0)), right));  // no overflow to zero
  EXPECT_EQ(normalizeSafe(Vec2(0)), Vec2(0));
  EXPECT_EQ(angleBetween(Vec3(0), forward), 0);
  EXPECT_EQ(angleBetween(forward, forward), 0);
  EXPECT_EQ(signedAngle(Vec3(0), forward, up), 0);
  // A zero normal describes no plane, so the vector comes back unchanged.
  EXPECT_EQ(projectOnPlane(Vec3(1, 2, 3), Vec3(0)), Vec3(1, 2, 3));
  EXPECT_EQ(moveTowards(Vec3(1), Vec3(1), 5), Vec3(1));
  EXPECT_EQ(clampLength(Vec3(1, 2, 3), 0), Vec3(0));
}

TEST(MathVectors, AnglesAndProjections) {
  EXPECT_NEAR(angleBetween(forward, right), 90, 1e-4f);
  EXPECT_NEAR(angleBetween(forward, back), 180, 1e-4f);
  EXPECT_NEAR(angleBetween(forward, Vec3(0, 0, 5)), 0, 1e-4f);
  // Tiny angles keep their precision (acos of a dot product would read 0 here).
  EXPECT_NEAR(angleBetween(forward, Vec3(0, std::tan(1e-3f * degToRad), 1)), 1e-3f, 1e-5f);

  EXPECT_NEAR(signedAngle(forward, right, up), 90, 1e-4f);
  EXPECT_NEAR(signedAngle(forward, left, up), -90, 1e-4f);
  EXPECT_NEAR(signedAngle(forward, down, right), 90, 1e-4f);  // pitching down is positive
  // The sign agrees with the turn that makes the rotation.
  for (float deg : {-170.0f, -30.0f, 5.0f, 120.0f}) {
    // The start vector is at right angles to the axis, so the angle between it and the turned one
    // is the full turn.
    Vec3 turned = angleAxis(deg, up) * Vec3(1, 0, 2);
    EXPECT_NEAR(signedAngle(Vec3(1, 0, 2), turned, up), deg, 1e-3f);
  }

  // The normal has length 5, so the function has to allow for its length; these axis vectors need
  // not be normalised by the caller.
  EXPECT_TRUE(near(projectOnPlane(Vec3(1, 2, 3), Vec3(0, 5, 0)), Vec3(1, 0, 3)));
  EXPECT_TRUE(near(project(Vec3(1, 2, 3), Vec3(0, 5, 0)), Vec3(0, 2, 0)));
  EXPECT_TRUE(near(reflectVector(Vec3(1, -1, 0), Vec3(0, 3, 0)), Vec3(1, 1, 0)));
  EXPECT_TRUE(near(moveTowards(Vec3(0), Vec3(10, 0, 0), 3), Vec3(3, 0, 0)));
  EXPECT_TRUE(near(moveTowards(Vec3(0), Vec3(1, 0, 0), 3), Vec3(1, 0, 0)));
  // The length is 5, so each component is divided by 5. The next case is already shorter than the
  // limit and must come back exactly as it was.
  EXPECT_TRUE(near(clampLength(Vec3(3, 4, 0), 1), Vec3(0.6f, 0.8f, 0)));
  EXPECT_EQ(clampLength(Vec3(0.3f, 0.4f, 0), 1), Vec3(0.3f, 0.4f, 0));
}

// ---- rotations

TEST(MathRotations, LookRotationFacesForwardAndKeepsUpright) {
  struct Case {
    Vec3 forward, up;
    Vec3 expectedEuler;
  };
  // Looking straight down or up leaves the heading open when up is parallel to it, and yaw 0 is
  // expected then. In the last row the head's up points right, against the positive roll, so roll
  // reads 270 and not 90.
  const Case cases[] = {
      {forward, up, {0, 0, 0}},         {right, up, {0, 90, 0}},
      {back, up, {0, 180, 0}},          {left, up, {0, 270, 0}},
      {down, up, {90, 0, 0}},           {up, up, {270, 0, 0}},
      {Vec3(0, -1, 1), up, {45, 0, 0}}, {Vec3(1, 0, 1), up, {0, 45, 0}},
      {forward, right, {0, 0, 270}},  // the head tipped to the right
  };
  for (const Case& c : cases) {
    Quat q = lookRotation(c.forward, c.up);
    SCOPED_TRACE(testing::Message() << c.forward.x << " " << c.forward.y << " " << c.forward.z);
    // Checks the direction alone; the angle check after it also catches a wrong roll.
    EXPECT_TRUE(near(q * forward, normalizeSafe(c.forward)));
    EXPECT_TRUE(sameAngles(quatToEuler(q), c.expectedEuler, 1e-2f));
  }
}

TEST(MathRotations, LookRotationSurvivesDegenerateInputs) {
  struct Case {
    Vec3 forward, up;
  };
  // Covers zero and parallel vectors, where the cross product that would give the sideways axis
  // vanishes or nearly does.
  const Case cases[] = {
      {Vec3(0), up},           {Vec3(0), Vec3(0)},       {up, up},           {down, up},
      {Vec3(0, 5, 0), up},     {forward, Vec3(0)},       {forward, forward}, {back, forward},
      {Vec3(0, 1, 1e-7f), up}, {Vec3(1e-20f, 0, 0), up},
  };
  for (const Case& c : cases) {
    Quat q = lookRotation(c.forward, c.up);
    ASSERT_TRUE(finite(q));
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    // Also zero for the forward of length 1e-20, so that row expects the identity like the real
    // zero vectors.
    Vec3 f = normalizeSafe(c.forward);
    if (f != Vec3(0))
      EXPECT_TRUE(near(q * forward, f, 1e-4f));
    else
      EXPECT_TRUE(approximately(q, quatIdentity));
  }
}

TEST(MathRotations, FromToRotationCoversOppositeDirections) {
  // For opposite directions the cross product is zero and gives no axis, so one has to be chosen.
  // The last pair is neither on an axis nor of unit length.
  const Vec3 pairs[][2] = {
      {forward, right}, {forward, back}, {up, down}, {right, left}, {Vec3(1, 2, 3), Vec3(-1, -2, -3)}};
  for (const auto& p : pairs) {
    Quat q = fromToRotation(p[0], p[1]);
    ASSERT_TRUE(finite(q));
    EXPECT_TRUE(near(q * normalizeSafe(p[0]), normalizeSafe(p[1]), 1e-5f));
  }
  // Turning round from forward stays upright.
  EXPECT_TRUE(near(fromToRotation(forward, back) * up, up));
  EXPECT_TRUE(approximately(fromToRotation(Vec3(0), right), quatIdentity));
}

TEST(MathRotations, SlerpClampsAndTakesTheShortWay) {
  const Quat a = quatIdentity, b = eulerToQuat({0, 90, 0});
  EXPECT_NEAR(angleBetween(slerp(a, b, 0.5f), eulerToQuat({0, 45, 0})), 0, 1e-3f);
  EXPECT_TRUE(approximately(slerp(a, b, 2.0f), b));
  EXPECT_TRUE(approximately(slerp(a, b, -1.0f), a));
  // Twice the way of a 90 degree turn is 180, where slerp stops at 90.
  EXPECT_TRUE(approximately(slerpUnclamped(a, b, 2.0f), eulerToQuat({0, 180, 0})));
  // -b is the same rotation as b: halfway must still be 45 degrees, not the long way round.
  EXPECT_TRUE(approximately(slerp(a, -b, 0.5f), eulerToQuat({0, 45, 0})));
  EXPECT_TRUE(approximately(slerp(b, b, 0.3f), b));
  EXPECT_TRUE(approximately(slerp(b, -b, 0.3f), b));
  // The zero quaternion is no rotation, yet at the far end the result must still be the valid
  // input.
  EXPECT_TRUE(approximately(slerp(Quat(0, 0, 0, 0), b, 1.0f), b));
  // Nearly equal inputs go through the straight-line branch and stay unit length.
  Quat c = eulerToQuat({0, 0.001f, 0});
  Quat mid = slerp(a, c, 0.5f);
  EXPECT_NEAR(glm::length(mid), 1.0f, 1e-6f);
  EXPECT_NEAR(quatToEuler(mid).y, 0.0005f, 1e-4f);
  // The straight blend must also flip the sign of -b first; otherwise it would head for the long
  // way round.
  EXPECT_TRUE(approximately(lerp(a, -b, 0.5f), eulerToQuat({0, 45, 0})));
}

TEST(MathRotations, AngleBetweenAndRotateTowards) {
  EXPECT_NEAR(angleBetween(quatIdentity, eulerToQuat({0, 90, 0})), 90, 1e-3f);
  // 270 degrees one way is 90 the other, and the shorter angle is reported.
  EXPECT_NEAR(angleBetween(quatIdentity, eulerToQuat({0, 270, 0})), 90, 1e-3f);
  EXPECT_NEAR(angleBetween(eulerToQuat({30, 0, 0}), -eulerToQuat({30, 0, 0})), 0, 1e-3f);
  // Small angles need care, since the cosine is so flat near zero that an arccosine in floats
  // loses them.
  EXPECT_NEAR(angleBetween(quatIdentity, eulerToQuat({0, 0.01f, 0})), 0.01f, 1e-4f);

  const Quat from = quatIdentity, to = eulerToQuat({0, 90, 0});
  EXPECT_NEAR(angleBetween(rotateTowards(from, to, 30), eulerToQuat({0, 30, 0})), 0, 1e-3f);
  EXPECT_TRUE(approximately(rotateTowards(from, to, 200), to));  // never past
  EXPECT_TRUE(approximately(rotateTowards(to, to, 5), to));
  // A step of zero must return the start and not the target.
  EXPECT_TRUE(approximately(rotateTowards(from, to, 0), from));
}

// ---- matrices

TEST(MathMatrices, TrsAndDecomposeRoundTrip) {
  struct Case {
    Vec3 pos;
    Vec3 euler;
    Vec3 scale;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {{1, 2, 3}, {10, 20, 30}, {2, 3, 4}},
      {{-5, 0, 9}, {0, 270, 0}, {0.5f, 0.5f, 0.5f}},
      {{0, 1, 0}, {80, 10, 5}, {-2, 1, 1}},  // mirrored
  };
  for (const Case& c : cases) {
    Quat r = eulerToQuat(c.euler);
    Mat4 m = trs(c.pos, r, c.scale);
    Vec3 p(0.3f, -1.2f, 2.0f);
    // The point is scaled first, then rotated, then moved. The 1 as fourth component is what lets
    // the matrix apply the translation.
    EXPECT_TRUE(near(Vec3(m * Vec4(p, 1)), c.pos + r * (c.scale * p), 1e-4f));
    Decomposed d = decompose(m);
    EXPECT_TRUE(near(d.position, c.pos));
    // A matrix shows that it mirrors but not along which axis, as other choices with another
    // rotation give the same matrix. The expected answer has the minus sign on x.
    EXPECT_TRUE(near(d.scale, c.scale, 1e-4f));
    EXPECT_TRUE(approximately(d.rotation, r, 0.01f));
  }
}

TEST(MathMatrices, DecomposeWithFlatAxesKeepsTheRestOfTheRotation) {
  Quat r = eulerToQuat({0, 90, 0});
  // The flattened axis can be rebuilt at right angles to the other two, so the whole rotation is
  // still known.
  Decomposed d = decompose(trs(Vec3(1), r, Vec3(1, 0, 1)));
  EXPECT_TRUE(near(d.scale, Vec3(1, 0, 1)));
  EXPECT_TRUE(approximately(d.rotation, r, 0.01f));
  d = decompose(trs(Vec3(1), r, Vec3(0, 0, 2)));
  EXPECT_TRUE(near(d.scale, Vec3(0, 0, 2)));
  // Only the z axis has any length left, which fixes where forward points but not the roll around
  // it, so nothing more is checked.
  EXPECT_TRUE(near(d.rotation * forward, right));
  d = decompose(trs(Vec3(1), r, Vec3(0)));
  // With all axes flat no rotation can be recovered; it just has to be free of NaN.
  EXPECT_TRUE(finite(d.rotation));
  EXPECT_EQ(d.scale, Vec3(0));
}

// ---- colours

TEST(MathColor, LerpClampsAndConstantsAreTheUsualOnes) {
  EXPECT_EQ(lerp(Color::black, Color::white, 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(lerp(Color::black, Color::white, 3.0f), Color::white);
  EXPECT_EQ(lerp(Color::red, Color::blue, -1.0f), Color::red);
  // Alpha is blended like the colour channels, from 0 for clear to 0.25 here.
  EXPECT_TRUE(approximately(lerp(Color::clear, Color::green, 0.25f), Color{0, 0.25f, 0, 0.25f}));
  EXPECT_EQ(Color::grey, (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(Color::clear.a, 0.0f);
  EXPECT_NE(Color::white, Color::grey);
  EXPECT_EQ(Color{}, Color::black);
}

}  // namespace
}  // namespace fl
