// The shake and follow cameras, and the small time-scale and fill-bar scripts of the mission.
#include "game/feedback/follow_cameras.h"

#include <gtest/gtest.h>

#include "game/feedback/action_bullet.h"
#include "game/mission/mission_scripts.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fl {
namespace {

// One frame at 60 a second. The tests mix single frames with runs in seconds, so their limits
// count on this length.
constexpr float Dt = 1.0f / 60.0f;

struct Cameras : ::testing::Test {
  std::unique_ptr<Engine> e;
  void load(Json objects) {
    Engine::Options o;
    o.loadBuildTable = false;
    e = std::make_unique<Engine>(o);
    LoadResult r = e->scenes().loadDocumentNow("cams.json", Json{{"objects", std::move(objects)}});
    ASSERT_TRUE(r.ok) << r.error;
    // The first frame runs here so that the scripts have started before a test changes anything.
    // The fixed-offset camera, for one, needs its offset taken before the player is moved.
    e->tick(Dt);
  }
  // Both accessors dereference what they find, so a wrong path or an absent component crashes the
  // test instead of failing a check.
  Transform& t(const char* path) { return e->find(path)->transform(); }
  template <class T>
  T& c(const char* path) { return *e->find(path)->getComponent<T>(); }
};

TEST_F(Cameras, ShakeCamWithoutNoiseLeavesItsObjectAlone) {
  // The two cameras differ in the kind of noise: one with None has to keep its pose exactly, and
  // one with Position has to move by no more than 0.1 in x and y. The small extra in those limits
  // covers float rounding around 1 and 2.
  load(Json::array({Json{{"name", "Cam"}, {"position", {1, 2, 3}}, {"rotation", {0, 30, 0}},
                         {"components", Json::array({Json{{"type", "ShakeCam"}, {"noiseType", "None"}}})}},
                    Json{{"name", "Shaky"}, {"position", {1, 2, 3}},
                         {"components", Json::array({Json{{"type", "ShakeCam"}, {"noiseType", "Position"}}})}}}));
  const Quat before = t("Cam").localRotation();
  e->run(2);
  EXPECT_EQ(t("Cam").localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(t("Cam").localRotation(), before);
  const Vec3 d = t("Shaky").localPosition() - Vec3(1, 2, 3);
  EXPECT_GT(glm::length(d), 0.0f);
  EXPECT_LE(std::abs(d.x), 0.1f + 1e-5f);
  EXPECT_LE(std::abs(d.y), 0.1f + 1e-5f);
}

TEST_F(Cameras, CameraShakeWithNoTimeLeftSitsOnItsWanderingRestPoint) {
  load(Json::array({Json{{"name", "Cam"}, {"position", {0, 1, 0}},
                         {"components", Json::array({Json{{"type", "CameraShake"}}})}}}));
  CameraShake& s = c<CameraShake>("Cam");
  EXPECT_EQ(s.originalPos, Vec3(0, 1, 0));
  // With the frame run by load this is about 0.47 s, just short of the half second at which the
  // rest point moves. The next 0.1 s takes it past that, and well short of a second move.
  e->run(0.45);
  EXPECT_EQ(t("Cam").localPosition(), Vec3(0, 1, 0));
  e->run(0.1);
  // Half a second on, the rest point has taken a random step of at most one unit, and so has the camera.
  const float step = glm::distance(t("Cam").localPosition(), Vec3(0, 1, 0));
  EXPECT_GT(step, 0.0f);
  EXPECT_LE(step, 1.0f);
  EXPECT_EQ(t("Cam").localPosition(), s.originalPos);
  // Time left on the shake switches the script from sitting on the rest point to easing towards
  // it. The camera is at most one unit from x = 0 and the rest point is now at 10, so a single
  // frame has to bring it closer without reaching it.
  s.shakeDuration = 1;
  s.originalPos = Vec3(10, 1, 0);
  const Vec3 from = t("Cam").localPosition();
  e->tick(Dt);
  EXPECT_GT(t("Cam").localPosition().x, from.x) << "while shaking it eases towards the rest point";
  EXPECT_LT(t("Cam").localPosition().x, 10);
}

TEST_F(Cameras, TheThirdPersonCameraFollowsBehindAndAboveItsTargetAndIdlesWithoutOne) {
  // The high damping values let the camera settle well within the second that is run. It ends 10
  // behind the target and 5 above it: (4, 0, 4) becomes (4, 5, -6). Lonely has the same script but
  // no target and must not move.
  load(Json::array({Json{{"name", "Target"}, {"position", {0, 0, 0}}},
                    Json{{"name", "Cam"}, {"position", {0, 5, -10}},
                         {"components", Json::array({Json{{"type", "Tps_CameraFollow"}, {"target", "Target"},
                                                          {"rotationDamping", 100}, {"heightDamping", 100}}})}},
                    Json{{"name", "Lonely"}, {"position", {7, 7, 7}},
                         {"components", Json::array({Json{{"type", "Tps_CameraFollow"}}})}}}));
  t("Target").setPosition(Vec3(4, 0, 4));
  e->run(1);
  EXPECT_NEAR(glm::distance(t("Cam").position(), Vec3(4, 5, -6)), 0, 0.05f);
  // A dot product above 0.999 means that the camera looks within about 2.6 degrees of its target.
  EXPECT_GT(glm::dot(t("Cam").forward(), glm::normalize(Vec3(4, 0, 4) - t("Cam").position())), 0.999f);
  EXPECT_EQ(t("Lonely").position(), Vec3(7, 7, 7));
}

TEST_F(Cameras, TheFixedOffsetCameraKeepsItsStartingOffset) {
  load(Json::array({Json{{"name", "Player"}, {"position", {0, 0, 0}}},
                    Json{{"name", "Cam"}, {"position", {2, 3, -4}},
                         {"components", Json::array({Json{{"type", "AnimPlayerFollowCam"}, {"player", "Player"}}})}}}));
  t("Player").setPosition(Vec3(10, 0, 10));
  e->tick(Dt);
  // The offset of (2, 3, -4) added to (10, 0, 10) gives (12, 3, 6). The match is exact after one
  // frame, so this camera does not ease.
  EXPECT_EQ(t("Cam").position(), Vec3(12, 3, 6));
}

TEST_F(Cameras, TheKillCameraBulletGainsFivePerFrameFromFortyFive) {
  load(Json::array({Json{{"name", "Bullet"},
                         {"components", Json::array({Json{{"type", "bulletAction"}}})},
                         {"children", Json::array({Json{{"name", "Cam"},
                                                        {"components", Json::array({Json{{"type", "CallAtionEvent"}}})}}})}}}));
  // The call is made on the child camera, and the script on the parent bullet answers it. It comes
  // after the frame in load, so the two ticks below are the first two of the flight: 45, then 45 +
  // 5 = 50.
  c<CallAtionEvent>("Bullet/Cam").CallAction();
  e->tick(Dt);
  EXPECT_FLOAT_EQ(c<bulletAction>("Bullet").speed, 45);
  e->tick(Dt);
  EXPECT_FLOAT_EQ(c<bulletAction>("Bullet").speed, 50);
}

TEST_F(Cameras, TheTimeScaleRampStopsAtTheFirstValueOfPointNineOrMore) {
  load(Json::array({Json{{"name", "Ramp"}, {"components", Json::array({Json{{"type", "ResumeTimeScale"}}})}}}));
  Time::setTimeScale(0.02f);
  c<ResumeTimeScale>("Ramp").ResumeTime();
  float last = Time::timeScale();
  int frames = 0;
  // The limit of 600 frames ends the loop if the ramp never starts or stalls. Inside it the scale
  // has to rise on each frame, so a pause on the way fails as well.
  while (Time::timeScale() < 0.9f && frames < 600) {
    e->tick(Dt);
    EXPECT_GT(Time::timeScale(), last);
    last = Time::timeScale();
    ++frames;
  }
  EXPECT_GE(Time::timeScale(), 0.9f);
  EXPECT_LT(frames, 60) << "the ramp speeds up as time returns";
  // The ramp may overshoot 0.9 by part of a step and keeps the value it reached. A further second
  // must leave exactly that value, neither rounded nor carried on to 1.
  const float reached = Time::timeScale();
  e->run(1);
  EXPECT_EQ(Time::timeScale(), reached);
}

TEST_F(Cameras, TheBarTestFillsByItsPositiveEntries) {
  load(Json::array({Json{{"name", "Bar"},
                         {"components", Json::array({Json{{"type", "Image"}, {"fillAmount", 0}},
                                                     Json{{"type", "BarTest"}, {"customVal", {3, 0, -2, 5}},
                                                          {"filledBar", "Bar"}}})}}}));
  // Entries are counted, not summed: 3 and 5 are positive, 0 and -2 are not, so 2 of 4 entries
  // fill the bar to 0.5.
  EXPECT_EQ(c<BarTest>("Bar").counted(), 2);
  EXPECT_FLOAT_EQ(c<Image>("Bar").fillAmount(), 0.5f);
}

TEST_F(Cameras, TheLevelProgressBarFillsByCurrentOverMaximumAndSaysSo) {
  // The capture begins before the scene is loaded, so messages from start-up are caught along with
  // the later one.
  LogCapture log;
  load(Json::array({Json{{"name", "Progress"},
                         {"components", Json::array({Json{{"type", "Image"}, {"fillAmount", 0}},
                                                     Json{{"type", "LevelProgressUI"}, {"uiFillImage", "Progress"},
                                                          {"current", 1}, {"maximum", 4}}})}}}));
  // The script publishes itself through a static pointer during load; the update below goes
  // through that pointer and would have nothing to call without it.
  ASSERT_TRUE(LevelProgressUI::instance);
  LevelProgressUI::instance->UpdateImageFillAmount();
  // Both inputs are whole numbers, and 1 / 4 in whole-number division would give 0, so this also
  // shows that the division is done in floats.
  EXPECT_FLOAT_EQ(c<Image>("Progress").fillAmount(), 0.25f);
  EXPECT_TRUE(log.contains("Fill0.25")) << "the fill is written as the float it is";
}

}  // namespace
}  // namespace fl
