// The HUD's radar: where a target is drawn for the view's heading, which targets the blips go to,
// and the count.
#include "packages/hudnav/hud_navigation.h"

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fl {
namespace {

// Fixture that loads a camera, a 100 x 100 radar with two blips and five named objects around the
// view, then ticks once and takes the component from HudNavigation::instance. The tests call its
// place() and refresh() directly and read the result off the blips and the count text.
struct Radar : ::testing::Test {
  std::unique_ptr<Engine> e;
  HudNavigation* radar = nullptr;

  void SetUp() override {
    Engine::Options o;
    o.loadBuildTable = false;
    e = std::make_unique<Engine>(o);
    // Two blips for three enemies in range, so the count can exceed what is drawn. They start
    // inactive, and the radar is given them as refs that spell the full path from the canvas.
    Json blips = Json::array(), refs = Json::array();
    for (int i = 0; i < 2; ++i) {
      blips.push_back(Json{{"name", "Blip" + std::to_string(i)}, {"active", false},
                           {"components", Json::array({Json{{"type", "UiRect"}, {"size", {8, 8}}}})}});
      refs.push_back(Json{{"ref", "Canvas/Radar/Blip" + std::to_string(i)}});
    }
    blips.push_back(Json{{"name", "Count"}, {"components", Json::array({Json{{"type", "Text"}}})}});
    Json objects = Json::array({
        Json{{"name", "View"}, {"tag", "MainCamera"}, {"components", Json::array({Json{{"type", "Camera"}}})}},
        Json{{"name", "Canvas"},
             {"components", Json::array({Json{{"type", "Canvas"}}})},
             {"children", Json::array({Json{{"name", "Radar"},
                                            {"components", Json::array({Json{{"type", "UiRect"}, {"size", {100, 100}}},
                                                                        Json{{"type", "HudNavigation"},
                                                                             {"radarRadius", 60},
                                                                             {"maxRadius", 120},
                                                                             {"radarSize", 50},
                                                                             {"blips", refs},
                                                                             {"countText", {{"ref", "Canvas/Radar/Count"}}}}})},
                                            {"children", blips}}})}},
    });
    // Their distances from the view are 12, 30, 90, 130 and 5. Friend is the nearest, so it would
    // take the first blip if the hook did not turn it away.
    for (auto [name, x, z] : {std::tuple{"EnemyNear", 0.0, 12.0}, {"EnemyRight", 30.0, 0.0}, {"EnemyFar", 0.0, -90.0},
                              {"EnemyGone", 0.0, 130.0}, {"Friend", 0.0, 5.0}})
      objects.push_back(Json{{"name", name}, {"position", {x, 0, z}}});
    LoadResult r = e->scenes().loadDocumentNow("radar.json", Json{{"objects", objects}});
    ASSERT_TRUE(r.ok) << r.error;
    // Set before the first tick, because without a hook nothing counts as a target. It is shared
    // by the whole program and outlives the fixture, hence the reset in TearDown.
    HudNavigation::targetHook() = [](const SceneObject& o) { return o.name.rfind("Enemy", 0) == 0; };
    e->tick(1.0f / 60);
    radar = HudNavigation::instance.get();
    ASSERT_NE(radar, nullptr);
  }
  void TearDown() override { HudNavigation::targetHook() = nullptr; }

  Vec3 blip(int i) { return e->find("Canvas/Radar/Blip" + std::to_string(i))->transform().localPosition(); }
  // A switched-off object is not found, so null means hidden. blip() dereferences the same lookup,
  // so it may be called only for a blip that is shown.
  bool shown(int i) { return e->find("Canvas/Radar/Blip" + std::to_string(i)) != nullptr; }
  std::string count() { return e->find("Canvas/Radar/Count")->getComponent<Text>()->text; }
};

TEST_F(Radar, ATargetIsDrawnAtItsBearingFromTheHeadingAndPinnedToTheRimOutToTheMaximum) {
  struct Case {
    float dx, dz, yaw;
    bool shown;
    Vec2 at;
  };
  // Inside the radius the offset is distance / radarRadius * radarSize: 30 / 60 * 50 = 25. From 60
  // to 120 the length stays at 50 and only the bearing counts.
  for (const Case& c : {Case{0, 30, 0, true, {0, 25}}, Case{30, 0, 0, true, {25, 0}}, Case{-30, 0, 0, true, {-25, 0}},
                        Case{30, 0, 90, true, {0, 25}},   // facing +X, a target there is straight ahead
                        Case{0, 30, 90, true, {-25, 0}},  // and one along +Z is on the left
                        Case{0, -90, 0, true, {0, -50}},  // beyond the rim: on it
                        Case{0, 120, 0, true, {0, 50}}, Case{0, 121, 0, false, {}}}) {
    // Starts far from any expected point, so a call that returns true without writing the position
    // fails the distance check.
    Vec2 at(99);
    EXPECT_EQ(radar->place(c.dx, c.dz, c.yaw, at), c.shown) << c.dx << "," << c.dz << " yaw " << c.yaw;
    if (c.shown) {
      EXPECT_LT(glm::distance(at, c.at), 1e-3f) << c.dx << "," << c.dz << " yaw " << c.yaw;
    }
  }
  // Both limits have to grow, as the old maximum of 120 would refuse a target at 150. Now 150 /
  // 300 * 50 gives 25.
  radar->radarRadius = radar->maxRadius = 300;
  Vec2 at;
  ASSERT_TRUE(radar->place(0, 150, 0, at));
  EXPECT_LT(glm::distance(at, Vec2(0, 25)), 1e-3f) << "a wider radar draws the same target nearer the centre";
}

TEST_F(Radar, TheNearestTargetsTakeTheBlipsAndTheCountFollowsThem) {
  radar->refresh();
  EXPECT_EQ(count(), "敌人 3") << "near, right and far; not the one past the maximum, not the friend";
  ASSERT_TRUE(shown(0) && shown(1));
  // EnemyNear at 12 is drawn at 12 / 60 * 50 = 10.
  EXPECT_LT(glm::distance(Vec2(blip(0)), Vec2(0, 10)), 1e-3f) << "the nearest first";
  EXPECT_LT(glm::distance(Vec2(blip(1)), Vec2(25, 0)), 1e-3f);
  e->find("EnemyNear")->setActive(false);
  e->find("EnemyRight")->setActive(false);
  radar->refresh();
  EXPECT_EQ(count(), "敌人 1");
  // With the two nearer enemies gone, EnemyFar moves up to the first blip and sits on the rim
  // behind the view.
  EXPECT_LT(glm::distance(Vec2(blip(0)), Vec2(0, -50)), 1e-3f);
  EXPECT_FALSE(shown(1));
  // The view turns round: the far one is now ahead, after the next refresh.
  e->find("View")->transform().setRotation(eulerToQuat(Vec3(0, 180, 0)));
  // No refresh() call here: the radar has to redraw by itself within 0.2 s of play.
  e->run(0.2);
  EXPECT_LT(glm::distance(Vec2(blip(0)), Vec2(0, 50)), 1e-3f);
  HudNavigation::targetHook() = nullptr;
  radar->refresh();
  EXPECT_EQ(count(), "敌人 0") << "without the game's word nothing is a target";
  EXPECT_FALSE(shown(0));
}

}  // namespace
}  // namespace fl
