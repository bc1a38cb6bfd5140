// What hits do: head shots by distance and cause, the kill camera on the last enemy, aircraft and
// helicopters, the team-match hit boxes, and the interface that mirrors health.
#include <gtest/gtest.h>

#include "game/enemies/vehicle_health.h"
#include "game/feedback/action_bullet.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/weapons/damage_events.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "weapon_world.h"

namespace fl::test {
namespace {

// The options come by value, so the caller's own stay unchanged. Weapons already in them are
// replaced by this one rifle.
RangeOptions semiRifle(RangeOptions o, Json overrides = Json::object()) {
  Json f = rifleFields();
  // No kick: these tests aim at a part and need the shot to go where the view points.
  f.update(Json{{"semiAuto", true}, {"damage", 25}, {"useWeaponKick", false}});
  // Applied last, so a test's own values win over the ones above, such as a damage of 100 in place
  // of 25.
  f.update(overrides);
  o.weapons = {{"Rifle", f}};
  return o;
}

// Fires one shot. The press needs a frame to reach the input state, hence three ticks, and a
// semi-automatic weapon doesn't fire again while the button stays down. The two ticks after the
// release let the weapon see it, so the next call counts as a new press.
void shoot(Range& r) {
  r.holdFire();
  r.tick(3);
  r.releaseFire();
  r.tick(2);
}

TEST(Hits, AKillingHeadHitCountsAsAHeadShotOnlyFromCloserThanFifteen) {
  for (float distance : {14.0f, 16.0f}) {
    RangeOptions o;
    o.soldier = true;
    o.soldierDistance = distance;
    o.soldierHitPoints = 50;  // one head hit (25 x 4) kills
    Range r(semiRifle(o));
    r.run(2.5);
    shoot(r);
    // The two distances lie one unit on either side of the limit. Both shots kill, so the distance
    // alone decides the head shot, in the part's state and in the reported kill line alike.
    const bool close = distance < 15;
    EXPECT_LE(r.soldier()->hitPoints, 0) << distance;
    EXPECT_EQ(r.part("Head")->headShotState, close) << distance;
    EXPECT_EQ(r.lines.back(), std::string("kill Soldier headshot=") + (close ? "1" : "0")) << distance;
  }
}

TEST(Hits, HeadShotsNeverByExplosionAndOncePerPartUntilItIsEnabledAgain) {
  RangeOptions o;
  o.soldier = true;
  // At 5 the soldier is well within head-shot range, so the explosion is the one thing that can
  // refuse the head shot below.
  o.soldierDistance = 5;
  o.soldierHitPoints = 10;
  Range r(o = semiRifle(o));
  r.run(0.5);
  LocationDamage& head = *r.part("Head");
  Transform& cam = Camera::main()->transform();
  // The last two arguments say that the player caused the hit and that it was an explosion. The
  // soldier dies of it, but the part records no head shot.
  head.ApplyDamage(100, forward, cam.position(), &cam, true, true);
  EXPECT_LE(r.soldier()->hitPoints, 0);
  EXPECT_FALSE(head.headShotState);
  // Hitting the dead soldier's head again scores nothing: the hit did not kill.
  head.ApplyDamage(100, forward, cam.position(), &cam, true, false);
  EXPECT_FALSE(head.headShotState);

  // A fresh soldier on the same part: one head shot, and only one.
  NpcDamage& npc = *r.soldier();
  // Both fields have to be reset: the soldier must count as alive and have few enough points for
  // the next hit to kill, since a head shot needs a killing hit.
  npc.dead = false;
  npc.hitPoints = 10;
  head.ApplyDamage(100, forward, cam.position(), &cam, true, false);
  EXPECT_TRUE(head.headShotState);
  // Switching the part off and on clears its state, which readies the same part for its next
  // soldier.
  head.gameObject().setActive(false);
  head.gameObject().setActive(true);
  EXPECT_FALSE(head.headShotState);
}

TEST(Hits, BodyPartScalesThePlayersDamageOnly) {
  RangeOptions o;
  o.soldier = true;
  Range r(semiRifle(o));
  r.run(0.5);
  LocationDamage& head = *r.part("Head");
  Transform& cam = Camera::main()->transform();
  // The same 10 points are dealt twice. Not from the player they count once, 100 - 10 = 90. From
  // the player the head multiplies them by 4, 90 - 40 = 50.
  head.ApplyDamage(10, forward, cam.position(), &cam, false, false);
  EXPECT_FLOAT_EQ(r.soldier()->hitPoints, 90);
  head.ApplyDamage(10, forward, cam.position(), &cam, true, false);
  EXPECT_FLOAT_EQ(r.soldier()->hitPoints, 50);
}

TEST(Hits, APartWithoutItsSoldierSaysSoAndTakesNothing) {
  RangeOptions o;
  o.soldier = true;
  Range r(semiRifle(o));
  r.run(0.5);
  LocationDamage& head = *r.part("Head");
  // Cuts the link from the part to its soldier while both stay in the scene, so the soldier's
  // untouched 100 can still be read at the end.
  head.AIComponent.reset();
  LogCapture log;
  head.ApplyDamage(10, forward, Vec3(0), nullptr, true, false);
  EXPECT_TRUE(log.containsSubstring("NPC body part hit without reference to its main AI.cs script component"));
  EXPECT_FLOAT_EQ(r.soldier()->hitPoints, 100);
}

// The kill camera: the last enemy of a wave-managed mission, hit from farther than 15.
struct KillCamera : ::testing::Test {
  // Held by pointer so that a test can call open more than once and get a new world each time.
  std::unique_ptr<Range> r;
  void open(float distance, bool last, const char* bullet = "KillBullet") {
    RangeOptions o;
    o.soldier = true;
    o.soldierDistance = distance;
    // The kill camera asks the wave manager whether this is the last enemy, so these worlds have
    // that in place of the level controller.
    o.levelController = false;
    o.waveManager = true;
    r = std::make_unique<Range>(semiRifle(o));
    r->engine().scenes().templates().add(
        "KillBullet", Json{{"name", "KillBullet"}, {"components", Json::array({Json{{"type", "ActionBullet"}}})}});
    r->engine().scenes().templates().add("Pebble", Json{{"name", "Pebble"}});
    setField(r->held(), "bulletSlow", bullet);
    // The instance exists once the Range has built its scene, so this has to come after the
    // construction and before the shot.
    LevelManager::instance->isLast = last;
    r->run(2.5);
  }
  // The time scale is global and the kill camera leaves it at 0. Restoring it here also covers a
  // test that stops early at a failed assertion, so time doesn't stand still in the next one.
  void TearDown() override { Time::setTimeScale(1); }
};

TEST_F(KillCamera, TheLastEnemyFromAfarStopsTimeAndTheBulletCarriesTheDamage) {
  open(20, true);
  shoot(*r);
  EXPECT_EQ(Time::timeScale(), 0);
  // The shot has landed but its damage is held back for the bullet, so the soldier still has all
  // his points.
  EXPECT_FLOAT_EQ(r->soldier()->hitPoints, 100);
  ActionBullet* bullet = r->engine().findObjectOfType<ActionBullet>();
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->target.get(), &r->part("Head")->transform());
  EXPECT_EQ(bullet->player.get(), &r->held().transform());
  EXPECT_TRUE(r->held().slowMoActivated);

  // Once per weapon: the next long shot damages at once.
  Time::setTimeScale(1);
  r->run(0.5);
  shoot(*r);
  EXPECT_LT(r->soldier()->hitPoints, 100);
  // Still one bullet, so the second shot made none of its own.
  EXPECT_EQ(r->engine().findObjectsOfType<ActionBullet>().size(), 1u);
}

TEST_F(KillCamera, CloseOrNotTheLastEnemyDamagesAtOnce) {
  // Each half breaks one condition and keeps the other: 12 is too close though the enemy is the
  // last, and at 20 the distance is enough but the enemy is not the last.
  open(12, true);
  shoot(*r);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_LT(r->soldier()->hitPoints, 100);
  open(20, false);
  shoot(*r);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_LT(r->soldier()->hitPoints, 100);
}

// Without a kill-camera bullet to carry it, the last long shot lands at once: nothing would ever
// give time back.
TEST_F(KillCamera, AWeaponWithoutAKillBulletDamagesAtOnceAndKeepsTimeRunning) {
  // The two cases are a weapon with no bullet set and one whose bullet lacks the ActionBullet
  // component. Both must fall back to plain damage, and the second must not leave its object in
  // the scene.
  for (const char* bullet : {"", "Pebble"}) {
    SCOPED_TRACE(bullet);
    open(20, true, bullet);
    EXPECT_EQ(r->held().bulletSlow.valid(), *bullet != 0);
    shoot(*r);
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_LT(r->soldier()->hitPoints, 100);
    r->run(0.1);
    EXPECT_EQ(r->engine().findObjectsOfType<ActionBullet>().size(), 0u);
    EXPECT_EQ(r->engine().find("Pebble"), nullptr);
  }
}

// The target stands straight ahead at a height of 1.65, on the line of the level view, so a shot
// without kick meets it. The layer is the caller's choice because the hit is sorted by it.
Json target(const char* name, int layer, Json components, float z = 6) {
  return Json{{"name", name}, {"layer", layer}, {"position", {0, 1.65, z}}, {"components", std::move(components)}};
}

TEST(Hits, AircraftTakeHalfWhatHelicoptersTake) {
  struct Case {
    const char* type;
    float health;
  };
  // One shot of 100 against 1000 points leaves the helicopter 900. The aircraft takes half, 50,
  // and keeps 950.
  for (const Case& c : {Case{"HeliHealth", 900}, Case{"AirCraftHealth", 950}}) {
    RangeOptions o;
    // The two components name their health differently, so both the field to set and the component
    // to read depend on the type.
    const char* field = std::string(c.type) == "HeliHealth" ? "heliHealth" : "aircraftHealth";
    o.extraObjects = {target("Vehicle", Layers::Aircraft,
                             Json::array({Json{{"type", "BoxCollider"}}, Json{{"type", c.type}, {field, 1000}}}))};
    Range r(semiRifle(o, {{"damage", 100}}));
    r.run(2.5);
    shoot(r);
    SceneObject* v = r.find("Vehicle");
    const float health = std::string(c.type) == "HeliHealth" ? v->getComponent<HeliHealth>()->heliHealth
                                                              : v->getComponent<AirCraftHealth>()->aircraftHealth;
    EXPECT_FLOAT_EQ(health, c.health) << c.type;
  }
}

TEST(Hits, TeamMatchHitBoxesTakeAFixedFourAndCreditThePlayer) {
  struct Case {
    float health, multiplier;
    bool byPlayer, headShot;
  };
  // The hit takes 4 times the multiplier: 100 - 4 = 96, 25 - 4 = 21 and 100 - 80 = 20. All three
  // soldiers survive, yet the last two hits already mark the player, so that a death which follows
  // is credited to him.
  const Case cases[] = {
      {100, 1, false, false},  // a body hit on a healthy soldier
      {25, 1, true, false},    // nearly dead: the player gets the kill
      {100, 20, true, true},   // the head box
  };
  for (const Case& c : cases) {
    RangeOptions o;
    o.teamMatch = true;
    o.levelController = false;
    Json enemy{{"name", "Enemy"}, {"tag", "Enemy"}, {"position", {0, 0, 8}},
               {"components", Json::array({Json{{"type", "SoldierHealth"}, {"health", c.health}}})},
               {"children", Json::array({Json{{"name", "Box"}, {"position", {0, 1.65, 0}},
                                             {"components", Json::array({Json{{"type", "BoxCollider"}},
                                                                         Json{{"type", "HitBox"},
                                                                              {"damageMultiplier", c.multiplier}}})}}})}};
    // The mission controller's killer badge: hidden, its image off.
    Json badge{{"name", "Killer badge"}, {"active", false},
               {"components", Json::array({Json{{"type", "Image"}, {"enabled", false}}})}};
    Json mission{{"name", "Mission"},
                 {"components", Json::array({Json{{"type", "GameManager"}, {"killerBadge", "Killer badge"}}})}};
    o.extraObjects = {enemy, badge, mission};
    // The weapon's damage is set to 55 so that a hit box using it in place of the fixed 4 would
    // show at once in the health below.
    Range r(semiRifle(o, {{"damage", 55}}));
    r.run(2.5);
    shoot(r);
    SoldierHealth& h = *r.find("Enemy")->getComponent<SoldierHealth>();
    EXPECT_FLOAT_EQ(h.health, c.health - 4 * c.multiplier);
    EXPECT_EQ(h.hitByPlayer, c.byPlayer);
    EXPECT_EQ(h.headShot, c.headShot);
    // A hit that credits the player switches the badge's image on; only the kill shows the badge.
    SceneObject& shownBadge = *GameManager::instance->killerBadge;
    EXPECT_FALSE(shownBadge.activeSelf()) << "no kill yet";
    EXPECT_EQ(shownBadge.getComponent<Image>()->enabled(), c.byPlayer);
  }
}

TEST(Hits, HealthBarShowsAndClampsThePlayersHealth) {
  RangeOptions o;
  o.extraObjects = {Json{{"name", "Bar"},
                         {"components", Json::array({Json{{"type", "Slider"}, {"maxValue", 100}},
                                                     Json{{"type", "Text"}},
                                                     Json{{"type", "HealthBar"}, {"slider", "Bar"},
                                                          {"healthText", "Bar"}, {"fPSPlayer", "Player"}}})}}};
  Range r(semiRifle(o));
  struct Case {
    float set, kept;
    const char* text;
  };
  // The bar writes the limited value back to the player, so 150 becomes 100 and -5 becomes 0 in
  // hitPoints as well as in the text. A fraction such as 37.5 is shown unrounded.
  for (const Case& c : {Case{150, 100, "100"}, Case{37.5f, 37.5f, "37.5"}, Case{-5, 0, "0"}}) {
    r.player().hitPoints = c.set;
    r.tick();
    EXPECT_FLOAT_EQ(r.player().hitPoints, c.kept);
    EXPECT_EQ(r.find("Bar")->getComponent<Text>()->text, c.text);
  }
}

TEST(DamageEvents, CallbackCountsDownAndDiesOnce) {
  Engine e;
  SceneObject& o = e.createObject("Target");
  bl_DamageCallback& cb = o.addComponent<bl_DamageCallback>();
  std::vector<float> damages;
  int deaths = 0;
  // The events are static and these listeners hold references to locals of this test, so they have
  // to be cleared before it returns. Otherwise a later event would call into variables that are
  // gone.
  bl_DamageDelegate::OnDamageEvent.add([&](const bl_DamageInfo& i) { damages.push_back(i.Damage); });
  bl_DamageDelegate::OnDieEvent.add([&] { ++deaths; });
  // The first hit leaves the target alive and the second kills it, with Health held at 0 and not
  // below. The third finds it dead and raises neither event, so there are two damages and one
  // death.
  cb.OnDamage(bl_DamageInfo(60));
  cb.OnDamage(bl_DamageInfo(60));
  cb.OnDamage(bl_DamageInfo(60));
  EXPECT_EQ(damages, (std::vector<float>{60, 60}));
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(cb.isDie);
  EXPECT_EQ(cb.Health, 0);
  bl_DamageDelegate::OnDamageEvent.clear();
  bl_DamageDelegate::OnDieEvent.clear();
  // Raising with nobody listening is fine.
  bl_DamageDelegate::NewEntry(bl_IndicatorInfo(Vec3(1, 0, 0)));
  // Built from a direction alone, the indicator takes its defaults for the rest. The colour starts
  // white with an alpha of 0, fully transparent.
  bl_IndicatorInfo info(Vec3(0, 0, 1));
  EXPECT_FLOAT_EQ(info.TimeToShow, 7);
  EXPECT_FLOAT_EQ(info.PivotSize, 20);
  EXPECT_EQ(info.Color, (Color{1, 1, 1, 0}));
}

}  // namespace
}  // namespace fl::test
