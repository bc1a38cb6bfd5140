#include "packages/fpskit/smooth_random.h"

#include <cmath>

#include "platform/engine.h"

namespace fl {

namespace {
// Smooth value noise in one dimension: fixed pseudo-random values at whole numbers, blended with
// a smoothstep in between. Each axis reads its own stretch of the line.
float lattice(int64_t i) {
  uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<float>(x >> 40) / static_cast<float>(1ull << 24) * 2.0f - 1.0f;
}
float noise(double t) {
  double f = std::floor(t);
  auto i = static_cast<int64_t>(f);
  float u = static_cast<float>(t - f);
  float s = u * u * (3 - 2 * u);
  return lattice(i) + (lattice(i + 1) - lattice(i)) * s;
}
}  // namespace

Vec3 SmoothRandom::vectorAt(double time, float speed) {
  double t = time * speed;
  return {noise(t), noise(t + 1000.5), noise(t + 2000.25)};
}

Vec3 SmoothRandom::getVector(float speed) { return vectorAt(Time::time(), speed); }

}  // namespace fl
