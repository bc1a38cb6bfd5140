// The drone's ray-cast gun: bullets at its rate while it sees the player and the drone keeps its
// distance; damage from the sight ray alone, nothing before the first bullet, and 10 s late in the
// stored missions 4 and 8.
#include <gtest/gtest.h>

#include "enemy_world.h"
#include "game/enemies/drone.h"
#include "game/shell/keys.h"
#include "game/weapons/raycast_system.h"

namespace fl::test {
namespace {

// A gun 30 in front of the player at head height and, far behind it, a drone at `droneDistance`
// as its controller last measured it (the drone itself stays out of the way).
struct Gun : ::testing::Test {
  std::unique_ptr<World> w;
  void open(Json fields, float droneDistance = 50, int storedLevel = -1) {
    w.reset();  // the old world goes first: its end clears the recorders the new one sets up
    fields["type"] = "RaycastSystem";
    fields["bulletProjectile"] = "Bullet";
    fields["muzzleEffect"] = "Gun/Muzzle";
    if (!fields.contains("rayDistance")) fields["rayDistance"] = 100;
    Json gun = object("Gun", Json::array({fields}), Vec3(0, 1, 30), Json::array({object("Muzzle", Json::array())}));
    Json drone = object("Drone", Json::array({Json{{"type", "DroneController"}, {"distanceRange", 1e6}, {"setDistanceY", 500}}}),
                        Vec3(0, 500, -400));
    w = std::make_unique<World>(Json::array({gun, drone}), true,
                                Json{{"Bullet", Json::array({Json{{"type", "Rigidbody"}, {"useGravity", false}}})}});
    if (storedLevel >= 0) keys::LevelToLoad.write(w->engine().prefs(), storedLevel);
    w->tick();
    droneAt(droneDistance);
  }
  // The drone's distance as its gun reads it; the drone controller keeps measuring it each frame,
  // so the drone is disabled and the value set by hand.
  void droneAt(float d) {
    DroneController& dc = w->get<DroneController>("Drone");
    dc.setEnabled(false);
    dc.distance = d;
  }
  int bullets() {
    int n = 0;
    for (SceneObject* o : w->engine().objects())
      if (o->name == "Bullet" && !o->destroyed()) ++n;
    return n;
  }
  RaycastSystem& gun() { return w->get<RaycastSystem>("Gun"); }
};

TEST_F(Gun, FiresABulletEveryHalfSecondAtRateTwoWhileItSeesThePlayer) {
  open({{"fireRate", 2}, {"waitOver", 0}, {"damage", 1}});
  w->run(3.0);
  const size_t fired = w->log.count("IsFire");
  EXPECT_GE(fired, 5u);
  EXPECT_LE(fired, 7u);
  EXPECT_LE(bullets(), 2) << "each bullet is removed after a second";
  EXPECT_TRUE(gun().lineOfSight);
  EXPECT_EQ(gun().player.get(), &w->find("Player")->transform());
  EXPECT_GE(gun().damageAmnt, 1);
  EXPECT_LE(gun().damageAmnt, 2);
}

TEST_F(Gun, BeforeItsFirstBulletThePlayerInSightTakesNothing) {
  open({{"fireRate", 2}, {"waitOver", 1.5}, {"damage", 5}});
  w->run(1.0);
  EXPECT_EQ(w->log.count("IsFire"), 0u) << "it holds fire for waitOver after startTime";
  EXPECT_FLOAT_EQ(w->player().hitPoints, 100);
  EXPECT_GE(w->indicators.size(), 40u) << "yet each physics step in sight shows the indicator";
  EXPECT_EQ(w->indicators.back(), Vec3(0, 1, 30));
  w->run(0.45);
  EXPECT_EQ(w->log.count("IsFire"), 0u);
  w->run(0.1);
  EXPECT_EQ(w->log.count("IsFire"), 1u) << "the first bullet flies once waitOver has passed";
  EXPECT_GE(gun().damageAmnt, 5);
  w->run(0.2);
  EXPECT_LT(w->player().hitPoints, 100) << "and from then on the sight ray deals its damage";
}

TEST_F(Gun, ADroneTooCloseHoldsFireButTheSightRayStillHurts) {
  open({{"fireRate", 2}, {"waitOver", 0}, {"damage", 1}, {"fireDistance", 10}});
  w->run(1.0);  // a few bullets: the damage is theirs
  droneAt(-9.5f);
  const size_t fired = w->log.count("IsFire");
  const float before = w->player().hitPoints;
  w->run(1.0);
  EXPECT_EQ(w->log.count("IsFire"), fired);
  EXPECT_LT(w->player().hitPoints, before);
  droneAt(-10);  // at fireDistance on the other side: it fires again
  w->run(1.0);
  EXPECT_GT(w->log.count("IsFire"), fired);
}

TEST_F(Gun, InTheStoredMissionsFourAndEightTheDamageArrivesTenSecondsLate) {
  for (int level : {4, 8}) {
    open({{"fireRate", 2}, {"waitOver", 0}, {"damage", 1}}, 50, level);
    w->run(9.9);
    EXPECT_FLOAT_EQ(w->player().hitPoints, 100) << level;
    EXPECT_TRUE(w->indicators.empty()) << level;
    w->run(0.3);
    EXPECT_LT(w->player().hitPoints, 100) << level;
    // Each physics step in sight started its own late hit: they keep arriving, one a step.
    const size_t shown = w->indicators.size();
    w->run(0.2);
    EXPECT_GE(w->indicators.size(), shown + 8) << level;
  }
  open({{"fireRate", 2}, {"waitOver", 0}, {"damage", 1}}, 50, 5);
  w->run(1.0);
  EXPECT_LT(w->player().hitPoints, 100);
}

TEST_F(Gun, ALateHitOnAnythingButThePlayerDealsNothing) {
  open({{"fireRate", 2}, {"waitOver", 0}, {"damage", 1}}, 50, 4);
  w->run(1.0);
  // A wall comes between them: from now on the sight ray meets the wall.
  SceneObject& wall = w->engine().createObject("Wall");
  wall.transform().setPosition(Vec3(0, 1, 15));
  wall.addComponent<BoxCollider>().setSize(Vec3(10, 10, 1));
  w->run(9.5);
  EXPECT_FALSE(gun().lineOfSight);
  EXPECT_FLOAT_EQ(w->player().hitPoints, 100) << "every pending hit finds the wall in the stored hit";
}

}  // namespace
}  // namespace fl::test
