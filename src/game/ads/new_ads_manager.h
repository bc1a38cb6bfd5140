#pragma once
// The one script through which the game shows ads and sends analytics events. It lives in the
// start-up scene, survives every scene load and is reached through `Instance`.
//
// Memory tiers (M = device memory in MB) keep small phones free of ad work:
//   M <= 1024: no ad network and no analytics at start (the first LogEvent with internet starts
//              analytics); 1024 < M <= 2048 keeps interstitial slot 0, <= 3072 slots 0 and 1,
//              above that all three; banners are requested above 1024, the rectangle banner
//              above 1000 and shown from 1000; interstitials and analytics events from 1024.
//
// Rewarded videos come from the second network, with the mobile network as fallback. Callers set
// a reward selector before ShowRewardedVideoAd; the scene loaded when the payout arrives decides
// which one is read: the menu (scene 1) reads newRewardIndex, the mission (scene 2) RewardIndex.
// Payouts go to the scripts that asked, by their registered methods (rewardRoutes): the menu's
// RewardLevel, the spin wheel's AdSpinner, the lottery's StartSpinOnAD, the mission controller's
// doublescore and RewardSkipLevel. The 250-coin payout writes "TotalCoins" itself and then calls
// the menu's ShowTotalCoins, which puts the balance into its coin text. Any other value, and a
// payout in any other scene, pays nothing; the selectors are not reset after a payout.
//
// Every callback of the networks is handed to the main thread before it touches anything; the
// analytics dependency check alone finishes on a worker thread and only records its result.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/ad_settings.h"
#include "game/ads/ad_slots.h"
#include "packages/adnetworks/mobile_ads.h"
#include "packages/adnetworks/placement_ads.h"
#include "packages/analytics/analytics.h"
#include "platform/engine.h"

namespace fl {

class AdServices;

class New_AdsManager : public Script,
                       public ads::InitializationListener,
                       public ads::LoadListener,
                       public ads::ShowListener {
  FL_OBJECT(New_AdsManager, Script)
 public:
  static Ref<New_AdsManager> Instance;

  // The second network's rewarded placement.
  static constexpr const char* RewardedPlacement = "rewardedVideo";
  static constexpr double RewardedGiveUp = 20.0;      // s of game time without a video
  static constexpr double BannerShowTime = 30.0;      // s each loaded banner stays up
  static constexpr double BannerSkipTime = 0.3;       // s before the rotation moves on
  static constexpr int MenuCoinsReward = 250;

  // Who a rewarded video pays: by the scene open at the payout and the value of that scene's
  // selector. `coins` are added to the stored balance first; then `method` of the loaded script
  // of class `typeName` is called, when there is one.
  struct RewardRoute {
    int scene = 0;
    int selector = 0;
    std::string typeName;
    std::string method;
    int coins = 0;
  };
  static std::vector<RewardRoute> rewardRoutes;
  // Told of every payout (the scene open and its selector's value) before it is paid, also when
  // the selector pays nothing; the headless driver prints it. Main thread.
  static std::function<void(int scene, int selector)> payoutObserver;

  std::string adAppId;
  int loadIndexBannerAD = 0;
  std::vector<BannerAdReference> list_of_Banner_Refrence_Class;
  int bannerLoadedIndex = 0;
  int loadIndexRectAD = 0;
  bool isBannerShowing = false;
  std::vector<RectBannerAdReference> rectBannerReference;
  int rectBannerLoadedIndex = 0;
  bool isRectAndBannerToShow = false;
  int loadIndex = 0;
  std::vector<InterstitialReference> interstitialAdList;
  std::string secondNetworkId;
  std::string rewardedVideoAdID;
  std::shared_ptr<ads::RewardedAd> rewardBasedVideo;
  Ref<SceneObject> coverForInterstitial;
  bool isShowTestAds = false;
  bool mobileRewardedLoaded = false;
  bool secondRewardedLoaded = false;
  bool canShowRewarded = false;
  int rewardId = 0;
  bool mobileAdsReady = false;
  int RewardIndex = 0;
  int newRewardIndex = 0;

  // Written by the analytics check's continuation, which may run on a worker thread.
  analytics::DependencyStatus dependencyStatus() const;
  void setDependencyStatus(analytics::DependencyStatus s);
  bool analyticsReady() const;
  void setAnalyticsReady(bool ready);

  // Lifecycle.
  void onCreate() override;
  void onEnable() override;
  void onFirstFrame() override;
  void onDisable() override;
  void onDestroy() override;

  // Operations of the other scripts.
  void LogEvent(std::string message);
  void ShowInterstitialAd();
  void ShowRectBannerAd();
  void HideRectBannerAd();
  void ShowRewardedVideoAd();
  void RemoveCover();
  void LoadBannerAd();
  void LoadRectAdNext();
  void LoadNextAd();
  void HideLoadingAdPanel();

  // Steps, callable by name where the game schedules them.
  void InitializeAnalytics();
  void HandleInitCompleteAction();
  Sequence InitializeAds();
  Sequence StartBannerLoop();
  void RequestBannerAd();
  void RequestRectBannerAd();
  void RequestInterstitialAd();
  void RequestRewardedVideoAd();
  void CheckIfCanShowVideo();
  void OnRewardedVideoComplete();

  // The second network's listener calls (raised on its worker; each hands over to the main thread).
  void onInitializationComplete() override;
  void onInitializationFailed(ads::InitializationError error, const std::string& message) override;
  void onLoaded(const std::string& placementId) override;
  void onLoadFailed(const std::string& placementId, ads::LoadError error,
                    const std::string& message) override;
  void onShowFailure(const std::string& placementId, ads::ShowError error,
                     const std::string& message) override;
  void onShowStart(const std::string& placementId) override;
  void onShowClick(const std::string& placementId) override;
  void onShowComplete(const std::string& placementId, ads::ShowCompletionState state) override;

  // The settings read at creation.
  const AdSettings& settings() const { return settings_; }

  // The device memory in MB, as every tier rule reads it.
  static int memoryMB();

 private:
  struct AnalyticsState {
    std::atomic<analytics::DependencyStatus> status{analytics::DependencyStatus::UnavailableOther};
    std::atomic<bool> ready{false};
  };

  AdServices* services() const;
  void initializeMobileNetwork();
  void setCover(bool shown);
  // The rectangle slot whose turn it is, when it has a banner view to show or hide.
  RectBannerAdReference* currentRectSlot();
  // Second network: the main-thread halves of its listener calls.
  void secondLoaded();
  void secondFailed();
  void secondCompleted(ads::ShowCompletionState state);
  // Mobile network rewarded events, on the main thread.
  void mobileRewardedLoadedEvent();
  void mobileRewardedFailed();
  void mobileRewardedClosed();

  AdSettings settings_;
  std::shared_ptr<AnalyticsState> analytics_ = std::make_shared<AnalyticsState>();
  bool listening_ = false;  // the second network holds us as a listener
};

}  // namespace fl
