#pragma once
// The mobile ad network: initialisation, banner views, interstitials and rewarded ads.
//
// A local stand-in with the calls and callbacks of a real mobile network. It never touches the
// network; how each request ends (fill, failure, latency, how long the viewer watches) comes from
// its NetworkConfig. See ad_clock.h for the clock and the worker thread.
//
// Threads. Every public call below is made from the main thread. The network raises its events
// (initialisation complete, loaded, failed to load, opened, closed, failed to show, earned
// reward) on its worker thread, as the real one does (unless config.eventThread is Main). A
// handler that touches game state therefore hands its work to the main thread:
//
//   ad->setEvents({.loaded = [&ads, this] { ads.runOnMainThread([this] { OnLoaded(); }); }});
//
// and the main thread runs the handed-over work each frame with dispatchMainThread() (after the
// driver's AdClock::advanceTo under a driven clock). A handler on the worker may only hand work
// over; it must not call the network's other operations or wait for the main thread.
//
// Lifetime. Ad objects are owned by the game and may outlive the network or die before it:
// destroy() (or the ad's destructor) drops its pending events and waits for one that is being
// raised at that moment, so none of its handlers runs afterwards. Destroying the MobileAds object
// stops its worker; ad objects left over then do nothing.
//
// Identifiers. The application and unit identifiers are whatever the game's settings hold; a
// unit is a test unit when its UnitBehaviour says so. Every request, show, hide and destroy is
// recorded in history(), one line each ("load interstitial <unit>"), for tests and transcripts.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packages/adnetworks/ad_clock.h"
#include "packages/adnetworks/ad_config.h"

namespace fl::ads {

namespace detail {
struct MobileCore;
struct BannerState;
struct FullScreenState;
}  // namespace detail

// Request options; the game always sends the default request.
struct AdRequest {
  std::vector<std::string> keywords;
};

struct AdSize {
  enum class Kind { AnchoredAdaptive, MediumRectangle };
  Kind kind = Kind::MediumRectangle;
  int width = 300;
  int height = 250;

  // Full screen width; the height follows the width (50 at 320 wide, at most 90).
  static AdSize anchoredAdaptive(int screenWidth);
  static AdSize mediumRectangle() { return {Kind::MediumRectangle, 300, 250}; }
  std::string describe() const;  // "adaptive 360x56", "300x250"
  bool operator==(const AdSize&) const = default;
};

enum class AdPosition { Bottom, TopRight };
const char* toString(AdPosition position);

struct InitializationStatus {
  bool networkReachable = true;  // offline the initialisation still completes, as the real one does
};

struct Reward {
  std::string type;
  double amount = 0;
};

// A banner that is on screen now: loaded, shown and not destroyed (the window front-end draws
// a placeholder for each).
struct DisplayedBanner {
  std::string unitId;
  AdSize size;
  AdPosition position = AdPosition::Bottom;
};

class MobileAds {
 public:
  MobileAds(std::shared_ptr<AdClock> clock, NetworkConfig config = {});
  ~MobileAds();
  MobileAds(const MobileAds&) = delete;
  MobileAds& operator=(const MobileAds&) = delete;

  // Completes after config.initLatency, online or not; each call gets its own completion.
  // Ads may be loaded before the initialisation has completed.
  void initialize(const std::string& appId,
                  std::function<void(const InitializationStatus&)> onComplete);
  bool isInitialized() const;

  // The main-thread dispatch: any thread may queue, the main thread runs them.
  void runOnMainThread(std::function<void()> action);
  size_t dispatchMainThread();

  // Network conditions, changeable during a run; they apply to requests made afterwards.
  void setOnline(bool online);
  bool isOnline() const;
  void setUnitBehaviour(const std::string& unitId, UnitBehaviour behaviour);
  // The behaviour of every unit without one of its own.
  void setDefaultBehaviour(UnitBehaviour behaviour);
  NetworkConfig config() const;

  std::vector<std::string> history() const;
  std::vector<DisplayedBanner> displayedBanners() const;

  ServiceHost& host();
  std::thread::id workerThreadId() const;

  // Stops the worker now (the destructor does the same): pending events are dropped.
  void shutdown();

 private:
  friend class BannerView;
  friend class FullScreenAd;
  std::shared_ptr<detail::MobileCore> core_;
};

struct BannerEvents {
  std::function<void()> loaded;
  std::function<void(const AdError&)> failedToLoad;
};

class BannerView {
 public:
  // A new banner view is visible: it appears once loaded unless hidden.
  BannerView(MobileAds& network, std::string unitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  void setEvents(BannerEvents events);  // replaces the handlers; safe while events are due
  void load(const AdRequest& request = {});
  void show();
  void hide();
  void destroy();

  bool isLoaded() const;
  bool isVisible() const;    // shown (not hidden), loaded or not
  bool isDisplayed() const;  // on screen: visible, loaded and not destroyed
  bool isDestroyed() const;
  const std::string& unitId() const;
  AdSize size() const;
  AdPosition position() const;

 private:
  std::shared_ptr<detail::MobileCore> core_;
  std::shared_ptr<detail::BannerState> state_;
};

struct FullScreenEvents {
  std::function<void()> loaded;
  std::function<void(const AdError&)> failedToLoad;
  std::function<void()> opened;
  std::function<void()> closed;
  std::function<void(const AdError&)> failedToShow;
  std::function<void(const Reward&)> earnedReward;  // rewarded ads only
};

// What interstitials and rewarded ads share. A loaded ad is shown once: show() raises opened
// after the unit's showLatency and closed when the viewer closes it, viewTime later. Shown while
// not loaded (or set to fail), it raises failedToShow instead. A new load() replaces an earlier
// one whose result has not arrived yet.
class FullScreenAd {
 public:
  virtual ~FullScreenAd();
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  void setEvents(FullScreenEvents events);
  void load(const AdRequest& request = {});
  void destroy();

  bool isLoaded() const;  // loaded and not yet shown
  bool canShow() const { return isLoaded(); }
  bool isShowing() const;
  bool isDestroyed() const;
  const std::string& unitId() const;

 protected:
  FullScreenAd(MobileAds& network, std::string unitId, bool rewarded);
  void showAd(std::function<void(const Reward&)> onReward);

 private:
  std::shared_ptr<detail::MobileCore> core_;
  std::shared_ptr<detail::FullScreenState> state_;
};

class InterstitialAd : public FullScreenAd {
 public:
  InterstitialAd(MobileAds& network, std::string unitId)
      : FullScreenAd(network, std::move(unitId), false) {}
  void show() { showAd({}); }
};

// Raises earnedReward (and calls onReward, on the same thread) just before closed, unless the
// unit's viewer skips.
class RewardedAd : public FullScreenAd {
 public:
  RewardedAd(MobileAds& network, std::string unitId)
      : FullScreenAd(network, std::move(unitId), true) {}
  void show(std::function<void(const Reward&)> onReward = {}) { showAd(std::move(onReward)); }
};

}  // namespace fl::ads
