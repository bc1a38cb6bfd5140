#pragma once
// The coin balance ("TotalCoins") is a 32-bit int in the store and has no upper bound of its own,
// so a prize on a large balance would wrap to a large negative number (and in C++ that addition is
// undefined). Every change to the stored balance goes through here and stops at the int range.
#include <cstdint>

#include "platform/prefs.h"

namespace fl::coins {

// balance + amount, held to [INT32_MIN, INT32_MAX].
int saturatingAdd(int balance, int64_t amount);

// Adds amount (a prize, or minus a price) to the stored balance as it is now; returns the new one.
int addToBalance(Prefs& p, int64_t amount);

}  // namespace fl::coins
