// Navmesh building with Recast: the tile grid, building tiles (on worker threads for a whole
// level), and rebuilding the tiles a carving obstacle touches.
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
#include <thread>

#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/navigation_mesh_cache.h"

namespace fl {

namespace {

// One deleter with an overload per Recast type, so a single RcPtr alias covers them all. Recast
// objects come from its own allocator and must go back through the matching rcFree function, not
// delete. Each early return in buildTile relies on this for cleanup.
struct HfDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RcPtr = std::unique_ptr<T, HfDeleter>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// NavMesh

NavMesh::~NavMesh() {
  // The query was initialised with a pointer to the mesh, so it goes first.
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

int NavMesh::tileCount() const {
  int n = 0;
  // The const pointer selects Detour's public getTile overload; the non-const one is private.
  const dtNavMesh* m = mesh_;
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* t = m->getTile(i);
    // getTile walks fixed slots, and a slot without a header holds no tile.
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

// Needs settings_, geometry_, bmin_ and bmax_ to be set. Lays the tile grid over the bounds,
// creates the empty Detour mesh and its query, then sorts the triangles into per-tile lists that
// buildTile reads. Tiles are indexed as z * tilesX_ + x throughout.
bool NavMesh::initMesh() {
  const float cs = settings_.resolvedCellSize();
  int gw = 0, gh = 0;
  rcCalcGridSize(bmin_, bmax_, cs, &gw, &gh);
  const int ts = settings_.tileSize;
  // Rounds up so a partly filled last tile still counts: 130 cells with 64-cell tiles gives (130 +
  // 63) / 64 = 3. The minimum of 1 covers geometry with no extent on an axis.
  tilesX_ = std::max(1, (gw + ts - 1) / ts);
  tilesZ_ = std::max(1, (gh + ts - 1) / ts);
  tileWorld_ = ts * cs;
  const int tiles = tilesX_ * tilesZ_;
  const int tileBits = static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(tiles))));
  if (tileBits > 14) return false;  // 32-bit polygon references leave no room for more tiles
  // Tile and polygon bits share 22 of the 32, because Detour's init insists on at least 10 for the
  // salt that exposes stale references. 100 tiles round up to 128, taking 7 bits and leaving 15,
  // or 32768 polygons per tile; at the limit of 14 tile bits only 256 polygons fit.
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
    // Index 0 is x and index 1 is z; height plays no part in the grid. The extreme start values
    // let the first vertex set both ends.
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {-lo[0], -lo[1]};
    for (int k = 0; k < 3; ++k) {
      const float* p3 = &v[3 * size_t(tr[3 * size_t(t) + k])];
      lo[0] = std::min(lo[0], p3[0]);
      hi[0] = std::max(hi[0], p3[0]);
      lo[1] = std::min(lo[1], p3[2]);
      hi[1] = std::max(hi[1], p3[2]);
    }
    // The pad puts a triangle in every tile whose bordered area its bounding rectangle reaches.
    // With 16-unit tiles and a pad of 1.5, one spanning 15 to 15.5 covers floor(13.5 / 16) = 0 to
    // floor(17 / 16) = 1, so both tiles list it. Clamping keeps padded ranges at the level's edge
    // inside the grid.
    const int x0 = std::clamp(static_cast<int>(std::floor((lo[0] - pad - bmin_[0]) / tileWorld_)), 0, tilesX_ - 1);
    const int x1 = std::clamp(static_cast<int>(std::floor((hi[0] + pad - bmin_[0]) / tileWorld_)), 0, tilesX_ - 1);
    const int z0 = std::clamp(static_cast<int>(std::floor((lo[1] - pad - bmin_[2]) / tileWorld_)), 0, tilesZ_ - 1);
    const int z1 = std::clamp(static_cast<int>(std::floor((hi[1] + pad - bmin_[2]) / tileWorld_)), 0, tilesZ_ - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) tileTris_[size_t(z * tilesX_ + x)].push_back(t);
  }
  return true;
}

// Runs the whole Recast pipeline for one tile and returns the serialised Detour data without
// adding it to the mesh. It only reads members, which is what lets build() call it from several
// threads at once. An empty result means either that the tile has no walkable polygons or that a
// step failed; callers cannot tell the two apart.
std::vector<uint8_t> NavMesh::buildTile(int tx, int tz, std::span<const NavCarve> carves) const {
  const NavBuildSettings& s = settings_;
  const auto& tris = tileTris_[size_t(tz * tilesX_ + tx)];
  if (tris.empty()) return {};

  rcConfig cfg{};
  cfg.cs = s.resolvedCellSize();
  cfg.ch = s.resolvedCellHeight();
  cfg.walkableSlopeAngle = s.maxSlope;
  // Height and radius round up and climb rounds down, so voxel rounding never makes the agent more
  // capable than its settings. With 0.25 cells, a height of 1.8 becomes 8 cells and a climb of 0.4
  // becomes 1.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
  cfg.maxSimplificationError = s.maxEdgeError;
  // Region areas are given in square world units and Recast wants cell counts: 2 square units with
  // 0.25 cells is 2 / 0.0625 = 32 cells.
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = s.tileSize;
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  // Zero turns off the extra height sampling in the detail mesh.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
  // The field extends past the tile by the border on each side, so neighbouring tiles voxelise the
  // same cells along their shared edge and their polygons line up. Height is not tiled; it spans
  // the whole level.
  cfg.bmin[0] = bmin_[0] + tx * tileWorld_ - cfg.borderSize * cfg.cs;
  cfg.bmin[1] = bmin_[1];
  cfg.bmin[2] = bmin_[2] + tz * tileWorld_ - cfg.borderSize * cfg.cs;
  cfg.bmax[0] = bmin_[0] + (tx + 1) * tileWorld_ + cfg.borderSize * cfg.cs;
  cfg.bmax[1] = bmax_[1];
  cfg.bmax[2] = bmin_[2] + (tz + 1) * tileWorld_ + cfg.borderSize * cfg.cs;

  // A context per call with logging and timers off, so threads share nothing through it.
  rcContext ctx(false);
  RcPtr<rcHeightfield> hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return {};

  std::vector<int> idx;
  idx.reserve(tris.size() * 3);
  const auto& all = geometry_.triangles();
  for (int t : tris) idx.insert(idx.end(), {all[3 * size_t(t)], all[3 * size_t(t) + 1], all[3 * size_t(t) + 2]});
  // Indexed by position in this tile's list, not by geometry triangle number; tris[i] maps back.
  // The slope test only raises entries to walkable, so steep triangles keep the null area set
  // here.
  std::vector<uint8_t> areas(tris.size(), RC_NULL_AREA);
  const int nt = static_cast<int>(tris.size());
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry_.vertices().data(), geometry_.vertexCount(),
                          idx.data(), nt, areas.data());
  // Has to follow the slope test, which would otherwise mark these walkable again. The triangles
  // are still rasterised, so they act as obstacles and block the space they fill.
  for (int i = 0; i < nt; ++i)
    if (!geometry_.walkable()[size_t(tris[size_t(i)])]) areas[size_t(i)] = RC_NULL_AREA;
  if (!rcRasterizeTriangles(&ctx, geometry_.vertices().data(), geometry_.vertexCount(), idx.data(), areas.data(),
                            nt, *hf, cfg.walkableClimb))
    return {};

  // The order matters: this filter can make spans walkable again, so it would undo the ledge
  // filter if it ran after it.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

  RcPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) return {};
  // The compact field holds all that later steps need, so the larger span field can be released
  // early.
  hf.reset();

  // Carves are cut before erosion, so the hole grows by the agent radius like every other wall.
  for (const NavCarve& c : carves) {
    Vec3 lo, hi;
    c.footprint(&lo, &hi);
    // Reaching down by the climb height also cuts the floor beneath an obstacle that hovers
    // slightly. A bottom at 0.3 with a climb of 0.4 gives a base of -0.1, which takes in a floor
    // at 0.
    const float base = lo.y - s.maxClimb;
    const float top = hi.y;
    if (c.shape == NavCarve::Shape::Cylinder) {
      const float pos[3] = {c.center.x, base, c.center.z};
      rcMarkCylinderArea(&ctx, pos, c.radius, top - base, RC_NULL_AREA, *chf);
    } else {
      float poly[12];
      // Taking absolute values keeps the corner order the same even if an extent is negative.
      const Vec3 e = glm::abs(c.halfExtents);
      const Vec3 l[4] = {{-e.x, 0, -e.z}, {e.x, 0, -e.z}, {e.x, 0, e.z}, {-e.x, 0, e.z}};
      // Flatten the rotation to its yaw part; the footprint of a tipped box is its bounding box.
      Vec3 fwd = c.rotation * Vec3(0, 0, 1);
      // Accepts a tilt of up to about 2.6 degrees, and a box turned upside down as well, since
      // either way its outline on the ground is practically its own rectangle.
      const bool upright = std::abs((c.rotation * Vec3(0, 1, 0)).y) > 0.999f;
      if (upright && glm::length(Vec3(fwd.x, 0, fwd.z)) > 1e-4f) {
        fwd = glm::normalize(Vec3(fwd.x, 0, fwd.z));
        // Perpendicular to fwd in the ground plane: fwd (0, 0, 1) gives right (1, 0, 0).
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
  // The region builder partitions the floor by these distances, so this must come first and must
  // see the eroded areas.
  if (!rcBuildDistanceField(&ctx, *chf)) return {};
  // Passing the border size keeps the border cells out of the regions, so polygons stop at the
  // tile's edge although the voxels go beyond it.
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return {};

  RcPtr<rcContourSet> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return {};
  if (cset->nconts == 0) return {};
  RcPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return {};
  RcPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return {};
  // Detour indexes vertices with 16 bits and refuses a tile with 0xffff or more.
  if (pmesh->npolys == 0 || pmesh->nverts >= 0xffff) return {};
  // Recast puts a floor's surface at the top of its voxel, one cell height above the geometry for
  // a floor that lies on a cell boundary (as level floors do); bring it back down so agents stand
  // on the floor rather than above it.
  pmesh->bmin[1] -= cfg.ch;
  // Polygon vertices are stored as cell offsets from bmin, so moving the bounds moves them all.
  // Detail vertices are absolute positions and have to be shifted one by one.
  pmesh->bmax[1] -= cfg.ch;
  for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[3 * i + 1] -= cfg.ch;

  for (int i = 0; i < pmesh->npolys; ++i) {
    // Detour's query filter rejects a polygon whose flags match none of the included ones, so a
    // flag of 0 leaves it unreachable. The area is renumbered to 0, which becomes the index into
    // the filter's area costs.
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
  // World units here, unlike the cell counts in cfg.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.maxClimb;
  p.tileX = tx;
  // Detour calls its second grid axis y; here it is the world's z.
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
  // Copied into a vector so callers can keep the tile as a baseline or write it to a cache.
  // Detour's buffer must be released with dtFree.
  std::vector<uint8_t> out(data, data + size);
  dtFree(data);
  return out;
}

// Puts a tile at a grid position, replacing what was there. An empty blob just clears the position
// and counts as success. If adding fails, the position is left empty, because the old tile is
// already gone.
bool NavMesh::addTileData(int tx, int tz, std::vector<uint8_t> blob) {
  // Detour refuses to add a tile where one already exists.
  if (const dtTileRef old = mesh_->getTileRefAt(tx, tz, 0)) mesh_->removeTile(old, nullptr, nullptr);
  if (blob.empty()) return true;
  // DT_TILE_FREE_DATA hands the buffer to the mesh, which later frees it with dtFree, so it must
  // come from dtAlloc. Ownership passes only when addTile succeeds, hence the dtFree on failure.
  auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(blob.size()), DT_ALLOC_PERM));
  if (!data) return false;
  std::memcpy(data, blob.data(), blob.size());
  if (dtStatusFailed(mesh_->addTile(data, static_cast<int>(blob.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
    dtFree(data);
    return false;
  }
  return true;
}

// Validates the input, sets up the grid, then loads the tiles from the cache or builds them all.
// Returns null on failure with the reason in the report, which the caller may omit.
std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                        const NavBuildOptions& options, NavBuildReport* report) {
  NavBuildReport local;
  NavBuildReport& r = report ? *report : local;
  r = NavBuildReport{};
  const auto t0 = std::chrono::steady_clock::now();
  // The common exit after the clock starts: it fills in the time and the result, and counts tiles
  // only when there is a mesh.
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
  // The comparisons are written as negations so that NaN, which fails every comparison, is
  // rejected too.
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
  // One infinity or NaN among the six values makes the sum non-finite, so a single test covers
  // them all.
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

  // Each hash seeds the next, so a change in the settings, the geometry or the caller's content
  // key leads to another cache file name.
  uint64_t key = navSettingsHash(s, 0x6e61766d657368ull);
  key = geometry.hash(key);
  key = navHash64(options.contentKey.data(), options.contentKey.size(), key);
  r.key = key;
  std::string file;
  if (!options.cacheDir.empty()) {
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    file = (std::filesystem::path(options.cacheDir) / name).string();
    r.cacheFile = file;
    // With an error code, a file system error counts as no cache file instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      if (m->loadCache(file, key, &r)) {
        r.fromCache = true;
        return finish(std::move(m));
      }
      r.cacheRejected = true;
      Log::warning("Navmesh cache " + file + " is unusable (" + r.problem + "); rebuilding");
      // The rejected cache is already logged and flagged; a rebuild that succeeds must not report
      // its problem.
      r.problem.clear();
      // A failed load may have added some tiles; start from an empty mesh again.
      for (int tz = 0; tz < m->tilesZ_; ++tz)
        for (int tx = 0; tx < m->tilesX_; ++tx) m->addTileData(tx, tz, {});
      std::fill(m->baseline_.begin(), m->baseline_.end(), std::vector<uint8_t>{});
    }
  }

  const int tiles = m->tilesX_ * m->tilesZ_;
  // The automatic count stops at 4, while an explicit one is limited only by the number of tiles:
  // 8 threads for 3 tiles becomes 3. hardware_concurrency may return 0, which the clamp raises to
  // 1.
  int workers = s.threads > 0 ? s.threads : std::min(4, static_cast<int>(std::thread::hardware_concurrency()));
  workers = std::clamp(workers, 1, std::max(1, tiles));
  // One preallocated slot per tile, so workers write to separate elements and need no lock.
  std::vector<std::vector<uint8_t>> blobs(static_cast<size_t>(tiles));
  std::atomic<int> next{0};
  auto work = [&] {
    // Each increment hands out an index once, so a worker that finishes a cheap tile simply takes
    // the next. With 5 columns, index 7 is x = 2, z = 1.
    for (int i = next++; i < tiles; i = next++) blobs[size_t(i)] = m->buildTile(i % m->tilesX_, i / m->tilesX_, {});
  };
  if (workers == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) pool.emplace_back(work);
    for (auto& t : pool) t.join();
  }
  // Adding a tile links it to its neighbours inside the shared mesh, so this stays on one thread,
  // after the workers have joined.
  for (int i = 0; i < tiles; ++i) {
    if (!m->addTileData(i % m->tilesX_, i / m->tilesX_, blobs[size_t(i)])) {
      r.problem = "a built tile was refused by Detour";
      return finish(nullptr);
    }
    // The mesh received its own copy, so the original can be kept as the uncarved tile that
    // updateCarving restores.
    m->baseline_[size_t(i)] = std::move(blobs[size_t(i)]);
  }
  if (m->polygonCount() == 0) {
    r.problem = "nothing walkable in the geometry";
    return finish(nullptr);
  }
  // A failed cache write is only reported; the mesh is still returned.
  if (!file.empty()) r.cacheWritten = m->writeCache(file, key, &r);
  return finish(std::move(m));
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
  // Limits the loops instead of clamping both ends as initMesh does, so a carve outside the grid
  // matches nothing: with 3 columns and x0 = 4, the loop runs from 4 to 2 and never starts.
  for (int z = std::max(0, z0); z <= std::min(tilesZ_ - 1, z1); ++z)
    for (int x = std::max(0, x0); x <= std::min(tilesX_ - 1, x1); ++x) out->push_back(z * tilesX_ + x);
}

// carves is the full set now in force, while changed only selects which tiles to revisit. A
// removed carve therefore belongs in changed alone, and a moved one must appear there with its old
// footprint as well as its new one, or the old hole stays.
void NavMesh::updateCarving(std::span<const NavCarve> carves, std::span<const NavCarve> changed) {
  std::vector<int> dirty;
  for (const NavCarve& c : changed) tilesTouching(c, &dirty);
  // Several changes can hit the same tile; sorting lets unique drop the repeats so each is handled
  // once.
  std::sort(dirty.begin(), dirty.end());
  dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
  if (dirty.empty()) return;
  std::vector<int> touched;
  for (int tile : dirty) {
    std::vector<NavCarve> here;
    // The tile is rebuilt from the geometry, so it needs all the carves that reach it, not just
    // the changed ones.
    for (const NavCarve& c : carves) {
      touched.clear();
      tilesTouching(c, &touched);
      if (std::find(touched.begin(), touched.end(), tile) != touched.end()) here.push_back(c);
    }
    const int tx = tile % tilesX_, tz = tile / tilesX_;
    if (here.empty()) {
      // Already showing its baseline, so there is nothing to restore.
      if (!carved_[size_t(tile)]) continue;
      // Restoring the stored tile avoids running Recast again; baseline_ is copied and stays
      // available for the next time.
      addTileData(tx, tz, baseline_[size_t(tile)]);
      carved_[size_t(tile)] = 0;
    } else {
      addTileData(tx, tz, buildTile(tx, tz, here));
      carved_[size_t(tile)] = 1;
    }
    ++tilesRebuilt_;
  }
  // Goes up once per call that reaches the grid, however many tiles were replaced.
  ++version_;
}

}  // namespace fl
