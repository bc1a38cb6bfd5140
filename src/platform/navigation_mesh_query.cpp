// Navmesh queries: the nearest point on the mesh, sampling a position, paths and mesh raycasts.
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>

#include "platform/navigation.h"

namespace fl {

namespace {

// Sizes the polygon arrays on the stack and is passed to Detour as their limit, so the two must
// stay equal.
constexpr int kMaxPathPolys = 512;

// Built on first use and shared by the queries here, so changing the returned filter would affect
// them all.
dtQueryFilter& walkFilter() {
  static dtQueryFilter f = [] {
    dtQueryFilter q;
    q.setIncludeFlags(NavFlagWalk);
    q.setExcludeFlags(0);
    return q;
  }();
  return f;
}

glm::vec3 toV(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

bool NavMesh::nearest(const Vec3& p, const Vec3& halfExtents, Vec3* out, uint32_t* polyRef) const {
  const float c[3] = {p.x, p.y, p.z};
  const float e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  dtPolyRef ref = 0;
  float n[3];
  // Detour can report success with a zero ref when no polygon lies in the search box, so both are
  // tested.
  if (dtStatusFailed(query_->findNearestPoly(c, e, &walkFilter(), &ref, n)) || !ref) return false;
  if (out) *out = toV(n);
  if (polyRef) *polyRef = ref;
  return true;
}

bool NavMesh::samplePosition(const Vec3& p, float maxDistance, Vec3* out) const {
  // Written as a negation so that NaN is refused too.
  if (!(maxDistance > 0)) return false;
  Vec3 n;
  if (!nearest(p, Vec3(maxDistance), &n)) return false;
  // The search covers a box, whose corners reach beyond the distance: with maxDistance 1, a point
  // 0.9 away on both x and z is about 1.27 off and is refused.
  if (glm::distance(n, p) > maxDistance) return false;
  if (out) *out = n;
  return true;
}

bool NavMesh::findPath(const Vec3& from, const Vec3& to, std::vector<Vec3>* corners, bool* partial) const {
  const Vec3 ext(settings_.agentRadius * 4, settings_.agentHeight, settings_.agentRadius * 4);
  Vec3 a, b;
  dtPolyRef ra = 0, rb = 0;
  if (!nearest(from, ext, &a, &ra) || !nearest(to, ext, &b, &rb)) return false;
  dtPolyRef path[kMaxPathPolys];
  int n = 0;
  const float pa[3] = {a.x, a.y, a.z};
  float pb[3] = {b.x, b.y, b.z};
  const dtStatus st = query_->findPath(ra, rb, pa, pb, &walkFilter(), path, &n, kMaxPathPolys);
  if (dtStatusFailed(st) || n == 0) return false;
  // The path stops short when the goal cannot be reached or the polygon limit cuts it off.
  const bool isPartial = path[n - 1] != rb;
  if (isPartial) {
    float closest[3];
    // The end is pulled back to the last polygon reached, so the corners finish there and not at
    // the goal.
    if (dtStatusSucceed(query_->closestPointOnPoly(path[n - 1], pb, closest, nullptr))) dtVcopy(pb, closest);
  }
  if (partial) *partial = isPartial;
  if (corners) {
    std::vector<float> pts(size_t(kMaxPathPolys) * 3);
    int np = 0;
    query_->findStraightPath(pa, pb, path, n, pts.data(), nullptr, nullptr, &np, kMaxPathPolys);
    corners->clear();
    for (int i = 0; i < np; ++i) corners->push_back(toV(&pts[3 * size_t(i)]));
  }
  return true;
}

// True means the way is clear. A start with no mesh nearby counts as blocked at from itself.
bool NavMesh::raycast(const Vec3& from, const Vec3& to, Vec3* hit) const {
  const Vec3 ext(settings_.agentRadius * 4, settings_.agentHeight, settings_.agentRadius * 4);
  Vec3 a;
  dtPolyRef ra = 0;
  if (!nearest(from, ext, &a, &ra)) {
    if (hit) *hit = from;
    return false;
  }
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {to.x, to.y, to.z};
  // Starting at 0 means a call that fails without setting t reads as blocked at the start.
  float t = 0, normal[3];
  dtPolyRef visited[kMaxPathPolys];
  int nv = 0;
  query_->raycast(ra, pa, pb, &walkFilter(), &t, normal, visited, &nv, kMaxPathPolys);
  if (t >= 1.0f) return true;  // FLT_MAX when nothing was met
  // t is a fraction of the way from the snapped start: from x 2 to x 10, a t of 0.25 gives x 4.
  if (hit) *hit = a + (to - a) * t;
  return false;
}

}  // namespace fl
