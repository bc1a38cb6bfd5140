#pragma once
// A small world for the ad manager's tests: the fixture's start-up, menu and mission scenes, the
// networks under a driven clock with settable conditions, and a probe script that stands in for
// the scripts a rewarded video pays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/ads/ad_services.h"
#include "game/ads/new_ads_manager.h"
#include "game/shell/starting_async.h"
#include "platform/engine.h"

namespace fl {

// Records every payout it receives, with the scene open and the thread it ran on.
class RewardProbe : public Script {
  FL_OBJECT(RewardProbe, Script)
 public:
  struct Call {
    std::string method;
    int scene;
    std::thread::id thread;
  };
  static std::vector<Call> calls;

  void ShowTotalCoins() { note("ShowTotalCoins"); }
  void RewardLevel() { note("RewardLevel"); }
  void AdSpinner() { note("AdSpinner"); }
  void StartSpinOnAD() { note("StartSpinOnAD"); }
  void doublescore() { note("doublescore"); }
  void RewardSkipLevel() { note("RewardSkipLevel"); }

 private:
  void note(const char* m);
};

struct AdsWorld : ::testing::Test {
  static constexpr float Dt = 1.0f / 60.0f;

  int memoryMB = 4096;
  Reachability reachability = Reachability::ViaLocalNetwork;
  ads::NetworkConfig mobileConfig;
  ads::NetworkConfig secondConfig;
  analytics::AnalyticsConfig analyticsConfig;
  std::unique_ptr<Engine> e;
  std::vector<New_AdsManager::RewardRoute> savedRoutes;

  void SetUp() override {
    // The payouts go to the probe, under the same method names the real scripts register.
    savedRoutes = New_AdsManager::rewardRoutes;
    for (auto& r : New_AdsManager::rewardRoutes) r.typeName = "RewardProbe";
    RewardProbe::calls.clear();
  }
  void TearDown() override {
    e.reset();
    New_AdsManager::rewardRoutes = savedRoutes;
    AdSettings::overridePath.clear();
  }

  // Makes the engine, sets the conditions and opens the start-up scene for one frame.
  void start() {
    Engine::Options o;
    o.contentDir = FIRELINE_FIXTURES_DIR "/ads";
    e = std::make_unique<Engine>(o);
    e->device().systemMemoryMB = memoryMB;
    e->device().reachability = reachability;
    services().configureMobile(mobileConfig);
    services().configureSecond(secondConfig);
    services().configureAnalytics(analyticsConfig);
    e->scenes().loadScene(0);
    e->tick(Dt);  // scene applied, manager created
    e->tick(Dt);  // first frame
  }

  AdServices& services() { return *e->system<AdServices>(); }
  New_AdsManager& mgr() {
    New_AdsManager* m = New_AdsManager::Instance.get();
    EXPECT_NE(m, nullptr);
    return *m;
  }
  void run(double seconds) { e->run(seconds, Dt); }
  // Runs until cond holds or `limit` seconds have passed; returns whether it held.
  template <class Cond>
  bool runUntil(Cond cond, double limit = 30) {
    const double end = e->time().unscaledTime + limit;
    while (!cond()) {
      if (e->time().unscaledTime > end) return false;
      e->tick(Dt);
    }
    return true;
  }
  std::vector<std::string> mobileHistory() { return services().mobile().history(); }
  size_t countInHistory(const std::string& line) {
    auto h = mobileHistory();
    return static_cast<size_t>(std::count(h.begin(), h.end(), line));
  }
  std::vector<std::string> methodsPaid() const {
    std::vector<std::string> out;
    for (auto& c : RewardProbe::calls) out.push_back(c.method);
    return out;
  }
  SceneObject& cover() {
    SceneObject* c = mgr().coverForInterstitial.get();
    EXPECT_NE(c, nullptr);
    return *c;
  }
  // Runs until the menu (scene 1) is open.
  void openMenu() {
    ASSERT_TRUE(runUntil([&] { return e->scenes().activeSceneIndex() == 1; }, 40));
    e->tick(Dt);
  }
};

}  // namespace fl
