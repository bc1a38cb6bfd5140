/*
 * Checks the simulated ad network by comparing complete, time-stamped event logs with the expected
 * ones. In most tests ads are created on a MobileAds built by the fixture, their handlers note
 * events in a Journal, and Frames advances a driven clock in steps of 1/8 s, dispatching the main
 * thread's queue after each step. An event is raised on the network's worker by default, handed to
 * the main thread and written there with the clock's time. The network's own history of calls is
 * checked separately from the events. The last test instead runs on real time, with handlers and
 * destroy() racing each other.
 */
#include "packages/adnetworks/mobile_ads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>

#include "ad_test_util.h"

namespace fl::ads {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// With %g a reward of 250 reads "250", where std::to_string would give "250.000000".
std::string amountText(double amount) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", amount);
  return buf;
}

// Tests edit config first and then call make(), which builds the network from it. Ads are locals
// of the test body, so they are gone before the fixture's network and journal are.
struct MobileAdsTest : ::testing::Test {
  std::shared_ptr<AdClock> clock = std::make_shared<AdClock>(AdClock::Mode::Driven);
  test::Frames frames{clock};
  NetworkConfig config;
  std::unique_ptr<test::Journal> journal;
  std::unique_ptr<MobileAds> ads;  // after the journal: its worker stops before the journal goes

  MobileAdsTest() {
    // These values set the times expected throughout: a load at 0 answers at 0.5, a show at 0.5
    // opens at 0.625, and the ad closes 1.0 later, at 1.625. All are multiples of the 1/8 s frame,
    // so the stamps are exact.
    config.initLatency = 0.25;
    config.defaults.latency = 0.5;
    config.defaults.showLatency = 0.125;
    config.defaults.viewTime = 1.0;
  }

  // The old network goes first, because its worker may still hold handlers that point into the old
  // journal. Handlers have to be created after this call, since note() binds to the journal that
  // exists at that moment. It must run on the test's thread, which the journal records as the main
  // one.
  MobileAds& make() {
    ads.reset();
    ads = std::make_unique<MobileAds>(clock, config);
    // The lambda captures the fixture and not the network, so a hand-over goes to whichever
    // network ads points to when the event is raised.
    journal = std::make_unique<test::Journal>(
        *clock, [this](std::function<void()> fn) { ads->runOnMainThread(std::move(fn)); });
    return *ads;
  }

  // Puts the numeric code and the message in the line, as in "b failed to load 2 no network
  // connection", so one string comparison covers both.
  std::function<void(const AdError&)> noteError(const std::string& text) {
    return [this, text](const AdError& e) {
      journal->raised(text + " " + std::to_string(e.codeNumber()) + " " + e.message);
    };
  }
  // Wires up every full-screen event under one tag, so that an unexpected event shows up as an
  // extra line instead of passing unnoticed.
  FullScreenEvents fullScreenEvents(const std::string& tag) {
    FullScreenEvents events;
    events.loaded = journal->note(tag + " loaded");
    events.failedToLoad = noteError(tag + " failed to load");
    events.opened = journal->note(tag + " opened");
    events.closed = journal->note(tag + " closed");
    events.failedToShow = noteError(tag + " failed to show");
    events.earnedReward = [this, tag](const Reward& r) {
      journal->raised(tag + " reward " + r.type + " " + amountText(r.amount));
    };
    return events;
  }
  BannerEvents bannerEvents(const std::string& tag) {
    return {journal->note(tag + " loaded"), noteError(tag + " failed to load")};
  }
};

TEST_F(MobileAdsTest, InitialisationCompletesOnTheWorkerAfterItsLatencyOnlineOrNot) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    config.online = online;
    // Clock and frame counter are replaced together. A fresh clock starts at 0, and an old counter
    // would go on from the previous round's frame.
    frames = test::Frames(clock = std::make_shared<AdClock>(AdClock::Mode::Driven));
    make();
    ads->initialize("app-1", [this](const InitializationStatus& s) {
      journal->raised(std::string("init complete, reachable=") + (s.networkReachable ? "yes" : "no"));
    });
    // One frame short of the 0.25 s latency, so nothing may have happened yet.
    frames.runTo(0.125);
    EXPECT_FALSE(ads->isInitialized());
    EXPECT_TRUE(journal->lines.empty());
    frames.runTo(1);
    // Being offline does not stop initialisation from completing; only the reachable flag in the
    // status differs.
    EXPECT_TRUE(ads->isInitialized());
    EXPECT_EQ(journal->lines,
              Lines{test::stamp(0.25, std::string("init complete, reachable=") +
                                          (online ? "yes" : "no"))});
    EXPECT_TRUE(journal->allRaisedOn(ads->workerThreadId()));
    EXPECT_TRUE(journal->allWrittenOnMain());
    EXPECT_EQ(ads->history(), Lines{"initialize app-1"});
  }
}

// Every kind of ad answers its load from the unit's settings, after the unit's latency.
TEST_F(MobileAdsTest, LoadOutcomesFollowTheUnitSettingsForEveryKind) {
  // One row of settings and the single event it must produce. Each row is run for a banner, an
  // interstitial and a rewarded ad.
  struct Case {
    const char* name;
    bool online;
    double fillRate;
    bool testUnit;
    std::optional<AdError> loadFailure;
    const char* expect;  // the event at 0.5 s
  };
  const AdError broken{AdErrorCode::Internal, "server said no"};
  // The rows also pin down which setting wins. A test unit fills even at a fill rate of 0, but it
  // still fails when offline or when a failure is forced, and a forced failure beats a fill rate
  // of 1. No row combines being offline with a forced failure.
  const Case cases[] = {
      {"filled", true, 1.0, false, {}, "loaded"},
      {"no fill", true, 0.0, false, {}, "failed to load 3 no ad to show"},
      {"forced failure", true, 1.0, false, broken, "failed to load 0 server said no"},
      {"offline", false, 1.0, false, {}, "failed to load 2 no network connection"},
      {"test unit fills", true, 0.0, true, {}, "loaded"},
      {"test unit offline", false, 1.0, true, {}, "failed to load 2 no network connection"},
      {"test unit forced failure", true, 1.0, true, broken, "failed to load 0 server said no"},
  };
  for (const Case& c : cases) {
    for (const char* kind : {"banner", "interstitial", "rewarded"}) {
      SCOPED_TRACE(std::string(c.name) + " / " + kind);
      frames = test::Frames(clock = std::make_shared<AdClock>(AdClock::Mode::Driven));
      config.online = c.online;
      config.units.clear();
      // Starting from the defaults keeps the 0.5 s latency that the expected stamp relies on.
      UnitBehaviour unit = config.defaults;
      unit.fillRate = c.fillRate;
      unit.testUnit = c.testUnit;
      unit.loadFailure = c.loadFailure;
      config.units["unit-x"] = unit;
      make();
      // Declared inside the loop so that the ad is gone before the next round's make() destroys
      // its network.
      std::unique_ptr<BannerView> banner;
      std::unique_ptr<FullScreenAd> full;
      if (std::string(kind) == "banner") {
        banner = std::make_unique<BannerView>(*ads, "unit-x", AdSize::anchoredAdaptive(360),
                                              AdPosition::Bottom);
        banner->setEvents(bannerEvents("ad"));
        banner->load();
      } else {
        if (std::string(kind) == "interstitial")
          full = std::make_unique<InterstitialAd>(*ads, "unit-x");
        else
          full = std::make_unique<RewardedAd>(*ads, "unit-x");
        full->setEvents(fullScreenEvents("ad"));
        full->load();
      }
      // The last frame before the answer is due at 0.5.
      frames.runTo(0.375);
      EXPECT_TRUE(journal->lines.empty()) << "delivered before its latency";
      // Running well past the answer shows that exactly one event arrives and that nothing follows
      // it.
      frames.runTo(2);
      EXPECT_EQ(journal->lines, Lines{test::stamp(0.5, std::string("ad ") + c.expect)});
      const bool loaded = banner ? banner->isLoaded() : full->isLoaded();
      EXPECT_EQ(loaded, std::string(c.expect) == "loaded");
      EXPECT_TRUE(journal->allRaisedOn(ads->workerThreadId()));
      EXPECT_TRUE(journal->allWrittenOnMain());
    }
  }
}

TEST_F(MobileAdsTest, GoingOfflineDuringARunFailsTheRequestsMadeAfterwards) {
  make();
  InterstitialAd first(*ads, "a"), second(*ads, "b");
  first.setEvents(fullScreenEvents("a"));
  second.setEvents(fullScreenEvents("b"));
  first.load();
  // Whether the network is reachable is settled when load() is called, not when the answer is due.
  // The first request was made online and still succeeds at 0.5, although the network has been
  // offline since 0.
  ads->setOnline(false);
  second.load();
  frames.runTo(1);
  EXPECT_EQ(journal->lines,
            (Lines{test::stamp(0.5, "a loaded"),
                   test::stamp(0.5, "b failed to load 2 no network connection")}));
}

// The same seed and the same calls give the same run, although every event comes from a worker.
TEST_F(MobileAdsTest, FillDrawsAreSeededAndRunsAreReproducible) {
  config.defaults.fillRate = 0.5;
  // Each run gets its own clock, network and ads, so the seed is the only input that changes. The
  // result joins the event lines with the call history, which makes the comparison cover order,
  // times and outcomes.
  auto run = [&](uint64_t seed) {
    frames = test::Frames(clock = std::make_shared<AdClock>(AdClock::Mode::Driven));
    config.seed = seed;
    make();
    std::vector<std::unique_ptr<RewardedAd>> rewarded;
    // 48 ads share three unit ids, 16 for each.
    for (int i = 0; i < 48; ++i) {
      rewarded.push_back(std::make_unique<RewardedAd>(*ads, "unit-" + std::to_string(i % 3)));
      rewarded.back()->setEvents(fullScreenEvents(std::to_string(i)));
      rewarded.back()->load();
    }
    // All loads have been answered by now, so the loop below shows just the ads that filled; they
    // close at 1.625, well before the run ends at 3.
    frames.runTo(0.5);
    for (auto& ad : rewarded)
      if (ad->isLoaded()) ad->show();
    frames.runTo(3);
    Lines all = journal->lines;
    for (auto& h : ads->history()) all.push_back(h);
    return all;
  };
  const Lines a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The leading space and the final "ed" matter: "7 loaded" counts, while "7 failed to load 3 no
  // ad to show" and the history's "load rewarded unit-1" do not.
  const auto filled = std::count_if(a.begin(), a.end(), [](const std::string& l) {
    return l.find(" loaded") != std::string::npos;
  });
  // At a fill rate of 0.5 about 24 of 48 should fill. The limits are wide, and because the seed is
  // fixed the count is the same on every run.
  EXPECT_GT(filled, 12);
  EXPECT_LT(filled, 36);
}

TEST_F(MobileAdsTest, AnInterstitialOpensThenClosesAndIsSpent) {
  make();
  InterstitialAd ad(*ads, "inter-1");
  ad.setEvents(fullScreenEvents("i"));
  ad.load();
  frames.runTo(0.5);
  ASSERT_TRUE(ad.isLoaded());
  EXPECT_TRUE(ad.canShow());
  ad.show();
  // The state changes within show() itself, before the opened event at 0.625.
  EXPECT_FALSE(ad.isLoaded());
  EXPECT_TRUE(ad.isShowing());
  // The last frame before the close at 1.625.
  frames.runTo(1.5);
  EXPECT_TRUE(ad.isShowing());
  frames.runTo(2);
  EXPECT_FALSE(ad.isShowing());
  // Called at 2, so the failure arrives after the show latency, at 2.125.
  ad.show();  // used once: a second show fails
  frames.runTo(3);
  EXPECT_EQ(journal->lines, (Lines{
                                test::stamp(0.5, "i loaded"),
                                test::stamp(0.625, "i opened"),
                                test::stamp(1.625, "i closed"),
                                test::stamp(2.125, "i failed to show 4 ad is not loaded"),
                            }));
  // History records calls, not outcomes, which is why the failed second show is listed as well.
  EXPECT_EQ(ads->history(), (Lines{"load interstitial inter-1", "show interstitial inter-1",
                                   "show interstitial inter-1"}));
  EXPECT_TRUE(journal->allRaisedOn(ads->workerThreadId()));
  EXPECT_TRUE(journal->allWrittenOnMain());
}

TEST_F(MobileAdsTest, ShowingBeforeTheLoadHasArrivedFailsToShow) {
  make();
  InterstitialAd never(*ads, "never-loaded");
  RewardedAd early(*ads, "early");
  never.setEvents(fullScreenEvents("never"));
  early.setEvents(fullScreenEvents("early"));
  // A show that cannot succeed still reports only after the show latency, at 0.125. That puts both
  // failures ahead of the load that arrives at 0.5.
  never.show();
  early.load();
  early.show();  // still loading
  frames.runTo(1);
  EXPECT_EQ(journal->lines, (Lines{
                                test::stamp(0.125, "never failed to show 4 ad is not loaded"),
                                test::stamp(0.125, "early failed to show 4 ad is not loaded"),
                                test::stamp(0.5, "early loaded"),
                            }));
  EXPECT_TRUE(early.isLoaded());  // the failed show did not spend the ad that came later
}

TEST_F(MobileAdsTest, AConfiguredShowFailureSpendsTheAd) {
  // Unlike a show without a loaded ad, which gives code 4, this failure hits an ad that was ready.
  // It takes the place of the opened event at 0.625, and no close follows.
  config.defaults.showFailure = AdError{AdErrorCode::ShowFailed, "could not present"};
  make();
  RewardedAd ad(*ads, "r");
  ad.setEvents(fullScreenEvents("r"));
  ad.load();
  frames.runTo(0.5);
  ad.show();
  EXPECT_FALSE(ad.isLoaded());
  frames.runTo(3);
  EXPECT_EQ(journal->lines, (Lines{test::stamp(0.5, "r loaded"),
                                   test::stamp(0.625, "r failed to show 5 could not present")}));
}

TEST_F(MobileAdsTest, ARewardedAdPaysJustBeforeItClosesUnlessSkipped) {
  UnitBehaviour coins = config.defaults;
  coins.rewardType = "coins";
  coins.rewardAmount = 250;
  // Copied from the paying unit, so the two differ in nothing but the skip.
  UnitBehaviour skipper = coins;
  skipper.skipped = true;
  config.units = {{"paid", coins}, {"skipped", skipper}};
  make();
  RewardedAd paid(*ads, "paid"), skipped(*ads, "skipped");
  paid.setEvents(fullScreenEvents("paid"));
  skipped.setEvents(fullScreenEvents("skipped"));
  paid.load();
  skipped.load();
  frames.runTo(0.5);
  // The callbacks run on the worker. The plain thread id below is read after runTo() has returned,
  // when the worker has finished the jobs due by then.
  std::atomic<int> callbackRewards{0};
  std::thread::id callbackThread;
  paid.show([&](const Reward& r) {
    callbackThread = std::this_thread::get_id();
    journal->raised("paid callback " + r.type + " " + amountText(r.amount));
    ++callbackRewards;
  });
  skipped.show([&](const Reward&) { ++callbackRewards; });
  frames.runTo(3);
  // The order within 1.625 is part of the check: first the callback given to show(), then the
  // earnedReward event, then the close. The skipped ad closes at the same time without any reward.
  EXPECT_EQ(journal->lines, (Lines{
                                test::stamp(0.5, "paid loaded"),
                                test::stamp(0.5, "skipped loaded"),
                                test::stamp(0.625, "paid opened"),
                                test::stamp(0.625, "skipped opened"),
                                test::stamp(1.625, "paid callback coins 250"),
                                test::stamp(1.625, "paid reward coins 250"),
                                test::stamp(1.625, "paid closed"),
                                test::stamp(1.625, "skipped closed"),
                            }));
  // Both callbacks add to this counter, so 1 means that the skipped ad's callback did not run.
  EXPECT_EQ(callbackRewards.load(), 1);
  EXPECT_EQ(callbackThread, ads->workerThreadId());
}

TEST_F(MobileAdsTest, EventsCanBeRaisedOnTheMainThreadInstead) {
  // Events are now raised from the main thread's dispatch, so the journal writes each line
  // directly without a second hand-over.
  config.eventThread = EventThread::Main;
  make();
  RewardedAd ad(*ads, "r");
  ad.setEvents(fullScreenEvents("r"));
  ad.load();
  frames.runTo(0.5);
  ad.show();
  frames.runTo(2);
  EXPECT_EQ(journal->lines.size(), 4u);  // loaded, opened, reward, closed
  EXPECT_TRUE(journal->allRaisedOn(std::this_thread::get_id()));

  // A queued event of an ad destroyed before the dispatch is not delivered.
  InterstitialAd gone(*ads, "gone");
  gone.setEvents(fullScreenEvents("gone"));
  gone.load();
  // The clock is advanced without a dispatch. The load made at 2 is due at 2.5, so at 3 its event
  // has been raised but is still waiting in the queue, which is the moment destroy() has to cover.
  clock->advanceTo(3);  // raised: queued for the main thread
  EXPECT_EQ(ads->host().pendingMainThreadActions(), 1u);
  gone.destroy();
  ads->dispatchMainThread();
  EXPECT_EQ(journal->lines.size(), 4u);
}

TEST_F(MobileAdsTest, BannersShowHideAndReportWhatIsOnScreen) {
  make();
  BannerView bottom(*ads, "b-1", AdSize::anchoredAdaptive(360), AdPosition::Bottom);
  BannerView rect(*ads, "r-1", AdSize::mediumRectangle(), AdPosition::TopRight);
  bottom.setEvents(bannerEvents("bottom"));
  rect.setEvents(bannerEvents("rect"));
  EXPECT_TRUE(bottom.isVisible());  // a new view shows itself once loaded
  EXPECT_FALSE(bottom.isDisplayed());
  bottom.load();
  // Hiding a banner does not cancel its load. It finishes loading at 0.5 but stays off the screen,
  // because being displayed takes both a finished load and visibility.
  bottom.hide();
  rect.load();
  frames.runTo(0.5);
  EXPECT_TRUE(bottom.isLoaded());
  EXPECT_FALSE(bottom.isVisible());
  EXPECT_FALSE(bottom.isDisplayed());
  ASSERT_EQ(ads->displayedBanners().size(), 1u);
  EXPECT_EQ(ads->displayedBanners()[0].unitId, "r-1");
  EXPECT_EQ(ads->displayedBanners()[0].size, AdSize::mediumRectangle());
  EXPECT_EQ(ads->displayedBanners()[0].position, AdPosition::TopRight);

  // The banner is already loaded, so it appears at once, with no new request and no second loaded
  // event.
  bottom.show();
  rect.hide();
  EXPECT_TRUE(bottom.isDisplayed());
  ASSERT_EQ(ads->displayedBanners().size(), 1u);
  EXPECT_EQ(ads->displayedBanners()[0].unitId, "b-1");
  EXPECT_EQ(ads->displayedBanners()[0].size, AdSize::anchoredAdaptive(360));

  bottom.destroy();
  EXPECT_FALSE(bottom.isDisplayed());
  EXPECT_TRUE(bottom.isDestroyed());
  bottom.show();  // a destroyed view does nothing and records nothing
  EXPECT_TRUE(ads->displayedBanners().empty());
  EXPECT_EQ(journal->lines,
            (Lines{test::stamp(0.5, "bottom loaded"), test::stamp(0.5, "rect loaded")}));
  // Lists every accepted call in order, including creation. The show() after destroy() is absent,
  // and the second banner has no destroy line because it is still alive here.
  EXPECT_EQ(ads->history(), (Lines{
                                "create banner b-1 adaptive 360x56 bottom",
                                "create banner r-1 300x250 top-right",
                                "load banner b-1",
                                "hide banner b-1",
                                "load banner r-1",
                                "show banner b-1",
                                "hide banner r-1",
                                "destroy banner b-1",
                            }));
}

TEST(AdSize, AdaptiveBannersSpanTheScreenWithAHeightFromTheWidth) {
  // The pairs fit a height of width * 50 / 320 held between 50 and 90: 360 gives 56.25, so 56; 412
  // gives 64.375, so 64; 200 would give 31.25 and is raised to 50; 600 would give 93.75 and is
  // capped at 90.
  const std::pair<int, int> widthToHeight[] = {{320, 50}, {360, 56}, {412, 64}, {200, 50},
                                               {600, 90}, {1080, 90}};
  for (auto [width, height] : widthToHeight) {
    AdSize s = AdSize::anchoredAdaptive(width);
    EXPECT_EQ(s.width, width);
    EXPECT_EQ(s.height, height) << "width " << width;
    EXPECT_EQ(s.kind, AdSize::Kind::AnchoredAdaptive);
  }
  EXPECT_EQ(AdSize::mediumRectangle().width, 300);
  EXPECT_EQ(AdSize::mediumRectangle().height, 250);
}

TEST_F(MobileAdsTest, ANewLoadReplacesOneStillOnItsWay) {
  make();
  InterstitialAd ad(*ads, "i");
  ad.setEvents(fullScreenEvents("i"));
  ad.load();
  frames.runTo(0.25);
  // The latency starts again from here: 0.25 + 0.5 = 0.75. A line at 0.5 would mean that the
  // replaced request had still been answered.
  ad.load();
  frames.runTo(2);
  EXPECT_EQ(journal->lines, Lines{test::stamp(0.75, "i loaded")});
}

TEST_F(MobileAdsTest, HandlersSetAfterTheRequestHearItsResult) {
  make();
  RewardedAd ad(*ads, "r");
  // Loading before setting handlers shows that they are looked up when the result is raised, not
  // captured with the request. On the driven clock nothing can be raised before runTo().
  ad.load();
  ad.setEvents(fullScreenEvents("r"));
  frames.runTo(1);
  EXPECT_EQ(journal->lines, Lines{test::stamp(0.5, "r loaded")});
}

TEST_F(MobileAdsTest, DestroyedAdsRaiseNothingMore) {
  make();
  auto pending = std::make_unique<InterstitialAd>(*ads, "pending");
  auto showing = std::make_unique<RewardedAd>(*ads, "showing");
  auto dropped = std::make_unique<RewardedAd>(*ads, "dropped");  // let go without destroy()
  BannerView banner(*ads, "banner", AdSize::mediumRectangle(), AdPosition::TopRight);
  pending->setEvents(fullScreenEvents("pending"));
  showing->setEvents(fullScreenEvents("showing"));
  dropped->setEvents(fullScreenEvents("dropped"));
  banner.setEvents(bannerEvents("banner"));
  showing->load();
  frames.runTo(0.5);
  showing->show();
  // These three loads start at 0.5 and are due at 1.0, so all of them are still on their way when
  // the ads are destroyed at 0.75.
  pending->load();
  dropped->load();
  banner.load();
  frames.runTo(0.75);  // showing has opened; the reward and close are due at 1.625
  pending->destroy();
  showing->destroy();
  dropped.reset();
  banner.destroy();
  frames.runTo(5);
  EXPECT_EQ(journal->lines,
            (Lines{test::stamp(0.5, "showing loaded"), test::stamp(0.625, "showing opened")}));
  EXPECT_EQ(ads->host().pendingJobs(), 0u);
  // A single copy is used so that begin() and end() below belong to the same vector.
  const Lines history = ads->history();
  EXPECT_EQ(std::count(history.begin(), history.end(), "destroy interstitial pending"), 1);
  EXPECT_EQ(std::count(history.begin(), history.end(), "destroy rewarded showing"), 1);
  EXPECT_EQ(std::count(history.begin(), history.end(), "destroy banner banner"), 1);
}

TEST_F(MobileAdsTest, DestroyingTheNetworkWithEventsPendingRunsNoneOfThem) {
  make();
  std::atomic<int> raised{0}, ranOnMain{0};
  // Counts an event when it is raised and again when its hand-over runs on the main thread, so the
  // two stages can be checked separately once the network is gone.
  auto count = [&] {
    ++raised;
    ads->runOnMainThread([&] { ++ranOnMain; });
  };
  FullScreenEvents events;
  events.loaded = events.opened = events.closed = count;
  events.earnedReward = [&](const Reward&) { count(); };
  auto shown = std::make_unique<RewardedAd>(*ads, "shown");
  auto loading = std::make_unique<InterstitialAd>(*ads, "loading");
  auto banner = std::make_unique<BannerView>(*ads, "b", AdSize::anchoredAdaptive(320),
                                             AdPosition::Bottom);
  shown->setEvents(events);
  loading->setEvents(events);
  banner->setEvents({count, {}});
  shown->load();
  frames.runTo(0.5);
  shown->show();
  loading->load();
  banner->load();
  ads->initialize("app", [&](const InitializationStatus&) { count(); });
  // By now raised is 3: the load at 0.5, the opening at 0.625 and the initialisation at 0.75. Only
  // the first was dispatched, by runTo(), so ranOnMain is 1 and two hand-overs are queued. Two
  // loads due at 1.0 and the close due at 1.625 are still pending.
  clock->advanceTo(0.75);  // opened and initialised are raised; their hand-overs stay queued
  const int raisedBefore = raised.load();
  const int ranBefore = ranOnMain.load();
  EXPECT_GT(ads->host().pendingMainThreadActions(), 0u);
  ads.reset();
  // Goes past every due time of the destroyed network. The clock outlives it, so a job or action
  // left behind would show up in the counts.
  clock->advanceTo(10);
  clock->dispatchMainThread();
  EXPECT_EQ(raised.load(), raisedBefore);
  EXPECT_EQ(ranOnMain.load(), ranBefore);
  // Ads that outlive their network are inert.
  shown->load();
  shown->show();
  loading->destroy();
  banner->show();
  shown.reset();
  loading.reset();
  banner.reset();
  EXPECT_EQ(raised.load(), raisedBefore);
}

// Real threads, real time: ads are destroyed while their events are being raised; once destroy()
// has returned none of that ad's handlers may run.
TEST(MobileAdsThreads, NoHandlerRunsOnceDestroyHasReturned) {
  auto clock = std::make_shared<AdClock>(AdClock::Mode::RealTime);
  NetworkConfig config;
  config.defaults.latency = 0.001;
  config.defaults.showLatency = 0.0;
  config.defaults.viewTime = 0.001;
  config.defaults.fillRate = 0.7;
  MobileAds ads(clock, config);
  constexpr int kAds = 64;
  // The flag is shared so that each handler can hold its own reference to it, independent of the
  // slot.
  struct Slot {
    std::unique_ptr<RewardedAd> ad;
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
  };
  std::vector<Slot> slots(kAds);
  std::atomic<int> lateCalls{0}, calls{0};
  // The fixed seed repeats the sequence of picks, but what each pick does depends on real timing,
  // so runs still differ.
  std::mt19937 pick(3);
  for (int i = 0; i < kAds; ++i) {
    slots[i].ad = std::make_unique<RewardedAd>(ads, "u" + std::to_string(i % 4));
    auto flag = slots[i].destroyed;
    // Runs on the worker. It counts as late only if the flag is already set, which happens after
    // destroy() has returned. The empty action keeps hand-overs flowing while the loop below
    // dispatches.
    auto check = [flag, &lateCalls, &calls, &ads] {
      ++calls;
      if (flag->load()) ++lateCalls;
      ads.runOnMainThread([] {});
    };
    FullScreenEvents e;
    e.loaded = e.opened = e.closed = check;
    e.failedToLoad = e.failedToShow = [check](const AdError&) { check(); };
    e.earnedReward = [check](const Reward&) { check(); };
    slots[i].ad->setEvents(e);
    slots[i].ad->load();
  }
  const auto end = std::chrono::steady_clock::now() + 300ms;
  int destroyedCount = 0;
  while (std::chrono::steady_clock::now() < end) {
    ads.dispatchMainThread();
    Slot& s = slots[pick() % kAds];
    if (s.destroyed->load()) continue;
    // A loaded ad is shown. Otherwise one pick in four destroys the ad, which may be loading or
    // showing at the time, and the rest start a load unless the ad is on screen, possibly
    // replacing one in progress.
    if (s.ad->isLoaded()) {
      s.ad->show();
    } else if (pick() % 4 == 0) {
      s.ad->destroy();
      // Must follow destroy(). A handler may legitimately be running while destroy() waits, and
      // setting the flag earlier would count it as late.
      s.destroyed->store(true);
      ++destroyedCount;
    } else if (!s.ad->isShowing()) {
      s.ad->load();
    }
    std::this_thread::sleep_for(100us);
  }
  // Without these two checks the last one could pass with nothing destroyed or no handler ever
  // called.
  EXPECT_GT(destroyedCount, 0);
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(lateCalls.load(), 0);
}

}  // namespace
}  // namespace fl::ads
