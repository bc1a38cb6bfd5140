// The navmesh tile cache on disk: writing, pruning and reading it back, with every tile checked
// before Detour is given it.
#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/navigation_mesh_cache.h"

namespace fl {

namespace {

// Bump when the tile layout or the cache file changes, so old caches are rebuilt rather than read.
constexpr uint32_t kCacheFormat = 3;
// Eight characters with no terminating zero, so it has to be written and compared by size and not
// as a C string.
constexpr char kCacheMagic[8] = {'F', 'L', 'N', 'A', 'V', 'M', 'S', 'H'};
// 512 MiB, tested against the file size in loadCache before a buffer of that size is allocated.
constexpr size_t kMaxCacheBytes = size_t(512) << 20;

// One NaN or infinity would spread through Detour's distance and bounds arithmetic, so all three
// parts must be finite.
bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Everything a tile blob's header claims is checked against the blob before Detour sees it:
// Detour trusts the counts in the header and would read past the data otherwise.
bool tileDataSound(const uint8_t* data, size_t size, int tx, int tz) {
  // The header is copied out next, which needs at least this many bytes.
  if (size < sizeof(dtMeshHeader)) return false;
  dtMeshHeader h;
  std::memcpy(&h, data, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
  if (h.x != tx || h.y != tz || h.layer != 0) return false;
  // About a million per section. dtAlign4 works on int, so the limit also keeps products such as
  // sizeof(dtLink) * maxLinkCount well within range.
  constexpr int kLimit = 1 << 20;
  const int counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount,
                        h.detailVertCount, h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > kLimit) return false;
  // Off-mesh polygons come after the ground ones, so with none of them the base equals the polygon
  // count.
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return false;
  // One detail mesh per polygon lets the loop below use the same index for both. A binary tree
  // with one leaf per polygon needs fewer than twice that many nodes.
  if (h.detailMeshCount != h.polyCount || h.bvNodeCount > 2 * h.polyCount) return false;
  // Polygons name their vertices with 16-bit indices, so a larger vertex count could not be
  // addressed.
  if (h.vertCount > 0xffff || !finite3(h.bmin) || !finite3(h.bmax) || !std::isfinite(h.bvQuantFactor)) return false;
  // The sections lie end to end, each padded to 4 bytes. The sum must equal the blob size exactly,
  // because every pointer taken below depends on these counts staying inside it.
  const size_t expected = size_t(dtAlign4(sizeof(dtMeshHeader))) + dtAlign4(sizeof(float) * 3 * h.vertCount) +
                          dtAlign4(sizeof(dtPoly) * h.polyCount) + dtAlign4(sizeof(dtLink) * h.maxLinkCount) +
                          dtAlign4(sizeof(dtPolyDetail) * h.detailMeshCount) +
                          dtAlign4(sizeof(float) * 3 * h.detailVertCount) + dtAlign4(4 * h.detailTriCount) +
                          dtAlign4(sizeof(dtBVNode) * h.bvNodeCount);
  if (expected != size) return false;

  // Steps through the sections in the order of the sum above. The link section is only passed
  // over, since Detour fills in the links when the tile is added.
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
    // Copied into a local, so the blob needs no particular alignment here.
    std::memcpy(&poly, polysAt + sizeof(dtPoly) * i, sizeof poly);
    if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) return false;
    if (poly.getType() != DT_POLYTYPE_GROUND) return false;
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= h.vertCount) return false;
      // Zero means no neighbour and DT_EXT_LINK marks an edge on the tile border; any other value
      // is a polygon index plus one. With 10 polygons, 10 names the last one and 11 is refused.
      const unsigned short n = poly.neis[j];
      if (n != 0 && !(n & DT_EXT_LINK) && n - 1 >= h.polyCount) return false;
    }
    dtPolyDetail d;
    std::memcpy(&d, detailAt + sizeof(dtPolyDetail) * i, sizeof d);
    // Added in 64 bits, because a base close to the 32-bit maximum would wrap round and pass.
    if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount)) return false;
    if (uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount)) return false;
    for (int t = 0; t < d.triCount; ++t) {
      const uint8_t* tri = trisAt + 4 * (size_t(d.triBase) + t);
      // Corners below poly.vertCount are the polygon's own vertices, the rest are detail vertices.
      // With 5 and 2 of them, 0 to 6 are accepted. The fourth byte of a triangle holds flags, not
      // an index.
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= poly.vertCount + d.vertCount) return false;
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    dtBVNode n;
    std::memcpy(&n, bvAt + sizeof(dtBVNode) * i, sizeof n);
    // A leaf holds a polygon index; a negative value tells how many nodes to skip when the box is
    // missed. With 7 nodes, -4 at node 3 lands exactly on the end and passes, while -5 is refused.
    // Negating in 64 bits keeps the lowest int from overflowing.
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

// A cursor over bytes it does not own, so the buffer must outlive it. A failed read leaves both
// the position and the output untouched.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool bytes(void* out, size_t n) {
    // Since at_ never passes n_, the subtraction cannot wrap, whereas at_ + n could for a huge n.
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

}  // namespace

// Writes the values in a fixed order and hashes the bytes, so changing the order changes every
// key. The resolved cell sizes go in, not the raw ones: cellSize 0 with agentRadius 0.75 gives the
// same key as an explicit 0.25. A setting that shapes the tiles but is not written here would let
// old caches match.
uint64_t navSettingsHash(const NavBuildSettings& s, uint64_t seed) {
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

// Cache file: magic, format, key, grid, tile count, then per tile its coordinates, size and
// bytes; the last 8 bytes hash everything before them.
bool NavMesh::writeCache(const std::string& file, uint64_t key, NavBuildReport* r) const {
  Writer w;
  w.bytes(kCacheMagic, sizeof kCacheMagic);
  w.u32(kCacheFormat);
  w.u64(key);
  w.i32(tilesX_);
  w.i32(tilesZ_);
  // The count precedes the tiles in the file, so the tiles that hold data are counted first.
  uint32_t n = 0;
  for (const auto& b : baseline_) n += b.empty() ? 0 : 1;
  w.u32(n);
  for (int i = 0; i < tilesX_ * tilesZ_; ++i) {
    const auto& b = baseline_[size_t(i)];
    if (b.empty()) continue;
    // Slots run row by row: with tilesX_ at 4, slot 9 is tile x 1, z 2, and loadCache turns it
    // back with 2 * 4 + 1.
    w.i32(i % tilesX_);
    w.i32(i / tilesX_);
    w.u32(static_cast<uint32_t>(b.size()));
    w.bytes(b.data(), b.size());
  }
  // The hash is taken before u64 appends it, so it covers everything but itself. It is seeded with
  // the key, so a file read under another key already fails at the checksum.
  w.u64(navHash64(w.buf.data(), w.buf.size(), key));

  std::error_code ec;
  // The error is not looked at here: without the folder the stream below fails to open and is
  // handled there.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  // Written beside and renamed over, so a reader never sees half a file.
  const std::string tmp = file + ".tmp" + std::to_string(::getpid()) + "-" +
                          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    // The process and thread ids in the name keep two writers off the same temporary file. The
    // block closes the stream before the rename.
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
    // The file just written is left out of the list, so it cannot be removed whatever its time
    // stamp says.
    if (name.rfind("navmesh-", 0) != 0 || e.path().extension() != ".bin" || e.path() == keep) continue;
    files.emplace_back(e.last_write_time(ec), e.path());
  }
  if (files.size() < kKeep) return;
  std::sort(files.begin(), files.end());
  // Oldest first, until 31 are left, which makes 32 with the kept file. With 33 listed, indices 0
  // and 1 go.
  for (size_t i = 0; i + kKeep <= files.size(); ++i) std::filesystem::remove(files[i].second, ec);
}

// Needs the grid size set beforehand and a non-null r, since fail writes the reason through it.
// Tiles are added as they are read, so a false return does not take back those already accepted.
bool NavMesh::loadCache(const std::string& file, uint64_t key, NavBuildReport* r) {
  auto fail = [&](const char* why) {
    r->problem = why;
    return false;
  };
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return fail("unreadable");
  // The fixed fields and the checksum come to 40 bytes, which is a file without tiles. This also
  // keeps the size - 8 below from wrapping.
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

  // The checksum is left out of the reader's range, so left() reaches zero right after the last
  // tile.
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
    // Compared with what is left before allocating, so a bad size cannot ask for more memory than
    // the file takes up. It also means the read below cannot fail.
    if (n == 0 || n > rd.left()) return fail("tile size out of range");
    std::vector<uint8_t> blob(n);
    rd.bytes(blob.data(), n);
    if (!tileDataSound(blob.data(), blob.size(), x, z)) return fail("tile data inconsistent");
    if (!addTileData(x, z, blob)) return fail("tile refused by Detour");
    // Moved only after addTileData has used it. The slot then holds the tile as writeCache would
    // write it.
    baseline_[slot] = std::move(blob);
  }
  if (rd.left() != 0) return fail("trailing bytes");
  if (polygonCount() == 0) return fail("no polygons");
  return true;
}

}  // namespace fl
