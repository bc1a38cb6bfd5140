// Navmesh input: the walkable and blocking triangles of a level, carve footprints, and the
// content hash the tile cache is keyed by.
#include <cstring>
#include <limits>

#include "platform/navigation.h"

namespace fl {

namespace {

// Needs r between 1 and 63, since a shift by 64 is undefined.
inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// The state is rotated and multiplied after each word, so the same words in another order give
// another hash.
inline uint64_t mixWord(uint64_t h, uint64_t w) {
  w *= 0x87c37b91114253d5ull;
  w = rotl(w, 31);
  w *= 0x4cf5ad432745937full;
  h ^= w;
  return rotl(h, 27) * 5 + 0x52dce729ull;
}

glm::vec3 toV(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

// Takes 8 bytes at a time, then the tail, then a final mix. The length is part of the starting
// state, so inputs that differ only in trailing zeros start out differently.
uint64_t navHash64(const void* data, size_t size, uint64_t seed) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t h = seed ^ (0x9e3779b97f4a7c15ull + size * 0xc2b2ae3d27d4eb4full);
  while (size >= 8) {
    uint64_t w;
    // memcpy because the data may not be aligned for a 64-bit read.
    std::memcpy(&w, p, 8);
    h = mixWord(h, w);
    p += 8;
    size -= 8;
  }
  if (size) {
    uint64_t w = 0;
    std::memcpy(&w, p, size);
    // At most 7 bytes remain, so the top byte is free to hold their number. For 13 bytes that is
    // one full word, then a 5-byte tail with 5 on top.
    h = mixWord(h, w ^ (uint64_t(size) << 56));
  }
  // Shifts and multiplications spread late input bits over the whole result.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// Zero or less means derive it: a radius of 0.6 gives cells of about 0.2, and a cell height of
// half that.
float NavBuildSettings::resolvedCellSize() const { return cellSize > 0 ? cellSize : agentRadius / 3.0f; }
float NavBuildSettings::resolvedCellHeight() const {
  return cellHeight > 0 ? cellHeight : resolvedCellSize() * 0.5f;
}

// ---------------------------------------------------------------------------------------------
// NavGeometry

void NavGeometry::addTriangles(std::span<const Vec3> vertices, std::span<const int> indices, bool walkable) {
  // Read before the new vertices go in, so the caller's indices can be shifted past the existing
  // ones: with 8 vertices present, index 2 becomes 10.
  const int base = vertexCount();
  for (const auto& v : vertices) {
    verts_.push_back(v.x);
    verts_.push_back(v.y);
    verts_.push_back(v.z);
  }
  const int n = static_cast<int>(vertices.size());
  // Leftover indices that do not fill a triangle are ignored, so 7 indices give two triangles.
  // Adding to i avoids the wrap that size() - 2 would have on an empty span.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;  // a bad index drops its triangle
    tris_.push_back(base + a);
    tris_.push_back(base + b);
    tris_.push_back(base + c);
    // One flag per triangle, kept in step with every three entries of tris_.
    walkable_.push_back(walkable ? 1 : 0);
  }
}

void NavGeometry::addBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, bool walkable) {
  const Vec3 h = glm::abs(halfExtents);
  Vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks the sign on one axis: corner 5 is +x, -y, +z. The face table relies on
    // this numbering.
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
      // The vector from the box centre to the face centre points outwards, so a negative dot
      // product means the triangle must be flipped. In a box flattened to no thickness it can be
      // zero, and the listed order stays.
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
  // This order makes the cross product point to +y, so the quad faces up.
  const int idx[6] = {0, 2, 1, 0, 3, 2};
  addTriangles(v, idx, walkable);
}

void NavGeometry::bounds(Vec3* bmin, Vec3* bmax) const {
  // Starts inside out so the first vertex sets both ends; without triangles it stays that way,
  // with min above max. Going through tris_ leaves out vertices that no triangle uses.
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
  // Each hash seeds the next, so the result depends on all three arrays and their order. Equal
  // geometry added in another order hashes differently.
  uint64_t h = navHash64(verts_.data(), verts_.size() * sizeof(float), seed);
  h = navHash64(tris_.data(), tris_.size() * sizeof(int), h);
  return navHash64(walkable_.data(), walkable_.size(), h);
}

// The axis-aligned box around the carve. A cylinder ignores rotation and stays upright; a box is
// measured by its eight turned corners, so half extents of 2, 1, 1 turned 90 degrees about y give
// about 1, 1, 2.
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

}  // namespace fl
