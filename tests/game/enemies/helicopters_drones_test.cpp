// Helicopters fly their circuit and count once when shot down; drones keep their distance and
// height and count once however many lethal hits they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enemy_world.h"
#include "game/enemies/drone.h"
#include "game/enemies/helicopter.h"
#include "game/mission/level_manager.h"

namespace fl::test {
namespace {

Json waypoint(const char* name, Vec3 at) { return object(name, Json::array(), at); }

Json helicopter(Json fields, Vec3 at = Vec3(0, 30, 0)) {
  fields["type"] = "HeliController";
  return object("Heli", Json::array({fields}), at);
}

// The straight legs to four arrivals are 20, 28.3, 20 and 20 long, about 88 in all. At speed 30
// that takes some 3 s, so six seconds leave ample room for the five entries compared. One frame's
// step is 0.5, the same as minDistance, so the helicopter cannot jump across a waypoint's arrival
// zone.
TEST(Helicopter, FliesTheCircuitFromItsStartIndexAndRoundAgain) {
  Json objects = Json::array({waypoint("W0", {0, 30, 20}), waypoint("W1", {20, 30, 20}), waypoint("W2", {20, 30, 0}),
                              helicopter({{"wayPoints", {"W0", "W1", "W2"}}, {"targetWaypointIndex", 2},
                                          {"moveSpeed", 30}, {"minDistance", 0.5}})});
  World w(objects, false);
  HeliController& heli = w.get<HeliController>("Heli");
  std::vector<int> visited;
  for (int frame = 0; frame < 60 * 6; ++frame) {
    w.tick();
    // Stores the index only when it changes, so the list is the order of targets and not one entry
    // per frame.
    if (visited.empty() || visited.back() != heli.targetWaypointIndex) visited.push_back(heli.targetWaypointIndex);
  }
  ASSERT_GE(visited.size(), 5u);
  EXPECT_EQ(std::vector<int>(visited.begin(), visited.begin() + 5), (std::vector<int>{2, 0, 1, 2, 0}));
  EXPECT_EQ(heli.lastWaypointIndex, 2);
}

// The comparison includes its limit: 0.1 advances and 0.1001 does not.
TEST(Helicopter, AdvancesAtExactlyItsArrivalDistanceAndNotBeyond) {
  struct Case {
    float distance;
    int next;
  };
  for (const Case& c : {Case{0.1f, 1}, Case{0.0f, 1}, Case{0.1001f, 0}}) {
    World w(Json::array({waypoint("W0", {0, 30, 0}), waypoint("W1", {0, 30, 50}),
                         helicopter({{"wayPoints", {"W0", "W1"}}, {"moveSpeed", 0}}, Vec3(0, 30, 0))}),
            false);
    w.tick();
    HeliController& heli = w.get<HeliController>("Heli");
    // The helicopter stands on W0, so its first frame may already have moved it on to the next
    // waypoint. Index and target are put back together, since the method under test works from a
    // known current waypoint, and the distance is then passed in by hand.
    heli.targetWaypointIndex = 0;
    heli.targetWaypoint = &w.find("W0")->transform();
    heli.CheckDistanceToWaypoint(c.distance);
    EXPECT_EQ(heli.targetWaypointIndex, c.next) << c.distance;
  }
  // In flight: a helicopter standing exactly 0.1 from its point moves on to the next one that frame.
  World w(Json::array({waypoint("W0", {0, 30, 0.1f}), waypoint("W1", {0, 30, 50}),
                       helicopter({{"wayPoints", {"W0", "W1"}}, {"moveSpeed", 0}}, Vec3(0, 30, 0))}),
          false);
  // With moveSpeed 0 it stays almost 50 from W1, so the index cannot run on past 1 however many
  // frames follow.
  w.tick(2);
  EXPECT_EQ(w.get<HeliController>("Heli").targetWaypointIndex, 1);
}

TEST(Helicopter, WithoutWaypointsStaysWhereItIs) {
  World w(Json::array({helicopter(Json::object(), Vec3(3, 30, 4))}), false);
  w.run(1);
  EXPECT_EQ(w.find("Heli")->transform().position(), Vec3(3, 30, 4));
}

// Opens a world around one object named "Vehicle", with no player and an empty "Boom" template to
// stand for the explosion. The world is null until open is called, and open ticks once so that the
// component has started before the first hit.
struct Shootable : ::testing::Test {
  std::unique_ptr<World> w;
  void open(const char* type, Json fields) {
    fields["type"] = type;
    w = std::make_unique<World>(Json::array({object("Vehicle", Json::array({fields}), Vec3(0, 50, 30))}), false,
                                Json{{"Boom", Json::array()}});
    w->tick();
  }
  int count(const char* name) {
    int n = 0;
    // Objects already marked destroyed are left out, so the count is of explosions still alive.
    for (SceneObject* o : w->engine().objects())
      if (o->name == name && !o->destroyed()) ++n;
    return n;
  }
};

TEST_F(Shootable, AHelicopterBlowsUpAtEachLethalHitButCountsOnce) {
  open("HeliHealth", {{"heliHealth", 50}, {"explosionEffect", "Boom"}});
  HeliHealth& h = w->get<HeliHealth>("Vehicle");
  h.ApplyDamage(30);
  EXPECT_EQ(count("Boom"), 0);
  // The flag is true while the helicopter lives and turns false at the lethal hit, the reverse of
  // what its name suggests.
  EXPECT_TRUE(h.isDestroy);
  // Health runs 50, 20, -10, -40 without being held at zero. The second and third hits both find
  // it at or below zero, so each makes an explosion, while the report and the log line come just
  // once.
  h.ApplyDamage(30);
  w->tick();
  h.ApplyDamage(30);
  EXPECT_EQ(count("Boom"), 2);
  EXPECT_FALSE(h.isDestroy);
  EXPECT_FLOAT_EQ(h.heliHealth, -40);
  EXPECT_EQ(std::count(w->story.begin(), w->story.end(), "vehicle Vehicle down"), 1);
  EXPECT_EQ(w->log.count("Heli Dead..!!!0"), 1u);
  // The second explosion came one frame after the first, so 1.1 s on both are still within their
  // 1.5 s, and at 1.6 s both are over.
  w->run(1.1);
  EXPECT_EQ(w->find("Vehicle"), nullptr) << "the wreck is gone a second after the lethal hit";
  EXPECT_EQ(count("Boom"), 2) << "each explosion lasts 1.5 s";
  w->run(0.5);
  EXPECT_EQ(count("Boom"), 0);
}

// waveTrigger picks which counter a kill feeds: waveDieCount when set, enemyKillCounter when not.
// The last-enemy and drone counts rise by one either way, and the second lethal hit adds nothing
// to any of them.
TEST(HelicopterKill, FeedsTheWavesOfEitherKindOnceAndCountsTowardTheDrones) {
  for (bool checkpoints : {false, true}) {
    Json waves{{"type", "LevelManager"}, {"waveTrigger", checkpoints}};
    World w(Json::array({object("Waves", Json::array({waves})),
                         object("Heli", Json::array({Json{{"type", "HeliHealth"}, {"heliHealth", 10}}}), Vec3(0, 40, 0))}),
            false);
    w.tick();
    HeliHealth& h = w.get<HeliHealth>("Heli");
    h.ApplyDamage(20);
    h.ApplyDamage(20);
    LevelManager& lm = *LevelManager::instance;
    EXPECT_EQ(lm.lastEnemyCount, 1) << checkpoints;
    EXPECT_EQ(lm.currentDroneValue, 1) << checkpoints;
    EXPECT_EQ(lm.waveDieCount, checkpoints ? 1 : 0) << checkpoints;
    EXPECT_EQ(lm.enemyKillCounter, checkpoints ? 0 : 1) << checkpoints;
    EXPECT_EQ(w.log.count("Auto Wave Checker Enter....???"), checkpoints ? 1u : 0u);
  }
}

TEST_F(Shootable, TwoLethalHitsOnADroneCountOneKillAndMakeTwoExplosions) {
  open("DroneShoot", {{"droneHealth", 20}, {"expoEffect", "Boom"}});
  DroneShoot& d = w->get<DroneShoot>("Vehicle");
  // Both hits of 25 exceed the drone's 20 health and land with no frame between them, so the
  // single count cannot depend on the drone having been removed.
  d.ApplyDamage(25);
  d.ApplyDamage(25);
  EXPECT_EQ(count("Boom"), 2);
  EXPECT_EQ(std::count(w->story.begin(), w->story.end(), "vehicle Vehicle down"), 1);
  EXPECT_EQ(w->log.count("Heli Dead..!!!0"), 1u);
  // The drone is looked for at 2.9 s and 3.1 s, on either side of its 3 s removal. The explosions
  // last 4 s and are checked again at 4.1 s.
  w->run(2.9);
  EXPECT_NE(w->find("Vehicle"), nullptr);
  w->run(0.2);
  EXPECT_EQ(w->find("Vehicle"), nullptr);
  EXPECT_EQ(count("Boom"), 2) << "the explosions outlast the drone by a second";
  w->run(1);
  EXPECT_EQ(count("Boom"), 0);
}

// A drone above the player at `at`, left at its own height.
World droneAt(Vec3 at, float range = 50, float speed = 6) {
  // Returned directly as a temporary, which C++17 builds in the caller's variable. World cannot be
  // copied or moved, and its hooks capture its address, so keep this a plain return of the
  // constructor call.
  return World(Json::array({object("Drone", Json::array({Json{{"type", "DroneController"}, {"distanceRange", range},
                                                              {"speed", speed}, {"setDistanceY", at.y}}}),
                                   at)}));
}

TEST(Drone, RetreatsHoldsAndApproachesByItsDistance) {
  struct Case {
    Vec3 at;  // each 3-4-5 scaled: 15, 30 and 60 from the player at the origin
    int direction;  // +1 away, 0 holding, -1 closing in
  };
  // With a range of 50, the drone at 60 closes in, the one at 30 holds and the one at 15 backs
  // off. All three fly less than 40 above the player, where height snaps to setDistanceY; droneAt
  // sets that to the starting height, so no jump disturbs the numbers.
  const Case cases[] = {{{0, 9, 12}, +1}, {{0, 18, 24}, 0}, {{0, 36, 48}, -1}};
  for (const Case& c : cases) {
    World w = droneAt(c.at);
    w.tick();
    DroneController& d = w.get<DroneController>("Drone");
    const float before = glm::length(c.at);
    // The stored distance is the one measured before the frame's move: a step is 0.1 long, far
    // more than the tolerance.
    EXPECT_NEAR(d.distance, before, 1e-3f);
    const float z = w.find("Drone")->transform().position().z;
    const float moved = z - c.at.z;
    if (c.direction == 0) EXPECT_NEAR(moved, 0, 1e-5f) << before;
    else EXPECT_NEAR(moved, c.direction * 6 * Dt * 0.8f, 1e-3f) << before;  // 4/5 of the step is along z
    EXPECT_FLOAT_EQ(w.find("Drone")->transform().position().y, c.at.y) << "its height is held at setDistanceY";
  }
}

TEST(Drone, LowerThanFortyAboveThePlayerItSnapsToItsHeight) {
  struct Case {
    float height;
    float expected;
  };
  // At 10 the drone is under the limit of 40 and jumps to 55 in a single frame; at 45 it keeps its
  // height although setDistanceY is 55.
  for (const Case& c : {Case{10, 55}, Case{45, 45}}) {
    World w(Json::array({object("Drone", Json::array({Json{{"type", "DroneController"}, {"distanceRange", 500},
                                                          {"setDistanceY", 55}}}),
                                Vec3(0, c.height, 100))}));
    w.tick();
    EXPECT_FLOAT_EQ(w.find("Drone")->transform().position().y, c.expected) << c.height;
    // distanceY keeps the height measured before the snap, so the first case reads 10 while the
    // drone already stands at 55.
    EXPECT_FLOAT_EQ(w.get<DroneController>("Drone").distanceY, c.height);
  }
}

TEST(Drone, TheNewestDroneIsTheOneItsGunReads) {
  World w(Json::array({object("A", Json::array({Json{{"type", "DroneController"}}}), Vec3(0, 50, 10)),
                       object("B", Json::array({Json{{"type", "DroneController"}}}), Vec3(0, 50, 20))}));
  // Each drone takes over the static instance as the scene loads, without a tick, so the one
  // listed last wins.
  EXPECT_EQ(DroneController::instance.get(), &w.get<DroneController>("B"));
}

}  // namespace
}  // namespace fl::test
