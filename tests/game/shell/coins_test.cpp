/*
 * Checks coin arithmetic at the edges of int, first as a plain sum and then through the stored
 * balance.
 */
#include "game/shell/coins.h"

#include <gtest/gtest.h>

#include <climits>

#include "game/shell/keys.h"

namespace fl {
namespace {

TEST(Coins, AdditionsStopAtTheIntRangeInsteadOfWrapping) {
  struct Case {
    int balance;
    int64_t amount;
    int want;
  };
  // The third and fourth rows sit on either side of the limit: INT_MAX - 250 plus 250 just reaches
  // it, one coin less stays below.
  const Case cases[] = {
      {2147480000, 5000, INT_MAX},  // a day-6 prize on a very large balance
      {INT_MAX, 1, INT_MAX},
      {INT_MAX - 250, 250, INT_MAX},
      {INT_MAX - 251, 250, INT_MAX - 1},
      {1000, -1000, 0},
      {INT_MIN + 5, -10, INT_MIN},
      {0, INT64_MAX, INT_MAX},
      {0, INT64_MIN, INT_MIN},
      {-5, 500, 495},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.balance) + " + " + std::to_string(c.amount));
    EXPECT_EQ(coins::saturatingAdd(c.balance, c.amount), c.want);
  }
}

TEST(Coins, TheStoredBalanceIsChangedAsItIsNow) {
  Prefs p;
  EXPECT_EQ(coins::addToBalance(p, 500), 500);  // a missing balance reads 0
  keys::TotalCoins.write(p, 2147480000);
  EXPECT_EQ(coins::addToBalance(p, 5000), INT_MAX);
  EXPECT_EQ(keys::TotalCoins.read(p), INT_MAX);
  // What was cut off above the limit is gone, so the subtraction starts from INT_MAX.
  EXPECT_EQ(coins::addToBalance(p, -1000), INT_MAX - 1000);
  EXPECT_EQ(keys::TotalCoins.read(p), INT_MAX - 1000);
}

}  // namespace
}  // namespace fl
