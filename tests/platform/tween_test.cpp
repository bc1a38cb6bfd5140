// Tweens: ease end points, timing with a delay, one completion, cancelling, and game time against
// unscaled time.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace fl {
namespace {

// The end-point test below loops over this hand-written list, so an ease added to the enum is
// checked there only once it is entered here too.
constexpr Ease allEases[] = {Ease::Linear,    Ease::InQuad,     Ease::OutQuad,      Ease::InOutQuad,
                             Ease::InCubic,   Ease::OutCubic,   Ease::InOutCubic,   Ease::InSine,
                             Ease::OutSine,   Ease::InOutSine,  Ease::InBack,       Ease::OutBack,
                             Ease::InOutBack, Ease::InElastic,  Ease::OutElastic,   Ease::InOutElastic,
                             Ease::InBounce,  Ease::OutBounce,  Ease::InOutBounce};

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOne) {
  for (Ease e : allEases) {
    SCOPED_TRACE(static_cast<int>(e));
    EXPECT_EQ(applyEase(e, 0), 0);
    EXPECT_EQ(applyEase(e, 1), 1);
    // Progress outside 0..1 is clamped, and the comparison is exact: -0.5 gives 0 and 2 gives 1,
    // even for eases that overshoot in between.
    EXPECT_EQ(applyEase(e, -0.5f), 0);
    EXPECT_EQ(applyEase(e, 2), 1);
    // Near the ends the curve is near its end values (no jump at either end).
    EXPECT_NEAR(applyEase(e, 1e-4f), 0, 0.01f);
    EXPECT_NEAR(applyEase(e, 1 - 1e-4f), 1, 0.01f);
  }
}

// The expected values follow from the usual formulas. InOutQuad at 0.25 is 2 * 0.25² = 0.125,
// OutCubic at 0.5 is 1 - 0.5³ = 0.875, and OutBounce at 0.5 is 7.5625 * (0.5 - 1.5/2.75)² + 0.75 =
// 0.765625.
TEST(Ease, ShapesInBetween) {
  struct Case {
    Ease e;
    float t, v;
  } cases[] = {{Ease::Linear, 0.3f, 0.3f},      {Ease::InQuad, 0.5f, 0.25f},   {Ease::OutQuad, 0.5f, 0.75f},
               {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InOutQuad, 0.5f, 0.5f}, {Ease::InCubic, 0.5f, 0.125f},
               {Ease::OutCubic, 0.5f, 0.875f},   {Ease::InOutSine, 0.5f, 0.5f}, {Ease::OutBounce, 0.5f, 0.765625f}};
  for (const Case& c : cases) EXPECT_NEAR(applyEase(c.e, c.t), c.v, 1e-5f) << static_cast<int>(c.e);
  // Back and elastic go past their ends on the way.
  EXPECT_LT(applyEase(Ease::InBack, 0.2f), 0);
  EXPECT_GT(applyEase(Ease::OutBack, 0.8f), 1);
  EXPECT_GT(applyEase(Ease::OutElastic, 0.1f), 1);
}

// Gives each test its own engine with one object to move. The engine must stay declared ahead of
// strip, whose initializer calls it.
struct TweenFixture : ::testing::Test {
  Engine e{[] {
    Engine::Options o;
    o.loadBuildTable = false;
    return o;
  }()};
  SceneObject& strip = e.createObject("Strip");
  // Tests count time in these steps of 1/60 s, so frames(30) is half a second and a 0.25 s tween
  // takes 15 frames.
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.tick(1 / 60.0f);
  }
  float x() const { return strip.transform().localPosition().x; }
};

TEST_F(TweenFixture, MovesFromWhereItIsToTheTargetAndCompletesOnce) {
  strip.transform().setLocalPosition({-100, 7, 3});
  int completed = 0;
  TweenHandle h = Tween::moveLocal(strip, TweenAxis::X, 100, 1).setOnComplete([&] { ++completed; });
  ASSERT_TRUE(h);
  EXPECT_FLOAT_EQ(x(), -100) << "nothing moves inside the starting call";
  frames(30);
  // Half of the way from -100 to 100. One frame covers about 3.3 units, so the tolerance of 0.5
  // also catches a tween that runs a frame early or late.
  EXPECT_NEAR(x(), 0, 0.5f);
  EXPECT_TRUE(Tween::isTweening(h.id()));
  frames(30);
  EXPECT_FLOAT_EQ(x(), 100) << "lands exactly on the target on its last frame";
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(Tween::isTweening(strip));
  // Runs on past the end to show that the completion is not called again and the position stays
  // put.
  frames(30);
  EXPECT_EQ(completed, 1);
  EXPECT_FLOAT_EQ(x(), 100);
  EXPECT_EQ(strip.transform().localPosition().y, 7) << "other axes untouched";
  EXPECT_EQ(strip.transform().localPosition().z, 3);
}

TEST_F(TweenFixture, EaseShapesTheWay) {
  Tween::moveLocal(strip, TweenAxis::X, 1, 1).setEase(Ease::InQuad);
  frames(30);
  // Half-way in time gives 0.5² = 0.25; a linear tween would be at 0.5, and one frame more would
  // already give about 0.267.
  EXPECT_NEAR(x(), 0.25f, 0.01f);
}

TEST_F(TweenFixture, DelayHoldsTheStartAndTheStartValueIsReadWhenItEnds) {
  int completed = 0;
  Tween::moveLocal(strip, TweenAxis::Y, 10, 0.5f).setDelay(0.5f).setOnComplete([&] { ++completed; });
  frames(15);
  EXPECT_EQ(strip.transform().localPosition().y, 0);
  strip.transform().setLocalPosition({0, 4, 0});  // moved during the delay
  // 29 frames in all, one short of the 30 that the delay lasts, so the value set by hand must
  // still stand.
  frames(14);
  EXPECT_EQ(strip.transform().localPosition().y, 4);
  frames(16);  // 0.5 s delay + a quarter of the run
  // At frame 45 the tween has run 0.25 s of its 0.5 s, so y is half-way from 4 to 10, at 7. Had
  // the start been read when the tween was made, it would be half-way from 0, at 5.
  EXPECT_NEAR(strip.transform().localPosition().y, 4 + 6 * 0.5f, 0.3f);
  frames(15);
  EXPECT_FLOAT_EQ(strip.transform().localPosition().y, 10);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenFixture, CancelledTweensStopWhereTheyAreWithoutCompleting) {
  auto& other = e.createObject("Other");
  int completed = 0;
  TweenHandle a = Tween::moveLocal(strip, TweenAxis::X, 10, 1).setOnComplete([&] { ++completed; });
  Tween::moveLocal(strip, TweenAxis::Y, 10, 1).setOnComplete([&] { ++completed; });
  TweenHandle c = Tween::moveLocal(other, TweenAxis::X, 10, 1).setOnComplete([&] { ++completed; });
  frames(6);
  // Cancelling by object ends both its X and Y tweens and returns how many there were; cancelling
  // by id, further down, returns whether that tween was still running.
  EXPECT_EQ(Tween::cancel(strip), 2);
  float stoppedAt = x();
  EXPECT_GT(stoppedAt, 0);
  frames(120);
  EXPECT_EQ(x(), stoppedAt);
  EXPECT_FALSE(Tween::isTweening(a.id()));
  EXPECT_EQ(completed, 1) << "only the other object's tween completed";
  EXPECT_FALSE(Tween::cancel(c.id())) << "already finished";
  EXPECT_FALSE(Tween::cancel(a.id()));

  TweenHandle d = Tween::moveLocal(other, TweenAxis::Z, 5, 1);
  EXPECT_TRUE(Tween::cancel(d.id()));
  d.setOnComplete([&] { ++completed; });  // a handle to an ended tween does nothing
  frames(120);
  EXPECT_EQ(other.transform().localPosition().z, 0);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenFixture, PausedGameTimeHoldsGameTweensButNotUnscaledOnes) {
  auto& menu = e.createObject("Menu");
  int gameDone = 0, menuDone = 0;
  Tween::moveLocal(strip, TweenAxis::X, 1, 0.5f).setOnComplete([&] { ++gameDone; });
  Tween::moveLocal(menu, TweenAxis::X, 1, 0.5f).setDelay(0.25f).setUnscaledTime().setOnComplete([&] { ++menuDone; });
  Time::setTimeScale(0);
  // One second of unscaled time, enough for the menu's 0.25 s delay and 0.5 s run, while the strip
  // makes no progress and later still needs its full 30 frames.
  frames(60);
  EXPECT_EQ(x(), 0);
  EXPECT_EQ(gameDone, 0);
  EXPECT_FLOAT_EQ(menu.transform().localPosition().x, 1);
  EXPECT_EQ(menuDone, 1);
  Time::setTimeScale(1);
  frames(30);
  EXPECT_FLOAT_EQ(x(), 1);
  EXPECT_EQ(gameDone, 1);
}

TEST_F(TweenFixture, ADestroyedTargetEndsItsTweenSilently) {
  int completed = 0;
  Tween::moveLocal(strip, TweenAxis::X, 10, 0.5f).setOnComplete([&] { ++completed; });
  frames(3);
  e.destroy(strip);
  // The strip reference is dead from here on, so x() must not be called; only the counters are
  // checked.
  frames(60);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(Tween::count(), 0);
}

TEST_F(TweenFixture, ACompletionMayStartTheNextRoundAsALoop) {
  // A shine strip sweeping across a button: back to the start at once, then again.
  const float offset = 50;
  strip.transform().setLocalPosition({-offset, 0, 0});
  int rounds = 0;
  // The completion holds sweep and rounds by reference and a round is always left running, so no
  // frame may run once these locals are gone.
  std::function<void()> sweep = [&] {
    Tween::moveLocal(strip, TweenAxis::X, offset, 0.25f).setOnComplete([&] {
      ++rounds;
      strip.transform().setLocalPosition({-offset, 0, 0});
      sweep();
    });
  };
  sweep();
  frames(15);
  EXPECT_EQ(rounds, 1);
  EXPECT_FLOAT_EQ(x(), -offset) << "the new round starts next frame";
  frames(1);
  EXPECT_GT(x(), -offset);
  // With the single frame before, this makes the 15 frames of the second round.
  frames(14);
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(Tween::count(), 1);
}

TEST_F(TweenFixture, AnchoredPositionAndPlainValues) {
  auto& panel = e.createObject("Panel");
  auto& rect = panel.addComponent<UiRect>();
  rect.setAnchoredPosition({0, -300});
  Tween::moveAnchored(panel, TweenAxis::Y, 0, 0.5f).setEase(Ease::OutBack);
  std::vector<float> seen;
  Tween::value(panel, 2, 4, 0.1f, [&](float v) { seen.push_back(v); });
  frames(30);
  EXPECT_FLOAT_EQ(rect.anchoredPosition().y, 0);
  EXPECT_EQ(rect.anchoredPosition().x, 0);
  // 0.1 s is six frames with one call each. The first call comes after a sixth of the way, 2 +
  // 2/6, not at the start value 2, and none follow the end. The assertion also guards front() and
  // back() against an empty vector.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_NEAR(seen.front(), 2 + 2 / 6.0f, 1e-4f);
  EXPECT_FLOAT_EQ(seen.back(), 4);

  auto& bare = e.createObject("Bare");
  LogCapture log;
  // An object without a UiRect gets a handle that tests false, and a log message naming the
  // object. The capture has to exist before this call.
  EXPECT_FALSE(Tween::moveAnchored(bare, TweenAxis::X, 1, 1));
  EXPECT_TRUE(log.containsSubstring("Bare"));
}

TEST_F(TweenFixture, ZeroDurationLandsOnTheNextFrameAndAllowsSetFrom) {
  int completed = 0;
  Tween::moveLocal(strip, TweenAxis::X, 3, 0).setOnComplete([&] { ++completed; });
  frames(1);
  EXPECT_FLOAT_EQ(x(), 3);
  EXPECT_EQ(completed, 1);
  Tween::moveLocal(strip, TweenAxis::X, 10, 1).setFrom(-10);
  frames(30);
  // Half-way from -10 to 10 is 0; starting from the current 3 instead would give 6.5.
  EXPECT_NEAR(x(), 0, 0.5f);
}

}  // namespace
}  // namespace fl
