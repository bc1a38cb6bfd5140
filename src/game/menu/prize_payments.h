#pragma once
// What the menu's games of chance and the daily reward share: the price of a run, the payout of a
// coin prize, and the report of every prize paid.
//
// Every change goes to the stored balance as it is at that moment, never to a copy read earlier:
// a weapon bought, a video watched or another prize claimed between a run's start and its claim
// stays counted. Additions saturate at the largest balance the store can hold.
#include <functional>
#include <string>
#include <string_view>

namespace fl {

class Text;
class Script;

struct PrizePayments {
  static constexpr int RunCost = 1000;
  static constexpr const char* TextNotEnoughCoins = "金币不足";
  static constexpr double MessageTime = 0.5;  // s the refusal shows before MSG clears it

  // Told of every prize paid ("coins 1000", "weapon 3", "grenades 50", "health 200"); the
  // headless driver prints it.
  static inline std::function<void(const std::string&)> observer;
  static void report(std::string_view what);

  // Adds coins to the stored balance as it is now and returns the new balance.
  static int addCoins(int amount);
  // A coin prize: added to the stored balance, shown on the menu, reported.
  static void payCoins(int coins);
  // A weapon prize of the store's index: reported only; the store hands it over when it opens.
  static void payWeapon(int storeIndex);
  // Takes one run's price. Short of it: false, and when `msgText` is given it shows the refusal
  // and `owner` clears it with a delayed call of its MSG.
  static bool payForRun(Text* msgText = nullptr, Script* owner = nullptr);
  // The stored balance into the menu's totalEarnedCoins and coinsText, when the menu runs.
  static void showMenuCoins();
};

}  // namespace fl
