#pragma once
// The game's two ad networks and its analytics service, owned by the engine for the whole run.
//
// The networks raise their callbacks on their own worker threads; whatever the game hands to the
// main thread waits in their dispatch queues. Each frame (the frame stage, before any script's
// frame call) this system moves the networks' clock to the frame's real time and then runs the
// handed-over work, so every ad callback acts on the main thread. Real time, not game time: ads
// open and close while the game is paused at time scale 0.
//
// The services are made on first use, so a driver or a test can set their conditions (fill,
// latency, failures, online) before the game touches them; configure* afterwards replaces them.
#include <cstdint>
#include <memory>

#include "packages/adnetworks/ad_clock.h"
#include "packages/adnetworks/ad_config.h"
#include "packages/adnetworks/mobile_ads.h"
#include "packages/adnetworks/placement_ads.h"
#include "packages/analytics/analytics.h"
#include "platform/engine.h"

namespace fl {

class AdServices : public EngineSystem {
 public:
  explicit AdServices(Engine& engine);
  ~AdServices() override;

  // Driven (default, headless and tests) or RealTime (window). Replaces the services.
  void setClockMode(ads::AdClock::Mode mode);
  void configureMobile(ads::NetworkConfig config);
  void configureSecond(ads::NetworkConfig config);
  void configureAnalytics(analytics::AnalyticsConfig config);

  // Seconds an ad request waits for servers it cannot reach before it fails.
  static constexpr double OfflineRequestTimeout = 30.0;
  // Both networks for a run: the mobile network draws its fills from `seed`, the second network
  // from `seed + 1`. Offline, a request does not fail at once: it waits out the request time-out
  // first, as a phone that cannot reach the ad servers does.
  void configureNetworks(uint64_t seed, bool online);

  ads::AdClock& clock();
  ads::MobileAds& mobile();
  ads::PlacementAds& second();
  analytics::Analytics& analytics();
  bool hasSecond() const { return second_ != nullptr; }

  // Advances the clock to `seconds` and runs every action handed to the main thread.
  void deliver(double seconds);

  void frameStage(float dt) override;

 private:
  void resetNetworks();

  Engine& engine_;
  ads::AdClock::Mode mode_ = ads::AdClock::Mode::Driven;
  ads::NetworkConfig mobileConfig_;
  ads::NetworkConfig secondConfig_;
  analytics::AnalyticsConfig analyticsConfig_;
  std::shared_ptr<ads::AdClock> clock_;
  std::unique_ptr<ads::MobileAds> mobile_;
  std::unique_ptr<ads::PlacementAds> second_;
  std::unique_ptr<analytics::Analytics> analytics_;
};

}  // namespace fl
