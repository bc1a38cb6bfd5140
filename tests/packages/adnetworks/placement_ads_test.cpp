/*
 * Drives a placement-based ad network through a hand-stepped clock and compares what its listener
 * heard, line by line and with times, against expected journals. Listener calls are raised on the
 * network's worker or, if so configured, on the main thread; the journal passes their text through
 * the network's main-thread queue before writing it down. Tests therefore adjust the configuration
 * first, build the network with make(), run initialisation to its end and then step frames past
 * the latency of a load or show. Expected times are sums of those latencies.
 */
#include "packages/adnetworks/placement_ads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "ad_test_util.h"

namespace fl::ads {
namespace {

using Lines = std::vector<std::string>;

// One object listening to everything, as the game's manager does; each call is noted in the
// journal (handed to the main thread when raised on the worker).
class Listener : public InitializationListener, public LoadListener, public ShowListener {
 public:
  explicit Listener(test::Journal& journal) : journal_(journal) {}
  void onInitializationComplete() override { note("init complete"); }
  void onInitializationFailed(InitializationError e, const std::string& message) override {
    note(std::string("init failed ") + (e == InitializationError::NoNetwork ? "no network" : "internal") +
         ": " + message);
  }
  void onLoaded(const std::string& id) override { note("loaded " + id); }
  void onLoadFailed(const std::string& id, LoadError e, const std::string& message) override {
    note("load failed " + id + " " + toString(e) + ": " + message);
  }
  void onShowFailure(const std::string& id, ShowError e, const std::string& message) override {
    note("show failure " + id + " " + toString(e) + ": " + message);
  }
  void onShowStart(const std::string& id) override { note("show start " + id); }
  void onShowClick(const std::string& id) override { note("show click " + id); }
  void onShowComplete(const std::string& id, ShowCompletionState s) override {
    note("show complete " + id + " " + toString(s));
  }
  std::atomic<int> calls{0};

 private:
  // Counts at the moment of raising, before the journal hands the text over, so calls can run
  // ahead of the written lines. The counter is atomic because the worker may increment it while
  // the test thread reads it.
  void note(const std::string& text) {
    ++calls;
    journal_.raised(text);
  }
  test::Journal& journal_;
};

// Members are destroyed in reverse order, so ads goes first and its worker can no longer reach the
// listener or the journal when those go.
struct PlacementAdsTest : ::testing::Test {
  std::shared_ptr<AdClock> clock = std::make_shared<AdClock>(AdClock::Mode::Driven);
  test::Frames frames{clock};
  NetworkConfig config;
  std::unique_ptr<test::Journal> journal;
  std::unique_ptr<Listener> listener;
  std::unique_ptr<PlacementAds> ads;

  // The latencies are binary fractions, so their sums are exact and stamps can be compared for
  // equality: 0.25 + 0.5 + 0.125 gives 0.875.
  PlacementAdsTest() {
    config.initLatency = 0.25;
    config.defaults.latency = 0.5;
    config.defaults.showLatency = 0.125;
    config.defaults.viewTime = 1.0;
  }
  // Must be called after a test has finished editing config and, where it swaps clock, after the
  // swap, because the network and the journal are both built from those two here.
  PlacementAds& make() {
    ads = std::make_unique<PlacementAds>(clock, config);
    // The lambda looks ads up when a line is handed over, not now. Lines travel through the
    // network's own queue, so destroying the network also drops lines that were not yet
    // dispatched.
    journal = std::make_unique<test::Journal>(
        *clock, [this](std::function<void()> fn) { ads->runOnMainThread(std::move(fn)); });
    listener = std::make_unique<Listener>(*journal);
    return *ads;
  }
  // Stops exactly at the fixture's initLatency of 0.25, so later requests start from that time. A
  // test with a longer latency has to call initialize itself.
  void initialised(bool testMode = false) {
    ads->initialize("game-1", testMode, listener.get());
    frames.runTo(0.25);
  }
};

// Requested at 0.25, the load is answered at 0.75. The show made then starts at 0.875, the click
// comes halfway through the one-second view at 1.375, and completion follows at 1.875. The second
// show, made at 3 without a new load, fails 0.125 later.
TEST_F(PlacementAdsTest, AWatchedPlacementStartsIsClickedAndCompletes) {
  config.defaults.clicked = true;
  make();
  initialised();
  ads->load("rewardedVideo", listener.get());
  frames.runTo(0.75);
  EXPECT_TRUE(ads->isLoaded("rewardedVideo"));
  ads->show("rewardedVideo", listener.get());
  EXPECT_FALSE(ads->isLoaded("rewardedVideo"));  // a shown placement must be loaded again
  frames.runTo(3);
  ads->show("rewardedVideo", listener.get());
  frames.runTo(4);
  EXPECT_EQ(journal->lines,
            (Lines{
                test::stamp(0.25, "init complete"),
                test::stamp(0.75, "loaded rewardedVideo"),
                test::stamp(0.875, "show start rewardedVideo"),
                test::stamp(1.375, "show click rewardedVideo"),
                test::stamp(1.875, "show complete rewardedVideo completed"),
                test::stamp(3.125,
                            "show failure rewardedVideo not ready: placement rewardedVideo is not ready"),
            }));
  EXPECT_TRUE(journal->allRaisedOn(ads->workerThreadId()));
  EXPECT_TRUE(journal->allWrittenOnMain());
  // The history records requests, not outcomes, so the refused second show is listed too.
  EXPECT_EQ(ads->history(), (Lines{"initialize game-1", "load rewardedVideo", "show rewardedVideo",
                                   "show rewardedVideo"}));
}

TEST_F(PlacementAdsTest, ASkippedViewCompletesAsSkippedWithoutAClick) {
  // Copying the defaults keeps the fixture's latencies; an entry in config.units stands in for the
  // defaults as a whole for that placement.
  UnitBehaviour skip = config.defaults;
  skip.skipped = true;
  config.units["rewardedVideo"] = skip;
  make();
  initialised();
  ads->load("rewardedVideo", listener.get());
  frames.runTo(0.75);
  ads->show("rewardedVideo", listener.get());
  frames.runTo(3);
  EXPECT_EQ(journal->lines, (Lines{
                                test::stamp(0.25, "init complete"),
                                test::stamp(0.75, "loaded rewardedVideo"),
                                test::stamp(0.875, "show start rewardedVideo"),
                                test::stamp(1.875, "show complete rewardedVideo skipped"),
                            }));
}

TEST_F(PlacementAdsTest, InitialisationFailsOfflineOrWhenBroken) {
  struct Case {
    bool online;
    std::optional<std::string> failure;
    const char* expect;
  };
  const Case cases[] = {
      {false, {}, "init failed no network: no network connection"},
      {true, "bad game id", "init failed internal: bad game id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    // Each case needs a new clock that starts from zero, or the expected stamps would be shifted
    // by the previous case. make() then binds the network and journal to it.
    frames = test::Frames(clock = std::make_shared<AdClock>(AdClock::Mode::Driven));
    config.online = c.online;
    config.initFailure = c.failure;
    make();
    initialised();
    EXPECT_FALSE(ads->isInitialized());
    ads->load("rewardedVideo", listener.get());
    // The show is requested after the load but answered first: 0.25 + 0.125 is 0.375, against 0.25
    // + 0.5 for the load. Offline, the load reports the missing network while the show still
    // reports a missing initialisation.
    ads->show("other", listener.get());
    frames.runTo(1);
    const std::string loadFailure =
        c.online ? "load failed rewardedVideo not initialized: network not initialized"
                 : "load failed rewardedVideo no network: no network connection";
    EXPECT_EQ(journal->lines,
              (Lines{test::stamp(0.25, c.expect),
                     test::stamp(0.375, "show failure other not initialized: network not initialized"),
                     test::stamp(0.75, loadFailure)}));
  }
}

// The load is due at 0.5, when initialisation still needs until 1.0. It fails at its own time and
// is neither held back nor retried once initialisation completes.
TEST_F(PlacementAdsTest, ALoadAnsweredBeforeInitialisationCompletedFails) {
  config.initLatency = 1.0;
  make();
  ads->initialize("game-1", false, listener.get());
  ads->load("rewardedVideo", listener.get());
  frames.runTo(2);
  EXPECT_EQ(journal->lines,
            (Lines{test::stamp(0.5, "load failed rewardedVideo not initialized: network not initialized"),
                   test::stamp(1.0, "init complete")}));
}

TEST_F(PlacementAdsTest, LoadOutcomesFollowThePlacementSettings) {
  struct Case {
    const char* name;
    bool goOffline;
    bool testMode;
    double fillRate;
    std::optional<AdError> failure;
    const char* expect;
  };
  // The cases also fix precedence: test mode fills even at a fill rate of 0, being offline beats
  // test mode with a full fill rate, and a configured failure beats a full fill rate.
  const Case cases[] = {
      {"filled", false, false, 1.0, {}, "loaded p"},
      {"no fill", false, false, 0.0, {}, "load failed p no fill: no ad to show"},
      {"test mode fills", false, true, 0.0, {}, "loaded p"},
      {"offline", true, true, 1.0, {}, "load failed p no network: no network connection"},
      {"forced", false, false, 1.0, AdError{AdErrorCode::Internal, "boom"},
       "load failed p internal: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frames = test::Frames(clock = std::make_shared<AdClock>(AdClock::Mode::Driven));
    UnitBehaviour p = config.defaults;
    p.fillRate = c.fillRate;
    p.loadFailure = c.failure;
    config.units["p"] = p;
    make();
    initialised(c.testMode);
    // Going offline after initialisation has succeeded makes the load itself meet the missing
    // network.
    if (c.goOffline) ads->setOnline(false);
    ads->load("p", listener.get());
    // At 0.625 the load, due at 0.75, must still be open, so the journal holds just the
    // initialisation line.
    frames.runTo(0.625);
    EXPECT_EQ(journal->lines.size(), 1u) << "answered before its latency";
    frames.runTo(2);
    EXPECT_EQ(journal->lines, (Lines{test::stamp(0.25, "init complete"), test::stamp(0.75, c.expect)}));
    EXPECT_EQ(ads->isLoaded("p"), std::string(c.expect) == "loaded p");
  }
}

// The placement is used up as soon as show is called, before the failure arrives at 0.875. The
// configured ShowFailed code reaches the listener as internal, and no show start precedes it: the
// three lines are initialisation, load and failure.
TEST_F(PlacementAdsTest, AConfiguredShowFailureSpendsThePlacement) {
  config.defaults.showFailure = AdError{AdErrorCode::ShowFailed, "player crashed"};
  make();
  initialised();
  ads->load("p", listener.get());
  frames.runTo(0.75);
  ads->show("p", listener.get());
  EXPECT_FALSE(ads->isLoaded("p"));
  frames.runTo(3);
  EXPECT_EQ(journal->lines.back(), test::stamp(0.875, "show failure p internal: player crashed"));
  EXPECT_EQ(journal->lines.size(), 3u);
}

TEST_F(PlacementAdsTest, AForgottenListenerHearsNothingMoreButThePlacementStillLoads) {
  make();
  initialised();
  ads->load("p", listener.get());
  // Halfway through the load, which is due at 0.75, so the listener is withdrawn while an answer
  // to it is pending.
  frames.runTo(0.5);
  ads->forgetListener(listener.get());
  listener.reset();  // gone for good: a call now would be a use after free
  frames.runTo(2);
  EXPECT_EQ(journal->lines, Lines{test::stamp(0.25, "init complete")});
  EXPECT_TRUE(ads->isLoaded("p"));
}

TEST_F(PlacementAdsTest, ListenerCallsCanBeRaisedOnTheMainThread) {
  config.eventThread = EventThread::Main;
  make();
  initialised();
  ads->load("p", listener.get());
  frames.runTo(0.75);
  ads->show("p", listener.get());
  frames.runTo(3);
  // Initialisation, load, show start and show completion.
  EXPECT_EQ(journal->lines.size(), 4u);
  EXPECT_TRUE(journal->allRaisedOn(std::this_thread::get_id()));
}

TEST_F(PlacementAdsTest, DestroyingTheNetworkWithCallsPendingMakesNone) {
  make();
  initialised();
  ads->load("a", listener.get());
  frames.runTo(0.75);
  ads->show("a", listener.get());
  ads->load("b", listener.get());
  // Advances the clock without dispatching the main thread. At this point the load of b, due at
  // 1.25, and the end of the view of a, due at 1.875, are also pending.
  clock->advanceTo(0.875);  // show start raised, its hand-over still queued
  const int before = listener->calls.load();
  ads.reset();
  clock->advanceTo(10);
  // Dispatching after the network is gone shows that the queued show start line was dropped with
  // it: calls had counted it, the journal never gets it.
  clock->dispatchMainThread();
  EXPECT_EQ(listener->calls.load(), before);
  EXPECT_EQ(journal->lines.size(), 2u);  // init complete, loaded a
}

}  // namespace
}  // namespace fl::ads
