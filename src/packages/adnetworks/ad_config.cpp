#include "packages/adnetworks/ad_config.h"

namespace fl::ads {

AdError noNetworkError() { return {AdErrorCode::NetworkError, "no network connection"}; }
AdError noFillError() { return {AdErrorCode::NoFill, "no ad to show"}; }
AdError notReadyError() { return {AdErrorCode::NotReady, "ad is not loaded"}; }

uint64_t SeededRandom::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SeededRandom::nextUnit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

std::optional<AdError> decideLoad(const UnitBehaviour& unit, bool online, SeededRandom& random) {
  // One draw per request whatever the outcome, so changing one unit's settings does not shift
  // the draws of the requests that follow.
  const double draw = random.nextUnit();
  if (!online) return noNetworkError();
  if (unit.loadFailure) return unit.loadFailure;
  if (unit.testUnit) return std::nullopt;
  if (!(draw < unit.fillRate)) return noFillError();
  return std::nullopt;
}

}  // namespace fl::ads
