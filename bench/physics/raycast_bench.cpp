// Nearest-hit rays through our layer against raw Bullet rayTest on the same field of 10,000 static
// colliders. Every one of 100,000 rays must name the same collider at the same distance on both
// sides, or the program fails. Last line: the ratio of the medians (ours / raw), target <= 1.15.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "../runtime/bench_util.h"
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
int raw(const CastRay& r, float* dist) {
  btVector3 from = fl::bench::bt3(r.origin), to = fl::bench::bt3(r.origin + r.dir * kLength);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  field().raw().rayTest(from, to, cb);
  if (!cb.hasHit()) return -1;
  *dist = cb.m_closestHitFraction * kLength;
  return field().indexOfRaw(cb.m_collisionObject);
}

void BM_RayOurs(benchmark::State& state) {
  size_t i = 0;
  float d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ours(rays()[i], &d));
    i = (i + 1) % rays().size();
  }
}
BENCHMARK(BM_RayOurs);

void BM_RayRawBullet(benchmark::State& state) {
  size_t i = 0;
  float d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(raw(rays()[i], &d));
    i = (i + 1) % rays().size();
  }
}
BENCHMARK(BM_RayRawBullet);

void report() {
  int hits = 0;
  for (int i = 0; i < kRays; ++i) {
    float da = 0, db = 0;
    int a = ours(rays()[i], &da);
    int b = raw(rays()[i], &db);
    if (a != b || (a >= 0 && std::fabs(da - db) > 1e-4f)) fl::bench::fail("ray", i, a, b, da, db);
    hits += a >= 0;
  }
  std::printf("checked %d rays: same collider and distance on both sides, %d hits\n", kRays, hits);
  auto c = fl::bench::compare(
      15,
      [&] {
        float d;
        for (const auto& r : rays()) benchmark::DoNotOptimize(ours(r, &d));
      },
      [&] {
        float d;
        for (const auto& r : rays()) benchmark::DoNotOptimize(raw(r, &d));
      });
  std::printf("per ray: ours %.3f us, raw Bullet %.3f us (medians of 15 rounds of %d rays)\n",
              c.ours / kRays * 1e6, c.theirs / kRays * 1e6, kRays);
  std::printf("physics_raycast_vs_bullet ratio=%.3f\n", c.ratio());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  return 0;
}
