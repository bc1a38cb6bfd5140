/*
 * Requests the ads of the manager's banner, rectangle and interstitial slots and brings the
 * network's answers back to them. Each request replaces the slot's ad object, takes a fresh
 * number, sets the handlers and starts the load. A handler keeps the number and the list, not the
 * slot's address; it posts to the main thread, finds the slot there and calls its on... method. A
 * slot's first result also tells the manager to load the next slot of that kind.
 */
#include "game/ads/ad_slots.h"

#include "game/ads/ad_services.h"
#include "game/ads/new_ads_manager.h"
#include "platform/log.h"

namespace fl {

void BannerAdReference::reflect(Fields<BannerAdReference>& r) {
  r.field("bannerID", &BannerAdReference::bannerID);
  r.field("isBannerLoaded", &BannerAdReference::isBannerLoaded);
  r.field("loadToNextRect", &BannerAdReference::loadToNextRect);
}

void RectBannerAdReference::reflect(Fields<RectBannerAdReference>& r) {
  r.field("rectBannerID", &RectBannerAdReference::rectBannerID);
  r.field("isBannerLoaded", &RectBannerAdReference::isBannerLoaded);
  r.field("loadToNextRect", &RectBannerAdReference::loadToNextRect);
}

void InterstitialReference::reflect(Fields<InterstitialReference>& r) {
  r.field("interstitialId", &InterstitialReference::interstitialId);
  r.field("isInterstitialLoaded", &InterstitialReference::isInterstitialLoaded);
  r.field("loadNextOnce", &InterstitialReference::loadNextOnce);
}

namespace {

// Every request gets its own number; a handler finds its slot again by it on the main thread.
uint64_t nextRequest() {
  static uint64_t n = 0;  // main thread only
  // The first number is 1, and the three kinds of slot share the one counter, so no two requests
  // carry the same number.
  return ++n;
}

// Null when there is no current engine or it has no AdServices; the request methods then return
// without doing anything. Otherwise the call creates the network if it does not exist yet.
ads::MobileAds* network() {
  Engine* e = Engine::currentOrNull();
  AdServices* s = e ? e->system<AdServices>() : nullptr;
  return s ? &s->mobile() : nullptr;
}

template <class Slot>
Slot* findSlot(std::vector<Slot>& list, uint64_t request) {
  // The pointer leads into the vector, so use it at once: adding or removing slots can make it
  // stale.
  for (Slot& s : list)
    if (s.request == request) return &s;
  return nullptr;
}

// Runs `act` on the main thread on the slot that made `request`, if the manager and the slot are
// still there.
// `logLine`, when given, is written first (on the main thread too: the log is the game's).
template <class Slot, class Act>
std::function<void()> onMain(ads::MobileAds* net, std::vector<Slot> New_AdsManager::*list,
                             uint64_t request, Act act, const char* logLine = nullptr) {
  // The outer function runs wherever the network raises the event and only posts; the inner one
  // touches the game. A slot that has asked again carries a new number, so a late event of its
  // earlier ad finds no slot and is dropped.
  return [net, list, request, act, logLine] {
    net->runOnMainThread([list, request, act, logLine] {
      if (logLine) Log::info(logLine);
      // Looked up when the posted work runs, not when the handler was made, as the manager may
      // have gone in between.
      New_AdsManager* m = New_AdsManager::Instance.get();
      if (!m) return;
      if (Slot* s = findSlot(m->*list, request)) act(*s);
    });
  };
}

template <class Slot, class Act>
std::function<void(const ads::AdError&)> onMainErr(ads::MobileAds* net,
                                                   std::vector<Slot> New_AdsManager::*list,
                                                   uint64_t request, Act act,
                                                   const char* logLine = nullptr) {
  // Reuses onMain and drops the error details: the slots react only to the fact of a failure.
  auto f = onMain(net, list, request, act, logLine);
  return [f](const ads::AdError&) { f(); };
}

// A slot's first load result, filled or not, moves the manager's chain on to the next slot of
// its kind; later results (refills) do not.
void endFirstLoad(bool& told, void (New_AdsManager::*next)()) {
  if (told) return;
  // `told` refers to the slot's own flag and is set before the manager is called, so the chain
  // moves at most once per slot even if that call leads back here.
  told = true;
  if (New_AdsManager* m = New_AdsManager::Instance.get()) (m->*next)();
}

}  // namespace

// ---- bottom banner

void BannerAdReference::RequestBanner() {
  ads::MobileAds* net = network();
  if (!net) return;
  if (Banner) Banner->destroy();
  const int width = Engine::current().device().screenWidth;
  Banner = std::make_shared<ads::BannerView>(*net, bannerID, ads::AdSize::anchoredAdaptive(width),
                                             ads::AdPosition::Bottom);
  // Must come before setEvents, whose handlers copy the number, and before load, whose answer may
  // come from another thread. With the old number, the answer would not find this slot.
  request = nextRequest();
  auto list = &New_AdsManager::list_of_Banner_Refrence_Class;
  Banner->setEvents({
      .loaded = onMain(net, list, request, [](BannerAdReference& s) { s.onLoaded(); }),
      .failedToLoad = onMainErr(net, list, request, [](BannerAdReference& s) { s.onFailed(); }),
  });
  Banner->load();
  // The rotation shows it when its turn comes.
  Banner->hide();
}

void BannerAdReference::onLoaded() {
  isBannerLoaded = true;
  endFirstLoad(loadToNextRect, &New_AdsManager::LoadBannerAd);
}

void BannerAdReference::onFailed() {
  // A failure moves the chain on just as a success does, so one unfilled banner does not hold up
  // those behind it.
  isBannerLoaded = false;
  endFirstLoad(loadToNextRect, &New_AdsManager::LoadBannerAd);
}

// ---- medium rectangle

void RectBannerAdReference::RequestRectBanner() {
  // Devices with 1024 MB or less get no rectangle. No request means no result either, so the chain
  // does not move on from here.
  if (New_AdsManager::memoryMB() <= 1024) return;
  ads::MobileAds* net = network();
  if (!net) return;
  if (RectBanner) RectBanner->destroy();
  RectBanner = std::make_shared<ads::BannerView>(*net, rectBannerID, ads::AdSize::mediumRectangle(),
                                                 ads::AdPosition::TopRight);
  request = nextRequest();
  auto list = &New_AdsManager::rectBannerReference;
  RectBanner->setEvents({
      .loaded = onMain(net, list, request, [](RectBannerAdReference& s) { s.onLoaded(); }),
      .failedToLoad = onMainErr(net, list, request, [](RectBannerAdReference& s) { s.onFailed(); }),
  });
  RectBanner->load();
  // Hidden from the start, like the bottom banner; loading alone does not put it on screen.
  RectBanner->hide();
}

void RectBannerAdReference::onLoaded() {
  isBannerLoaded = true;
  endFirstLoad(loadToNextRect, &New_AdsManager::LoadRectAdNext);
}

void RectBannerAdReference::onFailed() {
  isBannerLoaded = false;
  endFirstLoad(loadToNextRect, &New_AdsManager::LoadRectAdNext);
}

// ---- interstitial

void InterstitialReference::RequestInterstitialAd() {
  ads::MobileAds* net = network();
  if (!net) return;
  if (InterstitialAd_) InterstitialAd_->destroy();
  InterstitialAd_ = std::make_shared<ads::InterstitialAd>(*net, interstitialId);
  request = nextRequest();
  auto list = &New_AdsManager::interstitialAdList;
  InterstitialAd_->setEvents({
      .loaded = onMain(
          net, list, request, [](InterstitialReference& s) { s.onLoaded(); }, "interstitial loaded"),
      .failedToLoad = onMainErr(
          net, list, request, [](InterstitialReference& s) { s.onFailed(); }, "interstitial Failed"),
      .closed = onMain(net, list, request, [](InterstitialReference& s) { s.onClosed(); }),
      .failedToShow =
          onMainErr(net, list, request, [](InterstitialReference& s) { s.onFailedToShow(); }),
  });
  InterstitialAd_->load();
}

void InterstitialReference::onLoaded() {
  isInterstitialLoaded = true;
  endFirstLoad(loadNextOnce, &New_AdsManager::LoadNextAd);
}

void InterstitialReference::onFailed() {
  // The cover goes first, whether or not this was the slot's first result.
  if (New_AdsManager* m = New_AdsManager::Instance.get()) m->RemoveCover();
  isInterstitialLoaded = false;
  endFirstLoad(loadNextOnce, &New_AdsManager::LoadNextAd);
}

void InterstitialReference::onClosed() {
  if (New_AdsManager* m = New_AdsManager::Instance.get()) m->RemoveCover();
  // Cleared before the new request, since the closed ad is used up; onLoaded sets it again when
  // the refill arrives. The refill takes a new number, and with loadNextOnce already set by the
  // first result it does not move the chain.
  isInterstitialLoaded = false;
  // Refill the slot so the next break has an ad ready.
  RequestInterstitialAd();
}

void InterstitialReference::onFailedToShow() {
  if (New_AdsManager* m = New_AdsManager::Instance.get()) m->RemoveCover();
}

}  // namespace fl
