// Nearest-hit sphere casts through our layer against raw Bullet convexSweepTest on the same field
// of 10,000 static colliders; every cast must agree on the collider and the distance.
// Last line: ours / raw, target <= 1.2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "../runtime/bench_util.h"
#include "field.h"

namespace {

using fl::bench::CastRay;
using fl::bench::Field;

constexpr int kColliders = 10000;
constexpr int kCasts = 20000;
constexpr float kSide = 200.0f;
constexpr float kLength = 60.0f;
constexpr float kRadius = 0.3f;

Field& field() {
  static Field f(kColliders, kSide, 7, [](int i) { return i % 32 == 2 ? 0 : i % 32; });
  return f;
}
const std::vector<CastRay>& casts() {
  static std::vector<CastRay> r = fl::bench::fieldRays(kCasts, kSide, 13);
  return r;
}

int ours(const CastRay& r, float* dist) {
  fl::WorldHit h;
  if (!field().ours().sphereCast(r.origin, kRadius, r.dir, &h, kLength, fl::LayerMask::everything,
                                 fl::QueryTriggers::Collide))
    return -1;
  *dist = h.distance;
  return field().indexOfOurs(h.collider);
}
int raw(const CastRay& r, float* dist) {
  btSphereShape sphere(kRadius);
  btVector3 from = fl::bench::bt3(r.origin), to = fl::bench::bt3(r.origin + r.dir * kLength);
  btCollisionWorld::ClosestConvexResultCallback cb(from, to);
  field().raw().convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), cb);
  if (!cb.hasHit()) return -1;
  *dist = cb.m_closestHitFraction * kLength;
  return field().indexOfRaw(cb.m_hitCollisionObject);
}

void BM_SphereCastOurs(benchmark::State& state) {
  size_t i = 0;
  float d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ours(casts()[i], &d));
    i = (i + 1) % casts().size();
  }
}
BENCHMARK(BM_SphereCastOurs);

void BM_SphereCastRawBullet(benchmark::State& state) {
  size_t i = 0;
  float d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(raw(casts()[i], &d));
    i = (i + 1) % casts().size();
  }
}
BENCHMARK(BM_SphereCastRawBullet);

void report() {
  int hits = 0;
  for (int i = 0; i < kCasts; ++i) {
    float da = 0, db = 0;
    int a = ours(casts()[i], &da);
    int b = raw(casts()[i], &db);
    if (a != b || (a >= 0 && std::fabs(da - db) > 1e-4f)) fl::bench::fail("sphere cast", i, a, b, da, db);
    hits += a >= 0;
  }
  std::printf("checked %d sphere casts: same collider and distance on both sides, %d hits\n", kCasts, hits);
  auto c = fl::bench::compare(
      11,
      [&] {
        float d;
        for (const auto& r : casts()) benchmark::DoNotOptimize(ours(r, &d));
      },
      [&] {
        float d;
        for (const auto& r : casts()) benchmark::DoNotOptimize(raw(r, &d));
      });
  std::printf("per cast: ours %.3f us, raw Bullet %.3f us (medians of 11 rounds of %d casts)\n",
              c.ours / kCasts * 1e6, c.theirs / kCasts * 1e6, kCasts);
  std::printf("physics_spherecast_vs_bullet ratio=%.3f\n", c.ratio());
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
