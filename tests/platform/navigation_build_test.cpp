// Building the navmesh: refused input, slopes and steps, and the build cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "navigation_fixture.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/scene.h"

namespace fl {
namespace {

namespace fs = std::filesystem;
using namespace navigation_test;

// Builds navmeshes from small hand-made levels and checks the report, the log and the paths that
// come out. The cache tests build into a directory of their own, then build again from equal,
// changed or damaged input and compare the second report with the first. One report therefore
// supplies the file name, key and polygon count that later steps rely on. The remaining tests use
// no cache: they pass input that must be refused, and ramps and steps on either side of the
// default limits.
struct NavCacheFixture : ::testing::Test {
  void SetUp() override {
    // The test name and process id keep tests that run at the same time out of each other's cache.
    dir = fs::path(::testing::TempDir()) /
          ("navcache-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The key text is only the caller's share of the cache key; geometry and settings count as well.
  NavBuildOptions options(std::string key = "scene file text") const { return {dir.string(), std::move(key)}; }

  std::vector<uint8_t> readFile(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    // Stream buffer iterators take the raw bytes, where formatted reading would skip those that
    // look like white space. A file that can't be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void writeFile(const std::string& f, const std::vector<uint8_t>& b) {
    // Truncation matters for the shortened cases: without it the tail of a longer file could
    // survive.
    std::ofstream out(f, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  fs::path dir;
};

TEST_F(NavCacheFixture, SecondBuildOfTheSameInputIsLoadedFromTheCache) {
  NavBuildReport cold, warm;
  auto a = buildOrDie(wallLevel(), fastSettings(), options(), &cold);
  EXPECT_FALSE(cold.fromCache);
  EXPECT_TRUE(cold.cacheWritten);
  ASSERT_TRUE(fs::exists(cold.cacheFile));

  auto b = buildOrDie(wallLevel(), fastSettings(), options(), &warm);
  EXPECT_TRUE(warm.fromCache);
  EXPECT_FALSE(warm.cacheRejected);
  EXPECT_EQ(warm.cacheFile, cold.cacheFile);
  EXPECT_EQ(warm.polygons, cold.polygons);
  EXPECT_EQ(warm.tiles, cold.tiles);
  std::vector<Vec3> pa, pb;
  ASSERT_TRUE(a->findPath({0, 0, -6}, {0, 0, 6}, &pa));
  ASSERT_TRUE(b->findPath({0, 0, -6}, {0, 0, 6}, &pb));
  EXPECT_EQ(pa, pb);

  // A loaded mesh carves like a built one (it keeps the geometry to rebuild tiles from).
  NavWorld world;
  // The world takes the mesh over, so b is empty from here on and queries go through world.mesh().
  world.setMesh(std::move(b));
  NavObstacleDesc d;
  d.carve = true;
  // Radius 1.5 about x -8.5 spans -10 to -7, over the wall's west end at -8, so the west way needs
  // a wider swing than the east one.
  d.shape.center = {-8.5f, 1, 0};
  d.shape.radius = 1.5f;
  world.addObstacle(d);
  world.update(1.0f / 60.0f);
  std::vector<Vec3> around;
  ASSERT_TRUE(world.mesh()->findPath({0, 0, -6}, {0, 0, 6}, &around));
  EXPECT_GT(around[1].x, 0.0f) << "the west end is carved shut, so the way is round the east end";

  // Other input, other file.
  NavBuildReport other, bigger;
  buildOrDie(wallLevel(), fastSettings(), options("another scene"), &other);
  EXPECT_FALSE(other.fromCache);
  EXPECT_NE(other.cacheFile, cold.cacheFile);
  NavBuildSettings s = fastSettings();
  // The key text is the same as in the first build, so only the changed setting can cause the
  // miss.
  s.agentRadius = 0.6f;
  buildOrDie(wallLevel(), s, options(), &bigger);
  EXPECT_FALSE(bigger.fromCache);
  NavGeometry moved = wallLevel();
  moved.addBox({5, 0.5f, 5}, {0.5f, 0.5f, 0.5f});
  NavBuildReport movedReport;
  buildOrDie(moved, fastSettings(), options(), &movedReport);
  EXPECT_FALSE(movedReport.fromCache) << "the geometry is part of the key, not only the caller's text";
}

TEST_F(NavCacheFixture, DamagedCacheFileIsIgnoredAndRebuilt) {
  NavBuildReport first;
  buildOrDie(wallLevel(), fastSettings(), options(), &first);
  const std::vector<uint8_t> good = readFile(first.cacheFile);
  // The cases below patch bytes at fixed offsets, so the file has to be long enough to hold them.
  ASSERT_GT(good.size(), 200u);
  const uint64_t key = first.key;

  // Offsets in the file: magic 8, format 4, key 8, grid 8, count 4, then the first tile's x, z and
  // size (4 each) and its bytes, whose Detour header has the polygon count 24 bytes in.
  constexpr size_t kFirstTileSize = 40, kFirstTileData = 44, kPolyCountInHeader = 24;
  // The last 8 bytes are a hash of everything before them, seeded with the key. Cases that edit a
  // field must renew it, or the checksum would reject the file before the check under test is
  // reached.
  auto reseal = [key](std::vector<uint8_t>& b) {
    const uint64_t h = navHash64(b.data(), b.size() - 8, key);
    std::memcpy(b.data() + b.size() - 8, &h, 8);
  };
  struct Damage {
    const char* what;
    const char* reason;  // the check that must catch it
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  const Damage cases[] = {
      {"a flipped byte inside a tile", "checksum", [](auto& b) { b[b.size() / 2] ^= 0x5a; }},
      {"cut in half", "checksum", [](auto& b) { b.resize(b.size() / 2); }},
      {"only a few bytes", "size", [](auto& b) { b.resize(12); }},
      {"empty", "size", [](auto& b) { b.clear(); }},
      {"not a cache at all", "checksum", [](auto& b) { std::fill(b.begin(), b.end(), uint8_t('x')); }},
      {"sealed, a tile size beyond the file", "tile size",
       [&](auto& b) {
         // Close to the top of 32 bits on purpose: added to the data offset 44 in 32 bits it would
         // wrap round to 28 and seem to fit.
         const uint32_t huge = 0xfffffff0u;
         std::memcpy(b.data() + kFirstTileSize, &huge, 4);
         reseal(b);
       }},
      {"sealed, a tile header claiming more polygons than it holds", "inconsistent",
       [&](auto& b) {
         const int32_t many = 5000;
         std::memcpy(b.data() + kFirstTileData + kPolyCountInHeader, &many, 4);
         reseal(b);
       }},
      {"sealed, a polygon pointing past the vertices", "inconsistent",
       [&](auto& b) {
         // First polygon's first vertex index: after the header and the vertex array.
         int32_t verts;
         // The vertex count directly follows the polygon count in the header. It is copied out
         // because the offset need not be aligned for an int.
         std::memcpy(&verts, b.data() + kFirstTileData + 28, 4);
         const size_t headerSize = (sizeof(int32_t) * 16 + sizeof(float) * 10 + 3) & ~size_t(3);
         const size_t at = kFirstTileData + headerSize + ((12 * size_t(verts) + 3) & ~size_t(3)) + 4;
         const uint16_t bad = 0xfffe;
         std::memcpy(b.data() + at, &bad, 2);
         reseal(b);
       }},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the intact bytes, so damage doesn't add up.
    std::vector<uint8_t> bytes = good;
    c.apply(bytes);
    writeFile(first.cacheFile, bytes);
    LogCapture log;
    NavBuildReport r;
    auto m = buildOrDie(wallLevel(), fastSettings(), options(), &r);
    ASSERT_TRUE(m);
    EXPECT_FALSE(r.fromCache);
    EXPECT_TRUE(r.cacheRejected);
    EXPECT_TRUE(r.cacheWritten);
    EXPECT_TRUE(log.containsSubstring(c.reason));
    EXPECT_EQ(r.polygons, first.polygons);
    EXPECT_TRUE(log.containsSubstring("rebuilding"));
    std::vector<Vec3> path;
    EXPECT_TRUE(m->findPath({0, 0, -6}, {0, 0, 6}, &path));
    // Equality byte for byte also demands that building the same input twice gives the same
    // output.
    EXPECT_EQ(readFile(first.cacheFile), good) << "the rewritten file is the good one again";
  }
}

TEST_F(NavCacheFixture, OldCacheFilesArePruned) {
  fs::create_directories(dir);
  // The dates are set by hand, a minute apart, since files written in quick succession could share
  // a time and leave the order open. File 0 is the oldest, 39 the newest.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (int i = 0; i < 40; ++i) {
    const fs::path f = dir / ("navmesh-old" + std::to_string(i) + ".bin");
    writeFile(f.string(), {1, 2, 3});
    fs::last_write_time(f, old + std::chrono::minutes(i));
  }
  writeFile((dir / "notes.txt").string(), {1});
  NavBuildReport r;
  buildOrDie(wallLevel(), fastSettings(), options(), &r);
  ASSERT_TRUE(r.cacheWritten);
  int left = 0;
  for (const auto& e : fs::directory_iterator(dir)) left += e.path().extension() == ".bin" ? 1 : 0;
  // 40 old files and the new one make 41, so nine have to go: 0 to 8 if strictly by age.
  EXPECT_EQ(left, 32);
  EXPECT_TRUE(fs::exists(r.cacheFile));
  EXPECT_TRUE(fs::exists(dir / "navmesh-old39.bin")) << "the newest stay";
  EXPECT_FALSE(fs::exists(dir / "navmesh-old0.bin")) << "the oldest go";
  EXPECT_TRUE(fs::exists(dir / "notes.txt")) << "only cache files are touched";
}

TEST(NavBuild, UnusableInputIsRefusedWithAReason) {
  NavBuildReport r;
  EXPECT_FALSE(NavMesh::build(NavGeometry{}, fastSettings(), {}, &r));
  EXPECT_FALSE(r.problem.empty());

  NavBuildSettings bad = fastSettings();
  // The level itself is good, so the refusal can only come from the radius.
  bad.agentRadius = -1;
  EXPECT_FALSE(NavMesh::build(wallLevel(), bad, {}, &r));
  EXPECT_FALSE(r.problem.empty());

  NavGeometry walls;  // nothing anyone can stand on
  walls.addBox({0, 1, 0}, {5, 1, 5}, Quat(1, 0, 0, 0), false);
  EXPECT_FALSE(NavMesh::build(walls, fastSettings(), {}, &r));
  EXPECT_FALSE(r.problem.empty());
}

TEST(NavBuild, SlopesAndStepsFollowTheSettings) {
  // A ramp at 30 degrees and a 0.3 step are walked; a ramp at 60 degrees is not.
  auto reachable = [](float rampDegrees, float stepHeight) {
    NavGeometry g;
    g.addQuad({0, 0, 0}, 20, 20);
    const float len = 4;
    // Over a run of 4, 30 degrees climbs about 2.3 and 60 degrees about 6.9.
    const float rise = len * std::tan(glm::radians(rampDegrees));
    const Vec3 v[4] = {{-1, 0, 2}, {1, 0, 2}, {1, rise, 2 + len}, {-1, rise, 2 + len}};
    // Both triangles are wound so that their normals point up; the other way round the ramp would
    // be an underside and not walkable at any angle.
    const int idx[6] = {0, 2, 1, 0, 3, 2};
    g.addTriangles(v, idx);
    // Half extents: centred at half its height, the box rests on the floor with its top at
    // stepHeight.
    g.addBox({5, stepHeight * 0.5f, 0}, {1.5f, stepHeight * 0.5f, 1.5f});
    auto m = buildOrDie(g);
    // Off the mesh or only part of the way: either way, not reachable.
    auto reach = [&](const Vec3& from, const Vec3& to) {
      // Starts as true, so a path counts as whole only if the call clears it.
      bool partial = true;
      return m->findPath(from, to, nullptr, &partial) && !partial;
    };
    // The ramp goal is 0.8 short of the top edge, because the mesh ends some way in from a ledge.
    return std::pair{reach({0, 0, -5}, {0, rise, 2 + len - 0.8f}), reach({-5, 0, 0}, {5, stepHeight, 0})};
  };
  EXPECT_EQ(reachable(30, 0.3f), std::pair(true, true));
  EXPECT_EQ(reachable(60, 0.8f), std::pair(false, false));
}

}  // namespace
}  // namespace fl
