// The game's own vehicle and troop templates, placed the way a level places them: the helicopter
// flies its circuit and blows up, the drone's gun fires on the player, the aircraft rides its path
// and fires over its stretch, the rifleman's shots reach the player.
#include <gtest/gtest.h>

#include "enemy_world.h"
#include "game/enemies/aircraft.h"
#include "game/enemies/custom_npc.h"
#include "game/enemies/drone.h"
#include "game/enemies/helicopter.h"
#include "game/enemies/paratroopers.h"
#include "game/weapons/raycast_system.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/camerapath/path_cart.h"

namespace fl::test {
namespace {

// Gives no more than the template, a name and a place; speeds, health and timers come from the
// template. Retuning one can therefore shift the times these tests wait.
Json placed(const char* templ, const char* name, Vec3 at) {
  return Json{{"template", templ}, {"name", name}, {"position", {at.x, at.y, at.z}}};
}

TEST(VehicleTemplates, TheHelicopterFliesItsCircuitAndBlowsUpOnce) {
  World w(Json::array({object("W0", Json::array(), Vec3(0, 30, 40)), object("W1", Json::array(), Vec3(40, 30, 40)),
                       placed("Helicopter", "Heli", Vec3(0, 30, 0))}));
  HeliController& heli = w.get<HeliController>("Heli");
  heli.wayPoints = {&w.find("W0")->transform(), &w.find("W1")->transform()};
  // The first leg of 40 units takes about 2.7 s and the second would end at about 5.3 s, so after
  // 4 s the helicopter is on its way to the second waypoint.
  w.run(4);
  EXPECT_EQ(heli.targetWaypointIndex, 1) << "40 units at 15 a second";
  EXPECT_EQ(w.find("Heli")->layer(), Layers::Aircraft);
  HeliHealth& h = w.get<HeliHealth>("Heli");
  // Damage equal to the full health is enough to destroy it. The explosion has to exist before
  // another frame runs, while the helicopter itself may take up to 1.1 s to go.
  h.ApplyDamage(h.heliHealth);
  EXPECT_NE(w.find("VehicleExplosion"), nullptr);
  w.run(1.1);
  EXPECT_EQ(w.find("Heli"), nullptr);
}

TEST(VehicleTemplates, TheDronesGunFiresOnThePlayerFromItsStation) {
  World w(Json::array({placed("Drone", "Drone", Vec3(0, 48, 30))}));
  w.run(8);
  DroneController& d = w.get<DroneController>("Drone");
  // After 8 s the drone should be holding its station: near enough to be in range, give or take a
  // unit, yet farther than the distance at which it retreats.
  EXPECT_LE(d.distance, d.distanceRange + 1);
  EXPECT_GT(d.distance, DroneController::RetreatDistance);
  EXPECT_TRUE(w.get<RaycastSystem>("Drone/Gun").lineOfSight);
  EXPECT_GT(w.log.count("IsFire"), 0u);
  EXPECT_LT(w.player().hitPoints, 100);
}

TEST(VehicleTemplates, TheAircraftRidesItsPathAndFiresOverItsStretch) {
  Json path = object("Path", Json::array({Json{{"type", "CameraPath"},
                                               {"m_Waypoints", {{-300, 80, 200}, {300, 80, 200}}}}}));
  World w(Json::array({path, placed("Aircraft", "Plane", Vec3(0))}));
  PathCart& cart = w.get<PathCart>("Plane");
  cart.m_Path = w.find("Path")->getComponent<CameraPath>();
  AirCraftShooting& s = w.get<AirCraftShooting>("Plane");
  s.speedRangeMin = 200;
  s.speedRangeMax = 400;
  s.waitOver = 0;
  w.run(6);
  EXPECT_TRUE(s.lineOfSight);
  EXPECT_FLOAT_EQ(cart.m_Speed, 14);
  EXPECT_GT(w.log.count("IsFire"), 0u);
  AirCraftHealth& h = w.get<AirCraftHealth>("Plane");
  // One hit of 200 brings the aircraft down: its cart stops following the path and the mission
  // counts exactly one kill, both without waiting for a frame.
  h.ApplyDamage(200);
  EXPECT_FALSE(cart.enabled());
  EXPECT_EQ(w.mission.killedEnemies, 1);
}

TEST(VehicleTemplates, TheRiflemansCueFiresABurstEveryFewSecondsUntilHeFalls) {
  World w(Json::array({placed("Rifleman", "Rifleman", Vec3(0, 0, 15))}));
  CustomNPC& npc = w.get<CustomNPC>("Rifleman/Rifle");
  npc.targetPos = Vec3(0, 0.5f, 0);  // the test player's capsule
  w.run(2);
  EXPECT_EQ(w.player().hitPoints, 100) << "silent until his cue asks for the first burst";
  w.run(1);
  EXPECT_LT(w.player().hitPoints, 100);
  // The random part of the burst is read back from the rifle, so the sum is exact for whatever was
  // drawn. It holds while just the first burst has been fired, which is why it is checked at 3 s.
  EXPECT_EQ(w.indicators.size(), 3u + static_cast<size_t>(npc.randShotsAmt));
  w.run(4);
  // Two bursts of at least three shots each.
  EXPECT_GE(w.indicators.size(), 6u) << "the next burst";
  NpcDamage& body = w.get<NpcDamage>("Rifleman");
  body.ApplyDamage(1000, Vec3(0), Vec3(0), nullptr, true, false, nullptr, 0);
  // Counted right after the kill with no frame between, so a shot left over from a burst in
  // progress would show as well. The 8 s that follow are twice the wait in which the second burst
  // came.
  const size_t after = w.indicators.size();
  w.run(8);
  EXPECT_EQ(w.indicators.size(), after) << "a fallen rifleman fires no more";
}

TEST(VehicleTemplates, AParatrooperLandsAsTheSoldierHeBecomes) {
  World w(Json::array({object("Ground", Json::array({Json{{"type", "BoxCollider"}, {"size", {50, 1, 50}}}}),
                              Vec3(0, -0.5f, 20)),
                       placed("Paratrooper", "Para", Vec3(0, 0, 20))}));
  SceneObject* soldier = nullptr;  // hidden, so looked for among every object
  for (SceneObject* o : w.engine().objects())
    if (o->name == "Soldier") soldier = o;
  // The soldier is already in the template, switched off. This pointer is kept through the
  // landing, so the checks at the end show that the same object was switched on and moved, not
  // that a new one was made.
  ASSERT_NE(soldier, nullptr);
  EXPECT_FALSE(soldier->activeSelf());
  ASSERT_NE(w.find("Para/Figure"), nullptr);
  EXPECT_GT(w.find("Para/Figure")->transform().position().y, 20) << "comes in from high up";
  w.run(20);
  EXPECT_EQ(w.find("Para/Figure"), nullptr);
  ASSERT_TRUE(soldier->activeSelf());
  // The ground is 1 thick and centred at -0.5, so its top is at 0. He should stand there, still at
  // the z of 20 where the template was placed.
  EXPECT_NEAR(soldier->transform().position().y, 0, 0.3f);
  EXPECT_NEAR(soldier->transform().position().z, 20, 0.5f);
}

}  // namespace
}  // namespace fl::test
