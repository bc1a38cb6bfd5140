#pragma once
// Small helpers the menu's scripts share: showing and hiding optional objects, texts, and the
// calls into the ad and analytics manager, each made only when its single instance exists (it does
// whenever the game was started through the start-up scene).
#include <string>

#include "game/ads/new_ads_manager.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace fl::menuui {

inline void setActive(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* p = o.get()) p->setActive(on);
}
inline bool isActive(const Ref<SceneObject>& o) {
  SceneObject* p = o.get();
  return p && p->activeSelf();
}
inline void setText(const Ref<Text>& t, std::string s) {
  if (Text* p = t.get()) p->text = std::move(s);
}

// The ad and analytics manager, when the game was started through the start-up scene.
inline New_AdsManager* adManager() { return New_AdsManager::Instance.get(); }
inline void logEvent(const std::string& name) {
  if (New_AdsManager* a = adManager()) a->LogEvent(name);
}
inline void showInterstitial() {
  if (New_AdsManager* a = adManager()) a->ShowInterstitialAd();
}
inline void showRectBanner() {
  if (New_AdsManager* a = adManager()) a->ShowRectBannerAd();
}
inline void hideRectBanner() {
  if (New_AdsManager* a = adManager()) a->HideRectBannerAd();
}

}  // namespace fl::menuui
