#include "packages/adnetworks/ad_config.h"

namespace fl::ads {

AdError noNetworkError() { return {AdErrorCode::NetworkError, "no network connection"}; }
AdError noFillError() { return {AdErrorCode::NoFill, "no ad to show"}; }
AdError notReadyError() { return {AdErrorCode::NotReady, "ad is not loaded"}; }

double drawUnit(Random& random) { return static_cast<double>(random.nextU64() >> 11) * 0x1.0p-53; }

std::optional<AdError> decideLoad(const UnitBehaviour& unit, bool online, Random& random) {
  // One draw per request whatever the outcome, so changing one unit's settings does not shift
  // the draws of the requests that follow.
  const double draw = drawUnit(random);
  if (!online) return noNetworkError();
  if (unit.loadFailure) return unit.loadFailure;
  if (unit.testUnit) return std::nullopt;
  if (!(draw < unit.fillRate)) return noFillError();
  return std::nullopt;
}

}  // namespace fl::ads
