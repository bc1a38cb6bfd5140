// Rewarded videos: the second network first, the mobile network as fallback, the give-up after
// 20 s, and payouts decided by the scene open when the video pays.
#include "ads_world.h"
#include "game/shell/keys.h"

namespace fl {
namespace {

struct Rewarded : AdsWorld {
  void openMenuWith(int coins) {
    start();
    // The balance lives in the engine's prefs, so it can be written only once start() has made the
    // engine.
    keys::TotalCoins.write(e->prefs(), coins);
    openMenu();
  }
  int coins() { return keys::TotalCoins.read(e->prefs()); }
};

// In the menu, 1 to 4 each pick one payout, while 0 and 5 pay nothing. Among these cases only
// selector 1 changes the balance: 100 becomes 350.
TEST_F(Rewarded, MenuSelectorPicksThePayout) {
  struct Case {
    int selector;
    std::vector<std::string> paid;
    int coinsAdded;
  };
  const Case cases[] = {
      {1, {"ShowTotalCoins"}, 250}, {2, {"RewardLevel"}, 0}, {3, {"AdSpinner"}, 0},
      {4, {"StartSpinOnAD"}, 0},    {0, {}, 0},              {5, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    RewardProbe::calls.clear();
    openMenuWith(100);
    mgr().newRewardIndex = c.selector;
    // In scene 2 this value pays doublescore, so a mix-up of the selectors would show in the paid
    // list.
    mgr().RewardIndex = 1;  // the mission's selector must not count in the menu
    mgr().ShowRewardedVideoAd();
    EXPECT_TRUE(cover().activeSelf());
    run(8);
    EXPECT_EQ(methodsPaid(), c.paid);
    EXPECT_EQ(coins(), 100 + c.coinsAdded);
    EXPECT_FALSE(cover().activeSelf());
    EXPECT_EQ(mgr().newRewardIndex, c.selector) << "selectors are not reset";
    for (auto& call : RewardProbe::calls) EXPECT_EQ(call.thread, std::this_thread::get_id());
    e.reset();
  }
}

// The menu's +250 on a balance near the store's limit stops at the limit instead of wrapping.
TEST_F(Rewarded, ACoinRewardOnALargeBalanceStopsAtTheLimit) {
  // This is only 47 below the limit: 2147483600 + 250 would be 2147483850, past 2147483647.
  openMenuWith(2147483600);
  mgr().newRewardIndex = 1;
  mgr().ShowRewardedVideoAd();
  run(8);
  EXPECT_EQ(coins(), 2147483647);
}

// The payout is picked when the reward arrives, not at the press. Picked in the menu it would be
// ShowTotalCoins and 350 coins; picked in scene 2 it is RewardSkipLevel and the balance stays at
// 100.
TEST_F(Rewarded, VideoStartedInTheMenuPaysByTheMissionSelectorWhenItEndsThere) {
  openMenuWith(100);
  mgr().newRewardIndex = 1;
  mgr().RewardIndex = 2;
  mgr().ShowRewardedVideoAd();
  run(1);  // playing now
  e->scenes().loadScene(2);
  run(8);
  ASSERT_EQ(e->scenes().activeSceneIndex(), 2);
  EXPECT_EQ(methodsPaid(), std::vector<std::string>{"RewardSkipLevel"});
  EXPECT_EQ(coins(), 100);
}

TEST_F(Rewarded, MissionSelectorAndOtherScenes) {
  openMenuWith(0);
  e->scenes().loadScene(2);
  run(0.5);
  mgr().RewardIndex = 1;
  mgr().ShowRewardedVideoAd();
  run(8);
  EXPECT_EQ(methodsPaid(), std::vector<std::string>{"doublescore"});

  // The team-match scene has no rewards of its own.
  RewardProbe::calls.clear();
  e->scenes().loadScene(3);
  run(0.5);
  // RewardIndex is still 1 from the mission, so both selectors name a payout and scene 3 must
  // ignore both.
  mgr().newRewardIndex = 1;
  mgr().ShowRewardedVideoAd();
  run(15);
  EXPECT_TRUE(RewardProbe::calls.empty());
  EXPECT_EQ(coins(), 0);
}

TEST_F(Rewarded, SkippedVideoOnTheSecondNetworkPaysNothing) {
  ads::UnitBehaviour skip;
  skip.skipped = true;
  secondConfig.units[New_AdsManager::RewardedPlacement] = skip;
  openMenuWith(0);
  mgr().newRewardIndex = 2;
  mgr().ShowRewardedVideoAd();
  run(8);
  EXPECT_TRUE(RewardProbe::calls.empty());
  EXPECT_FALSE(cover().activeSelf());
}

TEST_F(Rewarded, SecondNetworkFailureFallsBackToTheMobileNetwork) {
  secondConfig.defaults.loadFailure = ads::noFillError();
  openMenuWith(0);
  mgr().newRewardIndex = 3;
  mgr().ShowRewardedVideoAd();
  // Stops on the frame where the fallback load is seen, before the view ends; after the 8 s run
  // the same flag must be down again.
  ASSERT_TRUE(runUntil([&] { return mgr().mobileRewardedLoaded; }, 5));
  EXPECT_EQ(countInHistory("load rewarded rewarded-unit"), 1u);
  EXPECT_FALSE(mgr().secondRewardedLoaded);
  run(8);
  EXPECT_EQ(methodsPaid(), std::vector<std::string>{"AdSpinner"});
  EXPECT_FALSE(mgr().mobileRewardedLoaded);
  EXPECT_FALSE(cover().activeSelf());
  EXPECT_FALSE(mgr().isInvoking("CheckIfCanShowVideo")) << "the give-up was cancelled when it loaded";
}

TEST_F(Rewarded, MobileVideoClosedEarlyClosesTheCoverWithoutPaying) {
  secondConfig.defaults.loadFailure = ads::noFillError();
  ads::UnitBehaviour skip;
  skip.skipped = true;
  // The skip is set on the mobile unit because the second network fails to load here and has no
  // video to play.
  mobileConfig.units["rewarded-unit"] = skip;
  openMenuWith(0);
  mgr().newRewardIndex = 1;
  mgr().ShowRewardedVideoAd();
  run(10);
  EXPECT_TRUE(RewardProbe::calls.empty());
  EXPECT_EQ(coins(), 0);
  EXPECT_FALSE(cover().activeSelf());
}

TEST_F(Rewarded, NoVideoWithinTwentySecondsGivesUpAndOneGiveUpCancelsAll) {
  ads::UnitBehaviour slow;
  slow.latency = 100;  // never in time
  secondConfig.units[New_AdsManager::RewardedPlacement] = slow;
  openMenuWith(0);
  mgr().newRewardIndex = 1;
  mgr().ShowRewardedVideoAd();
  run(5);
  mgr().ShowRewardedVideoAd();  // a second press re-schedules the give-up
  run(14.5);  // 19.5 s after the first press
  EXPECT_TRUE(cover().activeSelf());
  EXPECT_TRUE(mgr().canShowRewarded);
  run(1);  // the first give-up
  EXPECT_FALSE(cover().activeSelf());
  EXPECT_FALSE(mgr().canShowRewarded);
  EXPECT_FALSE(mgr().isInvoking("CheckIfCanShowVideo"));
  // Runs on to 30.5 s, past the time of the cancelled give-up, to see that nothing pays late.
  run(10);
  EXPECT_TRUE(RewardProbe::calls.empty());
}

// Moving the clock by hand raises the callbacks without a tick, so the reward and the close stay
// queued: coins remain 0 and the cover stays up until the dispatch, which delivers both.
TEST_F(Rewarded, PayoutWaitsForTheMainThread) {
  openMenuWith(0);
  mgr().newRewardIndex = 1;
  mgr().ShowRewardedVideoAd();
  ASSERT_TRUE(runUntil([&] { return mgr().secondRewardedLoaded; }, 5));
  ads::AdClock& clock = services().clock();
  clock.advanceTo(clock.now() + 10);  // the whole view is over on the worker
  EXPECT_EQ(coins(), 0);
  EXPECT_TRUE(cover().activeSelf());
  clock.dispatchMainThread();
  EXPECT_EQ(coins(), 250);
  EXPECT_FALSE(cover().activeSelf());
}

}  // namespace
}  // namespace fl
