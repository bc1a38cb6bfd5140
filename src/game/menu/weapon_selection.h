#pragma once
// The weapon store panel of the menu: the player browses the weapons one at a time, buys one with
// coins and equips one for the next mission. Ownership lives in the stored keys (the weapon's
// name); the definitions' isPurchased flags are rebuilt from them each time the panel opens, plus
// a weapon won on the spin wheel or in the lottery for as long as the menu says a prize is on.
#include <functional>
#include <string>
#include <vector>

#include "game/menu/change_layout.h"
#include "game/menu/spinner_tool.h"
#include "game/menu/weapon_manager.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class WeaponSelection;

// What the store needs of the menu script and the two prize wheels. The menu implements it and
// installs a finder in WeaponSelection::neighbours; the store never includes their headers.
class WeaponStoreNeighbours {
 public:
  virtual ~WeaponStoreNeighbours() = default;
  virtual bool isSpinner() const = 0;      // the menu opened the spin wheel this visit
  virtual bool isLotteryDraw() const = 0;  // the menu opened the lottery this visit
  virtual void PlayBtn() = 0;              // the menu's reaction to the equip button
  // The store's spin wheel (its spinnerTool) and lottery (its changeLayOut_).
  virtual int spinnerRandomIndex(const WeaponSelection& store) const = 0;
  virtual int lotteryTargetIndex(const WeaponSelection& store) const = 0;
  virtual int lotteryIndex(const WeaponSelection& store) const = 0;
};

class WeaponSelection : public Script {
  FL_OBJECT(WeaponSelection, Script)
 public:
  // The menu and prize wheels of the running menu scene, or null when there is none.
  static std::function<WeaponStoreNeighbours*()> neighbours;
  // Shows an interstitial through the ad manager when it exists; installed by the ad subsystem.
  static std::function<void()> showInterstitialAd;

  Ref<SceneObject> equipedBtn;
  Ref<SceneObject> buyButton;  // carries a Button
  Ref<SceneObject> price;      // price tag
  Ref<Text> priceText;
  int weaponIndex = 0;    // weapon on show
  int currentWeapon = 0;  // weapon whose model and properties are showing
  std::vector<Ref<SceneObject>> weapons;             // models
  std::vector<Ref<SceneObject>> weaponsLock;         // lock overlays, each with a selecting button
  std::vector<Ref<SceneObject>> weaponUnlockImages;  // thumbnails
  std::vector<Ref<SceneObject>> weaponsProperties;   // property panels
  std::vector<WeaponManager> weaponManager;          // definitions
  Ref<SceneObject> weaponSelectedImage;              // highlight over the current thumbnail
  Ref<SpinnerTool> spinnerTool;                      // the spin wheel whose prize is handed over
  Ref<changeLayOut> changeLayOut_;                   // the lottery likewise
  Ref<Text> coinsTextGunSelection;

  static constexpr int SpinWeaponPrizes = 5;     // spin prizes 0..5 are weapons 1..6
  static constexpr int LotteryWeaponPrizes = 8;  // lottery stops up to 8 are weapons

  void onEnable() override;
  void onFrame() override;

  void OnRightBtn();
  void OnLeftBtn();
  void selectweapon(int w_NO);
  void OnBuyButton();
  void OnEquipedButton();
  void UpdateShop();
  void BtnTransform();

 private:
  bool validWeapon(int i) const { return i >= 0 && i < static_cast<int>(weaponManager.size()); }
  int weaponCount() const { return static_cast<int>(weapons.size()); }
  static void show(const std::vector<Ref<SceneObject>>& list, int i, bool on);
  void moveHighlightTo(int i);
};

}  // namespace fl
