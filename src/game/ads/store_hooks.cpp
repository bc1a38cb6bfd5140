/*
 * Points the weapon store's interstitial hook at a lambda that looks up the ads manager on each
 * call.
 */
#include "game/ads/store_hooks.h"

#include "game/ads/new_ads_manager.h"
#include "game/menu/weapon_selection.h"

namespace fl {

void installStoreHooks() {
  WeaponSelection::showInterstitialAd = [] {
    if (New_AdsManager* m = New_AdsManager::Instance.get()) m->ShowInterstitialAd();
  };
}

}  // namespace fl
