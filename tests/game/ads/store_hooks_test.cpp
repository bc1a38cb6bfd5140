// The weapon store's equip button shows an interstitial through the ad manager, which installs
// the store's hook when it becomes the single instance.
#include "ads_world.h"
#include "game/menu/weapon_selection.h"

namespace fl {
namespace {

using StoreHooks = AdsWorld;

TEST_F(StoreHooks, EquipShowsTheFirstLoadedInterstitial) {
  WeaponSelection::showInterstitialAd = nullptr;
  start();
  ASSERT_TRUE(WeaponSelection::showInterstitialAd) << "the manager installs the hook when it is made";
  openMenu();
  ASSERT_TRUE(mgr().interstitialAdList[0].isInterstitialLoaded);
  WeaponSelection::neighbours = nullptr;  // a store on its own: no menu to hand the press to
  WeaponSelection& store = e->createObject("Store").addComponent<WeaponSelection>();
  store.OnEquipedButton();
  EXPECT_EQ(countInHistory("show interstitial inter-a"), 1u);
  EXPECT_EQ(e->prefs().getInt("weapon", -1), 0);
}

TEST_F(StoreHooks, WithoutTheManagerEquipShowsNothing) {
  start();
  e->destroyImmediate(mgr().gameObject());
  ASSERT_FALSE(New_AdsManager::Instance);
  WeaponSelection::neighbours = nullptr;
  WeaponSelection& store = e->createObject("Store").addComponent<WeaponSelection>();
  store.OnEquipedButton();
  run(1);
  EXPECT_EQ(countInHistory("show interstitial inter-a"), 0u);
}

}  // namespace
}  // namespace fl
