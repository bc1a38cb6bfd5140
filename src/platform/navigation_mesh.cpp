// Navmesh building with Recast, the on-disk tile cache, carving and mesh queries.
#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/log.h"
#include "platform/navigation.h"

namespace fl {

namespace {

inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline uint64_t mixWord(uint64_t h, uint64_t w) {
  w *= 0x87c37b91114253d5ull;
  w = rotl(w, 31);
  w *= 0x4cf5ad432745937full;
  h ^= w;
  return rotl(h, 27) * 5 + 0x52dce729ull;
}

// Bump when the tile layout or the cache file changes, so old caches are rebuilt rather than read.
constexpr uint32_t kCacheFormat = 3;
constexpr char kCacheMagic[8] = {'F', 'L', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr size_t kMaxCacheBytes = size_t(512) << 20;
constexpr int kMaxPathPolys = 512;

struct HfDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RcPtr = std::unique_ptr<T, HfDeleter>;

dtQueryFilter& walkFilter() {
  static dtQueryFilter f = [] {
    dtQueryFilter q;
    q.setIncludeFlags(NavFlagWalk);
    q.setExcludeFlags(0);
    return q;
  }();
  return f;
}

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Everything a tile blob's header claims is checked against the blob before Detour sees it:
// Detour trusts the counts in the header and would read past the data otherwise.
bool tileDataSound(const uint8_t* data, size_t size, int tx, int tz) {
  if (size < sizeof(dtMeshHeader)) return false;
  dtMeshHeader h;
  std::memcpy(&h, data, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
  if (h.x != tx || h.y != tz || h.layer != 0) return false;
  constexpr int kLimit = 1 << 20;
  const int counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount,
                        h.detailVertCount, h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > kLimit) return false;
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return false;
  if (h.detailMeshCount != h.polyCount || h.bvNodeCount > 2 * h.polyCount) return false;
  if (h.vertCount > 0xffff || !finite3(h.bmin) || !finite3(h.bmax) || !std::isfinite(h.bvQuantFactor)) return false;
  const size_t expected = size_t(dtAlign4(sizeof(dtMeshHeader))) + dtAlign4(sizeof(float) * 3 * h.vertCount) +
                          dtAlign4(sizeof(dtPoly) * h.polyCount) + dtAlign4(sizeof(dtLink) * h.maxLinkCount) +
                          dtAlign4(sizeof(dtPolyDetail) * h.detailMeshCount) +
                          dtAlign4(sizeof(float) * 3 * h.detailVertCount) + dtAlign4(4 * h.detailTriCount) +
                          dtAlign4(sizeof(dtBVNode) * h.bvNodeCount);
  if (expected != size) return false;

  const uint8_t* p = data + dtAlign4(sizeof(dtMeshHeader));
  const uint8_t* vertsAt = p;
  p += dtAlign4(sizeof(float) * 3 * h.vertCount);
  const uint8_t* polysAt = p;
  p += dtAlign4(sizeof(dtPoly) * h.polyCount);
  p += dtAlign4(sizeof(dtLink) * h.maxLinkCount);
  const uint8_t* detailAt = p;
  p += dtAlign4(sizeof(dtPolyDetail) * h.detailMeshCount);
  p += dtAlign4(sizeof(float) * 3 * h.detailVertCount);
  const uint8_t* trisAt = p;
  p += dtAlign4(4 * h.detailTriCount);
  const uint8_t* bvAt = p;

  for (int i = 0; i < h.vertCount; ++i) {
    float v[3];
    std::memcpy(v, vertsAt + sizeof(float) * 3 * i, sizeof v);
    if (!finite3(v)) return false;
  }
  for (int i = 0; i < h.polyCount; ++i) {
    dtPoly poly;
    std::memcpy(&poly, polysAt + sizeof(dtPoly) * i, sizeof poly);
    if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) return false;
    if (poly.getType() != DT_POLYTYPE_GROUND) return false;
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= h.vertCount) return false;
      const unsigned short n = poly.neis[j];
      if (n != 0 && !(n & DT_EXT_LINK) && n - 1 >= h.polyCount) return false;
    }
    dtPolyDetail d;
    std::memcpy(&d, detailAt + sizeof(dtPolyDetail) * i, sizeof d);
    if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount)) return false;
    if (uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount)) return false;
    for (int t = 0; t < d.triCount; ++t) {
      const uint8_t* tri = trisAt + 4 * (size_t(d.triBase) + t);
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= poly.vertCount + d.vertCount) return false;
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    dtBVNode n;
    std::memcpy(&n, bvAt + sizeof(dtBVNode) * i, sizeof n);
    if (n.i >= 0 ? n.i >= h.polyCount : (-int64_t(n.i) > h.bvNodeCount - i)) return false;
  }
  return true;
}

// Little-endian, field by field, so the file does not depend on struct padding.
class Writer {
 public:
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    buf.insert(buf.end(), b, b + n);
  }
  void u32(uint32_t v) { bytes(&v, 4); }
  void i32(int32_t v) { bytes(&v, 4); }
  void u64(uint64_t v) { bytes(&v, 8); }
  void f32(float v) { bytes(&v, 4); }
  std::vector<uint8_t> buf;
};

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool bytes(void* out, size_t n) {
    if (n > n_ - at_) return false;
    std::memcpy(out, p_ + at_, n);
    at_ += n;
    return true;
  }
  bool u32(uint32_t* v) { return bytes(v, 4); }
  bool i32(int32_t* v) { return bytes(v, 4); }
  bool u64(uint64_t* v) { return bytes(v, 8); }
  bool f32(float* v) { return bytes(v, 4); }
  size_t left() const { return n_ - at_; }
  size_t at() const { return at_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

uint64_t settingsHash(const NavBuildSettings& s, uint64_t seed) {
  Writer w;
  w.u32(kCacheFormat);
  w.u32(DT_NAVMESH_VERSION);
  w.f32(s.agentRadius);
  w.f32(s.agentHeight);
  w.f32(s.maxClimb);
  w.f32(s.maxSlope);
  w.f32(s.resolvedCellSize());
  w.f32(s.resolvedCellHeight());
  w.i32(s.tileSize);
  w.f32(s.minRegionArea);
  w.f32(s.mergeRegionArea);
  w.f32(s.maxEdgeLength);
  w.f32(s.maxEdgeError);
  w.f32(s.detailSampleDistance);
  w.f32(s.detailSampleMaxError);
  return navHash64(w.buf.data(), w.buf.size(), seed);
}

glm::vec3 toV(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

uint64_t navHash64(const void* data, size_t size, uint64_t seed) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t h = seed ^ (0x9e3779b97f4a7c15ull + size * 0xc2b2ae3d27d4eb4full);
  while (size >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = mixWord(h, w);
    p += 8;
    size -= 8;
  }
  if (size) {
    uint64_t w = 0;
    std::memcpy(&w, p, size);
    h = mixWord(h, w ^ (uint64_t(size) << 56));
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

float NavBuildSettings::resolvedCellSize() const { return cellSize > 0 ? cellSize : agentRadius / 3.0f; }
float NavBuildSettings::resolvedCellHeight() const {
  return cellHeight > 0 ? cellHeight : resolvedCellSize() * 0.5f;
}

// ---------------------------------------------------------------------------------------------
// NavGeometry

void NavGeometry::addTriangles(std::span<const Vec3> vertices, std::span<const int> indices, bool walkable) {
  const int base = vertexCount();
  for (const auto& v : vertices) {
    verts_.push_back(v.x);
    verts_.push_back(v.y);
    verts_.push_back(v.z);
  }
  const int n = static_cast<int>(vertices.size());
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;  // a bad index drops its triangle
    tris_.push_back(base + a);
    tris_.push_back(base + b);
    tris_.push_back(base + c);
    walkable_.push_back(walkable ? 1 : 0);
  }
}

void NavGeometry::addBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, bool walkable) {
  const Vec3 h = glm::abs(halfExtents);
  Vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    const Vec3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    corners[i] = center + rotation * local;
  }
  // Each face as two triangles, then wound so the normal points out of the box (Recast reads a
  // triangle as facing up when it is counter-clockwise seen from above).
  static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  std::vector<int> idx;
  idx.reserve(36);
  for (const auto& f : faces) {
    const Vec3 fc = (corners[f[0]] + corners[f[1]] + corners[f[2]] + corners[f[3]]) * 0.25f;
    const int tri[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
    for (const auto& t : tri) {
      const Vec3 n = glm::cross(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]);
      if (glm::dot(n, fc - center) >= 0) {
        idx.insert(idx.end(), {t[0], t[1], t[2]});
      } else {
        idx.insert(idx.end(), {t[0], t[2], t[1]});
      }
    }
  }
  addTriangles(corners, idx, walkable);
}

void NavGeometry::addQuad(const Vec3& c, float sizeX, float sizeZ, bool walkable) {
  const float hx = std::abs(sizeX) * 0.5f, hz = std::abs(sizeZ) * 0.5f;
  const Vec3 v[4] = {{c.x - hx, c.y, c.z - hz}, {c.x + hx, c.y, c.z - hz}, {c.x + hx, c.y, c.z + hz},
                        {c.x - hx, c.y, c.z + hz}};
  const int idx[6] = {0, 2, 1, 0, 3, 2};
  addTriangles(v, idx, walkable);
}

void NavGeometry::bounds(Vec3* bmin, Vec3* bmax) const {
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (int t : tris_) {
    const Vec3 v = toV(&verts_[3 * size_t(t)]);
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  *bmin = lo;
  *bmax = hi;
}

uint64_t NavGeometry::hash(uint64_t seed) const {
  uint64_t h = navHash64(verts_.data(), verts_.size() * sizeof(float), seed);
  h = navHash64(tris_.data(), tris_.size() * sizeof(int), h);
  return navHash64(walkable_.data(), walkable_.size(), h);
}

void NavCarve::footprint(Vec3* bmin, Vec3* bmax) const {
  if (shape == Shape::Cylinder) {
    *bmin = center - Vec3(radius, height * 0.5f, radius);
    *bmax = center + Vec3(radius, height * 0.5f, radius);
    return;
  }
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (int i = 0; i < 8; ++i) {
    const Vec3 l((i & 1) ? halfExtents.x : -halfExtents.x, (i & 2) ? halfExtents.y : -halfExtents.y,
                    (i & 4) ? halfExtents.z : -halfExtents.z);
    const Vec3 w = center + rotation * l;
    lo = glm::min(lo, w);
    hi = glm::max(hi, w);
  }
  *bmin = lo;
  *bmax = hi;
}

// ---------------------------------------------------------------------------------------------
// NavMesh

NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

int NavMesh::tileCount() const {
  int n = 0;
  const dtNavMesh* m = mesh_;
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* t = m->getTile(i);
    if (t && t->header) ++n;
  }
  return n;
}

int NavMesh::polygonCount() const {
  int n = 0;
  const dtNavMesh* m = mesh_;
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* t = m->getTile(i);
    if (t && t->header) n += t->header->polyCount;
  }
  return n;
}

bool NavMesh::initMesh() {
  const float cs = settings_.resolvedCellSize();
  int gw = 0, gh = 0;
  rcCalcGridSize(bmin_, bmax_, cs, &gw, &gh);
  const int ts = settings_.tileSize;
  tilesX_ = std::max(1, (gw + ts - 1) / ts);
  tilesZ_ = std::max(1, (gh + ts - 1) / ts);
  tileWorld_ = ts * cs;
  const int tiles = tilesX_ * tilesZ_;
  const int tileBits = static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(tiles))));
  if (tileBits > 14) return false;  // 32-bit polygon references leave no room for more tiles
  const int polyBits = std::min(22 - tileBits, 16);
  dtNavMeshParams p{};
  dtVcopy(p.orig, bmin_);
  p.tileWidth = tileWorld_;
  p.tileHeight = tileWorld_;
  p.maxTiles = tiles;
  p.maxPolys = 1 << polyBits;
  mesh_ = dtAllocNavMesh();
  query_ = dtAllocNavMeshQuery();
  if (!mesh_ || !query_) return false;
  if (dtStatusFailed(mesh_->init(&p))) return false;
  if (dtStatusFailed(query_->init(mesh_, 4096))) return false;
  baseline_.assign(size_t(tiles), {});
  carved_.assign(size_t(tiles), 0);

  // Triangles per tile, each tile's area grown by its border: Recast needs the cells around a
  // tile to erode and connect its edges the same way its neighbour does.
  const int border = static_cast<int>(std::ceil(settings_.agentRadius / cs)) + 3;
  const float pad = border * cs;
  tileTris_.assign(size_t(tiles), {});
  const auto& v = geometry_.vertices();
  const auto& tr = geometry_.triangles();
  for (int t = 0; t < geometry_.triangleCount(); ++t) {
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {-lo[0], -lo[1]};
    for (int k = 0; k < 3; ++k) {
      const float* p3 = &v[3 * size_t(tr[3 * size_t(t) + k])];
      lo[0] = std::min(lo[0], p3[0]);
      hi[0] = std::max(hi[0], p3[0]);
      lo[1] = std::min(lo[1], p3[2]);
      hi[1] = std::max(hi[1], p3[2]);
    }
    const int x0 = std::clamp(static_cast<int>(std::floor((lo[0] - pad - bmin_[0]) / tileWorld_)), 0, tilesX_ - 1);
    const int x1 = std::clamp(static_cast<int>(std::floor((hi[0] + pad - bmin_[0]) / tileWorld_)), 0, tilesX_ - 1);
    const int z0 = std::clamp(static_cast<int>(std::floor((lo[1] - pad - bmin_[2]) / tileWorld_)), 0, tilesZ_ - 1);
    const int z1 = std::clamp(static_cast<int>(std::floor((hi[1] + pad - bmin_[2]) / tileWorld_)), 0, tilesZ_ - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) tileTris_[size_t(z * tilesX_ + x)].push_back(t);
  }
  return true;
}

std::vector<uint8_t> NavMesh::buildTile(int tx, int tz, std::span<const NavCarve> carves) const {
  const NavBuildSettings& s = settings_;
  const auto& tris = tileTris_[size_t(tz * tilesX_ + tx)];
  if (tris.empty()) return {};

  rcConfig cfg{};
  cfg.cs = s.resolvedCellSize();
  cfg.ch = s.resolvedCellHeight();
  cfg.walkableSlopeAngle = s.maxSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
  cfg.maxSimplificationError = s.maxEdgeError;
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = s.tileSize;
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
  cfg.bmin[0] = bmin_[0] + tx * tileWorld_ - cfg.borderSize * cfg.cs;
  cfg.bmin[1] = bmin_[1];
  cfg.bmin[2] = bmin_[2] + tz * tileWorld_ - cfg.borderSize * cfg.cs;
  cfg.bmax[0] = bmin_[0] + (tx + 1) * tileWorld_ + cfg.borderSize * cfg.cs;
  cfg.bmax[1] = bmax_[1];
  cfg.bmax[2] = bmin_[2] + (tz + 1) * tileWorld_ + cfg.borderSize * cfg.cs;

  rcContext ctx(false);
  RcPtr<rcHeightfield> hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return {};

  std::vector<int> idx;
  idx.reserve(tris.size() * 3);
  const auto& all = geometry_.triangles();
  for (int t : tris) idx.insert(idx.end(), {all[3 * size_t(t)], all[3 * size_t(t) + 1], all[3 * size_t(t) + 2]});
  std::vector<uint8_t> areas(tris.size(), RC_NULL_AREA);
  const int nt = static_cast<int>(tris.size());
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry_.vertices().data(), geometry_.vertexCount(),
                          idx.data(), nt, areas.data());
  for (int i = 0; i < nt; ++i)
    if (!geometry_.walkable()[size_t(tris[size_t(i)])]) areas[size_t(i)] = RC_NULL_AREA;
  if (!rcRasterizeTriangles(&ctx, geometry_.vertices().data(), geometry_.vertexCount(), idx.data(), areas.data(),
                            nt, *hf, cfg.walkableClimb))
    return {};

  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

  RcPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) return {};
  hf.reset();

  // Carves are cut before erosion, so the hole grows by the agent radius like every other wall.
  for (const NavCarve& c : carves) {
    Vec3 lo, hi;
    c.footprint(&lo, &hi);
    const float base = lo.y - s.maxClimb;
    const float top = hi.y;
    if (c.shape == NavCarve::Shape::Cylinder) {
      const float pos[3] = {c.center.x, base, c.center.z};
      rcMarkCylinderArea(&ctx, pos, c.radius, top - base, RC_NULL_AREA, *chf);
    } else {
      float poly[12];
      const Vec3 e = glm::abs(c.halfExtents);
      const Vec3 l[4] = {{-e.x, 0, -e.z}, {e.x, 0, -e.z}, {e.x, 0, e.z}, {-e.x, 0, e.z}};
      // Flatten the rotation to its yaw part; the footprint of a tipped box is its bounding box.
      Vec3 fwd = c.rotation * Vec3(0, 0, 1);
      const bool upright = std::abs((c.rotation * Vec3(0, 1, 0)).y) > 0.999f;
      if (upright && glm::length(Vec3(fwd.x, 0, fwd.z)) > 1e-4f) {
        fwd = glm::normalize(Vec3(fwd.x, 0, fwd.z));
        const Vec3 right(fwd.z, 0, -fwd.x);
        for (int k = 0; k < 4; ++k) {
          const Vec3 w = c.center + right * l[k].x + fwd * l[k].z;
          poly[3 * k] = w.x;
          poly[3 * k + 1] = base;
          poly[3 * k + 2] = w.z;
        }
      } else {
        const float xs[4] = {lo.x, hi.x, hi.x, lo.x}, zs[4] = {lo.z, lo.z, hi.z, hi.z};
        for (int k = 0; k < 4; ++k) {
          poly[3 * k] = xs[k];
          poly[3 * k + 1] = base;
          poly[3 * k + 2] = zs[k];
        }
      }
      rcMarkConvexPolyArea(&ctx, poly, 4, base, top, RC_NULL_AREA, *chf);
    }
  }

  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return {};
  if (!rcBuildDistanceField(&ctx, *chf)) return {};
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return {};

  RcPtr<rcContourSet> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return {};
  if (cset->nconts == 0) return {};
  RcPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return {};
  RcPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return {};
  if (pmesh->npolys == 0 || pmesh->nverts >= 0xffff) return {};
  // Recast puts a floor's surface at the top of its voxel, one cell height above the geometry for
  // a floor that lies on a cell boundary (as level floors do); bring it back down so agents stand
  // on the floor rather than above it.
  pmesh->bmin[1] -= cfg.ch;
  pmesh->bmax[1] -= cfg.ch;
  for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[3 * i + 1] -= cfg.ch;

  for (int i = 0; i < pmesh->npolys; ++i) {
    if (pmesh->areas[i] == RC_WALKABLE_AREA) {
      pmesh->areas[i] = 0;
      pmesh->flags[i] = NavFlagWalk;
    } else {
      pmesh->flags[i] = 0;
    }
  }
  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = pmesh->flags;
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.maxClimb;
  p.tileX = tx;
  p.tileY = tz;
  p.tileLayer = 0;
  dtVcopy(p.bmin, pmesh->bmin);
  dtVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return {};
  std::vector<uint8_t> out(data, data + size);
  dtFree(data);
  return out;
}

bool NavMesh::addTileData(int tx, int tz, std::vector<uint8_t> blob) {
  if (const dtTileRef old = mesh_->getTileRefAt(tx, tz, 0)) mesh_->removeTile(old, nullptr, nullptr);
  if (blob.empty()) return true;
  auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(blob.size()), DT_ALLOC_PERM));
  if (!data) return false;
  std::memcpy(data, blob.data(), blob.size());
  if (dtStatusFailed(mesh_->addTile(data, static_cast<int>(blob.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
    dtFree(data);
    return false;
  }
  return true;
}

std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                        const NavBuildOptions& options, NavBuildReport* report) {
  NavBuildReport local;
  NavBuildReport& r = report ? *report : local;
  r = NavBuildReport{};
  const auto t0 = std::chrono::steady_clock::now();
  auto finish = [&](std::unique_ptr<NavMesh> m) {
    r.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.ok = m != nullptr;
    if (m) {
      r.tiles = m->tileCount();
      r.polygons = m->polygonCount();
    }
    return m;
  };

  const NavBuildSettings& s = settings;
  const float cs = s.resolvedCellSize(), ch = s.resolvedCellHeight();
  if (!(s.agentRadius > 0) || !(s.agentHeight > 0) || !(s.maxClimb >= 0) || !(s.maxSlope >= 0 && s.maxSlope < 90) ||
      !(cs > 0.01f) || !(ch > 0.005f) || s.tileSize < 16 || s.tileSize > 1024) {
    r.problem = "navmesh settings out of range";
    return finish(nullptr);
  }
  if (geometry.empty()) {
    r.problem = "no walkable geometry";
    return finish(nullptr);
  }
  Vec3 lo, hi;
  geometry.bounds(&lo, &hi);
  if (!std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) {
    r.problem = "geometry has non-finite coordinates";
    return finish(nullptr);
  }

  std::unique_ptr<NavMesh> m(new NavMesh());
  m->settings_ = settings;
  m->geometry_ = geometry;
  m->bmin_[0] = lo.x;
  m->bmin_[1] = lo.y;
  m->bmin_[2] = lo.z;
  m->bmax_[0] = hi.x;
  m->bmax_[1] = hi.y + s.agentHeight;  // room above the highest floor
  m->bmax_[2] = hi.z;
  if (!m->initMesh()) {
    r.problem = "the level is too large for the navmesh tile size";
    return finish(nullptr);
  }

  uint64_t key = settingsHash(s, 0x6e61766d657368ull);
  key = geometry.hash(key);
  key = navHash64(options.contentKey.data(), options.contentKey.size(), key);
  r.key = key;
  std::string file;
  if (!options.cacheDir.empty()) {
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    file = (std::filesystem::path(options.cacheDir) / name).string();
    r.cacheFile = file;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      if (m->loadCache(file, key, &r)) {
        r.fromCache = true;
        return finish(std::move(m));
      }
      r.cacheRejected = true;
      Log::warning("Navmesh cache " + file + " is unusable (" + r.problem + "); rebuilding");
      r.problem.clear();
      // A failed load may have added some tiles; start from an empty mesh again.
      for (int tz = 0; tz < m->tilesZ_; ++tz)
        for (int tx = 0; tx < m->tilesX_; ++tx) m->addTileData(tx, tz, {});
      std::fill(m->baseline_.begin(), m->baseline_.end(), std::vector<uint8_t>{});
    }
  }

  const int tiles = m->tilesX_ * m->tilesZ_;
  int workers = s.threads > 0 ? s.threads : std::min(4, static_cast<int>(std::thread::hardware_concurrency()));
  workers = std::clamp(workers, 1, std::max(1, tiles));
  std::vector<std::vector<uint8_t>> blobs(static_cast<size_t>(tiles));
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < tiles; i = next++) blobs[size_t(i)] = m->buildTile(i % m->tilesX_, i / m->tilesX_, {});
  };
  if (workers == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) pool.emplace_back(work);
    for (auto& t : pool) t.join();
  }
  for (int i = 0; i < tiles; ++i) {
    if (!m->addTileData(i % m->tilesX_, i / m->tilesX_, blobs[size_t(i)])) {
      r.problem = "a built tile was refused by Detour";
      return finish(nullptr);
    }
    m->baseline_[size_t(i)] = std::move(blobs[size_t(i)]);
  }
  if (m->polygonCount() == 0) {
    r.problem = "nothing walkable in the geometry";
    return finish(nullptr);
  }
  if (!file.empty()) r.cacheWritten = m->writeCache(file, key, &r);
  return finish(std::move(m));
}

// Cache file: magic, format, key, grid, tile count, then per tile its coordinates, size and
// bytes; the last 8 bytes hash everything before them.
bool NavMesh::writeCache(const std::string& file, uint64_t key, NavBuildReport* r) const {
  Writer w;
  w.bytes(kCacheMagic, sizeof kCacheMagic);
  w.u32(kCacheFormat);
  w.u64(key);
  w.i32(tilesX_);
  w.i32(tilesZ_);
  uint32_t n = 0;
  for (const auto& b : baseline_) n += b.empty() ? 0 : 1;
  w.u32(n);
  for (int i = 0; i < tilesX_ * tilesZ_; ++i) {
    const auto& b = baseline_[size_t(i)];
    if (b.empty()) continue;
    w.i32(i % tilesX_);
    w.i32(i / tilesX_);
    w.u32(static_cast<uint32_t>(b.size()));
    w.bytes(b.data(), b.size());
  }
  w.u64(navHash64(w.buf.data(), w.buf.size(), key));

  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  // Written beside and renamed over, so a reader never sees half a file.
  const std::string tmp = file + ".tmp" + std::to_string(::getpid()) + "-" +
                          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(w.buf.data()), static_cast<std::streamsize>(w.buf.size()));
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      if (r) r->problem = "could not write the navmesh cache";
      Log::warning("Navmesh cache " + file + " could not be written");
      return false;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    Log::warning("Navmesh cache " + file + " could not be written");
    return false;
  }
  pruneCache(std::filesystem::path(file).parent_path(), file);
  return true;
}

// Every edit of a level makes a new cache file; the oldest go once there are more than a few
// dozen, so the folder does not grow without end.
void NavMesh::pruneCache(const std::filesystem::path& dir, const std::string& keep) {
  constexpr size_t kKeep = 32;
  std::error_code ec;
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("navmesh-", 0) != 0 || e.path().extension() != ".bin" || e.path() == keep) continue;
    files.emplace_back(e.last_write_time(ec), e.path());
  }
  if (files.size() < kKeep) return;
  std::sort(files.begin(), files.end());
  for (size_t i = 0; i + kKeep <= files.size(); ++i) std::filesystem::remove(files[i].second, ec);
}

bool NavMesh::loadCache(const std::string& file, uint64_t key, NavBuildReport* r) {
  auto fail = [&](const char* why) {
    r->problem = why;
    return false;
  };
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return fail("unreadable");
  if (size < sizeof kCacheMagic + 4 + 8 + 4 + 4 + 4 + 8 || size > kMaxCacheBytes) return fail("wrong size");
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  {
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(buf.size())) return fail("unreadable");
  }
  uint64_t stored;
  std::memcpy(&stored, buf.data() + buf.size() - 8, 8);
  if (navHash64(buf.data(), buf.size() - 8, key) != stored) return fail("checksum mismatch");

  Reader rd(buf.data(), buf.size() - 8);
  char magic[8];
  uint32_t format, count;
  uint64_t fileKey;
  int32_t tx, tz;
  if (!rd.bytes(magic, 8) || std::memcmp(magic, kCacheMagic, 8) != 0) return fail("not a navmesh cache");
  if (!rd.u32(&format) || format != kCacheFormat) return fail("old format");
  if (!rd.u64(&fileKey) || fileKey != key) return fail("made for other input");
  if (!rd.i32(&tx) || !rd.i32(&tz) || tx != tilesX_ || tz != tilesZ_) return fail("tile grid differs");
  if (!rd.u32(&count) || count > uint32_t(tilesX_ * tilesZ_)) return fail("tile count out of range");
  std::vector<uint8_t> seen(size_t(tilesX_ * tilesZ_), 0);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t x, z;
    uint32_t n;
    if (!rd.i32(&x) || !rd.i32(&z) || !rd.u32(&n)) return fail("truncated");
    if (x < 0 || z < 0 || x >= tilesX_ || z >= tilesZ_) return fail("tile outside the grid");
    const size_t slot = size_t(z * tilesX_ + x);
    if (seen[slot]) return fail("tile given twice");
    seen[slot] = 1;
    if (n == 0 || n > rd.left()) return fail("tile size out of range");
    std::vector<uint8_t> blob(n);
    rd.bytes(blob.data(), n);
    if (!tileDataSound(blob.data(), blob.size(), x, z)) return fail("tile data inconsistent");
    if (!addTileData(x, z, blob)) return fail("tile refused by Detour");
    baseline_[slot] = std::move(blob);
  }
  if (rd.left() != 0) return fail("trailing bytes");
  if (polygonCount() == 0) return fail("no polygons");
  return true;
}

// ---------------------------------------------------------------------------------------------
// Carving

void NavMesh::tilesTouching(const NavCarve& c, std::vector<int>* out) const {
  Vec3 lo, hi;
  c.footprint(&lo, &hi);
  const float cs = settings_.resolvedCellSize();
  const float pad = (std::ceil(settings_.agentRadius / cs) + 3) * cs;
  const int x0 = static_cast<int>(std::floor((lo.x - pad - bmin_[0]) / tileWorld_));
  const int x1 = static_cast<int>(std::floor((hi.x + pad - bmin_[0]) / tileWorld_));
  const int z0 = static_cast<int>(std::floor((lo.z - pad - bmin_[2]) / tileWorld_));
  const int z1 = static_cast<int>(std::floor((hi.z + pad - bmin_[2]) / tileWorld_));
  for (int z = std::max(0, z0); z <= std::min(tilesZ_ - 1, z1); ++z)
    for (int x = std::max(0, x0); x <= std::min(tilesX_ - 1, x1); ++x) out->push_back(z * tilesX_ + x);
}

void NavMesh::updateCarving(std::span<const NavCarve> carves, std::span<const NavCarve> changed) {
  std::vector<int> dirty;
  for (const NavCarve& c : changed) tilesTouching(c, &dirty);
  std::sort(dirty.begin(), dirty.end());
  dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
  if (dirty.empty()) return;
  std::vector<int> touched;
  for (int tile : dirty) {
    std::vector<NavCarve> here;
    for (const NavCarve& c : carves) {
      touched.clear();
      tilesTouching(c, &touched);
      if (std::find(touched.begin(), touched.end(), tile) != touched.end()) here.push_back(c);
    }
    const int tx = tile % tilesX_, tz = tile / tilesX_;
    if (here.empty()) {
      if (!carved_[size_t(tile)]) continue;
      addTileData(tx, tz, baseline_[size_t(tile)]);
      carved_[size_t(tile)] = 0;
    } else {
      addTileData(tx, tz, buildTile(tx, tz, here));
      carved_[size_t(tile)] = 1;
    }
    ++tilesRebuilt_;
  }
  ++version_;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool NavMesh::nearest(const Vec3& p, const Vec3& halfExtents, Vec3* out, uint32_t* polyRef) const {
  const float c[3] = {p.x, p.y, p.z};
  const float e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  dtPolyRef ref = 0;
  float n[3];
  if (dtStatusFailed(query_->findNearestPoly(c, e, &walkFilter(), &ref, n)) || !ref) return false;
  if (out) *out = toV(n);
  if (polyRef) *polyRef = ref;
  return true;
}

bool NavMesh::samplePosition(const Vec3& p, float maxDistance, Vec3* out) const {
  if (!(maxDistance > 0)) return false;
  Vec3 n;
  if (!nearest(p, Vec3(maxDistance), &n)) return false;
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
  const bool isPartial = path[n - 1] != rb;
  if (isPartial) {
    float closest[3];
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

bool NavMesh::raycast(const Vec3& from, const Vec3& to, Vec3* hit) const {
  const Vec3 ext(settings_.agentRadius * 4, settings_.agentHeight, settings_.agentRadius * 4);
  Vec3 a;
  dtPolyRef ra = 0;
  if (!nearest(from, ext, &a, &ra)) {
    if (hit) *hit = from;
    return false;
  }
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {to.x, to.y, to.z};
  float t = 0, normal[3];
  dtPolyRef visited[kMaxPathPolys];
  int nv = 0;
  query_->raycast(ra, pa, pb, &walkFilter(), &t, normal, visited, &nv, kMaxPathPolys);
  if (t >= 1.0f) return true;  // FLT_MAX when nothing was met
  if (hit) *hit = a + (to - a) * t;
  return false;
}

}  // namespace fl
