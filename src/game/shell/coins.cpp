#include "game/shell/coins.h"

#include <algorithm>
#include <limits>

#include "game/shell/keys.h"

namespace fl::coins {

int saturatingAdd(int balance, int64_t amount) {
  constexpr int64_t lo = std::numeric_limits<int>::min();
  constexpr int64_t hi = std::numeric_limits<int>::max();
  // amount is clamped first so that the sum itself cannot overflow 64 bits.
  const int64_t sum = static_cast<int64_t>(balance) + std::clamp(amount, lo - hi, hi - lo);
  return static_cast<int>(std::clamp(sum, lo, hi));
}

int addToBalance(Prefs& p, int64_t amount) {
  const int balance = saturatingAdd(keys::TotalCoins.read(p), amount);
  keys::TotalCoins.write(p, balance);
  return balance;
}

}  // namespace fl::coins
