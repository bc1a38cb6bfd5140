// The vehicles and troops the campaign levels carry, played the way a player meets them: the
// Classic helicopters and drones come in through their cutscenes and are all there to be shot
// down before the level can be won; the Snow and Market aircraft ride their paths; paratroopers
// land as soldiers and riflemen fire from the start, and both are needed for the win.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/enemies/aircraft.h"
#include "game/enemies/custom_npc.h"
#include "game/enemies/drone.h"
#include "game/enemies/helicopter.h"
#include "game/enemies/paratroopers.h"
#include "game/feedback/story_report.h"
#include "game/shell/level_controller.h"
#include "mission_run.h"
#include "packages/camerapath/path_cart.h"
#include "packages/fpskit/player_controller.h"

namespace fl::test {
namespace {

// What a run showed: the vehicles that came out and the cutscenes that started.
struct Seen {
  std::set<std::string> vehicles;
  std::vector<std::string> cutscenes;
};

struct StoryLines {
  Seen& seen;
  explicit StoryLines(Seen& s) : seen(s) {
    StoryReport::sink = [this](std::string_view kind, std::string_view detail) {
      if (kind == "cutscene" && detail.ends_with(" start")) seen.cutscenes.emplace_back(detail.substr(0, detail.size() - 6));
    };
  }
  ~StoryLines() { StoryReport::sink = nullptr; }
};

int total() {
  if (LevelManager* lm = LevelManager::instance.get()) return lm->totalEnemies;
  return LevelController::instance ? LevelController::instance->totalEnemies : -1;
}

// A player who hits whatever he is shown: standing soldiers fall, a checkpoint near enough is
// walked onto (a far one is left to the checkpoint walk), helicopters and drones that are out are
// shot down. True once the kills reach the level's total within `limit` seconds.
bool playToWin(MissionRun& m, double limit, Seen& seen) {
  for (double t = 0; t < limit; t += 0.5) {
    for (HeliHealth* h : m.e->findObjectsOfType<HeliHealth>()) {
      seen.vehicles.insert(h->gameObject().name);
      if (h->heliHealth > 0) h->ApplyDamage(h->heliHealth + 1);
    }
    for (DroneShoot* d : m.e->findObjectsOfType<DroneShoot>()) {
      seen.vehicles.insert(d->gameObject().name);
      if (d->droneHealth > 0) d->ApplyDamage(d->droneHealth + 1);
    }
    m.killStanding();
    if (LevelManager* lm = LevelManager::instance.get();
        lm && lm->waveTrigger && lm->currentCheck < static_cast<int>(lm->checkPoints.size())) {
      SceneObject* check = lm->checkPoints[static_cast<size_t>(lm->currentCheck)].get();
      Transform& player = m.gm().playerPos->transform();
      if (check && check->activeInHierarchy() && glm::distance(check->transform().position(), player.position()) <= 10)
        player.setPosition(check->transform().position());
    }
    m.run(0.5);
    if (m.gm().killedEnemies >= total()) return true;
  }
  return false;
}

TEST(MissionVehicles, TheClassicHelicoptersAndDronesComeInThroughTheirCutscenesAndAreNeededForTheWin) {
  struct Case {
    int level;
    int drones;
    bool heli;
    std::vector<std::string> cutscenes;  // in the order they start
  };
  const std::vector<Case> cases = {
      {4, 0, true, {"Level5HeliCutScene"}},
      {5, 2, false, {"EnableDroneCutSceneLvl6"}},
      {6, 1, false, {"EnableDroneCutSceneLevel7"}},
      {8, 2, true, {"Level9HeliCutScene", "EnableDroneCutSceneLvl9"}},
      {9, 3, false, {"EnableDroneCutSceneLevel10", "EnableDroneCutSceneL10"}},
  };
  for (const Case& c : cases) {
    Seen seen;
    StoryLines lines(seen);
    MissionRun m;
    m.open(Campaign::Classic, c.level);
    LevelManager& lm = m.lm();
    ASSERT_EQ(static_cast<int>(lm.DronesToBeActivated.size()), c.drones) << c.level;
    for (const Ref<SceneObject>& d : lm.DronesToBeActivated) EXPECT_FALSE(d->activeSelf()) << "hidden until its cue";
    if (c.heli) {
      ASSERT_TRUE(lm.heliObj) << c.level;
      EXPECT_FALSE(lm.heliObj->activeSelf()) << "hidden until its cutscene";
    }
    int soldiers = 0;
    for (const Ref<SceneObject>& w : lm.wavesEnemies) soldiers += w->transform().childCount();
    EXPECT_EQ(lm.totalEnemies, soldiers + c.drones + (c.heli ? 1 : 0)) << c.level;

    EXPECT_TRUE(playToWin(m, lm.levelTime, seen)) << "level " << c.level << ": " << m.gm().killedEnemies << " of "
                                                 << lm.totalEnemies;
    for (int i = 0; i < c.drones; ++i) EXPECT_TRUE(seen.vehicles.count("Drone" + std::to_string(i))) << c.level << " " << i;
    EXPECT_EQ(seen.vehicles.count("Helicopter"), c.heli ? 1u : 0u) << c.level;
    std::vector<std::string> started;
    for (const std::string& s : seen.cutscenes)
      if (s != "intro") started.push_back(s);
    EXPECT_EQ(started, c.cutscenes) << c.level;
  }
}

TEST(MissionVehicles, AHelicopterCutsceneShowsItsShotThenTurnsTheViewToTheHelicopter) {
  MissionRun m;
  m.open(Campaign::Classic, 4);
  SceneObject* shot = m.findAny("ClassicLevels/Level04/HeliShot");
  ASSERT_NE(shot, nullptr);
  m.run(3.2);
  EXPECT_TRUE(shot->activeSelf()) << "the cutscene's camera";
  ASSERT_TRUE(m.lm().heliObj->activeSelf());
  EXPECT_FALSE(PlayerController::instance->hudCanvas->activeSelf());
  const Vec3 from = m.lm().heliObj->transform().position();
  m.run(8.2);
  EXPECT_EQ(m.findAny("ClassicLevels/Level04/HeliShot"), nullptr) << "destroyed at the cutscene's end";
  EXPECT_GT(glm::distance(m.lm().heliObj->transform().position(), from), 20);
  m.run(1);
  EXPECT_TRUE(PlayerController::instance->hudCanvas->activeSelf());
}

TEST(MissionVehicles, TheAircraftLevelsSendAnAircraftAroundTheirPath) {
  for (Campaign c : {Campaign::Snow, Campaign::Market}) {
    for (int level : {4, 9, 14, 19}) {
      MissionRun m;
      m.open(c, level);
      AirCraftShooting* plane = m.e->findObjectOfType<AirCraftShooting>();
      ASSERT_NE(plane, nullptr) << level;
      PathCart& cart = *plane->dolly_cart1;
      const float at = cart.m_Position;
      m.run(1);
      EXPECT_GT(cart.m_Position, at) << level;
      EXPECT_EQ(plane->mainPlayer.get(), &m.gm().playerPos->transform()) << level;
    }
  }
  MissionRun m;
  m.open(Campaign::Snow, 3);
  EXPECT_EQ(m.e->findObjectOfType<AirCraftShooting>(), nullptr);
}

TEST(MissionTroops, ParatroopersLandAsSoldiersAndRiflemenFireFromTheStartBothCountingForTheWin) {
  struct Case {
    Campaign campaign;
    int level;
    int paratroopers;
    int riflemen;
  };
  for (const Case& c : {Case{Campaign::Snow, 2, 1, 0}, Case{Campaign::Snow, 13, 0, 2}, Case{Campaign::Market, 3, 0, 1},
                        Case{Campaign::Market, 12, 2, 0}, Case{Campaign::Market, 7, 1, 0}}) {
    MissionRun m;
    m.open(c.campaign, c.level);
    std::vector<ParatrooperEnemies*> drops;
    for (SceneObject* o : m.e->objects())
      if (o && !o->destroyed())
        if (ParatrooperEnemies* p = o->getComponent<ParatrooperEnemies>()) drops.push_back(p);
    ASSERT_EQ(static_cast<int>(drops.size()), c.paratroopers) << c.level;
    const std::vector<CustomNPC*> rifles = m.e->findObjectsOfType<CustomNPC>();
    ASSERT_EQ(static_cast<int>(rifles.size()), c.riflemen) << c.level;
    if (c.riflemen) {
      m.run(3);
      for (CustomNPC* r : rifles) {
        // The first thing struck that is not the rifle itself.
        SceneObject* struck = nullptr;
        for (const Hit& h : r->hits)
          if (h.gameObject() && !h.gameObject()->transform().isChildOf(r->transform())) {
            struck = h.gameObject();
            break;
          }
        ASSERT_NE(struck, nullptr) << c.level;
        EXPECT_TRUE(struck->layer() == Layers::Player || struck->layer() == Layers::PlayerLean)
            << "the first burst reaches the player over his parapet, not " << struck->name;
        EXPECT_GT(r->damageAmt, 0);
      }
    }
    // Handles: a soldier shot dead is removed a while later, before the win is seen.
    std::vector<Ref<SceneObject>> gunners;
    for (ParatrooperEnemies* p : drops) {
      ASSERT_TRUE(p->gunSoldier) << c.level;
      gunners.emplace_back(p->gunSoldier.get());
    }
    Seen seen;
    ASSERT_TRUE(playToWin(m, 150, seen)) << c.level << ": " << m.gm().killedEnemies << " of " << total();
    for (const Ref<SceneObject>& g : gunners) {
      if (!g) continue;  // killed and already removed
      EXPECT_TRUE(g->activeSelf()) << "landed and fought";
      EXPECT_LT(g->transform().position().y, 0.5f) << "on the ground";
    }
    EXPECT_EQ(m.gm().killedEnemies, total());
  }
}

}  // namespace
}  // namespace fl::test
