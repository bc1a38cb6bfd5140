// Navigation: navmesh building and its cache, the crowd's agents and obstacles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "platform/navigation.h"

namespace fl {
namespace {

namespace fs = std::filesystem;

// A 30 x 30 floor with a wall across the middle (x from -8 to 8, z from -0.5 to 0.5), so a walk
// from z = -6 to z = +6 has to go round one of its ends.
NavGeometry wallLevel() {
  NavGeometry g;
  g.addQuad({0, 0, 0}, 30, 30);
  g.addBox({0, 1, 0}, {8, 1, 0.5f}, NavQuat(1, 0, 0, 0), false);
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

bool insideWall(const NavVec3& p, float margin = 0.0f) {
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
  NavVec3 last = world.position(a);
  bool crossed = false;
  run(world, 20, [&] {
    const NavVec3 now = world.position(a);
    walked += glm::distance(now, last);
    last = now;
    crossed = crossed || insideWall(now);
    return false;
  });
  const NavVec3 end = world.position(a);
  EXPECT_FALSE(crossed);
  EXPECT_LE(glm::distance(end, NavVec3(0, 0, 6)), 0.5f + 0.05f);
  EXPECT_GT(glm::distance(end, NavVec3(0, 0, 6)), 0.2f) << "stopped at the stopping distance, not on the point";
  EXPECT_GT(walked, 18.0f) << "went round the wall, not through it";
  EXPECT_LT(glm::length(world.velocity(a)), 0.01f);
  EXPECT_TRUE(world.hasPath(a));
  EXPECT_EQ(world.pathStatus(a), NavPathStatus::Complete);
  EXPECT_LE(world.remainingDistance(a), 0.55f);
  // It faces the way it last walked: towards +z, roughly.
  const float yaw = world.facingYaw(a);
  EXPECT_LT(std::abs(std::remainder(yaw, 360.0f)), 90.0f) << yaw;
}

}  // namespace
}  // namespace fl
