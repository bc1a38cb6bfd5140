// Soldiers of two teams in the small arena: they find each other, fight to the end, hold fire
// behind walls and with their guns off, and fight the same fight under the same seed.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "arena.h"

namespace fl::test {
namespace {

class Fight : public ::testing::Test {
 protected:
  // The hook is static and the tests' lambdas capture their locals by reference, so it must not
  // outlive the test that set it.
  void TearDown() override { SoldierHealth::deathHook = nullptr; }
};

// Two teams of `n` facing each other across the open floor (a pillar in the middle).
ArenaSpec teams(int n, uint64_t seed = 1) {
  ArenaSpec a;
  a.seed = seed;
  for (int i = 0; i < n; ++i) {
    // Columns stand 3 apart from x = -4.5, so a team of four is at -4.5, -1.5, 1.5 and 4.5. Each
    // Blue has a Red straight opposite, 28 away.
    const float x = -4.5f + 3.0f * static_cast<float>(i);
    a.soldiers.push_back({"Blue " + std::to_string(i + 1), 0, {x, 0, -14}, 0});
    a.soldiers.push_back({"Red " + std::to_string(i + 1), 1, {x, 0, 14}, 180});
  }
  a.walls.push_back({{0, 1.5f, 0}, {2, 3, 2}});
  a.cover = {{-8, 0, -6}, {8, 0, -6}, {-8, 0, 6}, {8, 0, 6}};
  return a;
}

TEST_F(Fight, TeamsOfTwoToFourFightUntilOneSideIsDownAndEachDeathIsNoticedOnce) {
  for (int n : {2, 3, 4}) {
    std::map<std::string, int> notices;
    // Each pass installs a hook for its own map before the arena exists, so no death of that fight
    // goes uncounted. Soldiers are keyed by name, which is unique within an arena.
    SoldierHealth::deathHook = [&](SoldierHealth& h) { ++notices[h.name()]; };
    Arena a(teams(n));
    // 90 s is a generous limit; a fight still undecided by then fails the test instead of hanging
    // it.
    const double took = a.runUntil(90, [&] { return a.alive(0) == 0 || a.alive(1) == 0; });
    EXPECT_LT(took, 90) << n << " a side: the fight never ended";
    EXPECT_TRUE(a.alive(0) == 0 || a.alive(1) == 0) << n;
    // Counted from the survivors, independently of the hook, so the map's size can be checked
    // against it. One side is wholly down, hence at least n dead.
    const int dead = 2 * n - a.alive(0) - a.alive(1);
    EXPECT_GE(dead, n);
    EXPECT_EQ(static_cast<int>(notices.size()), dead) << n;
    for (const auto& [name, count] : notices) EXPECT_EQ(count, 1) << name;
    // The dead stay where they fell and are no longer shot at or shooting.
    a.run(3);
    // Checked after three more seconds, so that a late second notice or a brain that wakes again
    // would show.
    for (const auto& [name, count] : notices) {
      EXPECT_FALSE(a.brain(name).isActiveAndEnabled()) << name;
      EXPECT_EQ(a.health(name).deathNotices, 1) << name;
    }
  }
}

TEST_F(Fight, ADeadSoldierIsNotNoticedAgainAndBlockedDamageIsNotTaken) {
  int notices = 0;
  SoldierHealth::deathHook = [&](SoldierHealth&) { ++notices; };
  ArenaSpec spec;
  // The last argument leaves out the navmesh agent; the two empty objects before it only fill the
  // brain and gun overrides.
  spec.soldiers.push_back({"Red 1", 1, {0, 0, 5}, 0, Json::object(), Json::object(), false});
  Arena a(spec);
  SoldierHealth& h = a.health("Red 1");
  h.damageBlocked = true;
  // Unblocked, this would be 10 * 20 = 200 damage and kill at once.
  a.object("Red 1/Head").getComponent<HitBox>()->Damage(10);
  EXPECT_FLOAT_EQ(h.health, 100);
  h.damageBlocked = false;
  a.object("Red 1/Chest").getComponent<HitBox>()->Damage(4);
  EXPECT_FLOAT_EQ(h.health, 80) << "the chest multiplies by five";
  // The head multiplies by twenty: 4 * 20 = 80 takes exactly the health that is left, so reaching
  // 0 already counts as dead.
  a.object("Red 1/Head").getComponent<HitBox>()->Damage(4);
  EXPECT_FLOAT_EQ(h.health, 0);
  EXPECT_TRUE(h.dead);
  // Both ways in are tried on the dead soldier, the health directly and through a hit box; neither
  // may raise the notice count.
  h.Damage(50);
  a.object("Red 1/Chest").getComponent<HitBox>()->Damage(4);
  EXPECT_EQ(notices, 1);
  EXPECT_FLOAT_EQ(h.health, 0) << "a dead soldier takes no more damage";
  EXPECT_FALSE(a.object("Red 1/Chest").getComponent<Collider>()->enabled()) << "the body no longer takes shots";
}

TEST_F(Fight, AWallBetweenThemHoldsTheirFireUntilItIsGone) {
  ArenaSpec spec;
  spec.soldiers.push_back({"Blue 1", 0, {0, 0, -6}, 0, Json::object(), Json::object(), false});
  spec.soldiers.push_back({"Red 1", 1, {0, 0, 6}, 180, Json::object(), Json::object(), false});
  // 6 wide and 4 high across the middle, so it covers the straight line between two soldiers who
  // cannot walk round it.
  spec.walls.push_back({{0, 2, 0}, {6, 4, 0.5f}});
  Arena a(spec);
  a.run(4);
  // canSee() is asked afresh while targetVisible is what the brain last noted; both must agree
  // that the wall hides the enemy.
  EXPECT_FALSE(a.brain("Blue 1").canSee(*a.object("Red 1").getComponent<TacticalTarget>()));
  EXPECT_FALSE(a.brain("Blue 1").targetVisible);
  EXPECT_EQ(a.gun("Blue 1").shotsFired + a.gun("Red 1").shotsFired, 0);
  EXPECT_EQ(a.brain("Blue 1").target.get(), a.object("Red 1").getComponent<TacticalTarget>())
      << "an enemy out of sight is still the one to head for";

  a.object("Level/Wall 0").setActive(false);
  // Long enough for the brain to look again, and the shots are only asked for after one more
  // second, which leaves room for the reaction time.
  a.run(0.3);
  EXPECT_TRUE(a.brain("Blue 1").targetVisible);
  a.run(1);
  EXPECT_GT(a.gun("Blue 1").shotsFired, 0);
  EXPECT_GT(a.gun("Red 1").shotsFired, 0);
}

TEST_F(Fight, TheFirstShotWaitsForTheReactionTimeAndGunsOffFireNothing) {
  ArenaSpec spec;
  Json slow{{"reactionTime", 1.5}, {"perceptionPeriod", 0.1}};
  spec.soldiers.push_back({"Blue 1", 0, {0, 0, -6}, 0, slow, Json::object(), false});
  spec.soldiers.push_back({"Red 1", 1, {0, 0, 6}, 180, slow, Json::object(), false});
  Arena a(spec);
  // The arena has run a single frame so far, far less than the 1.5 s reaction time, so neither gun
  // can have fired before it is switched off.
  a.gun("Blue 1").SwitchOff();
  a.gun("Red 1").SwitchOff();
  a.run(5);
  EXPECT_TRUE(a.brain("Blue 1").targetVisible) << "they see each other and aim...";
  EXPECT_EQ(a.gun("Blue 1").shotsFired + a.gun("Red 1").shotsFired, 0) << "...but hold their fire";
  EXPECT_FLOAT_EQ(a.health("Blue 1").health, 100);
  EXPECT_FLOAT_EQ(a.health("Red 1").health, 100);

  // Switched back on, they fire at once: the target has long been in sight.
  a.gun("Blue 1").SwitchOn();
  // Two frames are enough only because the reaction time ran out during the 5 s with the guns off.
  // Exactly one shot also shows that the held fire was not saved up.
  a.tick(2);
  EXPECT_EQ(a.gun("Blue 1").shotsFired, 1);

  // A new target in sight waits the reaction time again.
  a.gun("Red 1").SwitchOn();
  SceneObject& blue = a.object("Blue 1");
  // Blue stops shooting so that Red stays unharmed while its wait is measured.
  a.gun("Blue 1").SwitchOff();
  blue.setActive(false);
  a.run(1);
  // No frame runs between switching Red's gun on and taking Blue out of the scene, so Red never
  // has a moment to fire.
  const int before = a.gun("Red 1").shotsFired;
  EXPECT_EQ(before, 0) << "a soldier gone from the scene is no target";
  blue.setActive(true);
  const double seen = Time::time();
  const double waited = a.runUntil(5, [&] { return a.gun("Red 1").shotsFired > before; });
  // The lower bound forgives about a frame of rounding. The upper one leaves 0.3 s for the
  // perception period of 0.1 s and the frames round it.
  EXPECT_GE(waited, 1.5 - 0.02);
  EXPECT_LT(waited, 1.5 + 0.3) << "from " << seen;
}

// What the fight looked like: where everyone ended, their health and how much they fired.
std::string trace(uint64_t seed) {
  // Builds a whole new arena per call, so two traces share nothing but the seed and what the
  // program keeps globally.
  Arena a(teams(3, seed));
  std::ostringstream out;
  a.run(12);
  for (const char* side : {"Blue ", "Red "})
    for (int i = 1; i <= 3; ++i) {
      const std::string n = side + std::to_string(i);
      const Vec3 p = a.object(n).transform().position();
      // Positions go in as printed text, so the traces compare at the stream's default precision
      // of six significant digits.
      out << n << ' ' << p.x << ' ' << p.z << ' ' << a.health(n).health << ' ' << a.gun(n).shotsFired << '\n';
    }
  return out.str();
}

TEST_F(Fight, TheSameSeedFightsTheSameFight) {
  const std::string first = trace(7);
  // A difference here means that something outside the seed steers the fight, such as state left
  // over from the first arena.
  EXPECT_EQ(trace(7), first);
  EXPECT_NE(trace(8), first) << "the spread and the timing come from the seed";
}

TEST_F(Fight, AReloadingSoldierTakesTheCoverThatHidesItFromItsTarget) {
  ArenaSpec spec;
  Json quick{{"reactionTime", 0.1}};
  // Three shots empty the magazine soon, and a reload of 6 s leaves time to walk to the cover and
  // be seen there.
  spec.soldiers.push_back({"Blue 1", 0, {0, 0, -8}, 0, quick, Json{{"magazineSize", 3}, {"reloadTime", 6}}});
  spec.soldiers.push_back({"Red 1", 1, {0, 0, 8}, 180, quick, Json::object(), false});
  // A crate to the left hides its far side from the red soldier; the open point is nearer.
  spec.walls.push_back({{-5, 1, -6}, {2, 2, 1}});
  // From Blue at (0, -8) the open point is 2 away and the one behind the crate about 5. Choosing
  // "Cover 1" therefore shows that being hidden from the target outweighs being near.
  spec.cover = {{2, 0, -8}, {-5, 0, -7.5f}};
  Arena a(spec);
  // Red must neither kill Blue nor die, or there would be no reload to watch and no target to hide
  // from.
  a.gun("Red 1").SwitchOff();
  a.health("Red 1").damageBlocked = true;
  a.runUntil(5, [&] { return a.gun("Blue 1").reloading; });
  ASSERT_TRUE(a.gun("Blue 1").reloading);
  // The brain gets one more frame to answer the reload, as it may have run before the gun in the
  // frame where reloading began.
  a.tick();
  EXPECT_EQ(a.brain("Blue 1").state, SoldierState::TakeCover);
  EXPECT_EQ(a.brain("Blue 1").cover.get(), a.object("Cover 1").getComponent<CoverPoint>());
  // Shorter than the 6 s reload, so Blue is still in cover when its position is checked.
  a.run(5);
  EXPECT_LT(glm::distance(a.object("Blue 1").transform().position(), Vec3(-5, 0, -7.5f)), 1.0f);
  a.runUntil(3, [&] { return !a.gun("Blue 1").reloading; });
  a.tick();
  EXPECT_FALSE(a.gun("Blue 1").reloading);
  EXPECT_NE(a.brain("Blue 1").state, SoldierState::TakeCover);
  EXPECT_EQ(a.object("Cover 1").getComponent<CoverPoint>()->occupant.get(), nullptr) << "the cover is free again";
}

TEST_F(Fight, FollowersKeepNearTheirCaptainAndFlankersGoWideOfItsTarget) {
  ArenaSpec spec;
  Json squadOf{{"type", "SquadFollower"}, {"captain", "Blue 1"}};
  Json flanker = squadOf;
  flanker["role"] = "Flanker";
  // With an empty magazine nobody can shoot, so no death changes the squad while its movement is
  // measured.
  Json noFire{{"magazineSize", 0}};
  spec.soldiers.push_back({"Blue 1", 0, {0, 0, -15}, 0, Json{{"engageRange", 4}}, noFire, true,
                           Json::array({Json{{"type", "SquadCaptain"}}})});
  spec.soldiers.push_back({"Blue 2", 0, {6, 0, -17}, 0, Json::object(), noFire, true, Json::array({squadOf})});
  spec.soldiers.push_back({"Blue 3", 0, {-3, 0, -17}, 0, Json{{"engageRange", 4}}, noFire, true, Json::array({flanker})});
  spec.soldiers.push_back({"Red 1", 1, {0, 0, 15}, 180, Json::object(), noFire, false});
  // Hides Red from the squad's approach, so the states come from the squad's roles and not from an
  // enemy in sight.
  spec.walls.push_back({{0, 2, 10}, {10, 4, 0.5f}});
  Arena a(spec);
  ASSERT_EQ(a.object("Blue 2").getComponent<SquadFollower>()->captain.get(),
            a.object("Blue 1").getComponent<SquadCaptain>());
  a.run(1);
  EXPECT_EQ(a.brain("Blue 2").state, SoldierState::Follow);
  EXPECT_EQ(a.brain("Blue 3").state, SoldierState::Flank);
  double widest = 0;
  // Eight seconds at 60 frames a second. The follower's distance is checked only after frame 120,
  // which gives it two seconds to close up.
  for (int i = 0; i < 8 * 60; ++i) {
    a.tick();
    const Vec3 lead = a.object("Blue 1").transform().position();
    const Vec3 follower = a.object("Blue 2").transform().position();
    if (i > 120) {
      EXPECT_LT(glm::distance(lead, follower), 9.0f) << "at frame " << i;
    }
    // Blue 3 starts at x = -3 and the captain at x = 0, so a widest offset above 5 means it moved
    // outwards and not just ahead.
    widest = std::max(widest, static_cast<double>(std::fabs(a.object("Blue 3").transform().position().x)));
  }
  EXPECT_GT(widest, 5.0) << "the flanker leaves the captain's line to the target";

  // Without its captain a follower goes for the enemy itself.
  a.health("Blue 1").Damage(1000);
  a.tick(2);
  EXPECT_EQ(a.brain("Blue 2").state, SoldierState::Advance);
}

}  // namespace
}  // namespace fl::test
