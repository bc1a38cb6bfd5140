// Navigation components in a running engine: surfaces, agents and obstacles from scene files.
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

// Loads scenes from JSON into a real engine and checks that the navigation components build the
// mesh, move their objects and react to changes. The usual order is load, one tick, then
// questions: the tests look for the mesh and for changes to obstacles only after a tick has passed
// them on. Components are driven through their own methods or by field name, and results are read
// from the object's transform or from the navigation system. The cache directory is shared state
// outside the engine, so the fixture swaps it for the length of each test.
constexpr float kFrame = 1.0f / 60.0f;

// The wall level as a scene file: floor and wall as surfaces, an agent south of the wall.
Json wallScene() {
  // Sizes here are full lengths. The floor, 1 thick and centred at -0.5, has its top at y 0, and
  // the wall covers x -8 to 8 and z -0.5 to 0.5, the bounds insideWall tests. The obstacle stands
  // at the wall's west end but starts disabled, so it changes no path until a test enables it.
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
               ("navscene-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    fs::remove_all(cacheDir);
    // The directory belongs to Navigation as a whole, not to one engine, so the old value is kept
    // and put back. It is set before the engine exists, so nothing can be built into the usual
    // cache.
    savedCache = Navigation::cacheDirectory();
    Navigation::setCacheDirectory(cacheDir.string());
    Engine::Options o;
    o.loadBuildTable = false;
    engine = std::make_unique<Engine>(o);
  }
  void TearDown() override {
    // The engine goes first, while its cache directory is still set and present.
    engine.reset();
    Navigation::setCacheDirectory(savedCache);
    fs::remove_all(cacheDir);
  }
  void load(const Json& doc = wallScene()) {
    // The ASSERT leaves only this method; the calling test goes on to its own checks.
    ASSERT_TRUE(engine->scenes().loadDocumentNow("nav_scene.json", doc).ok);
  }
  void frames(float seconds) {
    // Adding a half rounds to the nearest frame, so a product just under a whole number doesn't
    // lose one.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) engine->tick(kFrame);
  }
  Navigation& nav() { return *engine->system<Navigation>(); }
  // Looked up on every call and not kept, so it finds the current object after a second load. It
  // needs a loaded scene with an Avatar in it.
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
  // 600 ticks are 10 seconds. The way round is about 20 units, which takes some 5 seconds at speed
  // 4, so the agent has long been standing when the position is read.
  for (int i = 0; i < 600; ++i) {
    engine->tick(kFrame);
    crossed = crossed || insideWall(t.position());
  }
  EXPECT_FALSE(crossed);
  EXPECT_LE(glm::distance(t.position(), Vec3(0, 0, 6)), 0.55f);
  EXPECT_NEAR(t.position().y, 0.0f, 0.05f);
  // Facing where it walked last: the last leg comes back in from the wall's end towards the goal.
  const Vec3 fwd = t.forward();
  // The expected leg starts at the wall's east end, near (8.6, 0.6). A dot product above 0.8
  // allows about 37 degrees to either side of it.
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
  // Exact equality: with the time scale at 0 not even a rounding error may reach the transform.
  EXPECT_EQ(avatar().transform().position(), held);
  // The time scale is global and has to be put back for later tests. The check before it is an
  // EXPECT, so a failure there can't skip this line.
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
  // No tick has run since the load or the move, so the request has to be kept and later started
  // from the new position.
  ASSERT_TRUE(agent.setDestination({10, 0, 10}));
  frames(1.0f);
  // One second at speed 4 covers 4 units at most, so a distance under 5 rules out a jump
  // elsewhere.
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
  // Start and goal are both at x 0, so the two ends are equally far and either may be chosen. The
  // test notes which and expects changes relative to it. Corner 0 is the start, so corner 1 shows
  // the side.
  const bool westFirst = corners[1].x < 0;

  // Stand the obstacle at whichever end the path uses now: the path flips to the other end.
  engine->find("Player")->transform().setPosition({westFirst ? -8.5f : 8.5f, 0, 0});
  obstacle.setEnabled(true);
  // Both the move and the enabling have to reach the mesh before the path is asked for again.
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
  // SetUp emptied the directory, so the first load can't find anything there.
  EXPECT_FALSE(nav().lastBuild().fromCache);
  EXPECT_TRUE(nav().lastBuild().cacheWritten);
  load();
  engine->tick(kFrame);
  EXPECT_TRUE(nav().lastBuild().fromCache);
  // The agent of the second load has to find its place on a mesh that was read, not built.
  EXPECT_TRUE(avatar().isOnNavMesh());

  Json changed = wallScene();
  // Only this setting differs from the two loads before, so it alone must change the key.
  changed["navigation"]["agentRadius"] = 0.4;
  load(changed);
  engine->tick(kFrame);
  EXPECT_FALSE(nav().lastBuild().fromCache) << "other settings, other navmesh";
  EXPECT_NEAR(nav().mesh()->settings().agentRadius, 0.4f, 1e-6f);
}

TEST_F(NavScene, BadNavigationSettingsAreReportedAndDefaultsUsed) {
  Json doc = wallScene();
  // Replaces the whole section, so the cell sizes of the wall scene are gone too. The three
  // entries fail in different ways: a wrong type, a fraction where a whole number is needed, and a
  // name that isn't a setting.
  doc["navigation"] = Json::parse(R"({"agentRadius": "wide", "tileSize": 12.5, "speed": 3})");
  // Has to exist before the load, or the messages would be missed.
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
  // Time to brake; the position is held only once the agent has come to rest.
  frames(1.0f);
  const Vec3 held = agent.transform().position();
  frames(0.5f);
  EXPECT_EQ(agent.transform().position(), held);
  ASSERT_TRUE(setField(agent, "speed", 6.0));
  // The sum is 4, the speed from the scene file. A field set by name changes the component first,
  // and the crowd sees it with the next tick.
  EXPECT_EQ(nav().world().params(agent.id()).speed, 3.5f + 0.5f) << "applied at the next update";
  engine->tick(kFrame);
  EXPECT_EQ(nav().world().params(agent.id()).speed, 6.0f);
  EXPECT_TRUE(callMethod(agent, "ResetPath"));
  // Checked with no tick in between: the method drops the path at once.
  EXPECT_FALSE(agent.hasPath());

  EXPECT_EQ(nav().world().agentCount(), 1);
  engine->destroy(*engine->find("Avatar"));
  // The agent is counted out of the crowd only after a tick has followed the destroy.
  engine->tick(kFrame);
  EXPECT_EQ(nav().world().agentCount(), 0);
}

TEST_F(NavScene, WarpPutsTheObjectOnTheNavmeshAtOnce) {
  load();
  engine->tick(kFrame);
  NavMeshAgent& agent = avatar();
  agent.baseOffset = 1.0f;  // a capsule whose centre stands one unit above the feet
  EXPECT_TRUE(agent.warp({5, 1, 5}));
  // The feet land on the floor at y 0 and the offset lifts the object to y 1, the height that was
  // asked for.
  EXPECT_LT(glm::distance(agent.transform().position(), Vec3(5, 1, 5)), 0.05f);
  EXPECT_FALSE(agent.warp({100, 0, 100}));
  agent.setEnabled(false);
  // The same point worked a moment ago, so the refusal comes from the agent being disabled.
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
  // The reach of 0.2 is small on purpose: had the crate been baked, its footprint of 2 by 2 would
  // leave no floor that close to its middle.
  EXPECT_TRUE(nav().samplePosition({0, 0, -3}, 0.2f, &p)) << "the crate moves, so it is not baked";
  EXPECT_TRUE(nav().samplePosition({0, 0, 3}, 0.2f, &p)) << "a trigger is not baked";
  EXPECT_TRUE(nav().samplePosition({0, 0, -6}, 0.2f, &p)) << "an unmarked collider is not baked";
  // The wall is 0.5 deep to either side of this point and its top is 2 above it, so no navmesh
  // lies within 0.2.
  EXPECT_FALSE(nav().samplePosition({0, 0, 0}, 0.2f, &p)) << "the wall is";
  // The straight line from the agent passes the crate, the wall and the trigger zone; only the
  // wall may turn it aside.
  ASSERT_TRUE(avatar().setDestination({0, 0, 6}));
  bool crossed = false;
  for (int i = 0; i < 600; ++i) {
    engine->tick(kFrame);
    crossed = crossed || insideWall(avatar().transform().position());
  }
  EXPECT_FALSE(crossed);
  // Closer than in the wall scene, since this agent is given no stopping distance of 0.5.
  EXPECT_LT(glm::distance(avatar().transform().position(), Vec3(0, 0, 6)), 0.1f);
}

}  // namespace
}  // namespace fl
