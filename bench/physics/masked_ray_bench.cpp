// A ray whose layer mask leaves out 90% of the colliders, against an unmasked raw Bullet rayTest on
// the same field: the mask is tested per broadphase proxy, so the masked ray must cost no more.
// Every masked hit is checked against a raw ray that filters the same layers after the fact.
// Last line: ours (masked) / raw (unmasked), target <= 1.0.
#include <cstdio>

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

int rawUnmasked(const CastRay& r, float* dist) { return fl::bench::rawNearestRay(field(), r, kLength, dist); }

// For checking only: raw Bullet keeping the nearest hit among the masked-in colliders.
struct FilteredAfter : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    if (r.m_collisionObject->getUserIndex() % 10 != 0) return m_closestHitFraction;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }
};
int rawFilteredAfter(const CastRay& r, float* dist) {
  return fl::bench::rawNearestRay<FilteredAfter>(field(), r, kLength, dist);
}

void BM_RayOursMasked(benchmark::State& state) { fl::bench::castEach(state, rays(), oursMasked); }
BENCHMARK(BM_RayOursMasked);

void BM_RayRawBulletUnmasked(benchmark::State& state) { fl::bench::castEach(state, rays(), rawUnmasked); }
BENCHMARK(BM_RayRawBulletUnmasked);

void report() {
  int hits = fl::bench::checkSameHits("masked ray", rays(), oursMasked, rawFilteredAfter);
  std::printf("checked %d masked rays against raw Bullet filtering after the fact, %d hits\n", kRays, hits);
  auto c = fl::bench::compareCasts(15, rays(), oursMasked, rawUnmasked);
  std::printf("per ray: ours masked %.3f us, raw Bullet unmasked %.3f us (medians of 15 rounds)\n",
              c.ours / kRays * 1e6, c.theirs / kRays * 1e6);
  std::printf("physics_masked_ray_vs_unmasked_bullet ratio=%.3f\n", c.ratio());
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
