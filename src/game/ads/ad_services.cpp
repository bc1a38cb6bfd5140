#include "game/ads/ad_services.h"

namespace fl {

// After input, before navigation and animation have any say: ad results of this frame are in
// place before the scripts' frame calls.
static Engine::SystemRegistration<AdServices> registration(50);

AdServices::AdServices(Engine& engine) : engine_(engine) {
  // The drivers' seed decides the fill draws, like every other draw of a run.
  mobileConfig_.seed = engine.options().seed;
  secondConfig_.seed = engine.options().seed + 1;
}

AdServices::~AdServices() {
  // Networks first: their workers stop before the clock they run on goes.
  second_.reset();
  mobile_.reset();
  analytics_.reset();
  clock_.reset();
}

void AdServices::resetNetworks() {
  second_.reset();
  mobile_.reset();
  clock_.reset();
}

void AdServices::setClockMode(ads::AdClock::Mode mode) {
  mode_ = mode;
  resetNetworks();
}

void AdServices::configureMobile(ads::NetworkConfig config) {
  mobileConfig_ = std::move(config);
  mobile_.reset();
}

void AdServices::configureSecond(ads::NetworkConfig config) {
  secondConfig_ = std::move(config);
  second_.reset();
}

void AdServices::configureNetworks(uint64_t seed, bool online) {
  auto network = [online](uint64_t s) {
    ads::NetworkConfig c;
    c.seed = s;
    c.online = online;
    if (!online) c.defaults.latency = OfflineRequestTimeout;
    return c;
  };
  configureMobile(network(seed));
  configureSecond(network(seed + 1));
}

void AdServices::configureAnalytics(analytics::AnalyticsConfig config) {
  analyticsConfig_ = std::move(config);
  analytics_.reset();
}

ads::AdClock& AdServices::clock() {
  if (!clock_) {
    clock_ = std::make_shared<ads::AdClock>(mode_);
    if (mode_ == ads::AdClock::Mode::Driven) clock_->advanceTo(engine_.time().realtimeSinceStartup);
  }
  return *clock_;
}

ads::MobileAds& AdServices::mobile() {
  if (!mobile_) {
    clock();
    mobile_ = std::make_unique<ads::MobileAds>(clock_, mobileConfig_);
  }
  return *mobile_;
}

ads::PlacementAds& AdServices::second() {
  if (!second_) {
    clock();
    second_ = std::make_unique<ads::PlacementAds>(clock_, secondConfig_);
  }
  return *second_;
}

analytics::Analytics& AdServices::analytics() {
  if (!analytics_) {
    analytics_ = std::make_unique<analytics::Analytics>(analyticsConfig_);
    Engine* e = &engine_;
    analytics_->setTimeSource([e] {
      return analytics::EventTime{e->time().time, e->time().realtimeSinceStartup};
    });
  }
  return *analytics_;
}

void AdServices::deliver(double seconds) {
  if (!clock_) return;  // nothing has been asked of the networks yet
  clock_->advanceTo(seconds);
  clock_->dispatchMainThread();
}

void AdServices::frameStage(float /*dt*/) { deliver(engine_.time().realtimeSinceStartup); }

}  // namespace fl
