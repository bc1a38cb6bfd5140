#pragma once
// The ad slots: each holds one ad object of the mobile network. The ad manager keeps lists of
// them, asks a slot to request its ad, shows and hides banners, and is told once by each slot
// when its first load has ended so that it can request the next slot of the same kind.
//
// Slots are plain records in the manager's lists, not scene scripts. The network raises their
// events on its worker thread; each handler hands its work to the main thread and there finds
// its slot again by the request it belongs to, so a result that arrives for an ad the slot has
// since replaced, or after the manager is gone, does nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "packages/adnetworks/mobile_ads.h"
#include "platform/reflect.h"

namespace fl {

class New_AdsManager;

struct BannerAdReference {
  std::shared_ptr<ads::BannerView> Banner;
  std::string bannerID;
  bool isBannerLoaded = false;
  bool loadToNextRect = false;  // the manager has been told once
  uint64_t request = 0;         // which request the current view belongs to

  static void reflect(Fields<BannerAdReference>& r);

  void RequestBanner();
  void onLoaded();
  void onFailed();
};

struct RectBannerAdReference {
  std::shared_ptr<ads::BannerView> RectBanner;
  std::string rectBannerID;
  bool isBannerLoaded = false;
  bool loadToNextRect = false;
  uint64_t request = 0;

  static void reflect(Fields<RectBannerAdReference>& r);

  void RequestRectBanner();
  void onLoaded();
  void onFailed();
};

struct InterstitialReference {
  std::shared_ptr<ads::InterstitialAd> InterstitialAd_;
  std::string interstitialId;
  bool isInterstitialLoaded = false;
  bool loadNextOnce = false;
  uint64_t request = 0;

  static void reflect(Fields<InterstitialReference>& r);

  void RequestInterstitialAd();
  void onLoaded();
  void onFailed();
  void onClosed();
  void onFailedToShow();
};

}  // namespace fl
