/*
 * Runs the weapon store panel. Opening it rebuilds ownership from the stored keys, adds a weapon
 * won on the wheel or in the lottery, and ends in UpdateShop, which sets the buttons, lock and
 * price for the weapon on show. Browsing goes through selectweapon, where weaponIndex is the
 * weapon wanted and currentWeapon the one whose model and properties are up; the two are equal
 * again when it returns. Models, locks, thumbnails, property panels and definitions are parallel
 * lists sharing one index.
 */
#include "game/menu/weapon_selection.h"

#include "game/shell/coins.h"
#include "game/shell/keys.h"
#include "platform/log.h"

namespace fl {

// Either hook may be left empty, and neighbours may also return null, so each use tests for that
// first.
std::function<WeaponStoreNeighbours*()> WeaponSelection::neighbours;
std::function<void()> WeaponSelection::showInterstitialAd;

FL_REGISTER(WeaponSelection) {
  r.field("equipedBtn", &WeaponSelection::equipedBtn);
  r.field("buyButton", &WeaponSelection::buyButton);
  r.field("price", &WeaponSelection::price);
  r.field("priceText", &WeaponSelection::priceText);
  r.field("weaponIndex", &WeaponSelection::weaponIndex);
  r.field("currentWeapon", &WeaponSelection::currentWeapon);
  r.field("weapons", &WeaponSelection::weapons);
  r.field("weaponsLock", &WeaponSelection::weaponsLock);
  r.field("weaponUnlockImages", &WeaponSelection::weaponUnlockImages);
  r.field("weaponsProperties", &WeaponSelection::weaponsProperties);
  r.field("weaponManager", &WeaponSelection::weaponManager);
  r.field("weaponSelectedImage", &WeaponSelection::weaponSelectedImage);
  r.field("coinsTextGunSelection", &WeaponSelection::coinsTextGunSelection);
  r.field("spinnerTool", &WeaponSelection::spinnerTool);
  r.field("changeLayOut_", &WeaponSelection::changeLayOut_);
  r.method("OnRightBtn", &WeaponSelection::OnRightBtn);
  r.method("OnLeftBtn", &WeaponSelection::OnLeftBtn);
  r.method("selectweapon", &WeaponSelection::selectweapon);
  r.method("OnBuyButton", &WeaponSelection::OnBuyButton);
  r.method("OnEquipedButton", &WeaponSelection::OnEquipedButton);
  r.method("UpdateShop", &WeaponSelection::UpdateShop);
  // onEnable schedules this method by the same string, so the two must change together.
  r.method("BtnTransform", &WeaponSelection::BtnTransform);
}

namespace {
const char* boolText(bool b) { return b ? "True" : "False"; }
void setActive(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* p = o.get()) p->setActive(on);
}
}  // namespace

// Ignores an index outside the list, so a list shorter than the definitions does no harm.
void WeaponSelection::show(const std::vector<Ref<SceneObject>>& list, int i, bool on) {
  if (i >= 0 && i < static_cast<int>(list.size())) setActive(list[static_cast<size_t>(i)], on);
}

void WeaponSelection::onEnable() {
  Prefs& p = prefs();
  // Everything is hidden first, because the panel may have been left with another weapon up.
  for (auto& o : weaponsProperties) setActive(o, false);
  show(weaponsProperties, weaponIndex, true);
  for (auto& o : weapons) setActive(o, false);
  show(weapons, weaponIndex, true);

  const int count = static_cast<int>(weaponManager.size());
  for (int i = 0; i < count; ++i) {
    WeaponManager& w = weaponManager[static_cast<size_t>(i)];
    if (w.weaponPrices != 0) {
      // The key is built from the weapon's name, the same way OnBuyButton builds it when it writes
      // 1.
      if (keys::ownedInStore(p.getInt(keys::weaponOwnedKey(w.name)))) {
        w.isPurchased = true;
        show(weaponsLock, i, false);
        // Used for the log line only: the stored value of the weapon on show, not of weapon i.
        int shown = validWeapon(weaponIndex)
                        ? p.getInt(keys::weaponOwnedKey(weaponManager[static_cast<size_t>(weaponIndex)].name))
                        : 0;
        Log::info("Name of Unlocked Gun " + std::to_string(shown));
      } else {
        // Also takes back a prize weapon from an earlier opening, which was marked as purchased
        // but never written to the keys.
        w.isPurchased = false;
        Log::info("Condition is Working? ");
      }
    } else {
      // A free weapon is owned without ever asking the store.
      w.isPurchased = true;
      // Provisional: UpdateShop sets both buttons again for the weapon on show once the loop and
      // the prizes are done.
      setActive(buyButton, false);
      setActive(equipedBtn, true);
      show(weaponsLock, i, false);
      Log::info("index no: " + std::to_string(count) + ":" + w.name);
    }
  }

  // A weapon won on the wheel or in the lottery is owned for this menu visit only.
  WeaponStoreNeighbours* n = neighbours ? neighbours() : nullptr;
  if (n && n->isSpinner()) {
    int prize = n->spinnerRandomIndex(*this);
    // Store index 0 is not on the wheel, hence the shift by one: pick 2 hands over weapon 3. Pick
    // 6 and above are not weapons and change nothing.
    if (prize <= SpinWeaponPrizes && validWeapon(prize + 1)) {
      weaponIndex = prize + 1;
      weaponManager[static_cast<size_t>(weaponIndex)].isPurchased = true;
    }
  }
  if (n && n->isLotteryDraw()) {
    Log::info(std::string("Lottery Draw ") + "True");
    int stop = n->lotteryTargetIndex(*this);
    // A lottery stop is already a store index and needs no shift. This runs after the wheel, so if
    // both hand over a weapon, both are owned and the lottery's is on show.
    if (stop <= LotteryWeaponPrizes && validWeapon(stop)) {
      Log::info("Lottery Draw Index " + std::to_string(n->lotteryIndex(*this)));
      weaponIndex = stop;
      weaponManager[static_cast<size_t>(weaponIndex)].isPurchased = true;
    }
  }

  // The lock overlay's button selects its weapon through the scene's binding.
  if (weaponIndex >= 0 && weaponIndex < static_cast<int>(weaponsLock.size())) {
    // A prize may have moved weaponIndex after the models were shown above, so the selection has
    // to run again for the new index.
    if (SceneObject* lock = weaponsLock[static_cast<size_t>(weaponIndex)].get())
      if (Button* b = lock->getComponent<Button>()) b->onClick.invoke();
  }
  // BtnTransform runs 0.2 s later and uses weaponIndex as it is at that moment.
  invoke("BtnTransform", 0.2);
  Log::info(std::to_string(keys::TotalCoins.read(p)) + "Gunselectioncoin");
  // Comes last because it reads the weaponIndex and isPurchased settled above.
  UpdateShop();
}

void WeaponSelection::onFrame() {
  // Read from the store on every frame, so a balance changed elsewhere appears without any notice
  // to this panel.
  if (Text* t = coinsTextGunSelection.get()) t->text = std::to_string(keys::TotalCoins.read(prefs()));
}

void WeaponSelection::OnRightBtn() {
  // With no models there is nothing to step through; OnLeftBtn needs the same guard, as its wrap
  // would give -1.
  if (weaponCount() == 0) return;
  ++weaponIndex;
  if (weaponIndex >= weaponCount()) weaponIndex = 0;
  selectweapon(weaponIndex);
}

void WeaponSelection::OnLeftBtn() {
  if (weaponCount() == 0) return;
  --weaponIndex;
  // Steps from the first weapon to the last: with 9 models, index 0 goes to 8.
  if (weaponIndex < 0) weaponIndex = weaponCount() - 1;
  selectweapon(weaponIndex);
}

void WeaponSelection::selectweapon(int w_NO) {
  // A button bound to an index the content does not have selects nothing.
  if (!validWeapon(w_NO)) return;
  weaponIndex = w_NO;
  // The old weapon is hidden before the new one is shown. When both are the same index, the
  // reverse order would leave it hidden.
  show(weapons, currentWeapon, false);
  show(weaponsProperties, currentWeapon, false);
  show(weapons, w_NO, true);
  show(weaponsProperties, w_NO, true);
  if (Text* t = priceText.get()) t->text = std::to_string(weaponManager[static_cast<size_t>(w_NO)].weaponPrices);
  moveHighlightTo(w_NO);
  // Must be set before UpdateShop, which hides currentWeapon's model and shows weaponIndex's.
  currentWeapon = w_NO;
  UpdateShop();
}

void WeaponSelection::UpdateShop() {
  if (!validWeapon(weaponIndex)) return;
  const WeaponManager& w = weaponManager[static_cast<size_t>(weaponIndex)];
  Log::info(std::string("BoolStatus_:") + boolText(w.isPurchased));
  // Prize weapons take this branch too: the flag decides here, not the stored key.
  if (w.isPurchased) {
    setActive(buyButton, false);
    setActive(equipedBtn, true);
    show(weapons, currentWeapon, false);
    show(weaponsLock, weaponIndex, false);
    show(weapons, weaponIndex, true);
    setActive(price, false);
    Log::info("PURCCHASED :" + std::to_string(weaponIndex));
  } else {
    setActive(buyButton, true);
    setActive(equipedBtn, false);
    show(weaponsLock, weaponIndex, true);
    setActive(price, true);
    Log::info("NOT PURCCHASED : " + std::to_string(weaponIndex));
    if (SceneObject* b = buyButton.get())
      if (Button* btn = b->getComponent<Button>()) btn->interactable = keys::TotalCoins.read(prefs()) >= w.weaponPrices;
  }
}

void WeaponSelection::OnBuyButton() {
  Prefs& p = prefs();
  int coins = keys::TotalCoins.read(p);
  Log::info("Coins before : " + std::to_string(coins));
  if (!validWeapon(weaponIndex)) return;
  WeaponManager& w = weaponManager[static_cast<size_t>(weaponIndex)];
  // The button is not interactable when short, but a second check costs nothing and a stale
  // button state must never take coins the player does not have.
  if (coins < w.weaponPrices || w.isPurchased) return;
  // Widened before the sign is changed, so the negation cannot overflow int. The returned balance
  // is the one put on screen.
  coins = fl::coins::addToBalance(p, -static_cast<int64_t>(w.weaponPrices));
  if (Text* t = coinsTextGunSelection.get()) t->text = std::to_string(coins);
  Log::info("Coins After : " + std::to_string(coins));
  setActive(buyButton, false);
  setActive(equipedBtn, true);
  w.isPurchased = true;
  show(weaponsLock, weaponIndex, false);
  setActive(price, false);
  // This write is what makes the purchase last: without it, the next onEnable would clear the flag
  // and offer the paid weapon for sale again.
  p.setInt(keys::weaponOwnedKey(w.name), 1);
}

void WeaponSelection::OnEquipedButton() {
  Prefs& p = prefs();
  // The store index is what the mission's inventory reads, not the weapon's name.
  keys::Weapon.write(p, weaponIndex);
  Log::info(std::to_string(keys::Weapon.read(p)) + "Value of Weapon");
  // The choice is already stored when PlayBtn hands control to the menu; the interstitial is asked
  // for last.
  if (WeaponStoreNeighbours* n = neighbours ? neighbours() : nullptr) n->PlayBtn();
  if (showInterstitialAd) showInterstitialAd();
}

void WeaponSelection::BtnTransform() {
  setActive(weaponSelectedImage, true);
  moveHighlightTo(weaponIndex);
}

void WeaponSelection::moveHighlightTo(int i) {
  SceneObject* h = weaponSelectedImage.get();
  // Without a thumbnail for the index, the highlight stays where it was.
  if (!h || i < 0 || i >= static_cast<int>(weaponUnlockImages.size())) return;
  if (SceneObject* thumb = weaponUnlockImages[static_cast<size_t>(i)].get())
    h->transform().setPosition(thumb->transform().position());
}

}  // namespace fl
