// Aircraft on their path carts: the firing stretch, the rate of fire, the health bar's moment on
// screen and the one count of a kill.
#include <gtest/gtest.h>

#include "enemy_world.h"
#include "game/enemies/aircraft.h"
#include "packages/camerapath/path_cart.h"
#include "platform/ui.h"

namespace fl::test {
namespace {

// A straight path 1000 long; the aircraft rides its cart, 100 above the player.
Json aircraftScene(float cartPosition, float cartSpeed, Json shooting = Json::object(), Json health = Json::object()) {
  // The three parts refer to each other by object name, so "Path" and "Plane" here must match the
  // strings set on the shooting, health and cart components below.
  Json path = object("Path", Json::array({Json{{"type", "CameraPath"}, {"m_Waypoints", {{0, 100, -500}, {0, 100, 500}}}}}));
  shooting["type"] = "AirCraftShooting";
  shooting["dolly_cart1"] = "Plane";
  shooting["aircraft_health"] = "Plane";
  // Defaults go in only where a test gave no value of its own. Both arguments are taken by value,
  // so filling them leaves the caller's Json alone.
  if (!shooting.contains("muzzleEffect")) shooting["muzzleEffect"] = "Plane/Muzzle";
  health["type"] = "AirCraftHealth";
  health["dollyCart"] = "Plane";
  if (!health.contains("healthBar")) health["healthBar"] = "Plane/Bar";
  if (!health.contains("explosionEffect")) health["explosionEffect"] = "Plane/Fire";
  Json plane = object("Plane",
                      Json::array({Json{{"type", "PathCart"}, {"m_Path", "Path"}, {"m_Position", cartPosition},
                                        {"m_Speed", cartSpeed}},
                                   Json{{"type", "Rigidbody"}, {"useGravity", false}},
                                   Json{{"type", "AudioSource"}, {"playOnAwake", false}}, shooting, health,
                                   Json{{"type", "AirCraftsHealthBar"}, {"healthBar", "Plane/Bar"}}}),
                      Vec3(0), Json::array({object("Muzzle", Json::array()), object("Fire", Json::array()),
                                            object("Bar", Json::array({Json{{"type", "Slider"}}}))}));
  // Index 1 is "Fire", the second child in the list above. It starts hidden so that the kill test
  // can tell that the explosion was switched on; reordering the children would hide another part.
  plane["children"][1]["active"] = false;
  return Json::array({path, plane});
}

// Both bounds are exclusive: with a stretch of 300 to 600, position 300 and 600 count as off it
// while 300.01 is on it. On the stretch the cart drops to minimum_Speed, 7 here, and off it the
// cart has its cruise speed of 40.
TEST(Aircraft, TheFiringStretchLeavesOutItsEnds) {
  struct Case {
    float position;
    bool onStretch;
  };
  for (const Case& c : {Case{300, false}, Case{300.01f, true}, Case{450, true}, Case{600, false}, Case{700, false}}) {
    World w(aircraftScene(c.position, 0, {{"speedRangeMin", 300}, {"speedRangeMax", 600}, {"minimum_Speed", 7}}));
    PathCart& cart = w.get<PathCart>("Plane");
    cart.m_Speed = 40;  // the cruise speed it is seen with at its first frame
    w.tick();
    // The first frame may have carried the cart along at 40 a second, about 0.67 in a frame, which
    // is enough to push the 300 case over the bound. Setting the position again puts the check
    // exactly on the value under test.
    cart.m_Position = c.position;
    w.engine().tick(0.02f);  // one physics step
    AirCraftShooting& s = w.get<AirCraftShooting>("Plane");
    EXPECT_EQ(s.lineOfSight, c.onStretch) << c.position;
    EXPECT_FLOAT_EQ(cart.m_Speed, c.onStretch ? 7 : 40) << c.position;
  }
}

// The gap between shots is 2 / fireRate seconds, so rate 4 gives 0.5 s. After the silent first
// second, two more seconds hold four or five shots, depending on where the first one falls.
TEST(Aircraft, OnTheStretchItFiresEveryHalfSecondAtFireRateFourAndAlwaysHits) {
  World w(aircraftScene(400, 0, {{"speedRangeMin", 300}, {"speedRangeMax", 600}, {"fireRate", 4}, {"damage", 3},
                                 {"waitOver", 1}}));
  w.run(1.0);
  EXPECT_EQ(w.log.count("IsFire"), 0u) << "it holds fire for waitOver after startTime";
  w.run(2.0);
  const size_t shots = w.log.count("IsFire");
  EXPECT_GE(shots, 4u);
  EXPECT_LE(shots, 5u);
  EXPECT_EQ(w.indicators.size(), shots) << "every shot shows where it came from";
  // Each hit costs between damage and twice damage, so 3 to 6 points here. Five shots take 30 at
  // the most, which leaves the player alive and the sum unclipped.
  const float lost = 100 - w.player().hitPoints;
  EXPECT_GE(lost, 3.0f * shots);
  EXPECT_LE(lost, 6.0f * shots);
  // The recorded Direction is compared with a world position: the field carries the place the shot
  // came from, not a unit vector.
  EXPECT_EQ(w.indicators.back(), w.find("Plane")->transform().position());
}

// The tracer of each shot shows for a second, flying at the player; the copies made are shown
// again by later shots (steady fire makes no new objects) and go with the aircraft.
TEST(Aircraft, EachShotsTracerShowsForASecondAndLaterShotsShowItAgain) {
  World w(aircraftScene(400, 0, {{"speedRangeMin", 300}, {"speedRangeMax", 600}, {"fireRate", 1}, {"waitOver", 0},
                                 {"bulletProjectile", "Tracer"}}),
          true, Json{{"Tracer", Json::array({Json{{"type", "Rigidbody"}, {"useGravity", false}}})}});
  // Gathers live tracers whether active or hidden, so the total shows how many objects were made,
  // while the next helper counts just the visible ones. Reuse shows up as a steady total with a
  // changing visible count.
  auto tracers = [&] {
    std::vector<SceneObject*> out;
    for (SceneObject* o : w.engine().objects())
      if (o->name == "Tracer" && !o->destroyed()) out.push_back(o);
    return out;
  };
  auto shown = [&] {
    int n = 0;
    for (SceneObject* o : tracers()) n += o->activeSelf() ? 1 : 0;
    return n;
  };
  // Steps frame by frame so that the timings below start at the shot itself and not at the start
  // of the scene. A negative value means no shot came within three seconds.
  double firstShot = -1;
  for (int i = 0; i < 60 * 3 && firstShot < 0; ++i) {
    w.tick();
    if (w.log.count("IsFire") > 0) firstShot = Time::time();
  }
  ASSERT_GE(firstShot, 0) << "no shot on the stretch";
  ASSERT_EQ(tracers().size(), 1u);
  Ref<SceneObject> tracer(tracers().front());
  EXPECT_EQ(shown(), 1);
  const Vec3 toPlayer = w.player().transform().position() - w.find("Plane")->transform().position();
  // A positive dot product asks only that the angle to the player is under 90 degrees, so the test
  // does not depend on exact aim or on the tracer's speed.
  EXPECT_GT(glm::dot(tracer->getComponent<Rigidbody>()->velocity(), toPlayer), 0) << "the tracer flies at the player";
  // The checks fall 0.9, 1.1 and 2.1 s after the shot: just before the tracer hides, just after,
  // and just after the second shot shows it again.
  w.run(0.9);
  EXPECT_EQ(shown(), 1) << "hidden before its second was up";
  w.run(0.2);
  EXPECT_EQ(shown(), 0) << "still shown after its second";
  w.run(1.0);  // the next shot, two seconds after the first at fireRate 1
  ASSERT_EQ(w.log.count("IsFire"), 2u);
  EXPECT_EQ(shown(), 1);
  ASSERT_EQ(tracers().size(), 1u) << "a new object for every shot";
  ASSERT_TRUE(tracer) << "the first tracer is gone";
  EXPECT_EQ(tracers().front(), tracer.get());
  destroy(w.find("Plane"));
  w.tick();
  EXPECT_TRUE(tracers().empty()) << "the aircraft's tracers outlive it";
}

TEST(Aircraft, OffTheStretchOrShotDownItHoldsFire) {
  World off(aircraftScene(100, 0, {{"speedRangeMin", 300}, {"speedRangeMax", 600}, {"waitOver", 0}}));
  off.run(2);
  EXPECT_EQ(off.log.count("IsFire"), 0u);
  // Building this world points the static hooks and the player instance at it, so the checks on
  // the first world have to be finished by now.
  World down(aircraftScene(400, 0, {{"speedRangeMin", 300}, {"speedRangeMax", 600}, {"waitOver", 0}},
                           {{"aircraftHealth", 10}}));
  down.tick();
  down.get<AirCraftHealth>("Plane").ApplyDamage(30);
  // With waitOver 0 a shot may already have been logged in the first frame. Clearing here leaves
  // only what happens after the kill.
  down.log.clear();
  down.run(2);
  EXPECT_EQ(down.log.count("IsFire"), 0u);
}

// The second hit, at 0.5 s, does not restart the timer: the bar is still up at 0.95 s and gone at
// 1.05 s.
TEST(Aircraft, TheHealthBarHidesASecondAfterTheFirstOfTwoHits) {
  World w(aircraftScene(0, 0));
  SceneObject* bar = w.find("Plane/Bar");
  w.tick();
  EXPECT_FALSE(bar->activeSelf()) << "hidden until the first hit";
  AirCraftHealth& h = w.get<AirCraftHealth>("Plane");
  h.ApplyDamage(5);
  EXPECT_TRUE(bar->activeSelf());
  w.run(0.5);
  h.ApplyDamage(5);
  w.run(0.45);
  EXPECT_TRUE(bar->activeSelf());
  w.run(0.1);
  EXPECT_FALSE(bar->activeSelf());
  // The slider holds health as a fraction of 100: two hits of 5 leave 90, shown as 0.9. It keeps
  // its value while hidden.
  EXPECT_FLOAT_EQ(bar->getComponent<Slider>()->value(), 0.9f);
}

TEST(Aircraft, AKilledAircraftCountsOnceAndTumblesAway) {
  World w(aircraftScene(0, 20, Json::object(), {{"aircraftHealth", 10}, {"vSpeed", 12}}));
  w.tick();
  AirCraftHealth& h = w.get<AirCraftHealth>("Plane");
  h.ApplyDamage(30);
  // The second hit lands in the same frame, while the wreck still exists. It must not add to the
  // mission's counts, though it does push the wreck again: 12 + 12 gives the 24 checked below.
  h.ApplyDamage(30);
  EXPECT_EQ(w.mission.killedEnemies, 1);
  EXPECT_EQ(w.mission.xP, 100);
  EXPECT_EQ(w.mission.callEnemies, 1);
  EXPECT_EQ(w.mission.killedUI, 1);
  EXPECT_FALSE(h.isDestroyed);
  EXPECT_TRUE(w.find("Plane/Fire")->activeSelf());
  // A cart that stayed enabled would go on placing the plane on the path and override the motion
  // of its Rigidbody.
  EXPECT_FALSE(w.get<PathCart>("Plane").enabled()) << "the wreck leaves its path";
  EXPECT_EQ(w.log.count("Destroyed True"), 1u);
  Rigidbody& rb = w.get<Rigidbody>("Plane");
  const Vec3 spin = rb.angularVelocity();
  EXPECT_EQ(spin.x, 0);
  EXPECT_TRUE(spin.y >= 0 && spin.y <= 39 && spin.z >= 0 && spin.z <= 24);
  EXPECT_FLOAT_EQ(rb.velocity().z, 24) << "vSpeed forward at each lethal hit";
  const Vec3 at = w.find("Plane")->transform().position();
  w.tick(3);
  EXPECT_GT(w.find("Plane")->transform().position().z, at.z);
  w.run(3);
  EXPECT_EQ(w.find("Plane"), nullptr);
  EXPECT_EQ(w.mission.killedEnemies, 1);
}

TEST(Aircraft, TheBarKeepsHealthWithinZeroToAHundred) {
  World w(aircraftScene(0, 0, Json::object(), {{"aircraftHealth", 250}}));
  Slider& bar = w.get<Slider>("Plane/Bar");
  w.tick();
  AirCraftHealth& h = w.get<AirCraftHealth>("Plane");
  // The limit is applied during a frame and not at load: 250 in the scene data becomes 100 by the
  // end of the first tick, so larger values give no tougher aircraft.
  EXPECT_FLOAT_EQ(h.aircraftHealth, 100);
  // Written straight to the field, so no damage or kill handling runs and just the lower limit is
  // tested.
  h.aircraftHealth = -20;
  w.tick();
  EXPECT_FLOAT_EQ(h.aircraftHealth, 0);
  EXPECT_FLOAT_EQ(bar.value(), 0);
}

TEST(PlaneTowardTarget, StepsHalfAUnitEachFrameAndStopsThere) {
  World w(Json::array({object("Goal", Json::array(), Vec3(0, 0, 2)),
                       object("Plane", Json::array({Json{{"type", "PlaneTowardTarget"}, {"target", "Goal"}}}))}),
          false);
  w.tick(3);
  EXPECT_NEAR(w.find("Plane")->transform().position().z, 1.5f, 1e-5f);
  // Three steps of 0.5 reach 1.5 and the fourth lands on 2. The last two frames would show any
  // overshoot, hence the exact comparison.
  w.tick(3);
  EXPECT_EQ(w.find("Plane")->transform().position(), Vec3(0, 0, 2));
}

}  // namespace
}  // namespace fl::test
