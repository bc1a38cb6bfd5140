// The menu's smaller panels: the prize wheels' and shop's entries, settings, exit, rating,
// profile, the daily reward's payout and the link buttons.
#include <algorithm>
#include <climits>

#include "game/menu/menu_ui.h"
#include "game/menu/new_main_menu.h"
#include "game/menu/prize_payments.h"
#include "platform/log.h"

namespace fl {

using namespace menuui;

void NewMainMenu::OnSpinnerBtn() {
  isSpinner = true;
  setActive(spinWheel, true);
}

void NewMainMenu::OnLotteryBtn() {
  isLotteryDraw = true;
  setActive(lotteryDraw, true);
}

void NewMainMenu::OnStoreBtn() {
  showMainPanel(false);
  setActive(storePanel, true);
  logEvent("Open_Store");
  showInterstitial();
}

void NewMainMenu::OnSettingsBtn() {
  showMainPanel(false);
  setActive(settingsPanel, true);
  showRectBanner();
  showInterstitial();
  logEvent("Open_Settings");
}

void NewMainMenu::OnExitBtn() {
  showMainPanel(false);
  setActive(exitPanel, true);
  showRectBanner();
  showInterstitial();
  logEvent("Game_Exit");
}

void NewMainMenu::OnExitYesBtn() {
  engine().quit();
  logEvent("Game_Closed");
}

void NewMainMenu::OnExitNoBtn() {
  setActive(exitPanel, false);
  showMainPanel(true);
  hideRectBanner();
  logEvent("Return_To_Game");
}

void NewMainMenu::OnRateUSBtn() { setActive(RateusPanel, true); }
void NewMainMenu::ProfilePanel() { setActive(userProfile, true); }

void NewMainMenu::ChangeSensitivity() {
  if (Slider* s = sensitivitySlider.get()) keys::Sensitivity.write(prefs(), s->value());
}
void NewMainMenu::ResetSensitivity() { ChangeSensitivity(); }

void NewMainMenu::ClaimDailyReward(int dayIndex) {
  Log::info("TotalCoins Before Switch");
  Prefs& p = prefs();
  // Grenades only ever grow by the prize; the sum is kept within the store's range.
  auto addGrenades = [&p](int n) {
    const long long sum = static_cast<long long>(keys::Grenades.read(p)) + n;
    keys::Grenades.write(p, static_cast<int>(std::min<long long>(sum, INT_MAX)));
    PrizePayments::report("grenades " + std::to_string(n));
  };
  auto setGrenades = [&p](int n) {
    keys::Grenades.write(p, n);
    PrizePayments::report("grenades " + std::to_string(n));
  };
  auto setHealth = [&p](int n) {
    keys::Health.write(p, n);
    PrizePayments::report("health " + std::to_string(n));
  };
  // Coins go to the balance as stored now; the coin text is refreshed once, after the whole row.
  auto addCoins = [](int n) {
    PrizePayments::addCoins(n);
    PrizePayments::report("coins " + std::to_string(n));
  };
  bool refresh = true;
  switch (dayIndex) {
    case 1:
      addCoins(500);
      Log::info(std::to_string(keys::TotalCoins.read(p)));
      break;
    case 2:
      setGrenades(25);
      refresh = false;
      break;
    case 3:
      addCoins(1000);
      break;
    case 4:
      setHealth(200);
      refresh = false;
      break;
    case 5:
      addGrenades(50);
      addCoins(1000);
      break;
    case 6:
      addCoins(5000);
      break;
    case 7:
      addGrenades(50);
      addCoins(5000);
      setHealth(200);
      break;
    default:
      refresh = false;
      break;
  }
  if (refresh) ShowTotalCoins();
}

// The links come from the scene; the device opens http and https links only and logs a refusal
// of anything else.
void NewMainMenu::Rateus(std::string link) { device().openURL(link); }
void NewMainMenu::MoreGames(std::string link) { device().openURL(link); }
void NewMainMenu::ADGames(std::string link) { device().openURL(link); }

void NewMainMenu::AdLoadingPanel(int alpha) {
  SceneObject* o = adLoadingPanel.get();
  if (!o) return;
  if (Image* i = o->getComponent<Image>()) i->color.a = static_cast<float>(alpha);
}

void NewMainMenu::CallMainMenuInit() {}
void NewMainMenu::OnGunNextBtn() {}

}  // namespace fl
