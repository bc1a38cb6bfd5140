// The scripted rifleman's bursts, what its shots strike (never itself), and the indicator only for
// hits on the player's body.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemy_world.h"
#include "game/enemies/custom_npc.h"
#include "game/weapons/location_damage.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/props.h"
#include "platform/audio.h"
#include "platform/render.h"

namespace fl::test {
namespace {

// A rifleman 20 in front of the player, aiming at `aim`, with a collider of its own behind it.
Json rifleman(Json fields, Vec3 aim = Vec3(0, 0.5f, 0)) {
  // Callers pass just what they vary, and the fixed fields are written over whatever they hand in.
  // From (0, 1, 20) to the default aim the line of fire drops half a unit over 20, passing y =
  // 0.75 at z = 10. Obstacles placed in the tests have to cross that line.
  fields["type"] = "CustomNPC";
  fields["targetPos"] = {aim.x, aim.y, aim.z};
  fields["muzzleFlash"] = "Rifleman/Flash";
  fields["firesnd"] = "shot";
  // The order of the components matters: the script is the second one, and the grouped prop test
  // rewrites its flash path through index 1. The source's volume of 0.5 differs from the 0.8 a
  // shot is expected to play at, so that check can tell them apart.
  Json npc = object("Rifleman", Json::array({Json{{"type", "AudioSource"}, {"playOnAwake", false}, {"volume", 0.5}}, fields}),
                    Vec3(0, 1, 20),
                    Json::array({object("Flash", Json::array({Json{{"type", "Renderer"}, {"enabled", false}}})),
                                 object("Body", Json::array({Json{{"type", "BoxCollider"}, {"size", {1, 2, 1}}}}), Vec3(0, 0, 1.5f))}));
  return npc;
}

// The count covers the whole track since the world began, so it grows from burst to burst. Tests
// multiply by the number of bursts or subtract the count taken before.
int shots(World& w) {
  int n = 0;
  for (const AudioPlay& p : w.engine().system<AudioSystem>()->track())
    if (p.clip == "shot") ++n;
  return n;
}

TEST(Rifleman, StaysSilentUntilABurstIsAskedFor) {
  World w(Json::array({rifleman({{"burstShots", 3}})}));
  // Nothing has cleared doneShooting here, so the script has to start out as if its last burst
  // were over.
  w.run(2);
  EXPECT_EQ(shots(w), 0);
  EXPECT_FLOAT_EQ(w.player().hitPoints, 100);
}

TEST(Rifleman, EveryBurstOfThreeWithOneRandomShotHasExactlyThree) {
  World w(Json::array({rifleman({{"burstShots", 3}, {"randomShots", 1}, {"damage", 1}})}));
  CustomNPC& npc = w.get<CustomNPC>("Rifleman");
  for (int burst = 1; burst <= 4; ++burst) {
    // Clearing the flag asks for one burst, and the script sets it again when the burst is
    // finished. With randomShots at 1 the extra is 0 to 0, so the count stays at exactly 3.
    npc.doneShooting = false;
    w.run(1);
    EXPECT_TRUE(npc.doneShooting) << burst;
    EXPECT_EQ(shots(w), 3 * burst) << burst;
  }
  // Four bursts of three, each shot showing the indicator once.
  EXPECT_EQ(w.indicators.size(), 12u);
}

TEST(Rifleman, ABurstAddsUpToRandomShotsLessOneExtraShots) {
  World w(Json::array({rifleman({{"burstShots", 2}, {"randomShots", 3}, {"damage", 0}})}));
  CustomNPC& npc = w.get<CustomNPC>("Rifleman");
  std::vector<int> seen;
  for (int burst = 0; burst < 30; ++burst) {
    const int before = shots(w);
    npc.doneShooting = false;
    w.run(1);
    ASSERT_TRUE(npc.doneShooting);
    seen.push_back(shots(w) - before);
  }
  // Both ends of the range have to turn up, not just stay within bounds. If the three outcomes are
  // equally likely, the chance that 30 bursts miss a given end is (2/3)^30, about 5 in a million.
  EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 2);
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 4) << "0 to 2 extra shots";
}

TEST(Rifleman, ShotsComeFireRateApartAndTheFlashFollowsThem) {
  World w(Json::array({rifleman({{"burstShots", 2}, {"randomShots", 1}, {"fireRate", 0.25}})}));
  CustomNPC& npc = w.get<CustomNPC>("Rifleman");
  Renderer& flash = w.get<Renderer>("Rifleman/Flash");
  npc.doneShooting = false;
  // The first shot leaves on the very frame that sees the request, without waiting out fireRate.
  w.tick();
  EXPECT_EQ(shots(w), 1);
  EXPECT_TRUE(flash.enabled());
  // A third of 0.25 is about 0.083 s, so 0.1 s is enough for the flash to end. The next check, at
  // 0.22 s, is still short of the second shot, and the one at 0.32 s is past it.
  w.run(0.1);
  EXPECT_FALSE(flash.enabled()) << "the flash lasts a third of fireRate";
  w.run(0.12);
  EXPECT_EQ(shots(w), 1);
  w.run(0.1);
  EXPECT_EQ(shots(w), 2);
  // The shot plays at 0.8 whatever the source's own volume.
  const AudioPlay& last = w.engine().system<AudioSystem>()->track().back();
  EXPECT_NEAR(last.volume, 0.8f, 1e-4f);
  EXPECT_GE(last.pitch, 0.86f);
  EXPECT_LE(last.pitch, 1.0f);
}

TEST(Rifleman, ItsOwnCollidersAreNeverStruckButTheShotStillSoundsAndFlashes) {
  // Aimed through its own body and beyond at nothing.
  World w(Json::array({rifleman({{"burstShots", 1}}, Vec3(0, 1, 100))}));
  CustomNPC& npc = w.get<CustomNPC>("Rifleman");
  npc.doneShooting = false;
  w.tick();
  EXPECT_EQ(shots(w), 1);
  // The two results differ on purpose: hits keeps what the ray met, the rifleman's own body
  // included, while hitObject tells whether something that counts was struck. The aim runs along
  // +z, away from the player, and crosses the body between z = 21 and 22.
  EXPECT_FALSE(npc.hitObject);
  EXPECT_FALSE(npc.hits.empty()) << "the ray did meet the body";
  EXPECT_TRUE(w.get<Renderer>("Rifleman/Flash").enabled());
  EXPECT_FLOAT_EQ(w.player().hitPoints, 100);
}

TEST(Rifleman, ThePlayersBodyShowsTheIndicatorAndHisLeanColliderDoesNot) {
  struct Case {
    int layer;
    bool indicator;
  };
  // The same box stands at z = 3 in both cases, in front of the player's own capsule, and just its
  // layer changes. Either way the player loses health and learns who shot him, so the indicator
  // alone depends on the layer.
  for (const Case& c : {Case{Layers::Player, true}, Case{Layers::PlayerLean, false}}) {
    Json lean = object("Lean", Json::array({Json{{"type", "BoxCollider"}, {"size", {2, 2, 0.2}}}}), Vec3(0, 0.5f, 3));
    lean["layer"] = c.layer;
    World w(Json::array({rifleman({{"burstShots", 1}, {"damage", 10}}), lean}));
    w.get<CustomNPC>("Rifleman").doneShooting = false;
    w.tick();
    EXPECT_LT(w.player().hitPoints, 100) << c.layer;
    // A hit costs between one and two times the damage: 10 to 20 points here.
    EXPECT_GE(w.player().hitPoints, 80) << c.layer;
    EXPECT_EQ(w.indicators.size(), c.indicator ? 1u : 0u) << c.layer;
    EXPECT_EQ(w.player().lastAttacker.get(), &w.find("Rifleman")->transform()) << c.layer;
  }
}

TEST(Rifleman, ASoldierInTheWayTakesTheShotOnHisBodyPart) {
  Json part = object("Chest", Json::array({Json{{"type", "BoxCollider"}, {"size", {1, 1, 0.5}}},
                                           Json{{"type", "LocationDamage"}, {"AIComponent", "Soldier"},
                                                {"damageMultiplier", 4}}}),
                     Vec3(0, 0.75f, 0));
  part["layer"] = Layers::BodyPart;
  Json soldier = object("Soldier", Json::array({Json{{"type", "NpcAi"}}, Json{{"type", "NpcDamage"}, {"hitPoints", 100},
                                                                              {"removeBody", false}}}),
                        Vec3(0, 0, 10), Json::array({part}));
  World w(Json::array({rifleman({{"burstShots", 1}, {"damage", 10}}), soldier}));
  w.get<CustomNPC>("Rifleman").doneShooting = false;
  w.tick();
  const float hp = w.get<NpcDamage>("Soldier").hitPoints;
  // Not the player's shot: the part's multiplier does not apply.
  EXPECT_LE(hp, 90);
  // With the multiplier of 4, even the weakest hit of 10 would have cost 40 and left 60 at most,
  // so this lower bound is what rules it out.
  EXPECT_GE(hp, 80);
  EXPECT_FLOAT_EQ(w.player().hitPoints, 100);
  EXPECT_TRUE(w.indicators.empty());
}

TEST(Rifleman, PropsInTheWayTakeTheShotAndAreKnockedBack) {
  // Standing on his own, or placed with the crate in one group (as a level places its pieces):
  // only the rifleman's own colliders are passed over, not his group's.
  for (bool grouped : {false, true}) {
    // Without gravity the crate stays at y = 1 in the line of fire for the three frames of the
    // test.
    Json crate = object("Crate", Json::array({Json{{"type", "BoxCollider"}}, Json{{"type", "Rigidbody"}, {"useGravity", false}},
                                              Json{{"type", "BreakableProp"}, {"hitPoints", 100}}}),
                        Vec3(0, 1, 10));
    Json npc = rifleman({{"burstShots", 1}, {"damage", 10}});
    // References are full paths from the root, so the flash has to be renamed once the rifleman
    // stands under Level.
    if (grouped) npc["components"][1]["muzzleFlash"] = "Level/Rifleman/Flash";
    // A test for "own collider" that compared root objects would pass over the crate here and
    // leave it at 100.
    Json objects = grouped ? Json::array({object("Level", Json::array(), Vec3(0), Json::array({npc, crate}))})
                           : Json::array({npc, crate});
    const std::string at = grouped ? "Level/" : "";
    World w(objects);
    w.get<CustomNPC>(at + "Rifleman").doneShooting = false;
    w.tick(3);
    BreakableProp& prop = w.get<BreakableProp>(at + "Crate");
    EXPECT_LE(prop.hitPoints, 90) << grouped;
    EXPECT_GE(prop.hitPoints, 80) << grouped;
    // The rifleman is at z = 20 and the crate at 10, so away from him is towards negative z.
    EXPECT_LT(w.get<Rigidbody>(at + "Crate").velocity().z, 0) << "pushed away from the rifleman";
    EXPECT_FLOAT_EQ(w.player().hitPoints, 100) << grouped;
  }
}

}  // namespace
}  // namespace fl::test
