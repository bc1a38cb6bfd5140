// Nearest-hit rays through our layer against raw Bullet rayTest on the same field of 10,000 static
// colliders. Every one of 100,000 rays must name the same collider at the same distance on both
// sides, or the program fails. Last line: the ratio of the medians (ours / raw), target <= 1.15.
#include <cstdio>

#include "field.h"

namespace {

using fl::bench::CastRay;
using fl::bench::Field;

constexpr int kColliders = 10000;
constexpr int kRays = 100000;
constexpr float kSide = 200.0f;
constexpr float kLength = 60.0f;

Field& field() {
  static Field f(kColliders, kSide, 7, [](int i) { return i % 32 == 2 ? 0 : i % 32; });
  return f;
}
const std::vector<CastRay>& rays() {
  static std::vector<CastRay> r = fl::bench::fieldRays(kRays, kSide, 11);
  return r;
}

// One nearest hit each way; -1 for a miss.
int ours(const CastRay& r, float* dist) {
  fl::WorldHit h;
  if (!field().ours().raycast(r.origin, r.dir, &h, kLength, fl::LayerMask::everything, fl::QueryTriggers::Collide))
    return -1;
  *dist = h.distance;
  return field().indexOfOurs(h.collider);
}
int raw(const CastRay& r, float* dist) { return fl::bench::rawNearestRay(field(), r, kLength, dist); }

void BM_RayOurs(benchmark::State& state) { fl::bench::castEach(state, rays(), ours); }
BENCHMARK(BM_RayOurs);

void BM_RayRawBullet(benchmark::State& state) { fl::bench::castEach(state, rays(), raw); }
BENCHMARK(BM_RayRawBullet);

void report() {
  int hits = fl::bench::checkSameHits("ray", rays(), ours, raw);
  std::printf("checked %d rays: same collider and distance on both sides, %d hits\n", kRays, hits);
  auto c = fl::bench::compareCasts(15, rays(), ours, raw);
  std::printf("per ray: ours %.3f us, raw Bullet %.3f us (medians of 15 rounds of %d rays)\n",
              c.ours / kRays * 1e6, c.theirs / kRays * 1e6, kRays);
  std::printf("physics_raycast_vs_bullet ratio=%.3f\n", c.ratio());
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
