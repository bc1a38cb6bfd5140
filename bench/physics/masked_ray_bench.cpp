// A ray whose layer mask leaves out 90% of the colliders, against an unmasked raw Bullet rayTest on
// the same field: the mask is tested per broadphase proxy, so the masked ray must cost no more.
// Every masked hit is checked against a raw ray that filters the same layers after the fact.
// Last line: ours (masked) / raw (unmasked), target <= 1.0.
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
// One collider in ten is on the props layer; the rest on body parts, which the mask leaves out.
constexpr uint32_t kMask = fl::LayerMask::of(fl::Layers::Default);

Field& field() {
  static Field f(kColliders, kSide, 7, [](int i) { return i % 10 == 0 ? fl::Layers::Default : fl::Layers::BodyPart; });
  return f;
}
const std::vector<CastRay>& rays() {
  static std::vector<CastRay> r = fl::bench::fieldRays(kRays, kSide, 11);
  return r;
}

int oursMasked(const CastRay& r, float* dist) {
  fl::WorldHit h;
  if (!field().ours().raycast(r.origin, r.dir, &h, kLength, kMask, fl::QueryTriggers::Collide)) return -1;
  *dist = h.distance;
  return field().indexOfOurs(h.collider);
}

int rawUnmasked(const CastRay& r, float* dist) {
  btVector3 from = fl::bench::bt3(r.origin), to = fl::bench::bt3(r.origin + r.dir * kLength);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  field().raw().rayTest(from, to, cb);
  if (!cb.hasHit()) return -1;
  *dist = cb.m_closestHitFraction * kLength;
  return field().indexOfRaw(cb.m_collisionObject);
}

// For checking only: raw Bullet keeping the nearest hit among the masked-in colliders.
struct FilteredAfter : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    if (r.m_collisionObject->getUserIndex() % 10 != 0) return m_closestHitFraction;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }
};
int rawFilteredAfter(const CastRay& r, float* dist) {
  btVector3 from = fl::bench::bt3(r.origin), to = fl::bench::bt3(r.origin + r.dir * kLength);
  FilteredAfter cb(from, to);
  field().raw().rayTest(from, to, cb);
  if (!cb.hasHit()) return -1;
  *dist = cb.m_closestHitFraction * kLength;
  return field().indexOfRaw(cb.m_collisionObject);
}

void BM_RayOursMasked(benchmark::State& state) {
  size_t i = 0;
  float d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(oursMasked(rays()[i], &d));
    i = (i + 1) % rays().size();
  }
}
BENCHMARK(BM_RayOursMasked);

void BM_RayRawBulletUnmasked(benchmark::State& state) {
  size_t i = 0;
  float d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rawUnmasked(rays()[i], &d));
    i = (i + 1) % rays().size();
  }
}
BENCHMARK(BM_RayRawBulletUnmasked);

void report() {
  int hits = 0;
  for (int i = 0; i < kRays; ++i) {
    float da = 0, db = 0;
    int a = oursMasked(rays()[i], &da);
    int b = rawFilteredAfter(rays()[i], &db);
    if (a != b || (a >= 0 && std::fabs(da - db) > 1e-4f)) fl::bench::fail("masked ray", i, a, b, da, db);
    hits += a >= 0;
  }
  std::printf("checked %d masked rays against raw Bullet filtering after the fact, %d hits\n", kRays, hits);
  auto c = fl::bench::compare(
      15,
      [&] {
        float d;
        for (const auto& r : rays()) benchmark::DoNotOptimize(oursMasked(r, &d));
      },
      [&] {
        float d;
        for (const auto& r : rays()) benchmark::DoNotOptimize(rawUnmasked(r, &d));
      });
  std::printf("per ray: ours masked %.3f us, raw Bullet unmasked %.3f us (medians of 15 rounds)\n",
              c.ours / kRays * 1e6, c.theirs / kRays * 1e6);
  std::printf("physics_masked_ray_vs_unmasked_bullet ratio=%.3f\n", c.ratio());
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
