// Campaign soldiers in a small yard: sight, reaction and spread, walls, death, orders and seeds.
#include <gtest/gtest.h>

#include <cmath>

#include "game/weapons/location_damage.h"
#include "soldier_field.h"

namespace fl::test {
namespace {

Json holdOrders() { return Json{{"holdPosition", true}}; }

// At yaw 90 the soldier looks along +X while the player is at the origin, straight along -Z, so
// the turn to make is 90 degrees.
TEST(NpcAi, TurnsToThePlayerWaitsItsReactionTimeThenHurtsHim) {
  // Standing 20 m off, looking away along +X.
  Yard y({.soldiers = {{.name = "S", .position = Vec3(0, 0, 20), .yaw = 90, .orders = holdOrders()}}});
  NpcAi& ai = y.ai("S");
  ASSERT_TRUE(y.runUntil([&] { return ai.canSee; }, 2));
  const double sawAt = ai.sightSince;
  // Sight comes before the turn is done: at the first frame with canSee the soldier is still more
  // than 45 degrees off.
  EXPECT_GT(ai.facingError(), 45);
  ASSERT_TRUE(y.runUntil([&] { return ai.shotsFired > 0; }, 3));
  // The reaction time counts from sightSince, not from the start of the test; 1e-6 allows for
  // rounding.
  EXPECT_GE(ai.firstShotTime - sawAt, ai.reactionTime - 1e-6);
  EXPECT_LE(ai.facingError(), ai.aimTolerance);
  EXPECT_LT(glm::length(ai.transform().position() - Vec3(0, 0, 20)), 0.2f);  // held its place

  y.runUntil([&] { return ai.shotsHit > 0; }, 10);
  PlayerController& p = y.player();
  EXPECT_LT(p.hitPoints, 100);
  EXPECT_EQ(p.lastAttacker.get(), &ai.transform());
}

// With no spread at least 99 % of the shots must hit at 30 m; with a spread of 8 at most half may.
// At 40 shots the first bound leaves no room for a miss, since 39 / 40 is 0.975.
TEST(NpcAi, SpreadDecidesHowManyShotsFindThePlayer) {
  struct Case {
    float spread;
    float distance;
    double minShare, maxShare;
  };
  for (const Case& c : {Case{0, 30, 0.99, 1.0}, Case{8, 30, 0.0, 0.5}}) {
    Yard y({.soldiers = {{.name = "S", .position = Vec3(0, 0, c.distance), .orders = holdOrders()}}});
    NpcAi& ai = y.ai("S");
    ai.spread = c.spread;
    y.player().hitPoints = 1e6f;  // the test needs many shots
    y.player().maximumHitPoints = 1e6f;
    y.runUntil([&] { return ai.shotsFired >= 40; }, 60);
    // This also stops the test before the division below if no shot was fired.
    ASSERT_GE(ai.shotsFired, 40) << "spread " << c.spread;
    const double share = double(ai.shotsHit) / ai.shotsFired;
    EXPECT_GE(share, c.minShare) << "spread " << c.spread;
    EXPECT_LE(share, c.maxShare) << "spread " << c.spread;
  }
}

TEST(NpcAi, AWallBetweenThemKeepsTheGunSilent) {
  struct Case {
    float wallHeight;
    bool fires;
  };
  // Each wall is centred at half its height, so it stands on the ground: one reaches from 0 to 4 m
  // and hides the player, the other ends at 0.6 m and can be fired over.
  for (const Case& c : {Case{4, false}, Case{0.6f, true}}) {
    Yard y({.soldiers = {{.name = "S", .position = Vec3(0, 0, 15), .orders = holdOrders()}},
            .extraObjects = Json::array({wall("Wall", Vec3(0, c.wallHeight / 2, 7), Vec3(10, c.wallHeight, 0.5f))})});
    NpcAi& ai = y.ai("S");
    y.run(5);
    EXPECT_EQ(ai.shotsFired > 0, c.fires) << "wall " << c.wallHeight;
    // Behind the high wall the player must be unhurt. Over the low one he is hurt exactly when a
    // shot has hit, so a round of misses passes too.
    EXPECT_EQ(y.player().hitPoints < 100, c.fires && ai.shotsHit > 0) << "wall " << c.wallHeight;
    EXPECT_GT(ai.sightTests, 10);  // it kept looking
  }
}

TEST(NpcAi, ADeadSoldierStopsAndIsCountedOnceHoweverOftenHit) {
  int kills = 0;
  NpcDamage::killHook = [&](NpcDamage& d) {
    // The counted flag is kept on the soldier's own receiver, so another call for the same body
    // would not raise kills.
    if (!d.counted) ++kills;
    d.counted = true;
  };
  Yard y({.soldiers = {{.name = "S", .position = Vec3(0, 0, 30)}}});
  NpcAi& ai = y.ai("S");
  NavMeshAgent* agent = ai.agent.get();
  ASSERT_NE(agent, nullptr);
  y.runUntil([&] { return ai.shotsFired > 0; }, 5);
  LocationDamage* head = y.soldier("S").transform().find("Head")->gameObject().getComponent<LocationDamage>();
  ASSERT_NE(head, nullptr);
  const Vec3 from = y.player().transform().position();
  // The blows are a frame apart, so the later ones reach a soldier who is already dead.
  for (int i = 0; i < 6; ++i) {
    head->ApplyDamage(60, Vec3(0, 0, 1), from, &y.player().transform(), true, false);
    y.tick();
  }
  EXPECT_EQ(kills, 1);
  EXPECT_TRUE(y.body("S").dead);
  EXPECT_FALSE(ai.enabled());
  EXPECT_FALSE(agent->enabled());
  // Shots and place are noted after the death, then compared three seconds later. The position
  // check has half a metre of play and looks at z alone, the axis towards the player.
  const int shots = ai.shotsFired;
  const Vec3 at = ai.transform().position();
  y.run(3);
  EXPECT_EQ(ai.shotsFired, shots);
  EXPECT_LT(std::fabs(ai.transform().position().z - at.z), 0.5f);  // it did not walk on
  NpcDamage::killHook = nullptr;
}

TEST(NpcAi, OrdersDecideWhereItFightsFrom) {
  // The start is about 31 m from the player and the cover about 17 m. Both are beyond the
  // engageRange of 12 set below, so holding or taking cover must win over closing in.
  const Vec3 start(8, 0, 30);
  const Vec3 cover(-6, 0, 16);
  struct Case {
    const char* what;
    Json orders;
  };
  // The cover path begins with Level because the yard puts its extra objects under that node.
  for (const Case& c : {Case{"hold", holdOrders()},
                        Case{"cover", Json{{"takeCover", true}, {"coverPoints", Json::array({"Level/Cover"})}}},
                        Case{"advance", Json::object()}}) {
    Yard y({.soldiers = {{.name = "S", .position = start, .yaw = 180, .orders = c.orders}},
            .extraObjects = Json::array({marker("Cover", cover)})});
    NpcAi& ai = y.ai("S");
    ai.engageRange = 12;
    y.player().hitPoints = 1e6f;
    y.run(8);
    const Vec3 at = ai.transform().position();
    if (std::string(c.what) == "hold") {
      EXPECT_LT(glm::length(at - start), 0.2f);
    } else if (std::string(c.what) == "cover") {
      EXPECT_EQ(ai.state, NpcAiState::InCover);
      EXPECT_LT(glm::length(Vec3(at.x - cover.x, 0, at.z - cover.z)), 0.8f);
    } else {
      const float d = glm::length(Vec3(at.x, 0, at.z));
      // Without orders the soldier walks in from 31 m until it is within 12.5 m, but must not come
      // as close as 3 m.
      EXPECT_LE(d, ai.engageRange + 0.5f);
      EXPECT_GT(d, 3);
      EXPECT_EQ(ai.state, NpcAiState::Fighting);
    }
    EXPECT_GT(ai.shotsFired, 0) << c.what;
  }
}

TEST(NpcAi, ASeedDecidesTheWholeFight) {
  auto fight = [](uint64_t seed) {
    Yard y({.seed = seed,
            .soldiers = {{.name = "A", .position = Vec3(-6, 0, 25)},
                         {.name = "B", .position = Vec3(6, 0, 28)},
                         {.name = "C", .position = Vec3(0, 0, 35), .orders = holdOrders()}}});
    y.player().hitPoints = 1e6f;
    std::vector<float> trace;
    // Six seconds at 60 frames make 360 steps. Each adds seven numbers, the player's hit points
    // and then x and z of three soldiers, 2520 in all.
    for (int i = 0; i < 60 * 6; ++i) {
      y.tick();
      trace.push_back(y.player().hitPoints);
      for (const char* n : {"A", "B", "C"}) {
        trace.push_back(y.ai(n).transform().position().x);
        trace.push_back(y.ai(n).transform().position().z);
      }
    }
    return trace;
  };
  const auto a = fight(7);
  // The floats are compared exactly, so a random draw that does not come from the seed, or a
  // change in the order of draws, breaks this.
  EXPECT_EQ(a, fight(7));
  EXPECT_NE(a, fight(8));
  // Seven from the end is the first number of the last frame, the player's hit points.
  EXPECT_LT(a[a.size() - 7], 1e6f);  // they did fight
}

}  // namespace
}  // namespace fl::test
