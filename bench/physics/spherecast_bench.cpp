// Nearest-hit sphere casts through our layer against raw Bullet convexSweepTest on the same field
// of 10,000 static colliders; every cast must agree on the collider and the distance.
// Last line: ours / raw, target <= 1.2.
#include <cstdio>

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
  // Spreads the colliders over layers by index, with layer 2 folded into 0: collider 34 gives 34 %
  // 32 = 2 and lands on layer 0, while 35 lands on layer 3.
  static Field f(kColliders, kSide, 7, [](int i) { return i % 32 == 2 ? 0 : i % 32; });
  return f;
}
const std::vector<CastRay>& casts() {
  static std::vector<CastRay> r = fl::bench::fieldRays(kCasts, kSide, 13);
  return r;
}

// A miss returns -1 and leaves dist alone; checkSameHits compares distances only when both sides
// hit.
int ours(const CastRay& r, float* dist) {
  fl::WorldHit h;
  if (!field().ours().sphereCast(r.origin, kRadius, r.dir, &h, kLength, fl::LayerMask::everything,
                                 fl::QueryTriggers::Collide))
    return -1;
  *dist = h.distance;
  // Field adds each collider to both worlds in the same order, so this index can be compared
  // directly with the user index raw returns.
  return field().indexOfOurs(h.collider);
}
int raw(const CastRay& r, float* dist) {
  btSphereShape sphere(kRadius);
  btVector3 from = fl::bench::bt3(r.origin), to = fl::bench::bt3(r.origin + r.dir * kLength);
  // The callback needs the same end points as the sweep, as it works out the hit point from them.
  btCollisionWorld::ClosestConvexResultCallback cb(from, to);
  // Both transforms have no rotation, so the sphere's centre simply moves from one end to the
  // other.
  field().raw().convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), cb);
  // The hit fraction runs from 0 to 1 along the sweep and is scaled to a distance: 0.25 of 60
  // gives 15.
  if (!cb.hasHit()) return -1;
  *dist = cb.m_closestHitFraction * kLength;
  return field().indexOfRaw(cb.m_hitCollisionObject);
}

void BM_SphereCastOurs(benchmark::State& state) { fl::bench::castEach(state, casts(), ours); }
BENCHMARK(BM_SphereCastOurs);

void BM_SphereCastRawBullet(benchmark::State& state) { fl::bench::castEach(state, casts(), raw); }
BENCHMARK(BM_SphereCastRawBullet);

void report() {
  // Runs before the timing, since a ratio means nothing if the two sides find different hits; a
  // mismatch ends the program here.
  int hits = fl::bench::checkSameHits("sphere cast", casts(), ours, raw);
  std::printf("checked %d sphere casts: same collider and distance on both sides, %d hits\n", kCasts, hits);
  auto c = fl::bench::compareCasts(11, casts(), ours, raw);
  // Each median is the seconds for a whole pass over the list, so a pass of 0.02 s prints as 0.02
  // / 20000 * 1e6 = 1 us per cast.
  std::printf("per cast: ours %.3f us, raw Bullet %.3f us (medians of 11 rounds of %d casts)\n",
              c.ours / kCasts * 1e6, c.theirs / kCasts * 1e6, kCasts);
  std::printf("physics_spherecast_vs_bullet ratio=%.3f\n", c.ratio());
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
