// The manager's start: the single instance across scene loads, the work each memory tier gets,
// the request chains one slot at a time, and the menu opened when the interstitials are in.
#include <fstream>

#include "ads_world.h"
#include "platform/log.h"

namespace fl {
namespace {

struct Startup : AdsWorld {
  // Makes an engine without the fixture's build table and opens a scene given inline.
  bool openScene(const char* name, const char* json) {
    Engine::Options o;
    o.contentDir = FIRELINE_FIXTURES_DIR "/ads";
    o.loadBuildTable = false;
    e = std::make_unique<Engine>(o);
    return e->scenes().loadDocumentNow(name, Json::parse(json), LoadMode::Single, 0).ok;
  }
};

struct Tier {
  int memoryMB;
  size_t interstitialSlots;  // kept after the first frame
  bool networksStarted;
  bool bannersRequested;
};

TEST_F(Startup, MemoryTiersDecideWhatIsStartedAndKept) {
  const Tier tiers[] = {
      {999, 0, false, false},  {1000, 0, false, false}, {1024, 0, false, false},
      {1025, 1, true, true},   {2048, 1, true, true},   {2049, 2, true, true},
      {3072, 2, true, true},   {3073, 3, true, true},
  };
  for (const Tier& t : tiers) {
    SCOPED_TRACE(t.memoryMB);
    memoryMB = t.memoryMB;
    start();
    run(5);
    EXPECT_EQ(mgr().interstitialAdList.size(), t.interstitialSlots);
    EXPECT_EQ(countInHistory("initialize app-under-test"), t.networksStarted ? 1u : 0u);
    EXPECT_EQ(services().second().history().size() > 0, t.networksStarted);
    EXPECT_EQ(countInHistory("load banner banner-a"), t.bannersRequested ? 1u : 0u);
    EXPECT_EQ(countInHistory("load banner rect-a"), t.bannersRequested ? 1u : 0u);
    EXPECT_EQ(mgr().mobileAdsReady, t.networksStarted);
    // Without the networks nothing has ever been asked of the mobile network.
    if (!t.networksStarted) {
      EXPECT_TRUE(mobileHistory().empty());
    }
    e.reset();
  }
}

TEST_F(Startup, ChainsRequestEverySlotOnceInOrderAndOpenTheMenu) {
  start();
  ASSERT_TRUE(runUntil([&] { return StartingAsync::ins && StartingAsync::ins->IsReadyToLoad; }, 10));
  // Well before the loader's own 25 s call.
  EXPECT_LT(e->time().time, 3.0);

  std::vector<std::string> loads;
  for (const auto& line : mobileHistory())
    if (line.rfind("load ", 0) == 0) loads.push_back(line);
  // A slot is requested only when the one before it has its result, so each kind's loads come
  // in list order, one each.
  auto order = [&](std::vector<std::string> expected) {
    std::vector<std::string> got;
    for (auto& l : loads)
      if (std::find(expected.begin(), expected.end(), l) != expected.end()) got.push_back(l);
    EXPECT_EQ(got, expected);
  };
  order({"load banner banner-a", "load banner banner-b"});
  order({"load banner rect-a", "load banner rect-b"});
  order({"load interstitial inter-a", "load interstitial inter-b", "load interstitial inter-c"});
  for (auto& s : mgr().interstitialAdList) EXPECT_TRUE(s.isInterstitialLoaded) << s.interstitialId;

  openMenu();
  // The manager came along; nothing was requested twice.
  ASSERT_TRUE(New_AdsManager::Instance);
  EXPECT_EQ(countInHistory("load interstitial inter-a"), 1u);
  EXPECT_EQ(countInHistory("initialize app-under-test"), 1u);
}

TEST_F(Startup, FailedLoadsStillMoveTheChainsOn) {
  mobileConfig.defaults.loadFailure = ads::noFillError();
  start();
  ASSERT_TRUE(runUntil([&] { return StartingAsync::ins && StartingAsync::ins->IsReadyToLoad; }, 10));
  for (const char* line : {"load banner banner-a", "load banner banner-b", "load banner rect-a",
                           "load banner rect-b", "load interstitial inter-a",
                           "load interstitial inter-b", "load interstitial inter-c"})
    EXPECT_EQ(countInHistory(line), 1u) << line;
  for (auto& s : mgr().list_of_Banner_Refrence_Class) {
    EXPECT_FALSE(s.isBannerLoaded);
    EXPECT_TRUE(s.loadToNextRect);
  }
  for (auto& s : mgr().interstitialAdList) {
    EXPECT_FALSE(s.isInterstitialLoaded);
    EXPECT_TRUE(s.loadNextOnce);
  }
}

TEST_F(Startup, SecondManagerInALaterSceneRemovesItselfAndStartsNothing) {
  start();
  Ref<New_AdsManager> first = New_AdsManager::Instance;
  openMenu();  // the menu fixture holds a second manager
  run(1);
  EXPECT_EQ(New_AdsManager::Instance.get(), first.get());
  EXPECT_EQ(e->find("SecondManager"), nullptr);
  EXPECT_EQ(mgr().adAppId, "app-under-test");
  EXPECT_EQ(countInHistory("initialize app-under-test"), 1u);
  EXPECT_EQ(countInHistory("initialize from-the-menu"), 0u);
  EXPECT_EQ(services().second().history().size(), 1u) << "only the first manager's initialise";
}

TEST_F(Startup, WorkerCallbacksActOnlyWhenTheMainThreadDispatches) {
  start();
  ASSERT_TRUE(runUntil([&] { return mgr().loadIndexBannerAD == 1; }, 5));
  BannerAdReference& slot = mgr().list_of_Banner_Refrence_Class[0];
  ASSERT_FALSE(slot.isBannerLoaded);
  // Move the clock past the load's latency without letting the main thread dispatch: the worker
  // has raised the result, but the slot must not have changed.
  ads::AdClock& clock = services().clock();
  clock.advanceTo(clock.now() + 2.0);
  EXPECT_FALSE(slot.isBannerLoaded);
  EXPECT_FALSE(slot.loadToNextRect);
  EXPECT_EQ(mgr().loadIndexBannerAD, 1);
  EXPECT_GT(services().mobile().host().pendingMainThreadActions(), 0u);
  clock.dispatchMainThread();
  EXPECT_TRUE(slot.isBannerLoaded);
  EXPECT_EQ(mgr().loadIndexBannerAD, 2);
}

TEST_F(Startup, TestModeReplacesEveryUnitIncludingTheScenes) {
  ASSERT_TRUE(openScene("testmode.json", R"({"objects": [{"name": "AdsManager", "components": [{
      "type": "New_AdsManager", "isShowTestAds": true, "adAppId": "scene-app",
      "rewardedVideoAdID": "scene-rewarded",
      "list_of_Banner_Refrence_Class": [{"bannerID": "scene-banner"}],
      "rectBannerReference": [{"rectBannerID": "scene-rect"}, {}],
      "interstitialAdList": [{"interstitialId": "scene-inter"}, {}, {}]}]}]})"));
  New_AdsManager& m = mgr();
  EXPECT_EQ(m.adAppId, "app-under-test");
  EXPECT_EQ(m.rewardedVideoAdID, "test-rewarded");
  ASSERT_EQ(m.list_of_Banner_Refrence_Class.size(), 1u);
  EXPECT_EQ(m.list_of_Banner_Refrence_Class[0].bannerID, "test-banner");
  ASSERT_EQ(m.rectBannerReference.size(), 2u);
  for (auto& s : m.rectBannerReference) EXPECT_EQ(s.rectBannerID, "test-banner");
  ASSERT_EQ(m.interstitialAdList.size(), 3u);
  for (auto& s : m.interstitialAdList) EXPECT_EQ(s.interstitialId, "test-inter");
}

TEST_F(Startup, SceneIdentifiersStayOutsideTestModeAndGapsComeFromSettings) {
  ASSERT_TRUE(openScene("plain.json", R"({"objects": [{"name": "AdsManager", "components": [{
      "type": "New_AdsManager", "adAppId": "scene-app",
      "interstitialAdList": [{"interstitialId": "scene-inter"}, {}]}]}]})"));
  New_AdsManager& m = mgr();
  EXPECT_EQ(m.adAppId, "scene-app");
  EXPECT_EQ(m.secondNetworkId, "game-under-test");
  EXPECT_EQ(m.rewardedVideoAdID, "rewarded-unit");
  ASSERT_EQ(m.interstitialAdList.size(), 2u);
  EXPECT_EQ(m.interstitialAdList[0].interstitialId, "scene-inter");
  EXPECT_EQ(m.interstitialAdList[1].interstitialId, "inter-b");
  ASSERT_EQ(m.list_of_Banner_Refrence_Class.size(), 2u);
  EXPECT_EQ(m.list_of_Banner_Refrence_Class[1].bannerID, "banner-b");
}

TEST(AdSettingsFile, BadOrMissingFilesReadAsEmptyAndAreReported) {
  LogCapture log;
  AdSettings broken = AdSettings::load(FIRELINE_FIXTURES_DIR "/ads/settings/broken.json");
  EXPECT_TRUE(broken.appId.empty());
  EXPECT_TRUE(broken.bannerUnits.empty());
  AdSettings missing = AdSettings::load(FIRELINE_FIXTURES_DIR "/ads/settings/none.json");
  EXPECT_TRUE(missing.interstitialUnits.empty());
  EXPECT_TRUE(log.containsSubstring("broken.json"));
  EXPECT_TRUE(log.containsSubstring("none.json"));

  AdSettings good = AdSettings::load(FIRELINE_FIXTURES_DIR "/ads/settings/ads.json");
  EXPECT_EQ(good.storeLink, "https://store.example.com/fireline");
  EXPECT_EQ(good.interstitialUnits.size(), 3u);
  // The game's own settings file is complete and holds three interstitial units.
  AdSettings shipped = AdSettings::load(FIRELINE_CONTENT_DIR "/settings/ads.json");
  EXPECT_FALSE(shipped.appId.empty());
  EXPECT_FALSE(shipped.secondNetworkGameId.empty());
  EXPECT_FALSE(shipped.testRewardedUnit.empty());
  EXPECT_EQ(shipped.interstitialUnits.size(), 3u);
}

}  // namespace
}  // namespace fl
