// The crowd: agents walking, stopping, warping and turning, and the obstacles they meet.
#include <gtest/gtest.h>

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

// Steps a world of agents and obstacles at 60 frames a second and checks where they end up and
// what they report on the way. A test sets a mesh, adds an agent, gives it a destination and calls
// run, whose callback samples the position after every frame. Requests stay pending until an
// update deals with them, so most tests step the world before they look at a path. The obstacle
// tests do the same with carved gaps, which change the mesh, and with steered-round obstacles.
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
  // Returning false keeps the run going for the full 20 seconds, so the agent must also stay put
  // once it has arrived.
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
  // The straight way is 12. Round an end at x 8 it is about 9.7 + 1 + 9.7 = 20.4, less the 0.5 of
  // stopping distance.
  EXPECT_GT(walked, 18.0f) << "went round the wall, not through it";
  EXPECT_LT(glm::length(world.velocity(a)), 0.01f);
  EXPECT_TRUE(world.hasPath(a));
  EXPECT_EQ(world.pathStatus(a), NavPathStatus::Complete);
  EXPECT_LE(world.remainingDistance(a), 0.55f);
  // It faces the way it last walked: towards +z, roughly.
  const float yaw = world.facingYaw(a);
  // The remainder brings the angle into -180 to 180, so 302 counts as -58. Below 90 either way
  // means some part of it points to +z.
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
  // Taken only after the braking second, so the next second must show no movement at all.
  const Vec3 held = world.position(a);
  run(world, 1.0f);
  EXPECT_LT(glm::distance(world.position(a), held), 1e-3f);
  EXPECT_LT(glm::length(world.velocity(a)), 1e-3f);
  EXPECT_TRUE(world.stopped(a));
  EXPECT_TRUE(world.hasPath(a));
  // Most of the 20 units are still ahead: stopping neither drops the path nor counts as arrival.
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
  // The expected length is the sum of the legs of the mesh's own path, which doesn't depend on the
  // crowd.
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
    // 30 frames are half a second. Below 2 units the check rests, since an agent slowing down for
    // its goal may cover less than 0.5 in that time.
    if (++frames % 30 == 0 && previousHalf > 2.0f) {
      EXPECT_LT(d, previousHalf - 0.5f) << "at frame " << frames;
      previousHalf = d;
    }
    return d < 0.01f;
  });
  // More than 5 seconds of walking: a distance that fell to zero too early would end the run at
  // once and pass the checks inside it.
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
  // Zero, not the infinity of a pending request: there is no path left to measure.
  EXPECT_EQ(world.remainingDistance(a), 0.0f);
  run(world, 0.5f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(5, 0, 5)), 0.01f) << "nothing left to walk to";

  // The floor ends at 15. A failed warp takes the agent off the mesh, and the next warp has to
  // bring it back from there.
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
  // Unlike a warp, this keeps the request, so the agent walks on from the new place without being
  // told again.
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
  // Accepted although it can't be reached: the top of the block is navmesh, just not joined to the
  // floor.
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
  // Without a mesh no steps are run, and the request must survive that.
  EXPECT_EQ(world.update(0.1f), 0);

  world.setMesh(buildOrDie(wallLevel()));
  // Setting the mesh places waiting agents at once, with no update in between.
  EXPECT_TRUE(world.isOnNavMesh(a));
  run(world, 15.0f);
  EXPECT_LT(glm::distance(world.position(a), Vec3(0, 0, 6)), 0.1f);

  // Standing off the mesh (in the air), a request waits until the agent is brought back.
  const NavAgentId b = world.addAgent({0, 20, 0});
  EXPECT_FALSE(world.isOnNavMesh(b));
  EXPECT_TRUE(world.setDestination(b, {10, 0, 10}));
  run(world, 0.5f);
  EXPECT_TRUE(world.pathPending(b));
  // At x 10 the straight line to the destination clears the wall's end at 8.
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
  // A disabled agent refuses the request, where an enabled one with no mesh under it would keep it
  // for later.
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
  // Asked again after the add: the old id must stay dead even if its slot is in use once more.
  EXPECT_FALSE(world.valid(a));
}

TEST_F(CrowdFixture, FacingTurnsAtTheAngularSpeed) {
  NavAgentParams p;
  p.angularSpeed = 90;
  const NavAgentId a = world.addAgent({-10, 0, -6}, p);
  ASSERT_TRUE(world.setDestination(a, {10, 0, -6}));  // due +x: yaw 90
  run(world, 0.5f);
  EXPECT_GT(world.facingYaw(a), 38.0f);
  // Half a second at 90 degrees a second gives 45 at most; the lower bound leaves room for a few
  // frames before the turn begins.
  EXPECT_LE(world.facingYaw(a), 45.0f + 1e-3f);
  run(world, 1.0f);
  // There was time to turn 135 degrees, so this also shows that the turn ends at the heading.
  EXPECT_NEAR(world.facingYaw(a), 90.0f, 1.0f);
}

TEST(NavCrowd, StepsAtAFixedRate) {
  NavWorld world;
  world.setMesh(buildOrDie(wallLevel()));
  EXPECT_EQ(world.update(1.0f / 60.0f), 1);
  EXPECT_EQ(world.update(1.0f / 30.0f), 2);
  EXPECT_EQ(world.update(1.0f / 120.0f), 0);
  // The half step left over from the call before is kept, and the two make one whole step.
  EXPECT_EQ(world.update(1.0f / 120.0f), 1);
  EXPECT_EQ(world.update(0.0f), 0) << "a paused game does not move agents";
  EXPECT_EQ(world.update(1.0f), 4) << "a long frame is capped";
  EXPECT_EQ(world.update(1.0f / 60.0f), 1) << "and the dropped time is not owed later";
  // 1 + 2 + 0 + 1 + 0 + 4 + 1.
  EXPECT_EQ(world.stepCount(), 9u);
}

// A wall with two gaps: one in the middle (x -1..1) and one off to the side (x 9..11).
NavGeometry twoGapLevel() {
  NavGeometry g;
  g.addQuad({0, 0, 0}, 30, 30);
  // Half extents: the three boxes cover x -15 to -1, 1 to 9 and 11 to 15. The outer ones reach the
  // floor's edges, so the gaps are the only ways through.
  g.addBox({-8, 1, 0}, {7, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  g.addBox({5, 1, 0}, {4, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  g.addBox({13, 1, 0}, {2, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  return g;
}

float maxAbsX(const std::vector<Vec3>& pts) {
  // Tells the gaps apart: a path through the middle stays below 2, one through the side gap
  // exceeds 8. An empty list gives 0.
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
  // As wide as the middle gap, so carving leaves no room to squeeze past.
  d.shape.radius = 1.0f;
  d.shape.height = 2.0f;
  d.enabled = false;
  const NavObstacleId o = world.addObstacle(d);

  const NavAgentId a = world.addAgent({0, 0, -5});
  ASSERT_TRUE(world.setDestination(a, {0, 0, 5}));
  run(world, 0.2f);
  EXPECT_LT(maxAbsX(world.pathCorners(a)), 2.0f) << "through the middle gap";

  world.setObstacleEnabled(o, true);
  // The switch reaches the mesh during an update, so the query has to come after one.
  world.update(1.0f / 60.0f);
  std::vector<Vec3> corners;
  ASSERT_TRUE(world.mesh()->findPath({0, 0, -5}, {0, 0, 5}, &corners));
  EXPECT_GT(maxAbsX(corners), 8.0f) << "the middle gap is closed, the side gap is the way";
  // Far from both gaps, so an agent that never crosses the wall fails the check below.
  float crossedAt = 99;
  run(world, 15, [&] {
    const Vec3 p = world.position(a);
    // The band is 0.2 deep; an agent would have to go faster than 12 units a second to jump it
    // between two frames. The destination isn't set again, so a crossing near x 10 shows that the
    // agent changed its path by itself.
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
    // EXPECT, since ASSERT returns without a value and can't be used in a lambda that returns a
    // float.
    EXPECT_TRUE(world.setDestination(a, {8, 0, 0}));
    float closest = 99;
    run(world, 8, [&] {
      // Measured to the floor under the obstacle, because the agent's position is at floor height;
      // its centre is 1 above and would keep the distance from falling below 1.
      closest = std::min(closest, glm::distance(world.position(a), Vec3(0, 0, 0)));
      return false;
    });
    EXPECT_LT(glm::distance(world.position(a), Vec3(8, 0, 0)), 0.2f);
    return closest;
  };
  // More than the obstacle's radius of 0.5, as the agent's own width has to clear it too.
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
  // The agent already has its straight path when the obstacle arrives, so the swerve must come
  // from where the obstacle is now.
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

}  // namespace
}  // namespace fl
