// The path cart rides its path at its speed, stops at the ends of an open path and goes round a
// looped one; switched off it stays put. The follow camera keeps behind and above its target.
#include <gtest/gtest.h>

#include <memory>

#include "packages/camerapath/path_cart.h"
#include "packages/camerapath/smooth_follow.h"
#include "platform/engine.h"

namespace fl {
namespace {

struct Rig : ::testing::Test {
  std::unique_ptr<Engine> e;
  void load(bool looped, float position, float speed) {
    Engine::Options o;
    o.loadBuildTable = false;
    e = std::make_unique<Engine>(o);
    Json path{{"name", "Path"}, {"position", {0, 10, 0}},
              {"components", Json::array({Json{{"type", "CameraPath"}, {"m_Looped", looped},
                                               {"m_Waypoints", {{0, 0, 0}, {0, 0, 30}, {40, 0, 30}}}}})}};
    Json cart{{"name", "Cart"},
              {"components", Json::array({Json{{"type", "PathCart"}, {"m_Path", "Path"}, {"m_Position", position},
                                               {"m_Speed", speed}}})}};
    ASSERT_TRUE(e->scenes().loadDocumentNow("rig.json", Json{{"objects", {path, cart}}}).ok);
  }
  PathCart& cart() { return *e->find("Cart")->getComponent<PathCart>(); }
  Vec3 at() { return e->find("Cart")->transform().position(); }
  void seconds(double s) { e->run(s, 1.0f / 60.0f); }
};

TEST_F(Rig, RidesAtItsSpeedFacingAlongThePath) {
  load(false, 0, 10);
  seconds(1);
  EXPECT_NEAR(cart().m_Position, 10, 0.2f);
  EXPECT_NEAR(at().z, cart().m_Position, 1e-4f);
  EXPECT_FLOAT_EQ(at().y, 10) << "the path's own placement counts";
  EXPECT_NEAR(e->find("Cart")->transform().forward().z, 1, 1e-5f);
  seconds(3);  // round the corner onto the second leg
  EXPECT_NEAR(at().z, 30, 1e-4f);
  EXPECT_NEAR(at().x, cart().m_Position - 30, 1e-3f);
  EXPECT_NEAR(e->find("Cart")->transform().forward().x, 1, 1e-5f);
}

TEST_F(Rig, AnOpenPathStopsAtItsEndsAndALoopGoesRound) {
  struct Case {
    bool looped;
    float start, speed, expected;
  };
  // Open: 70 long. Looped: 120 long (the closing leg is 50).
  for (const Case& c : {Case{false, 60, 20, 70}, Case{false, 5, -20, 0}, Case{true, 110, 20, 10},
                        Case{true, 5, -20, 105}}) {
    load(c.looped, c.start, c.speed);
    seconds(1.0);
    EXPECT_NEAR(cart().m_Position, c.expected, 0.4f) << c.looped << " " << c.start;
  }
}

TEST_F(Rig, SwitchedOffTheCartLeavesItsObjectAlone) {
  load(false, 0, 10);
  seconds(0.5);
  cart().setEnabled(false);
  const Vec3 stop = at();
  e->find("Cart")->transform().setPosition(stop + Vec3(0, -3, 0));  // a falling wreck
  seconds(1);
  EXPECT_EQ(at(), stop + Vec3(0, -3, 0));
}

TEST_F(Rig, AFollowCameraSettlesBehindAndAboveItsTarget) {
  load(false, 0, 0);
  SceneObject& cam = e->createObject("Cam");
  SmoothFollow& f = cam.addComponent<SmoothFollow>();
  f.target = &e->find("Cart")->transform();
  seconds(5);
  // The cart sits at the path's start (0, 10, 0) facing +z.
  EXPECT_NEAR(cam.transform().position().z, -10, 0.05f);
  EXPECT_NEAR(cam.transform().position().y, 15, 0.05f);
  f.BackOff(15, 10);
  seconds(5);
  EXPECT_NEAR(cam.transform().position().z, -15, 0.05f);
  EXPECT_NEAR(cam.transform().position().y, 20, 0.05f);
  EXPECT_GT(cam.transform().forward().z, 0.5f) << "looking at the target";
}

}  // namespace
}  // namespace fl
