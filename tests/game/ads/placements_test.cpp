// Banner rotation, the rectangle banner, interstitial shows and refills, and analytics events.
#include "ads_world.h"
#include "platform/log.h"

namespace fl {
namespace {

using Placements = AdsWorld;

TEST_F(Placements, RotationShowsLoadedBannersInTurnAndPassesOverFailedOnes) {
  mobileConfig.units["banner-b"].loadFailure = ads::noFillError();
  start();
  // A failed load raises loadToNextRect too, so this waits for banner-b's result, not for a banner
  // that can be shown.
  ASSERT_TRUE(runUntil([&] { return mgr().list_of_Banner_Refrence_Class[1].loadToNextRect; }, 5));
  auto& slots = mgr().list_of_Banner_Refrence_Class;
  // Find the moment banner-a goes up, then time its stay and the pass over banner-b.
  ASSERT_TRUE(runUntil([&] { return slots[0].Banner->isDisplayed(); }, 40));
  // Both later checks measure from here: 30 s up, then 0.3 + 0.3 s down, puts the return at 30.6
  // s. The tolerance of 0.1 s is six frames of 1/60 s.
  const double shownAt = e->time().time;
  ASSERT_TRUE(runUntil([&] { return !slots[0].Banner->isDisplayed(); }, 40));
  EXPECT_NEAR(e->time().time - shownAt, 30.0, 0.1);
  ASSERT_TRUE(runUntil([&] { return slots[0].Banner->isDisplayed(); }, 5));
  // 0.3 s after banner-a, 0.3 s for the failed banner-b.
  EXPECT_NEAR(e->time().time - shownAt, 30.6, 0.1);
  EXPECT_FALSE(slots[1].Banner->isDisplayed());

  // Paused game: the rotation holds.
  const int index = mgr().bannerLoadedIndex;
  // 40 s outlasts a 30 s stay and its gaps, so a rotation still being timed would have moved the
  // index.
  e->time().timeScale = 0;
  run(40);
  EXPECT_EQ(mgr().bannerLoadedIndex, index);
}

// The index selects the slot to show and each hide moves it on: show at 0, hide to 1, hide to 2,
// show wraps to 0, hide to 1. That is why the flagged show at the end puts up slot 1.
TEST_F(Placements, RectangleBannerShowAndHideWalkTheSlots) {
  start();
  // The index counts slots requested, so it can reach 2 while the second load is still running;
  // that slot's loadToNextRect tells that its result is in.
  ASSERT_TRUE(runUntil([&] { return mgr().loadIndexRectAD == 2 && mgr().rectBannerReference[1].loadToNextRect; }, 5));
  auto& slots = mgr().rectBannerReference;
  mgr().ShowRectBannerAd();
  EXPECT_TRUE(mgr().isBannerShowing);
  EXPECT_TRUE(slots[0].RectBanner->isDisplayed());
  mgr().ShowRectBannerAd();  // already up: nothing moves
  EXPECT_EQ(mgr().rectBannerLoadedIndex, 0);
  mgr().HideRectBannerAd();
  EXPECT_FALSE(slots[0].RectBanner->isVisible());
  mgr().HideRectBannerAd();  // a second hide still advances
  EXPECT_EQ(mgr().rectBannerLoadedIndex, 2);
  mgr().ShowRectBannerAd();  // 2 wraps to slot 0
  EXPECT_TRUE(slots[0].RectBanner->isDisplayed());
  mgr().HideRectBannerAd();

  mgr().isRectAndBannerToShow = true;
  mgr().HideLoadingAdPanel();
  EXPECT_TRUE(slots[1].RectBanner->isDisplayed());
  EXPECT_FALSE(mgr().isRectAndBannerToShow);
}

TEST_F(Placements, SmallPhonesNeverMakeRectangleBanners) {
  for (int mb : {999, 1000, 1024}) {
    SCOPED_TRACE(mb);
    memoryMB = mb;
    start();
    // Asks the slot and the manager directly, so the refusal is tested at the calls themselves and
    // not just through chains that were not started.
    mgr().rectBannerReference[0].RequestRectBanner();
    mgr().ShowRectBannerAd();
    EXPECT_EQ(mgr().rectBannerReference[0].RectBanner, nullptr);
    EXPECT_FALSE(mgr().isBannerShowing);
    mgr().ShowInterstitialAd();
    run(2);
    EXPECT_TRUE(mobileHistory().empty());
    // start() builds the new engine before its assignment would free the old one, so the old one
    // is released here first.
    e.reset();
  }
}

// One load from the start-up chain plus one refill makes 2 for inter-a. The refill's result must
// leave loadIndex alone, and inter-b keeps its single load.
TEST_F(Placements, InterstitialShownIsRefilledWithoutMovingTheChainAgain) {
  start();
  openMenu();
  auto& slots = mgr().interstitialAdList;
  ASSERT_TRUE(slots[0].isInterstitialLoaded);
  const int chain = mgr().loadIndex;
  mgr().ShowInterstitialAd();
  EXPECT_EQ(countInHistory("show interstitial inter-a"), 1u);
  EXPECT_EQ(countInHistory("show interstitial inter-b"), 0u);
  run(6);  // watched and closed
  EXPECT_EQ(countInHistory("load interstitial inter-a"), 2u);
  run(1);
  EXPECT_TRUE(slots[0].isInterstitialLoaded);
  EXPECT_EQ(mgr().loadIndex, chain);
  EXPECT_EQ(countInHistory("load interstitial inter-b"), 1u);
}

TEST_F(Placements, ShowWalkRequestsSlotsThatAreNotReady) {
  mobileConfig.defaults.loadFailure = ads::noFillError();
  start();
  // The last slot's result means the chain is done: each unit has one failed load behind it, and
  // the walk's own request makes it 2.
  ASSERT_TRUE(runUntil([&] { return mgr().interstitialAdList[2].loadNextOnce; }, 5));
  mgr().ShowInterstitialAd();
  for (const char* u : {"inter-a", "inter-b", "inter-c"})
    EXPECT_EQ(countInHistory(std::string("load interstitial ") + u), 2u) << u;
  EXPECT_EQ(countInHistory("show interstitial inter-a"), 0u);
}

TEST_F(Placements, InterstitialFailureCallbacksRunOnTheMainThreadOnly) {
  mobileConfig.defaults.loadFailure = ads::noFillError();
  start();
  LogCapture log;
  // At 1, inter-a has been requested and its result is still to come.
  ASSERT_TRUE(runUntil([&] { return mgr().loadIndex == 1; }, 5));
  mgr().coverForInterstitial->setActive(true);
  ads::AdClock& clock = services().clock();
  clock.advanceTo(clock.now() + 1.0);
  EXPECT_FALSE(mgr().interstitialAdList[0].loadNextOnce);
  EXPECT_TRUE(mgr().coverForInterstitial->activeSelf());
  EXPECT_FALSE(log.contains("interstitial Failed"));
  // With the clock already moved, this call alone delivers the failure: it closes the cover, marks
  // the slot done and moves the chain on, taking loadIndex from 1 to 2.
  clock.dispatchMainThread();
  EXPECT_TRUE(log.contains("interstitial Failed"));
  EXPECT_TRUE(mgr().interstitialAdList[0].loadNextOnce);
  EXPECT_FALSE(mgr().coverForInterstitial->activeSelf());
  EXPECT_EQ(mgr().loadIndex, 2);
}

TEST_F(Placements, AnalyticsEventsAreBareNamesFromTheMemoryTier) {
  start();
  services().analytics().waitForDependencyChecks();
  ASSERT_TRUE(mgr().analyticsReady());
  EXPECT_EQ(mgr().dependencyStatus(), analytics::DependencyStatus::Available);
  mgr().LogEvent("Main_menu");
  ASSERT_TRUE(callMethod(mgr(), "LogEvent", Arg::ofString("关卡3_Completed")));
  auto events = services().analytics().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "Main_menu");
  EXPECT_EQ(events[1].name, "关卡3_Completed");
}

// The event that triggers the check is not queued for later: two events go in and only Open_Store
// comes out.
TEST_F(Placements, AtExactly1024TheFirstEventStartsAnalyticsAndIsDropped) {
  memoryMB = 1024;
  start();
  EXPECT_FALSE(mgr().analyticsReady());
  mgr().LogEvent("Main_menu");
  services().analytics().waitForDependencyChecks();
  EXPECT_TRUE(mgr().analyticsReady());
  mgr().LogEvent("Open_Store");
  auto events = services().analytics().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "Open_Store");
}

TEST_F(Placements, NoAnalyticsBelow1024OfflineOrWhenTheCheckFails) {
  memoryMB = 1023;
  start();
  mgr().LogEvent("Main_menu");
  services().analytics().waitForDependencyChecks();
  EXPECT_FALSE(mgr().analyticsReady());
  e.reset();

  // 1024 would start analytics at the first event, so being offline is the one thing that stops it
  // here.
  memoryMB = 1024;
  reachability = Reachability::NotReachable;
  start();
  mgr().LogEvent("Main_menu");
  services().analytics().waitForDependencyChecks();
  EXPECT_FALSE(mgr().analyticsReady());
  e.reset();

  reachability = Reachability::ViaCarrier;
  memoryMB = 4096;
  analyticsConfig.dependencyResult = analytics::DependencyStatus::UnavailableMissing;
  start();
  services().analytics().waitForDependencyChecks();
  EXPECT_EQ(mgr().dependencyStatus(), analytics::DependencyStatus::UnavailableMissing);
  EXPECT_FALSE(mgr().analyticsReady());
  mgr().LogEvent("Main_menu");
  services().analytics().waitForDependencyChecks();
  EXPECT_TRUE(services().analytics().events().empty());
  e.reset();

  analyticsConfig = {};
  analyticsConfig.checkStartFailure = "broken install";
  // Captures from before start(), since the first of the two expected messages is logged there;
  // the retry in LogEvent adds the second.
  LogCapture log;
  start();
  EXPECT_TRUE(log.contains("Exception Generated broken install"));
  mgr().LogEvent("Main_menu");  // retried, logged again, never thrown at the caller
  EXPECT_EQ(log.count("Exception Generated broken install"), 2u);
}

}  // namespace
}  // namespace fl
