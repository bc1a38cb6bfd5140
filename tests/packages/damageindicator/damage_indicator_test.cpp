// The damage indicator keeps one item per attacker, refreshed by each new blow and gone when its
// time is up, and says on which side of the view each attacker stands.
#include <gtest/gtest.h>

#include <memory>

#include "packages/damageindicator/damage_indicator.h"
#include "platform/engine.h"

namespace fl {
namespace {

// Loads an indicator that holds at most three items, and two attackers standing ten units to
// either side of the origin.
struct Hud : ::testing::Test {
  std::unique_ptr<Engine> e;
  void SetUp() override {
    Engine::Options o;
    o.loadBuildTable = false;
    e = std::make_unique<Engine>(o);
    Json hud{{"name", "Hud"}, {"layer", 5}, {"components", Json::array({Json{{"type", "DamageIndicator"}, {"maxItems", 3}}})}};
    Json a{{"name", "A"}, {"position", {10, 0, 0}}};
    Json b{{"name", "B"}, {"position", {-10, 0, 0}}};
    ASSERT_TRUE(e->scenes().loadDocumentNow("hud.json", Json{{"objects", {hud, a, b}}}).ok);
  }
  // Goes through the component's static instance, so it can be used only after SetUp has loaded
  // the document.
  DamageIndicator& hud() { return *DamageIndicator::instance; }
  SceneObject* obj(const char* n) { return e->find(n); }
  void seconds(double s) { e->run(s, 1.0f / 60.0f); }
};

TEST_F(Hud, OneItemPerAttackerRefreshedByEachBlowAndGoneWhenItsTimeIsUp) {
  hud().NewEntry(obj("A")->transform().position(), obj("A"), 2);
  hud().NewEntry(obj("B")->transform().position(), obj("B"), 2);
  seconds(1);
  // A's second blow finds the item of the same sender and renews it, so there are still two items
  // and not three.
  DamageIndicatorItem* again = hud().NewEntry(obj("A")->transform().position(), obj("A"), 2);
  ASSERT_EQ(hud().items().size(), 2u);
  EXPECT_EQ(again->gameObject().name, "DamageIndicator");
  EXPECT_EQ(again->gameObject().layer(), 5);
  seconds(0.5);
  // Half a second after the renewal 1.5 s of the 2 s are left, and alpha is that share: 1.5 / 2 =
  // 0.75.
  EXPECT_NEAR(again->alpha, 0.75f, 0.02f);
  // Now 2.1 s have passed since the first blows. B's 2 s are over, while A, renewed at 1 s, lasts
  // until 3 s.
  seconds(0.6);
  ASSERT_EQ(hud().items().size(), 1u) << "B's time is up, A's was renewed";
  EXPECT_EQ(hud().items()[0]->sender.get(), obj("A"));
  seconds(1);
  EXPECT_TRUE(hud().items().empty());
}

TEST_F(Hud, BlowsWithoutAnAttackerEachGetAnItemAndTheOldestMakesRoom) {
  for (int i = 0; i < 4; ++i) {
    // With no sender there is nothing to match, so each blow adds an item. The fourth goes over
    // the limit of three and pushes out the one with x = 0, leaving x = 1 at the front.
    hud().NewEntry(Vec3(i, 0, 0), nullptr);
    e->tick(1.0f / 60.0f);
  }
  std::vector<DamageIndicatorItem*> items = hud().items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.front()->direction, Vec3(1, 0, 0));
  EXPECT_EQ(items.back()->timeToShow, 7) << "0 asks for the indicator's own time";
  hud().Clear();
  e->tick(1.0f / 60.0f);
  EXPECT_TRUE(hud().items().empty());
}

TEST_F(Hud, TheAngleSaysWhereTheAttackerStandsAndFollowsHimWhileHeLives) {
  SceneObject& view = e->createObject("View");  // at the origin, looking along +z
  DamageIndicatorItem* a = hud().NewEntry(obj("A")->transform().position(), obj("A"));
  DamageIndicatorItem* b = hud().NewEntry(obj("B")->transform().position(), obj("B"));
  // Angles are in degrees from the view's forward direction, positive to the right: A at +x gives
  // 90 and B at -x gives -90.
  EXPECT_NEAR(a->screenAngle(view.transform()), 90, 1e-3f);
  EXPECT_NEAR(b->screenAngle(view.transform()), -90, 1e-3f);
  obj("A")->transform().setPosition(Vec3(0, 5, -10));
  // Straight behind may come out as 180 or -180, so the sign is dropped. The attacker is also 5
  // units up, which does not change the angle.
  EXPECT_NEAR(std::fabs(a->screenAngle(view.transform())), 180, 1e-3f);
  // Once the sender is gone the angle falls back to the position given to NewEntry, (10, 0, 0),
  // which is 90 again, and not to his last place behind the view.
  e->destroy(*obj("A"));
  e->tick(1.0f / 60.0f);
  EXPECT_NEAR(a->screenAngle(view.transform()), 90, 1e-3f) << "a gone attacker is shown where he was hit from";
}

}  // namespace
}  // namespace fl
