// The respawn manager: which sequence a dead soldier's name starts, when and where the copy comes
// back, the spawn materials and the enemies' time without damage.
#include <gtest/gtest.h>

#include <set>

#include "match_world.h"
#include "packages/tacticalai/soldier_health.h"
#include "packages/tacticalai/squad.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace fl::test {
namespace {

// Each case gets its own world, so a sequence or copy from one name cannot be mistaken for the
// next one's. The sequence is checked straight after the call, before any frame runs, and the copy
// after the three-second wait.
TEST(Respawn, NamesStartTheirSlotsSequenceAndOthersNothing) {
  struct Case {
    const char* name;
    bool enemy;
    const char* sequence;  // the sequence started, or "" for none
    const char* copy;      // the name the copy takes
  };
  // A "(Clone)" suffix must not stop a name from matching, since a soldier that was itself
  // instantiated may carry one. The last five rows are near misses, such as "Team 2 Player 1",
  // which lacks the final " 1" that the first enemy's name has.
  const Case cases[] = {
      {"Team 1 Player 1(Clone)", false, "RespawnFirstCompanion", "Team 1 Player 1"},
      {"Team 1 Player 2", false, "RespawnSecondCompanion", "Team 1 Player 2"},
      {"Team 1 Player 3", false, "RespawnThirdCompanion", "Team 1 Player 3"},
      {"Team 2 Player 1 1", true, "RespawnFirstEnemy", "Team 2 Player 1 1"},
      {"Team 2 Player 2 1(Clone)", true, "RespawnSecondEnemy", "Team 2 Player 2 1"},
      {"Team 2 Player 3 1", true, "RespawnThirdEnemy", "Team 2 Player 3 1"},
      {"Team 2 Player 4", true, "RespawnFourthEnemy", "Team 2 Player 4"},
      {"Team 2 Player 1", true, "", ""},   // an enemy's name wants "Player 1 1"
      {"Team 3 Player 1", false, "", ""},  // no team of that number
      {"Team 1 Player 4", false, "", ""},  // three companions only
      {"Team 1 Player 2 1", true, "", ""},  // a companion's name is no enemy's
      {"Player 2", false, "", ""},
  };
  for (const Case& c : cases) {
    MatchWorld w;
    if (c.enemy) w.respawn().EnemyRespawn(c.name);
    else w.respawn().CompanionRespawn(c.name);
    const std::vector<std::string> running = w.engine().scheduler().sequenceNames(&w.respawn());
    if (std::string(c.sequence).empty()) EXPECT_TRUE(running.empty()) << c.name;
    else EXPECT_EQ(running, std::vector<std::string>{c.sequence}) << c.name;
    w.run(3.2);
    // Searching for "Team" finds a copy of either side, so a name that should start nothing is
    // also caught if it brings back the wrong soldier.
    const std::vector<SceneObject*> made = w.copies("Team");
    if (std::string(c.copy).empty()) {
      EXPECT_TRUE(made.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(made.size(), 1u) << c.name;
    // rfind with position 0 tests for a prefix, so the copy may carry a suffix after the expected
    // name.
    EXPECT_EQ(made[0]->name.rfind(c.copy, 0), 0u) << c.name << " made " << made[0]->name;
  }
}

// Counted from the death, the checks fall at 2.95 s (no copy), 3.05 s (copy in the new materials),
// 7.95 s (still in them) and 8.05 s (old materials). They bracket the spawn at 3 s and the change
// back at 8 s.
TEST(Respawn, ACompanionComesBackAfterThreeSecondsInTheSpawnMaterialsForFiveMore) {
  MatchWorld w;
  w.respawn().CompanionRespawn("Team 1 Player 2");
  w.run(2.95);
  EXPECT_TRUE(w.copies("Team 1 Player 2").empty()) << "not before 3 s";
  w.run(0.1);
  ASSERT_EQ(w.copies("Team 1 Player 2").size(), 1u);
  SceneObject& copy = *w.copies("Team 1 Player 2")[0];
  EXPECT_EQ(w.respawn().spawnedCompanion2.get(), &copy);
  EXPECT_EQ(materialNames(copy), (std::vector<std::string>{"blue glow", "blue glow 2"}));
  // The animator belongs to the scene's look object, not to the copy. The manager keeps it in c2,
  // enables it at the spawn and disables it when the materials change back.
  Animator* effect = w.find("CompanionLook")->getComponent<Animator>();
  EXPECT_TRUE(effect->enabled());
  EXPECT_EQ(w.respawn().c2.get(), effect);
  EXPECT_FALSE(copy.getComponent<SoldierHealth>()->damageBlocked) << "companions are not shielded";
  w.run(4.9);
  EXPECT_EQ(materialNames(copy)[0], "blue glow");
  w.run(0.1);
  EXPECT_EQ(materialNames(copy), (std::vector<std::string>{"blue skin", "blue uniform"}));
  EXPECT_FALSE(effect->enabled());
}

// An enemy's slot fixes its point, unlike a companion's, which is drawn. Enemy 3 uses entry 2 and
// so stands at E2, x = 20. The shield and the spawn materials both end three seconds after the
// copy appears.
TEST(Respawn, AnEnemyComesBackAtItsSlotsPointAndTakesNoDamageForThreeSeconds) {
  struct Case {
    const char* name;
    int point;
  };
  for (const Case& c : {Case{"Team 2 Player 1 1", 0}, Case{"Team 2 Player 3 1", 2}, Case{"Team 2 Player 4", 3}}) {
    MatchWorld w;
    // Must exist before the respawn call, so that the messages checked at the end are captured
    // from the start.
    LogCapture log;
    w.respawn().EnemyRespawn(c.name);
    w.run(3.05);
    const std::vector<SceneObject*> made = w.copies(c.name);
    ASSERT_EQ(made.size(), 1u) << c.name;
    SceneObject& copy = *made[0];
    EXPECT_EQ(copy.transform().position(), w.find("E" + std::to_string(c.point))->transform().position()) << c.name;
    SoldierHealth& h = *copy.getComponent<SoldierHealth>();
    EXPECT_TRUE(h.damageBlocked);
    EXPECT_EQ(materialNames(copy)[0], "red glow");
    // Health stays at 100 here, while the same 30 damage after the shield has ended takes it to
    // 70. The pair shows that the block and not the amount made the difference.
    h.Damage(30);
    EXPECT_FLOAT_EQ(h.health, 100) << "shielded while it spawns";
    // Reaches 5.95 s after the death, with the shield still up; the next 0.1 s crosses the 6 s
    // mark where it ends.
    w.run(2.9);
    EXPECT_TRUE(h.damageBlocked);
    w.run(0.1);
    EXPECT_FALSE(h.damageBlocked) << c.name;
    EXPECT_EQ(materialNames(copy), (std::vector<std::string>{"red skin", "red uniform"}));
    h.Damage(30);
    EXPECT_FLOAT_EQ(h.health, 70);
    EXPECT_TRUE(log.contains("Is EnemyRespawn "));
    // The message numbers slots from 1 while points count from 0, so enemy 4 at point 3 logs "Is
    // Respawn 4".
    EXPECT_TRUE(log.contains("Is Respawn " + std::to_string(c.point + 1)));
  }
}

// The draw leaves out the last entry, so three points give only 0 and 1. Forty respawns in one
// world make it practically certain to see both, and also a position from one point with the
// facing of the other.
TEST(Respawn, CompanionPointsNeverUseTheLastOneAndMayMixPositionAndFacing) {
  MatchWorldOptions o;
  o.companionPoints = 3;
  MatchWorld w(o);
  std::set<float> xs;
  bool mixed = false;
  for (int i = 0; i < 40; ++i) {
    w.respawn().CompanionRespawn("Team 1 Player 1");
    w.run(3.05);
    // Earlier copies stay in the scene, so the manager's reference is read for the newest one
    // instead of searching by name.
    SceneObject* copy = w.respawn().spawnedCompanion1.get();
    ASSERT_NE(copy, nullptr);
    const float x = copy->transform().position().x;
    const float yaw = copy->transform().eulerAngles().y;
    xs.insert(x);
    // Point k stands at x = 10k facing 30k degrees.
    if (std::fabs(yaw - 3.0f * x) > 1.0f) mixed = true;
  }
  EXPECT_EQ(xs, (std::set<float>{0.0f, 10.0f})) << "point 2 is never drawn";
  EXPECT_TRUE(mixed) << "position and facing are drawn apart";

  // With a single point the last entry is also the first, and it is used after all instead of
  // leaving the companion without a place.
  MatchWorldOptions one;
  one.companionPoints = 1;
  MatchWorld single(one);
  single.respawn().CompanionRespawn("Team 1 Player 3");
  single.run(3.05);
  ASSERT_NE(single.respawn().spawnedCompanion3.get(), nullptr);
  EXPECT_EQ(single.respawn().spawnedCompanion3->transform().position(), single.find("C0")->transform().position());
}

// Each case removes one condition a respawn needs and leaves the rest as in a working world. The
// wait of 3.5 s goes past the normal spawn at 3 s, so an empty result is not just an early look.
TEST(Respawn, NothingComesBackWithoutAnArenaWithTooFewPointsOrWhileTheManagerIsInactive) {
  struct Case {
    const char* what;
    MatchWorldOptions options;
    const char* name;
  };
  MatchWorldOptions noArena;
  noArena.arena = "";
  // Three points give entries 0 to 2, so the fourth enemy has none while the other enemies still
  // would.
  MatchWorldOptions threePoints;
  threePoints.enemyPoints = 3;
  MatchWorldOptions inactive;
  inactive.respawnActive = false;
  const Case cases[] = {{"no environment", noArena, "Team 2 Player 1 1"},
                        {"enemy 4 needs entry 3", threePoints, "Team 2 Player 4"},
                        {"respawn object inactive", inactive, "Team 2 Player 2 1"}};
  for (const Case& c : cases) {
    MatchWorld w(c.options);
    w.respawn().EnemyRespawn(c.name);
    // Activating the manager after the call shows that the death is dropped and not kept for
    // later.
    if (!c.options.respawnActive) w.respawn().gameObject().setActive(true);  // too late for that death
    w.run(3.5);
    EXPECT_TRUE(w.copies("Team").empty()) << c.what;
  }
}

// Returns a reference so the caller can set the flag by name. Any name not listed falls through to
// isWinterMap, so a misspelled one would set that flag.
bool& flag(EnvironmentScript& env, const std::string& name) {
  if (name == "isPoolEnv") return env.isPoolEnv;
  if (name == "isUrbanEnv") return env.isUrbanEnv;
  if (name == "isParkMap") return env.isParkMap;
  if (name == "isHangerMap") return env.isHangerMap;
  return env.isWinterMap;
}

// The last two rows set two flags to pin the order of precedence: urban wins over winter, and pool
// wins over park.
TEST(Respawn, EachArenaFlagReadsItsOwnSpawnLists) {
  struct Case {
    std::vector<const char*> flags;  // set on the arena's environment
    int arena;                       // whose lists are read
  };
  const Case cases[] = {{{"isPoolEnv"}, 0},   {{"isUrbanEnv"}, 1},  {{"isParkMap"}, 2},
                        {{"isHangerMap"}, 3}, {{"isWinterMap"}, 4}, {{"isUrbanEnv", "isWinterMap"}, 1},
                        {{"isParkMap", "isPoolEnv"}, 0}};
  for (const Case& c : cases) {
    MatchWorld w;
    EnvironmentScript& env = *w.engine().findObjectOfType<EnvironmentScript>();
    // The default world starts with the pool flag set, and it would win over the park flag, so it
    // is cleared before the case's own flags are applied.
    env.isPoolEnv = false;
    for (const char* f : c.flags) flag(env, f) = true;
    // Each arena's lists get points of their own: arena k's stand at height k.
    RespawnTDMChar& r = w.respawn();
    // The order of both tables is the arena number used in the cases, so the two must stay in
    // step.
    std::vector<Ref<Transform>>* companions[] = {&r.companionSpawnPoints, &r.urbanCompanionSpawnPoints,
                                                 &r.parkCompanionsSpawnPoint, &r.hangerCompanionSpawnPoint,
                                                 &r.snowCompanionSpawnPoint};
    std::vector<Ref<Transform>>* enemies[] = {&r.enemySpawnPoints, &r.urbanEnemySpawnPoints, &r.parkEnemySpawnPoint,
                                              &r.hangerEnemySpawnPoint, &r.snowEnemySpawnPoint};
    for (int k = 0; k < 5; ++k) {
      // The document filled all lists with the same points, which would hide a wrong choice. They
      // are replaced by points whose height is the arena number.
      companions[k]->clear();
      enemies[k]->clear();
      for (int i = 0; i < 4; ++i) {
        SceneObject& cp = w.engine().createObject("companion point");
        cp.transform().setPosition(Vec3(10.0f * i, static_cast<float>(k), -30));
        companions[k]->push_back(&cp.transform());
        SceneObject& ep = w.engine().createObject("enemy point");
        ep.transform().setPosition(Vec3(10.0f * i, static_cast<float>(k), 30));
        enemies[k]->push_back(&ep.transform());
      }
    }
    r.CompanionRespawn("Team 1 Player 1");
    r.EnemyRespawn("Team 2 Player 3 1");
    w.run(3.05);
    ASSERT_NE(r.spawnedCompanion1.get(), nullptr) << c.arena;
    ASSERT_NE(r.spawnedEnemy3.get(), nullptr) << c.arena;
    // Only the height is checked for the companion, because its point is drawn at random. The
    // enemy's is fixed, so its whole position is known: entry 2 gives x = 20.
    EXPECT_FLOAT_EQ(r.spawnedCompanion1->transform().position().y, static_cast<float>(c.arena));
    EXPECT_EQ(r.spawnedEnemy3->transform().position(), Vec3(20, static_cast<float>(c.arena), 30)) << "entry 2";
  }
}

// Deaths at 0 s and 1 s bring copies at 3 s and 4 s, so the checks at 3.05 s and 4.05 s see one
// and then two. A running sequence neither blocks nor replaces the later one.
TEST(Respawn, ASecondDeathWhileTheFirstSequenceRunsStartsASecondOne) {
  MatchWorld w;
  w.respawn().EnemyRespawn("Team 2 Player 4");
  w.run(1);
  w.respawn().EnemyRespawn("Team 2 Player 4");
  w.run(2.05);
  EXPECT_EQ(w.copies("Team 2 Player 4").size(), 1u);
  w.run(1);
  EXPECT_EQ(w.copies("Team 2 Player 4").size(), 2u);
  // The first sequence's end acts on the copy stored then: the second one.
  SceneObject* second = w.respawn().spawnedEnemy4.get();
  // Reaches 6.05 s, just after the first sequence ends. The second copy appeared at 4 s and its
  // own sequence would shield it until 7 s, so a cleared flag here can only come from the first.
  w.run(2.0);
  EXPECT_FALSE(second->getComponent<SoldierHealth>()->damageBlocked) << "cleared by the first sequence";
}

// Uses a plain engine, since no match is involved. No frame is ticked after loading, so the links
// must be made while the document loads, even though the setter is listed before the soldiers it
// names.
TEST(Respawn, AnArenasSquadSetterGivesItsCaptainTheFollowersWhenTheArenaComesAlive) {
  Engine::Options o;
  o.loadBuildTable = false;
  Engine e(o);
  // The setter comes first in the arena, before the soldiers it names.
  Json doc{{"objects", Json::array({Json{{"name", "Squad"},
                                         {"components", Json::array({Json{{"type", "SquadMemberSetter"},
                                                                          {"captain", "Captain"},
                                                                          {"squadMembers", {"Left", "Right"}}}})}},
                                    Json{{"name", "Captain"}, {"components", Json::array({Json{{"type", "SquadCaptain"}}})}},
                                    Json{{"name", "Left"}, {"components", Json::array({Json{{"type", "SquadFollower"}}})}},
                                    Json{{"name", "Right"}, {"components", Json::array({Json{{"type", "SquadFollower"}}})}}})}};
  ASSERT_TRUE(e.scenes().loadDocumentNow("arena.json", doc).ok);
  SquadCaptain& captain = *e.find("Captain")->getComponent<SquadCaptain>();
  // Fatal on a mismatch, because the next lines index both entries.
  ASSERT_EQ(captain.followers.size(), 2u);
  EXPECT_EQ(captain.followers[0].get(), e.find("Left")->getComponent<SquadFollower>());
  EXPECT_EQ(captain.followers[1].get(), e.find("Right")->getComponent<SquadFollower>());
  // The link is made in both directions: the captain lists its followers in the order given, and a
  // follower points back to its captain.
  EXPECT_EQ(e.find("Right")->getComponent<SquadFollower>()->captain.get(), &captain);
}

}  // namespace
}  // namespace fl::test
