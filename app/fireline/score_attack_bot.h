#pragma once
// The score-attack bot of `fireline autoplay --score-attack N` (score_attack_bot.cpp).
#include <memory>

#include "driver.h"

namespace fl::app {

// The bot for a run whose options ask for a score-attack level; null for any other run.
std::unique_ptr<Bot> makeScoreAttackBot(const RunOptions& opts);

}  // namespace fl::app
