// Navigation: navmesh building and its cache, the crowd's agents and obstacles.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/scene.h"

namespace fl {
namespace {

namespace fs = std::filesystem;

// A 30 x 30 floor with a wall across the middle (x from -8 to 8, z from -0.5 to 0.5), so a walk
// from z = -6 to z = +6 has to go round one of its ends.
NavGeometry wallLevel() {
  NavGeometry g;
  g.addQuad({0, 0, 0}, 30, 30);
  g.addBox({0, 1, 0}, {8, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  return g;
}

NavBuildSettings fastSettings() {
  NavBuildSettings s;
  s.cellSize = 0.2f;
  s.cellHeight = 0.1f;
  s.tileSize = 32;
  return s;
}

std::unique_ptr<NavMesh> buildOrDie(const NavGeometry& g, const NavBuildSettings& s = fastSettings(),
                                    const NavBuildOptions& o = {}, NavBuildReport* r = nullptr) {
  NavBuildReport local;
  auto m = NavMesh::build(g, s, o, r ? r : &local);
  EXPECT_TRUE(m) << (r ? r->problem : local.problem);
  return m;
}

// Runs the world for `seconds` at 60 frames a second, calling `each` after every frame.
template <class F>
void run(NavWorld& w, float seconds, F&& each) {
  const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
  for (int i = 0; i < frames; ++i) {
    w.update(1.0f / 60.0f);
    if (each()) return;
  }
}
[[maybe_unused]] void run(NavWorld& w, float seconds) {
  run(w, seconds, [] { return false; });
}

bool insideWall(const Vec3& p, float margin = 0.0f) {
  return std::abs(p.x) < 8 + margin && std::abs(p.z) < 0.5f + margin;
}

struct CrowdFixture : ::testing::Test {
  void SetUp() override { world.setMesh(buildOrDie(wallLevel())); }
  NavWorld world;
};

TEST_F(CrowdFixture, AgentWalksRoundTheWallAndStopsWithinStoppingDistance) {
  NavAgentParams p;
  p.stoppingDistance = 0.5f;
  const NavAgentId a = world.addAgent({0, 0, -6}, p);
  ASSERT_TRUE(world.isOnNavMesh(a));
  ASSERT_TRUE(world.setDestination(a, {0, 0, 6}));
  EXPECT_TRUE(world.pathPending(a));

  float walked = 0;
  Vec3 last = world.position(a);
  bool crossed = false;
  run(world, 20, [&] {
    const Vec3 now = world.position(a);
    walked += glm::distance(now, last);
    last = now;
    crossed = crossed || insideWall(now);
    return false;
  });
  const Vec3 end = world.position(a);
  EXPECT_FALSE(crossed);
  EXPECT_LE(glm::distance(end, Vec3(0, 0, 6)), 0.5f + 0.05f);
  EXPECT_GT(glm::distance(end, Vec3(0, 0, 6)), 0.2f) << "stopped at the stopping distance, not on the point";
  EXPECT_GT(walked, 18.0f) << "went round the wall, not through it";
  EXPECT_LT(glm::length(world.velocity(a)), 0.01f);
  EXPECT_TRUE(world.hasPath(a));
  EXPECT_EQ(world.pathStatus(a), NavPathStatus::Complete);
  EXPECT_LE(world.remainingDistance(a), 0.55f);
  // It faces the way it last walked: towards +z, roughly.
  const float yaw = world.facingYaw(a);
  EXPECT_LT(std::abs(std::remainder(yaw, 360.0f)), 90.0f) << yaw;
}


TEST_F(CrowdFixture, StopHoldsThePathAndResumeFinishesIt) {
  const NavAgentId a = world.addAgent({-10, 0, -6});
  ASSERT_TRUE(world.setDestination(a, {10, 0, -6}));
  run(world, 1.5f);
  const float xBefore = world.position(a).x;
  EXPECT_GT(xBefore, -9.0f);
  world.setStopped(a, true);
  run(world, 1.0f);  // brakes, then stands
  const Vec3 held = world.position(a);
  run(world, 1.0f);
  EXPECT_LT(glm::distance(world.position(a), held), 1e-3f);
  EXPECT_LT(glm::length(world.velocity(a)), 1e-3f);
  EXPECT_TRUE(world.stopped(a));
  EXPECT_TRUE(world.hasPath(a));
  EXPECT_GT(world.remainingDistance(a), 5.0f);

  world.setStopped(a, false);
  run(world, 10.0f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(10, 0, -6)), 0.1f);
}

TEST_F(CrowdFixture, RemainingDistanceFallsAlongThePath) {
  const NavAgentId a = world.addAgent({0, 0, -6});
  ASSERT_TRUE(world.setDestination(a, {0, 0, 6}));
  EXPECT_EQ(world.remainingDistance(a), std::numeric_limits<float>::infinity()) << "unknown while pending";

  std::vector<Vec3> corners;
  ASSERT_TRUE(world.mesh()->findPath({0, 0, -6}, {0, 0, 6}, &corners));
  float planned = 0;
  for (size_t i = 1; i < corners.size(); ++i) planned += glm::distance(corners[i - 1], corners[i]);

  world.update(1.0f / 60.0f);
  const float first = world.remainingDistance(a);
  EXPECT_NEAR(first, planned, 0.05f * planned);
  EXPECT_GT(first, 18.0f);
  // Along the path, not as the crow flies: a corner can come into view as the agent swings wide,
  // so a frame may add a little, but every half second takes off most of what was walked.
  float previousFrame = first, previousHalf = first;
  int frames = 0;
  run(world, 12, [&] {
    const float d = world.remainingDistance(a);
    EXPECT_LE(d, previousFrame + 0.3f);
    previousFrame = d;
    if (++frames % 30 == 0 && previousHalf > 2.0f) {
      EXPECT_LT(d, previousHalf - 0.5f) << "at frame " << frames;
      previousHalf = d;
    }
    return d < 0.01f;
  });
  EXPECT_GT(frames, 300);
  EXPECT_LT(previousFrame, 0.05f);
}

TEST_F(CrowdFixture, WarpMovesAtOnceAndDropsThePath) {
  const NavAgentId a = world.addAgent({0, 0, -6});
  ASSERT_TRUE(world.setDestination(a, {0, 0, 6}));
  run(world, 0.5f);
  ASSERT_TRUE(world.hasPath(a));

  EXPECT_TRUE(world.warp(a, {5, 1, 5}));  // a little above the floor: lands on it
  EXPECT_LT(glm::distance(world.position(a), Vec3(5, 0, 5)), 0.05f);
  EXPECT_FALSE(world.hasPath(a));
  EXPECT_EQ(world.remainingDistance(a), 0.0f);
  run(world, 0.5f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(5, 0, 5)), 0.01f) << "nothing left to walk to";

  EXPECT_FALSE(world.warp(a, {100, 0, 100}));
  EXPECT_FALSE(world.isOnNavMesh(a));
  EXPECT_TRUE(world.warp(a, {-5, 0, 5}));
  ASSERT_TRUE(world.setDestination(a, {5, 0, 5}));
  run(world, 6.0f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(5, 0, 5)), 0.1f);
}

TEST_F(CrowdFixture, TeleportKeepsTheDestination) {
  const NavAgentId a = world.addAgent({-10, 0, -6});
  ASSERT_TRUE(world.setDestination(a, {10, 0, -6}));
  run(world, 0.5f);
  EXPECT_TRUE(world.teleport(a, {5, 0, -10}));
  run(world, 6.0f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(10, 0, -6)), 0.1f);
}

TEST_F(CrowdFixture, UnreachableDestinations) {
  const NavAgentId a = world.addAgent({0, 0, -6});
  // Nowhere near the navmesh: refused, and the agent keeps standing.
  EXPECT_FALSE(world.setDestination(a, {0, 0, 60}));
  EXPECT_FALSE(world.hasPath(a));
  EXPECT_FALSE(world.pathPending(a));
  run(world, 1.0f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(0, 0, -6)), 1e-3f);
}

TEST(NavCrowd, DestinationOnAnIslandWalksToTheNearestReachablePoint) {
  NavGeometry g;
  g.addQuad({0, 0, 0}, 30, 30);
  g.addBox({10, 1.5f, 0}, {2, 1.5f, 2});  // a block 3 high: its top is walkable but out of reach
  NavWorld world;
  world.setMesh(buildOrDie(g));
  const NavAgentId a = world.addAgent({-5, 0, 0});
  ASSERT_TRUE(world.setDestination(a, {10, 3, 0}));
  run(world, 10.0f);
  EXPECT_EQ(world.pathStatus(a), NavPathStatus::Partial);
  const Vec3 p = world.position(a);
  EXPECT_NEAR(p.y, 0.0f, 0.05f) << "on the floor, not on the block";
  // At the block's foot: no farther from its sides than the agent radius and a little.
  const float outside = std::max(std::abs(p.x - 10) - 2, std::abs(p.z) - 2);
  EXPECT_GT(outside, 0.4f);
  EXPECT_LT(outside, 0.8f);
  EXPECT_LT(glm::length(world.velocity(a)), 0.05f);
  EXPECT_LT(world.remainingDistance(a), 0.1f);
}

TEST(NavCrowd, RequestMadeBeforeTheAgentIsOnTheMeshIsIssuedLater) {
  NavWorld world;
  const NavAgentId a = world.addAgent({0, 0, -6});
  EXPECT_FALSE(world.isOnNavMesh(a));
  EXPECT_TRUE(world.setDestination(a, {0, 0, 6})) << "kept until there is a navmesh";
  EXPECT_TRUE(world.pathPending(a));
  EXPECT_EQ(world.update(0.1f), 0);

  world.setMesh(buildOrDie(wallLevel()));
  EXPECT_TRUE(world.isOnNavMesh(a));
  run(world, 15.0f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(0, 0, 6)), 0.1f);

  // Standing off the mesh (in the air), a request waits until the agent is brought back.
  const NavAgentId b = world.addAgent({0, 20, 0});
  EXPECT_FALSE(world.isOnNavMesh(b));
  EXPECT_TRUE(world.setDestination(b, {10, 0, 10}));
  run(world, 0.5f);
  EXPECT_TRUE(world.pathPending(b));
  EXPECT_TRUE(world.teleport(b, {10, 0, -10}));
  run(world, 10.0f);
  EXPECT_LT(glm::distance(world.position(b), Vec3(10, 0, 10)), 0.1f);
}

TEST_F(CrowdFixture, DisabledAgentLeavesTheCrowdAndForgetsItsPath) {
  const NavAgentId a = world.addAgent({0, 0, -6});
  ASSERT_TRUE(world.setDestination(a, {0, 0, 6}));
  run(world, 1.0f);
  world.setEnabled(a, false);
  const Vec3 held = world.position(a);
  EXPECT_FALSE(world.isOnNavMesh(a));
  EXPECT_FALSE(world.setDestination(a, {5, 0, 5}));
  run(world, 1.0f);
  EXPECT_EQ(world.position(a), held);

  world.setEnabled(a, true);
  EXPECT_TRUE(world.isOnNavMesh(a));
  EXPECT_FALSE(world.hasPath(a));
  run(world, 1.0f);
  EXPECT_LT(glm::distance(world.position(a), held), 0.01f);

  world.removeAgent(a);
  EXPECT_FALSE(world.valid(a));
  EXPECT_FALSE(world.setDestination(a, {5, 0, 5}));
  const NavAgentId b = world.addAgent({0, 0, -6});
  EXPECT_NE(a, b) << "a reused slot gets a new id";
  EXPECT_FALSE(world.valid(a));
}

TEST_F(CrowdFixture, FacingTurnsAtTheAngularSpeed) {
  NavAgentParams p;
  p.angularSpeed = 90;
  const NavAgentId a = world.addAgent({-10, 0, -6}, p);
  ASSERT_TRUE(world.setDestination(a, {10, 0, -6}));  // due +x: yaw 90
  run(world, 0.5f);
  EXPECT_GT(world.facingYaw(a), 38.0f);
  EXPECT_LE(world.facingYaw(a), 45.0f + 1e-3f);
  run(world, 1.0f);
  EXPECT_NEAR(world.facingYaw(a), 90.0f, 1.0f);
}

TEST(NavCrowd, StepsAtAFixedRate) {
  NavWorld world;
  world.setMesh(buildOrDie(wallLevel()));
  EXPECT_EQ(world.update(1.0f / 60.0f), 1);
  EXPECT_EQ(world.update(1.0f / 30.0f), 2);
  EXPECT_EQ(world.update(1.0f / 120.0f), 0);
  EXPECT_EQ(world.update(1.0f / 120.0f), 1);
  EXPECT_EQ(world.update(0.0f), 0) << "a paused game does not move agents";
  EXPECT_EQ(world.update(1.0f), 4) << "a long frame is capped";
  EXPECT_EQ(world.update(1.0f / 60.0f), 1) << "and the dropped time is not owed later";
  EXPECT_EQ(world.stepCount(), 9u);
}

// A wall with two gaps: one in the middle (x -1..1) and one off to the side (x 9..11).
NavGeometry twoGapLevel() {
  NavGeometry g;
  g.addQuad({0, 0, 0}, 30, 30);
  g.addBox({-8, 1, 0}, {7, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  g.addBox({5, 1, 0}, {4, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  g.addBox({13, 1, 0}, {2, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  return g;
}

float maxAbsX(const std::vector<Vec3>& pts) {
  float m = 0;
  for (const auto& p : pts) m = std::max(m, std::abs(p.x));
  return m;
}

TEST(NavObstacles, CarvingObstacleSwitchedOnAndOffChangesThePath) {
  NavWorld world;
  world.setMesh(buildOrDie(twoGapLevel()));
  NavObstacleDesc d;
  d.carve = true;
  d.shape.center = {0, 1, 0};
  d.shape.radius = 1.0f;
  d.shape.height = 2.0f;
  d.enabled = false;
  const NavObstacleId o = world.addObstacle(d);

  const NavAgentId a = world.addAgent({0, 0, -5});
  ASSERT_TRUE(world.setDestination(a, {0, 0, 5}));
  run(world, 0.2f);
  EXPECT_LT(maxAbsX(world.pathCorners(a)), 2.0f) << "through the middle gap";

  world.setObstacleEnabled(o, true);
  world.update(1.0f / 60.0f);
  std::vector<Vec3> corners;
  ASSERT_TRUE(world.mesh()->findPath({0, 0, -5}, {0, 0, 5}, &corners));
  EXPECT_GT(maxAbsX(corners), 8.0f) << "the middle gap is closed, the side gap is the way";
  float crossedAt = 99;
  run(world, 15, [&] {
    const Vec3 p = world.position(a);
    if (std::abs(p.z) < 0.1f) crossedAt = p.x;
    return false;
  });
  EXPECT_NEAR(crossedAt, 10.0f, 1.0f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(0, 0, 5)), 0.1f);

  world.setObstacleEnabled(o, false);
  world.update(1.0f / 60.0f);
  ASSERT_TRUE(world.mesh()->findPath({0, 0, 5}, {0, 0, -5}, &corners));
  EXPECT_LT(maxAbsX(corners), 2.0f) << "the gap is open again";
  EXPECT_GT(world.mesh()->tilesRebuilt(), 0);
}

TEST(NavObstacles, SteeringObstacleIsWalkedRoundOnlyWhileEnabled) {
  auto closestPass = [](bool enabled) {
    NavWorld world;
    NavGeometry g;
    g.addQuad({0, 0, 0}, 30, 30);
    world.setMesh(buildOrDie(g));
    NavObstacleDesc d;
    d.shape.center = {0, 1, 0};
    d.shape.radius = 0.5f;
    d.enabled = enabled;
    world.addObstacle(d);
    const NavAgentId a = world.addAgent({-8, 0, 0});
    EXPECT_TRUE(world.setDestination(a, {8, 0, 0}));
    float closest = 99;
    run(world, 8, [&] {
      closest = std::min(closest, glm::distance(world.position(a), Vec3(0, 0, 0)));
      return false;
    });
    EXPECT_LT(glm::distance(world.position(a), Vec3(8, 0, 0)), 0.2f);
    return closest;
  };
  EXPECT_GT(closestPass(true), 0.8f);
  EXPECT_LT(closestPass(false), 0.1f);
}


TEST(NavObstacles, MovedSteeringObstacleIsAvoidedWhereItIsNow) {
  NavWorld world;
  NavGeometry g;
  g.addQuad({0, 0, 0}, 30, 30);
  world.setMesh(buildOrDie(g));
  NavObstacleDesc d;
  d.shape.center = {0, 1, 10};  // out of the way at first
  d.shape.radius = 0.5f;
  const NavObstacleId o = world.addObstacle(d);
  const NavAgentId a = world.addAgent({-8, 0, 0});
  ASSERT_TRUE(world.setDestination(a, {8, 0, 0}));
  run(world, 0.5f);
  world.moveObstacle(o, {0, 1, 0}, Quat(1, 0, 0, 0));  // steps into the agent's way
  float closest = 99;
  run(world, 8, [&] {
    closest = std::min(closest, glm::distance(world.position(a), Vec3(0, 0, 0)));
    return false;
  });
  EXPECT_GT(closest, 0.8f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(8, 0, 0)), 0.2f);
}

// ---------------------------------------------------------------------------------------------
// The build cache

struct NavCacheFixture : ::testing::Test {
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("navcache-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  NavBuildOptions options(std::string key = "scene file text") const { return {dir.string(), std::move(key)}; }

  std::vector<uint8_t> readFile(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void writeFile(const std::string& f, const std::vector<uint8_t>& b) {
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
  world.setMesh(std::move(b));
  NavObstacleDesc d;
  d.carve = true;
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
  ASSERT_GT(good.size(), 200u);
  const uint64_t key = first.key;

  // Offsets in the file: magic 8, format 4, key 8, grid 8, count 4, then the first tile's x, z and
  // size (4 each) and its bytes, whose Detour header has the polygon count 24 bytes in.
  constexpr size_t kFirstTileSize = 40, kFirstTileData = 44, kPolyCountInHeader = 24;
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
    EXPECT_EQ(readFile(first.cacheFile), good) << "the rewritten file is the good one again";
  }
}

TEST_F(NavCacheFixture, OldCacheFilesArePruned) {
  fs::create_directories(dir);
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
    const float rise = len * std::tan(glm::radians(rampDegrees));
    const Vec3 v[4] = {{-1, 0, 2}, {1, 0, 2}, {1, rise, 2 + len}, {-1, rise, 2 + len}};
    const int idx[6] = {0, 2, 1, 0, 3, 2};
    g.addTriangles(v, idx);
    g.addBox({5, stepHeight * 0.5f, 0}, {1.5f, stepHeight * 0.5f, 1.5f});
    auto m = buildOrDie(g);
    // Off the mesh or only part of the way: either way, not reachable.
    auto reach = [&](const Vec3& from, const Vec3& to) {
      bool partial = true;
      return m->findPath(from, to, nullptr, &partial) && !partial;
    };
    return std::pair{reach({0, 0, -5}, {0, rise, 2 + len - 0.8f}), reach({-5, 0, 0}, {5, stepHeight, 0})};
  };
  EXPECT_EQ(reachable(30, 0.3f), std::pair(true, true));
  EXPECT_EQ(reachable(60, 0.8f), std::pair(false, false));
}

// ---------------------------------------------------------------------------------------------
// Components in a running engine

constexpr float kFrame = 1.0f / 60.0f;

// The wall level as a scene file: floor and wall as surfaces, an agent south of the wall.
Json wallScene() {
  return Json::parse(R"({
    "navigation": {"cellSize": 0.2, "cellHeight": 0.1, "tileSize": 32},
    "objects": [
      {"name": "Floor", "position": [0, -0.5, 0],
       "components": [{"type": "NavMeshSurface", "size": [30, 1, 30]}]},
      {"name": "Wall", "position": [0, 1, 0],
       "components": [{"type": "NavMeshSurface", "size": [16, 2, 1], "walkable": false}]},
      {"name": "Avatar", "position": [0, 0, -6],
       "components": [{"type": "NavMeshAgent", "stoppingDistance": 0.5, "speed": 4, "angularSpeed": 360}]},
      {"name": "Player", "position": [-8.5, 0, 0], "active": true,
       "components": [{"type": "NavMeshObstacle", "carving": true, "radius": 1.5, "height": 2,
                       "center": [0, 1, 0], "enabled": false}]}
    ]})");
}

class NavScene : public ::testing::Test {
 protected:
  void SetUp() override {
    cacheDir = fs::path(::testing::TempDir()) /
               ("navscene-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(cacheDir);
    savedCache = Navigation::cacheDirectory();
    Navigation::setCacheDirectory(cacheDir.string());
    Engine::Options o;
    o.loadBuildTable = false;
    engine = std::make_unique<Engine>(o);
  }
  void TearDown() override {
    engine.reset();
    Navigation::setCacheDirectory(savedCache);
    fs::remove_all(cacheDir);
  }
  void load(const Json& doc = wallScene()) {
    ASSERT_TRUE(engine->scenes().loadDocumentNow("nav_scene.json", doc).ok);
  }
  void frames(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) engine->tick(kFrame);
  }
  Navigation& nav() { return *engine->system<Navigation>(); }
  NavMeshAgent& avatar() { return *engine->find("Avatar")->getComponent<NavMeshAgent>(); }

  fs::path cacheDir;
  std::string savedCache;
  std::unique_ptr<Engine> engine;
};

TEST_F(NavScene, SceneLoadBuildsTheNavmeshAndTheAgentMovesItsObject) {
  load();
  engine->tick(kFrame);
  ASSERT_NE(nav().mesh(), nullptr) << nav().lastBuild().problem;
  EXPECT_NEAR(nav().mesh()->settings().cellSize, 0.2f, 1e-6f) << "settings come from the scene file";
  NavMeshAgent& agent = avatar();
  EXPECT_TRUE(agent.isOnNavMesh());
  ASSERT_TRUE(agent.setDestination({0, 0, 6}));
  Transform& t = agent.transform();
  bool crossed = false;
  for (int i = 0; i < 600; ++i) {
    engine->tick(kFrame);
    crossed = crossed || insideWall(t.position());
  }
  EXPECT_FALSE(crossed);
  EXPECT_LE(glm::distance(t.position(), Vec3(0, 0, 6)), 0.55f);
  EXPECT_NEAR(t.position().y, 0.0f, 0.05f);
  // Facing where it walked last: the last leg comes back in from the wall's end towards the goal.
  const Vec3 fwd = t.forward();
  EXPECT_GT(glm::dot(fwd, glm::normalize(Vec3(0, 0, 6) - Vec3(8.6f, 0, 0.6f))), 0.8f);
  EXPECT_FALSE(agent.pathPending());
}

TEST_F(NavScene, PausedGameLeavesAgentsStanding) {
  load();
  engine->tick(kFrame);
  ASSERT_TRUE(avatar().setDestination({0, 0, 6}));
  frames(0.5f);
  Time::setTimeScale(0);
  const Vec3 held = avatar().transform().position();
  frames(1.0f);
  EXPECT_EQ(avatar().transform().position(), held);
  Time::setTimeScale(1);
  frames(1.0f);
  EXPECT_GT(glm::distance(avatar().transform().position(), held), 1.0f);
}

TEST_F(NavScene, AgentFollowsItsObjectWhenAScriptMovesIt) {
  load();
  SceneObject& obj = *engine->find("Avatar");
  NavMeshAgent& agent = avatar();
  // The checkpoint walk: the avatar is hidden, moved to the player, then shown with its agent on.
  agent.setEnabled(false);
  obj.setActive(false);
  obj.transform().setPosition({10, 0, -10});
  obj.setActive(true);
  agent.setEnabled(true);
  ASSERT_TRUE(agent.setDestination({10, 0, 10}));
  frames(1.0f);
  EXPECT_LT(glm::distance(obj.transform().position(), Vec3(10, 0, -10)), 5.0f);
  EXPECT_GT(obj.transform().position().z, -9.0f) << "walking from where it was put, not from where it started";

  // Moved again while walking: carries on to the same destination from the new place.
  obj.transform().setPosition({-12, 0, -10});
  frames(12.0f);
  EXPECT_LT(glm::distance(obj.transform().position(), Vec3(10, 0, 10)), 0.6f);
}

TEST_F(NavScene, ObstacleComponentSwitchedOnAndOffChangesPaths) {
  load();
  NavMeshObstacle& obstacle = *engine->find("Player")->getComponent<NavMeshObstacle>();
  engine->tick(kFrame);
  std::vector<Vec3> corners;
  ASSERT_TRUE(nav().calculatePath({0, 0, -6}, {0, 0, 6}, &corners));
  const bool westFirst = corners[1].x < 0;

  // Stand the obstacle at whichever end the path uses now: the path flips to the other end.
  engine->find("Player")->transform().setPosition({westFirst ? -8.5f : 8.5f, 0, 0});
  obstacle.setEnabled(true);
  engine->tick(kFrame);
  ASSERT_TRUE(nav().calculatePath({0, 0, -6}, {0, 0, 6}, &corners));
  EXPECT_EQ(corners[1].x < 0, !westFirst);

  obstacle.setEnabled(false);
  engine->tick(kFrame);
  ASSERT_TRUE(nav().calculatePath({0, 0, -6}, {0, 0, 6}, &corners));
  EXPECT_EQ(corners[1].x < 0, westFirst);

  // Deactivating its object does the same as disabling it.
  obstacle.setEnabled(true);
  engine->tick(kFrame);
  engine->find("Player")->setActive(false);
  engine->tick(kFrame);
  ASSERT_TRUE(nav().calculatePath({0, 0, -6}, {0, 0, 6}, &corners));
  EXPECT_EQ(corners[1].x < 0, westFirst);
}

TEST_F(NavScene, SecondLoadOfTheSceneComesFromTheCache) {
  load();
  engine->tick(kFrame);
  EXPECT_FALSE(nav().lastBuild().fromCache);
  EXPECT_TRUE(nav().lastBuild().cacheWritten);
  load();
  engine->tick(kFrame);
  EXPECT_TRUE(nav().lastBuild().fromCache);
  EXPECT_TRUE(avatar().isOnNavMesh());

  Json changed = wallScene();
  changed["navigation"]["agentRadius"] = 0.4;
  load(changed);
  engine->tick(kFrame);
  EXPECT_FALSE(nav().lastBuild().fromCache) << "other settings, other navmesh";
  EXPECT_NEAR(nav().mesh()->settings().agentRadius, 0.4f, 1e-6f);
}

TEST_F(NavScene, BadNavigationSettingsAreReportedAndDefaultsUsed) {
  Json doc = wallScene();
  doc["navigation"] = Json::parse(R"({"agentRadius": "wide", "tileSize": 12.5, "speed": 3})");
  LogCapture log;
  load(doc);
  engine->tick(kFrame);
  EXPECT_TRUE(log.containsSubstring("nav_scene.json: /navigation/agentRadius: expected a number"));
  EXPECT_TRUE(log.containsSubstring("/navigation/tileSize: expected a whole number"));
  EXPECT_TRUE(log.containsSubstring("/navigation/speed: unknown navmesh setting"));
  ASSERT_NE(nav().mesh(), nullptr);
  EXPECT_EQ(nav().mesh()->settings().agentRadius, NavBuildSettings{}.agentRadius);
}

TEST_F(NavScene, FieldsByNameAndTheAgentsLifetime) {
  load();
  engine->tick(kFrame);
  NavMeshAgent& agent = avatar();
  ASSERT_TRUE(agent.setDestination({0, 0, 6}));
  frames(0.5f);
  Json v;
  ASSERT_TRUE(getField(agent, "remainingDistance", v));
  EXPECT_GT(v.get<float>(), 5.0f);
  ASSERT_TRUE(getField(agent, "hasPath", v));
  EXPECT_TRUE(v.get<bool>());
  ASSERT_TRUE(setField(agent, "isStopped", true));
  frames(1.0f);
  const Vec3 held = agent.transform().position();
  frames(0.5f);
  EXPECT_EQ(agent.transform().position(), held);
  ASSERT_TRUE(setField(agent, "speed", 6.0));
  EXPECT_EQ(nav().world().params(agent.id()).speed, 3.5f + 0.5f) << "applied at the next update";
  engine->tick(kFrame);
  EXPECT_EQ(nav().world().params(agent.id()).speed, 6.0f);
  EXPECT_TRUE(callMethod(agent, "ResetPath"));
  EXPECT_FALSE(agent.hasPath());

  EXPECT_EQ(nav().world().agentCount(), 1);
  engine->destroy(*engine->find("Avatar"));
  engine->tick(kFrame);
  EXPECT_EQ(nav().world().agentCount(), 0);
}

TEST_F(NavScene, WarpPutsTheObjectOnTheNavmeshAtOnce) {
  load();
  engine->tick(kFrame);
  NavMeshAgent& agent = avatar();
  agent.baseOffset = 1.0f;  // a capsule whose centre stands one unit above the feet
  EXPECT_TRUE(agent.warp({5, 1, 5}));
  EXPECT_LT(glm::distance(agent.transform().position(), Vec3(5, 1, 5)), 0.05f);
  EXPECT_FALSE(agent.warp({100, 0, 100}));
  agent.setEnabled(false);
  EXPECT_FALSE(agent.warp({5, 1, 5}));
  EXPECT_FALSE(agent.setDestination({0, 0, 6}));
}

TEST_F(NavScene, StaticCollidersUnderAMarkerMakeTheNavmesh) {
  // The level's floor and wall are plain colliders under one marker; a crate with a rigid body
  // and a collider outside the marker (standing where the agent walks) are left out.
  load(Json::parse(R"({
    "navigation": {"cellSize": 0.2, "cellHeight": 0.1, "tileSize": 32},
    "objects": [
      {"name": "Level", "components": [{"type": "NavMeshSurface", "shape": "Colliders"}],
       "children": [
         {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [30, 1, 30]}]},
         {"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [16, 2, 1]}]},
         {"name": "Crate", "position": [0, 0.5, -3],
          "components": [{"type": "BoxCollider", "size": [2, 1, 2]}, {"type": "Rigidbody", "isKinematic": true}]},
         {"name": "Zone", "position": [0, 1, 3], "components": [{"type": "BoxCollider", "size": [4, 2, 4], "isTrigger": true}]}
       ]},
      {"name": "Player", "position": [0, 1, -6], "components": [{"type": "CapsuleCollider"}]},
      {"name": "Avatar", "position": [0, 0, -6], "components": [{"type": "NavMeshAgent"}]}
    ]})"));
  engine->tick(kFrame);
  ASSERT_NE(nav().mesh(), nullptr) << nav().lastBuild().problem;
  Vec3 p;
  EXPECT_TRUE(nav().samplePosition({0, 0, -3}, 0.2f, &p)) << "the crate moves, so it is not baked";
  EXPECT_TRUE(nav().samplePosition({0, 0, 3}, 0.2f, &p)) << "a trigger is not baked";
  EXPECT_TRUE(nav().samplePosition({0, 0, -6}, 0.2f, &p)) << "an unmarked collider is not baked";
  EXPECT_FALSE(nav().samplePosition({0, 0, 0}, 0.2f, &p)) << "the wall is";
  ASSERT_TRUE(avatar().setDestination({0, 0, 6}));
  bool crossed = false;
  for (int i = 0; i < 600; ++i) {
    engine->tick(kFrame);
    crossed = crossed || insideWall(avatar().transform().position());
  }
  EXPECT_FALSE(crossed);
  EXPECT_LT(glm::distance(avatar().transform().position(), Vec3(0, 0, 6)), 0.1f);
}

}  // namespace
}  // namespace fl
