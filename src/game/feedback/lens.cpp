#include "game/feedback/lens.h"

#include <algorithm>
#include <cmath>

namespace fl {

const std::vector<FStop>& FStop::l() {
  static const std::vector<FStop> stops{{"f1.4", 1.4f}, {"f2", 2},   {"f2.8", 2.8f}, {"f4", 4},  {"f5.6", 5.6f},
                                        {"f8", 8},      {"f11", 11}, {"f16", 16},    {"f22", 22}};
  return stops;
}

float Lens::GetHorizontalFOV(float aspectRatio, float vertical) {
  const float radians = vertical * 0.017453292f;
  return 2 * std::atan(std::tan(radians / 2) * aspectRatio) * 57.29578f;
}

float UnitConverter::Convert(float val, Units from, Units to) {
  // Rows: from; columns: to (mm, cm, m, in, ft).
  static constexpr float factor[5][5] = {
      {1, 0.1f, 0.001f, 0.0393701f, 0.00328084f},
      {10, 1, 0.01f, 0.393701f, 0.0328084f},
      {1000, 100, 1, 39.3701f, 3.28084f},
      {25.4f, 2.54f, 0.0254f, 1, 0.0833333f},
      {304.8f, 30.48f, 0.3048f, 12, 1},
  };
  const int f = static_cast<int>(from), t = static_cast<int>(to);
  if (f < 0 || f > 4 || t < 0 || t > 4) return 0;
  return val * factor[f][t];
}

float UnitConverter::Truncate(float val, int decimalPlaces) {
  const double p = decimalPlaces > 0 ? std::pow(10.0, decimalPlaces) : 1.0;
  double scaled = static_cast<double>(val) * p;
  // A value that is a whole number of steps but lands a hair below it in binary (0.29 x 100 is
  // 28.999...) keeps its last step.
  const double nearest = std::round(scaled);
  if (std::fabs(scaled - nearest) < 1e-6 * std::max(1.0, std::fabs(scaled))) scaled = nearest;
  return static_cast<float>(std::trunc(scaled) / p);
}

}  // namespace fl
