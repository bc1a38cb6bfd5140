/*
 * Every coin movement here changes the stored balance first and redraws the menu's figure
 * afterwards, while a weapon prize touches no balance and only reaches the observer.
 */
#include "game/menu/prize_payments.h"

#include "game/menu/new_main_menu.h"
#include "game/shell/coins.h"
#include "game/shell/keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fl {

void PrizePayments::report(std::string_view what) {
  // An empty std::function throws when called, so the observer is tested first.
  if (observer) observer(std::string(what));
}

int PrizePayments::addCoins(int amount) { return coins::addToBalance(prefs(), amount); }

void PrizePayments::payCoins(int coins) {
  addCoins(coins);
  showMenuCoins();
  report("coins " + std::to_string(coins));
}

void PrizePayments::payWeapon(int storeIndex) { report("weapon " + std::to_string(storeIndex)); }

bool PrizePayments::payForRun(Text* msgText, Script* owner) {
  Prefs& p = prefs();
  const int balance = keys::TotalCoins.read(p);
  // Exactly 1000 coins is enough and leaves 0; 999 is refused with nothing taken.
  if (balance < RunCost) {
    if (msgText) {
      msgText->text = TextNotEnoughCoins;
      if (owner) owner->invoke("MSG", MessageTime);
    }
    return false;
  }
  fl::coins::addToBalance(p, -RunCost);
  showMenuCoins();
  return true;
}

void PrizePayments::showMenuCoins() {
  if (NewMainMenu* m = NewMainMenu::instance.get()) m->ShowTotalCoins();
}

}  // namespace fl
