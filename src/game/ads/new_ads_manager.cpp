/*
 * Runs all advertising from one script that outlives scene loads: start-up trims the interstitial
 * slots by device memory, starts two ad networks, then requests slots one at a time through
 * running load indices. Loaded banners rotate in a timed sequence, while rectangles and
 * interstitials appear when another script asks. A rewarded request tries the second network first
 * and falls back to the mobile one; canShowRewarded, the cover and one timer serve both paths.
 * Network results hop to the main thread and find the manager again before changing state, and a
 * finished video from either network is paid through OnRewardedVideoComplete.
 */
#include "game/ads/new_ads_manager.h"

#include <algorithm>
#include <exception>

#include "game/ads/ad_services.h"
#include "game/ads/store_hooks.h"
#include "game/shell/coins.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "game/shell/starting_async.h"
#include "platform/class_data.h"
#include "platform/log.h"

namespace fl {

Ref<New_AdsManager> New_AdsManager::Instance;

FL_CLASS_DATA(New_AdsManager) { d.value("Instance", &New_AdsManager::Instance); }
std::function<void(int, int)> New_AdsManager::payoutObserver;

// Selectors 1 and 2 occur under both scenes, so a row is identified by the pair, never by the
// selector alone. Rows without a fifth value keep coins at 0 and only call their method. Class and
// method are looked up as text at payout time, so renaming either in its own script silently stops
// that payout.
std::vector<New_AdsManager::RewardRoute> New_AdsManager::rewardRoutes = {
    {scenes::Menu, 1, "NewMainMenu", "ShowTotalCoins", New_AdsManager::MenuCoinsReward},
    {scenes::Menu, 2, "NewMainMenu", "RewardLevel"},
    {scenes::Menu, 3, "SpinnerTool", "AdSpinner"},
    {scenes::Menu, 4, "changeLayOut", "StartSpinOnAD"},
    {scenes::Mission, 1, "GameManager", "doublescore"},
    {scenes::Mission, 2, "GameManager", "RewardSkipLevel"},
};

// The names given here are also used as plain strings by startSequence, stopSequence, invoke and
// cancelInvoke below, so a renamed step has to change in both places.
FL_REGISTER(New_AdsManager) {
  r.field("adAppId", &New_AdsManager::adAppId);
  r.field("loadIndexBannerAD", &New_AdsManager::loadIndexBannerAD);
  r.field("list_of_Banner_Refrence_Class", &New_AdsManager::list_of_Banner_Refrence_Class);
  r.field("bannerLoadedIndex", &New_AdsManager::bannerLoadedIndex);
  r.field("loadIndexRectAD", &New_AdsManager::loadIndexRectAD);
  r.field("isBannerShowing", &New_AdsManager::isBannerShowing);
  r.field("rectBannerReference", &New_AdsManager::rectBannerReference);
  r.field("rectBannerLoadedIndex", &New_AdsManager::rectBannerLoadedIndex);
  r.field("isRectAndBannerToShow", &New_AdsManager::isRectAndBannerToShow);
  r.field("loadIndex", &New_AdsManager::loadIndex);
  r.field("interstitialAdList", &New_AdsManager::interstitialAdList);
  r.field("secondNetworkId", &New_AdsManager::secondNetworkId);
  r.field("rewardedVideoAdID", &New_AdsManager::rewardedVideoAdID);
  r.field("coverForInterstitial", &New_AdsManager::coverForInterstitial);
  r.field("isShowTestAds", &New_AdsManager::isShowTestAds);
  r.field("mobileRewardedLoaded", &New_AdsManager::mobileRewardedLoaded);
  r.field("secondRewardedLoaded", &New_AdsManager::secondRewardedLoaded);
  r.field("canShowRewarded", &New_AdsManager::canShowRewarded);
  r.field("rewardId", &New_AdsManager::rewardId);
  // Registered through accessors because the value is an atomic inside the shared analytics state,
  // not a member of the manager.
  r.property("dependencyStatus", &New_AdsManager::dependencyStatus,
             &New_AdsManager::setDependencyStatus, FieldRuntime);
  r.field("mobileAdsReady", &New_AdsManager::mobileAdsReady);
  r.property("analyticsReady", &New_AdsManager::analyticsReady, &New_AdsManager::setAnalyticsReady,
             FieldRuntime);
  r.field("RewardIndex", &New_AdsManager::RewardIndex);
  r.field("newRewardIndex", &New_AdsManager::newRewardIndex);

  r.method("LogEvent", &New_AdsManager::LogEvent);
  r.method("ShowInterstitialAd", &New_AdsManager::ShowInterstitialAd);
  r.method("ShowRectBannerAd", &New_AdsManager::ShowRectBannerAd);
  r.method("HideRectBannerAd", &New_AdsManager::HideRectBannerAd);
  r.method("ShowRewardedVideoAd", &New_AdsManager::ShowRewardedVideoAd);
  r.method("RemoveCover", &New_AdsManager::RemoveCover);
  r.method("LoadBannerAd", &New_AdsManager::LoadBannerAd);
  r.method("LoadRectAdNext", &New_AdsManager::LoadRectAdNext);
  r.method("LoadNextAd", &New_AdsManager::LoadNextAd);
  r.method("HideLoadingAdPanel", &New_AdsManager::HideLoadingAdPanel);
  r.method("InitializeAnalytics", &New_AdsManager::InitializeAnalytics);
  r.method("HandleInitCompleteAction", &New_AdsManager::HandleInitCompleteAction);
  r.method("InitializeAds", &New_AdsManager::InitializeAds);
  r.method("StartBannerLoop", &New_AdsManager::StartBannerLoop);
  r.method("RequestBannerAd", &New_AdsManager::RequestBannerAd);
  r.method("RequestRectBannerAd", &New_AdsManager::RequestRectBannerAd);
  r.method("RequestInterstitialAd", &New_AdsManager::RequestInterstitialAd);
  r.method("RequestRewardedVideoAd", &New_AdsManager::RequestRewardedVideoAd);
  r.method("CheckIfCanShowVideo", &New_AdsManager::CheckIfCanShowVideo);
  r.method("OnRewardedVideoComplete", &New_AdsManager::OnRewardedVideoComplete);
}

namespace {

// Maps an ever-growing turn counter onto a slot, negative values included: with three slots, 4
// gives 1, and -1 gives (-1 + 3) % 3 = 2. The count must not be zero, so callers test for an empty
// list first.
int wrap(int index, size_t count) {
  const int n = static_cast<int>(count);
  return ((index % n) + n) % n;
}

// Removes up to `count` slots from position `from`, clamped to the end of the list. With three
// slots, (1, 2) leaves slot 0; with two slots the end is min(2, 3) = 2 and slot 0 again remains.
template <class Slot>
void eraseSlots(std::vector<Slot>& list, size_t from, size_t count) {
  // A start beyond the end would form an invalid iterator, so a short list is left as it is.
  if (from >= list.size()) return;
  const size_t to = std::min(list.size(), from + count);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from),
             list.begin() + static_cast<std::ptrdiff_t>(to));
}

// Slots of the scene keep their identifiers; slots the scene left without one, and a list the
// scene left empty, take theirs from the settings.
template <class Slot>
void fillFromSettings(std::vector<Slot>& list, std::string Slot::*id,
                      const std::vector<std::string>& units) {
  if (list.empty()) {
    for (const std::string& u : units) {
      Slot s;
      s.*id = u;
      list.push_back(std::move(s));
    }
    return;
  }
  // Slots and settings pair up by position: slot 1 can only take unit 1. Units beyond the last
  // slot are ignored, and slots beyond the last unit keep an empty identifier.
  for (size_t i = 0; i < list.size() && i < units.size(); ++i)
    if ((list[i].*id).empty()) list[i].*id = units[i];
}

// Calls a payout method on the script of that class, if one is loaded and has the method.
void callPayout(std::string_view typeName, std::string_view method) {
  Component* c = Engine::current().findObjectOfTypeName(typeName, true);
  // A payout with no matching script or method ends here without an error; the coins of the route,
  // if it has any, were already added by the caller.
  if (!c || !c->type().method(method)) return;
  callMethod(*c, method);
}

}  // namespace

int New_AdsManager::memoryMB() { return Engine::current().device().systemMemoryMB; }

AdServices* New_AdsManager::services() const { return engine().system<AdServices>(); }

analytics::DependencyStatus New_AdsManager::dependencyStatus() const { return analytics_->status.load(); }
void New_AdsManager::setDependencyStatus(analytics::DependencyStatus s) { analytics_->status = s; }
bool New_AdsManager::analyticsReady() const { return analytics_->ready.load(); }
void New_AdsManager::setAnalyticsReady(bool ready) { analytics_->ready = ready; }

// ---------------------------------------------------------------------------------------------
// Lifecycle

void New_AdsManager::onCreate() {
  // The first manager becomes the instance and a later one destroys its own object. The duplicate
  // still runs the rest of this call, hence the second test below, which keeps it from installing
  // hooks and loading settings.
  if (!Instance) {
    Instance = this;
  } else if (Instance.get() != this) {
    destroy(&gameObject());
  }
  engine().dontDestroyOnLoad(gameObject());
  if (Instance.get() != this) return;
  installStoreHooks();

  settings_ = AdSettings::load(AdSettings::path());
  // Values set in the scene win; the settings only fill the gaps.
  if (adAppId.empty()) adAppId = settings_.appId;
  if (secondNetworkId.empty()) secondNetworkId = settings_.secondNetworkGameId;
  if (rewardedVideoAdID.empty()) rewardedVideoAdID = settings_.rewardedUnit;
  fillFromSettings(list_of_Banner_Refrence_Class, &BannerAdReference::bannerID,
                   settings_.bannerUnits);
  fillFromSettings(rectBannerReference, &RectBannerAdReference::rectBannerID,
                   settings_.rectBannerUnits);
  fillFromSettings(interstitialAdList, &InterstitialReference::interstitialId,
                   settings_.interstitialUnits);

  // Runs after the filling above so that test units replace every identifier, including those set
  // in the scene, and also reach slots just created from the settings.
  if (isShowTestAds) {
    adAppId = settings_.appId;
    for (auto& s : list_of_Banner_Refrence_Class) s.bannerID = settings_.testBannerUnit;
    for (auto& s : rectBannerReference) s.rectBannerID = settings_.testBannerUnit;
    for (auto& s : interstitialAdList) s.interstitialId = settings_.testInterstitialUnit;
    rewardedVideoAdID = settings_.testRewardedUnit;
  }
}

void New_AdsManager::onEnable() {
  if (Instance.get() != this) return;
  // The rotation position lives in bannerLoadedIndex, not in the sequence, so a restarted loop
  // continues at the current slot instead of at slot 0.
  startSequence("StartBannerLoop");
}

void New_AdsManager::onDisable() { stopSequence("StartBannerLoop"); }

void New_AdsManager::onDestroy() {
  // The second network keeps a plain pointer to its listener until its calls are raised.
  AdServices* s = services();
  if (listening_ && s && s->hasSecond()) s->second().forgetListener(this);
  listening_ = false;
}

void New_AdsManager::onFirstFrame() {
  // A second manager from a later scene is on its way out; it must not start the networks again.
  if (Instance.get() != this) return;
  const int m = memoryMB();
  // Slots are erased before any network starts, so LoadNextAd walks the shortened list from its
  // first request. The bounds are inclusive: 2048 MB erases slots 1 and 2, 2049 MB erases slot 2
  // only.
  if (m <= 1024) {
    eraseSlots(interstitialAdList, 0, 3);
    return;
  }
  if (m <= 2048) {
    eraseSlots(interstitialAdList, 1, 2);
  } else if (m <= 3072) {
    eraseSlots(interstitialAdList, 2, 1);
  }
  initializeMobileNetwork();
  // Set before the pointer is handed over, so onDestroy knows it has to withdraw it.
  listening_ = true;
  services()->second().initialize(secondNetworkId, isShowTestAds, this);
  if (!analyticsReady()) InitializeAnalytics();
}

// ---------------------------------------------------------------------------------------------
// Analytics

void New_AdsManager::InitializeAnalytics() {
  // The continuation holds its own share of the state, so it can still write its result after the
  // manager has been destroyed.
  std::shared_ptr<AnalyticsState> state = analytics_;
  analytics::Analytics* service = &services()->analytics();
  try {
    // The continuation may run on the service's thread: it touches only the shared state and the
    // service, never the scene.
    service->checkAndFixDependenciesAsync([state, service](analytics::DependencyStatus status) {
      state->status = status;
      if (status == analytics::DependencyStatus::Available) {
        service->setCollectionEnabled(true);
        state->ready = true;
      }
    });
  } catch (const std::exception& e) {
    Log::info(std::string("Exception Generated ") + e.what());
  }
}

void New_AdsManager::LogEvent(std::string message) {
  if (memoryMB() < 1024) return;
  if (!analyticsReady()) {
    // Not queued: the event is lost, the service is woken for the next one.
    if (device().internetReachable()) InitializeAnalytics();
    return;
  }
  try {
    services()->analytics().logEvent(message);
  } catch (...) {
    // Analytics never breaks the game.
  }
}

// ---------------------------------------------------------------------------------------------
// Start of the mobile network, banners and rectangle banners

void New_AdsManager::initializeMobileNetwork() {
  // Completion crosses two steps: the network's callback only queues a task, and the task looks
  // the manager up on the main thread. A manager destroyed in between leaves an empty reference
  // and nothing starts.
  ads::MobileAds* net = &services()->mobile();
  Ref<New_AdsManager> self = this;
  net->initialize(adAppId, [net, self](const ads::InitializationStatus&) {
    net->runOnMainThread([self] {
      if (New_AdsManager* m = self.get()) m->HandleInitCompleteAction();
    });
  });
}

void New_AdsManager::HandleInitCompleteAction() { startSequence("InitializeAds"); }

Sequence New_AdsManager::InitializeAds() {
  mobileAdsReady = true;
  RequestBannerAd();
  co_await waitRealtime(0.05);
  RequestRectBannerAd();
  co_await waitRealtime(0.1);
  RequestInterstitialAd();
}

void New_AdsManager::RequestBannerAd() { LoadBannerAd(); }

void New_AdsManager::RequestRectBannerAd() {
  if (memoryMB() > 1000) LoadRectAdNext();
}

// Requests one slot per call. An index past the end means that every slot has had its first
// request, and the call does nothing.
void New_AdsManager::LoadBannerAd() {
  if (memoryMB() <= 1024) return;
  if (loadIndexBannerAD < 0 || loadIndexBannerAD >= static_cast<int>(list_of_Banner_Refrence_Class.size()))
    return;
  // The index moves on before the request, so a call made while the request is still running takes
  // the next slot, not the same one.
  const int i = loadIndexBannerAD++;
  list_of_Banner_Refrence_Class[static_cast<size_t>(i)].RequestBanner();
}

void New_AdsManager::LoadRectAdNext() {
  if (loadIndexRectAD < 0 || loadIndexRectAD >= static_cast<int>(rectBannerReference.size())) return;
  const int i = loadIndexRectAD++;
  rectBannerReference[static_cast<size_t>(i)].RequestRectBanner();
}

// Shows each loaded banner for 30 s, then pauses 0.3 s; a slot without a loaded banner costs only
// the pause. Three slots with nothing loaded are therefore passed in about 0.9 s and checked
// again.
Sequence New_AdsManager::StartBannerLoop() {
  for (;;) {
    // Tested on every turn because wrap divides by the size. An empty list ends the sequence until
    // onEnable starts it again.
    if (list_of_Banner_Refrence_Class.empty()) co_return;
    const size_t i = static_cast<size_t>(wrap(bannerLoadedIndex, list_of_Banner_Refrence_Class.size()));
    BannerAdReference& slot = list_of_Banner_Refrence_Class[i];
    if (slot.Banner && slot.isBannerLoaded) {
      // The slot may get a new view during the 30 s wait. This copy keeps the shown view alive and
      // makes sure that the same view is hidden; the slot reference is not used after the wait.
      std::shared_ptr<ads::BannerView> shown = slot.Banner;
      shown->show();
      co_await wait(BannerShowTime);
      shown->hide();
    }
    ++bannerLoadedIndex;
    co_await wait(BannerSkipTime);
  }
}

// Returns null for an empty list or a slot whose view has not been created. The pointer leads into
// the vector, so use it at once and do not keep it.
RectBannerAdReference* New_AdsManager::currentRectSlot() {
  if (rectBannerReference.empty()) return nullptr;
  RectBannerAdReference& slot =
      rectBannerReference[static_cast<size_t>(wrap(rectBannerLoadedIndex, rectBannerReference.size()))];
  return slot.RectBanner ? &slot : nullptr;
}

void New_AdsManager::ShowRectBannerAd() {
  if (isBannerShowing || memoryMB() < 1000) return;
  RectBannerAdReference* slot = currentRectSlot();
  if (!slot) return;
  isBannerShowing = true;
  // Shown even when its load failed: the network shows it when (if) it fills.
  slot->RectBanner->show();
}

void New_AdsManager::HideRectBannerAd() {
  RectBannerAdReference* slot = currentRectSlot();
  if (!slot) return;
  isBannerShowing = false;
  slot->RectBanner->hide();
  // Moving on only after hiding lets show and hide agree on the slot: with two slots, index 0
  // shows and hides slot 0, index 1 does so for slot 1, and index 2 wraps back to slot 0.
  ++rectBannerLoadedIndex;
}

// Shows the rectangle at most once per request: the flag is used up by this call even when
// ShowRectBannerAd declines.
void New_AdsManager::HideLoadingAdPanel() {
  if (!isRectAndBannerToShow) return;
  ShowRectBannerAd();
  isRectAndBannerToShow = false;
}

// ---------------------------------------------------------------------------------------------
// Interstitials

void New_AdsManager::RequestInterstitialAd() { LoadNextAd(); }

// With two slots, the first two calls request slots 0 and 1 and the third goes on to the loading
// screen. An empty list gets there on the first call.
void New_AdsManager::LoadNextAd() {
  if (loadIndex >= 0 && loadIndex < static_cast<int>(interstitialAdList.size())) {
    const int i = loadIndex++;
    interstitialAdList[static_cast<size_t>(i)].RequestInterstitialAd();
    return;
  }
  // Every slot has been fetched: the loading screen need not wait for the fallback any longer.
  StartingAsync* loader = StartingAsync::ins.get();
  if (loader && !loader->IsReadyToLoad) loader->LoadMian();
}

// The first loaded slot in list order is shown. Slots passed on the way are requested again, so if
// slot 0 is empty and slot 1 is loaded, slot 0 is refilled while slot 1 plays.
void New_AdsManager::ShowInterstitialAd() {
  if (memoryMB() < 1024) return;
  for (size_t i = 0; i < interstitialAdList.size(); ++i) {
    InterstitialReference& slot = interstitialAdList[i];
    if (slot.InterstitialAd_ && slot.InterstitialAd_->isLoaded()) {
      slot.InterstitialAd_->show();
      return;
    }
    if (mobileAdsReady) {
      slot.RequestInterstitialAd();
    } else if (device().internetReachable()) {
      initializeMobileNetwork();
      // Leaves the loop so that one call starts the network once, not once per slot.
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Rewarded videos

void New_AdsManager::setCover(bool shown) {
  if (SceneObject* c = coverForInterstitial.get()) c->setActive(shown);
}

void New_AdsManager::RemoveCover() { setCover(false); }

void New_AdsManager::ShowRewardedVideoAd() {
  setCover(true);
  // Permits a video that loads later to start by itself. It is set even when the second network is
  // ready, because a failed show falls back to a mobile ad that must load first and checks this
  // flag.
  canShowRewarded = true;
  ads::PlacementAds& second = services()->second();
  listening_ = true;
  if (secondRewardedLoaded) {
    second.show(RewardedPlacement, this);
    return;
  }
  second.load(RewardedPlacement, this);
  // The 20 s cover both networks: a failed load leaves the timer running while the mobile ad
  // loads. Without it the cover would stay up if neither network answered.
  invoke("CheckIfCanShowVideo", RewardedGiveUp);
}

// Ends the attempt, either when the timer fires or when the mobile ad fails. Cancelling matters in
// the second case: a leftover timer could otherwise cut short the next attempt.
void New_AdsManager::CheckIfCanShowVideo() {
  cancelInvoke("CheckIfCanShowVideo");
  canShowRewarded = false;
  setCover(false);
}

// The second network's listener calls arrive on its worker: hand each to the main thread. The
// network pointer is read here on the worker, so it is taken from the network itself, which
// outlives its own worker.
namespace {
template <class Fn>
void secondToMain(New_AdsManager* m, Fn fn) {
  Engine* e = Engine::currentOrNull();
  AdServices* s = e ? e->system<AdServices>() : nullptr;
  // A call that arrives while the engine or its services are gone is dropped, as there is no
  // main-thread queue to hand it to.
  if (!s || !s->hasSecond()) return;
  Ref<New_AdsManager> self = m;
  s->second().runOnMainThread([self, fn] {
    if (New_AdsManager* mm = self.get()) fn(*mm);
  });
}
}  // namespace

void New_AdsManager::onInitializationComplete() {}
void New_AdsManager::onInitializationFailed(ads::InitializationError, const std::string&) {}

void New_AdsManager::onLoaded(const std::string& placementId) {
  // Results of other placements must not touch the rewarded flags.
  if (placementId != RewardedPlacement) return;
  secondToMain(this, [](New_AdsManager& m) { m.secondLoaded(); });
}

void New_AdsManager::onLoadFailed(const std::string& placementId, ads::LoadError, const std::string&) {
  if (placementId != RewardedPlacement) return;
  secondToMain(this, [](New_AdsManager& m) { m.secondFailed(); });
}

void New_AdsManager::onShowFailure(const std::string& placementId, ads::ShowError, const std::string&) {
  if (placementId != RewardedPlacement) return;
  secondToMain(this, [](New_AdsManager& m) { m.secondFailed(); });
}

void New_AdsManager::onShowStart(const std::string&) {}
void New_AdsManager::onShowClick(const std::string&) {}

void New_AdsManager::onShowComplete(const std::string& placementId, ads::ShowCompletionState state) {
  if (placementId != RewardedPlacement) return;
  secondToMain(this, [state](New_AdsManager& m) { m.secondCompleted(state); });
}

// A video that arrives after the attempt was given up is only remembered; the next
// ShowRewardedVideoAd then shows it without loading.
void New_AdsManager::secondLoaded() {
  secondRewardedLoaded = true;
  if (!canShowRewarded) return;
  cancelInvoke("CheckIfCanShowVideo");
  services()->second().show(RewardedPlacement, this);
}

// Handles a failed load and a failed show alike. A mobile ad already loaded plays at once;
// otherwise one is requested and starts from its loaded event. The pointer is tested too, because
// the flag is a registered field that can be set without an ad.
void New_AdsManager::secondFailed() {
  secondRewardedLoaded = false;
  if (mobileRewardedLoaded && rewardBasedVideo) {
    rewardBasedVideo->show();
  } else {
    RequestRewardedVideoAd();
  }
}

// The cover goes away however the video ended, but only a completed one pays.
void New_AdsManager::secondCompleted(ads::ShowCompletionState state) {
  setCover(false);
  if (state == ads::ShowCompletionState::Completed) OnRewardedVideoComplete();
}

void New_AdsManager::RequestRewardedVideoAd() {
  ads::MobileAds* net = &services()->mobile();
  if (rewardBasedVideo) rewardBasedVideo->destroy();
  rewardBasedVideo = std::make_shared<ads::RewardedAd>(*net, rewardedVideoAdID);
  Ref<New_AdsManager> self = this;
  // Serves only as an identity to compare with the current ad and is never dereferenced, so it
  // does no harm once that ad is gone.
  const ads::RewardedAd* ad = rewardBasedVideo.get();
  // Results of an ad this manager has since replaced are stale, except a reward: the viewer
  // watched it.
  auto toMain = [net, self, ad](void (New_AdsManager::*fn)(), bool onlyCurrent) {
    return [net, self, ad, fn, onlyCurrent] {
      net->runOnMainThread([self, ad, fn, onlyCurrent] {
        New_AdsManager* m = self.get();
        if (!m || (onlyCurrent && m->rewardBasedVideo.get() != ad)) return;
        (m->*fn)();
      });
    };
  };
  auto failed = toMain(&New_AdsManager::mobileRewardedFailed, true);
  rewardBasedVideo->setEvents({
      .loaded = toMain(&New_AdsManager::mobileRewardedLoadedEvent, true),
      .failedToLoad = [failed](const ads::AdError&) { failed(); },
      .closed = toMain(&New_AdsManager::mobileRewardedClosed, true),
      .failedToShow = [failed](const ads::AdError&) { failed(); },
      .earnedReward =
          [pay = toMain(&New_AdsManager::OnRewardedVideoComplete, false)](const ads::Reward&) {
            // The network's own reward value is ignored; the amount comes from rewardRoutes.
            pay();
          },
  });
  // Loading starts after the handlers are set, so even an immediate result finds them.
  rewardBasedVideo->load();
}

void New_AdsManager::mobileRewardedLoadedEvent() {
  mobileRewardedLoaded = true;
  if (!canShowRewarded) return;
  // Stops the timer before showing; otherwise it would remove the cover in the middle of the
  // video.
  cancelInvoke("CheckIfCanShowVideo");
  rewardBasedVideo->show();
}

// The mobile network is the last resort, so its failure closes the whole attempt: timer,
// permission and cover.
void New_AdsManager::mobileRewardedFailed() {
  mobileRewardedLoaded = false;
  CheckIfCanShowVideo();
}

void New_AdsManager::mobileRewardedClosed() {
  // A shown ad is used up; clearing the flag makes the next fallback request a new one. Closing
  // pays nothing, since the reward has its own event.
  mobileRewardedLoaded = false;
  setCover(false);
}

// ---------------------------------------------------------------------------------------------
// Payouts: the scene open when the video pays decides which selector counts.

void New_AdsManager::OnRewardedVideoComplete() {
  const int scene = engine().scenes().activeSceneIndex();
  int selector = 0;
  if (scene == scenes::Menu) {
    selector = newRewardIndex;
  } else if (scene == scenes::Mission) {
    selector = RewardIndex;
  } else {
    if (payoutObserver) payoutObserver(scene, 0);
    return;
  }
  if (payoutObserver) payoutObserver(scene, selector);
  // The first matching row wins and ends the search. In the menu, selector 1 adds 250 coins and
  // then calls ShowTotalCoins; in the mission, the same 1 calls doublescore and adds none.
  for (const RewardRoute& r : rewardRoutes) {
    if (r.scene != scene || r.selector != selector) continue;
    // Coins are stored before the method is called, so a script that displays the balance reads
    // the new total.
    if (r.coins != 0) {
      fl::coins::addToBalance(prefs(), r.coins);
    }
    if (!r.typeName.empty()) callPayout(r.typeName, r.method);
    return;
  }
}

}  // namespace fl
