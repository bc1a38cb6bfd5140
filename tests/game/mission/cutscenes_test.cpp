// The mission's cutscenes: the intro's two-load cycle and which intro plays, the Classic intro's
// skip, the helicopter and drone cutscenes' timelines and the look they leave, the humvee trigger.
#include <gtest/gtest.h>

#include "game/enemies/paratroopers.h"
#include "game/feedback/story_report.h"
#include "game/mission/cutscenes.h"
#include "game/weapons/smooth_mouse_look.h"
#include "mission_run.h"
#include "packages/fpskit/player_controller.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace fl::test {
namespace {

SceneObject& made(MissionRun& m, const char* name, bool active = true) {
  SceneObject& o = m.e->createObject(name);
  o.setActive(active);
  return o;
}

// An intro rig added to the open mission scene, as the scene would carry it.
struct Intro {
  SceneObject* intro;
  SceneObject* plane;
  CutSceneManager* manager;
};

Intro addIntro(MissionRun& m) {
  Intro i{&made(m, "Intro", false), &made(m, "PlaneIntro", false), nullptr};
  SceneObject& holder = made(m, "CutScenes", false);
  i.manager = &holder.addComponent<CutSceneManager>();
  i.manager->cutScene = i.intro;
  i.manager->planeCutScene = i.plane;
  holder.setActive(true);
  return i;
}

TEST(Intro, APendingIntroPlaysInsteadOfTheMissionTheMarketsFourAndFourteenThePlanesOne) {
  struct Case {
    int marketLevel;
    bool plane;
  };
  for (const Case& c : {Case{4, true}, Case{14, true}, Case{3, false}}) {
    MissionRun m;
    m.open(Campaign::Market, c.marketLevel);
    keys::Cutscene.write(m.prefs(), 0);
    Intro i = addIntro(m);
    EXPECT_FALSE(GameManager::instance->gameObject().activeSelf()) << "held from the intro's creation";
    m.tick();
    EXPECT_EQ(i.plane->activeSelf(), c.plane) << c.marketLevel;
    EXPECT_EQ(i.intro->activeSelf(), !c.plane) << c.marketLevel;
    EXPECT_EQ(keys::Cutscene.read(m.prefs()), 1) << "stored as played when it starts";
    EXPECT_FALSE(PlayerController::instance->gameObject().activeSelf());
  }
}

TEST(Intro, APlayedIntroStaysHiddenAndTheMissionRuns) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  keys::Cutscene.write(m.prefs(), 1);
  Intro i = addIntro(m);
  i.intro->setActive(true);
  m.tick();
  EXPECT_FALSE(i.intro->activeSelf());
  EXPECT_TRUE(GameManager::instance->gameObject().activeSelf());
}

TEST(Intro, ItsEndReloadsTheMissionScene) {
  MissionRun m;
  m.open(Campaign::Market, 2);
  const int before = m.e->scenes().activeScene()->handle;
  LogCapture log;
  SceneObject& end = made(m, "End", false);
  end.addComponent<CutSceneEnd>();
  end.setActive(true);  // the intro's timeline reaches its end
  EXPECT_TRUE(log.contains("Cutscene ended"));
  m.tick(3);
  EXPECT_NE(m.e->scenes().activeScene()->handle, before);
  EXPECT_EQ(m.e->scenes().activeSceneIndex(), 2);
}

TEST(Intro, SkippingTheClassicIntroSilencesTheJumpAndStartsPlay) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  SceneObject& jump = made(m, "Jump", false);
  ParatrooperController& pc = jump.addComponent<ParatrooperController>();
  for (Ref<SceneObject>* s : {&pc.footStepsSound, &pc.skySound, &pc.c130Sound}) {
    SceneObject& o = made(m, "Sound");
    o.addComponent<AudioSource>();
    *s = &o;
  }
  jump.setActive(true);
  GameManager& gm = m.gm();
  gm.cutScene = &made(m, "ClassicIntro");
  gm.skipButton = &made(m, "Skip");
  gm.isTimeRunning = false;
  std::vector<std::string> story;
  StoryReport::sink = [&](std::string_view k, std::string_view d) { story.push_back(std::string(k) + " " + std::string(d)); };
  gm.OnSkipClick();
  StoryReport::sink = nullptr;
  EXPECT_FALSE(gm.cutScene->activeSelf());
  EXPECT_FALSE(gm.skipButton->activeSelf());
  EXPECT_TRUE(gm.isTimeRunning);
  for (Ref<SceneObject>* s : {&pc.footStepsSound, &pc.skySound, &pc.c130Sound})
    EXPECT_FALSE((*s)->getComponent<AudioSource>()->enabled());
  EXPECT_EQ(story, std::vector<std::string>{"cutscene intro skip"});
}

struct HeliCutscenes : ::testing::Test {
  MissionRun m;
  SceneObject* heli = nullptr;
  void SetUp() override {
    m.open(Campaign::Classic, 0);
    // The level's soldiers fight on during a cutscene; the player outlasts them here.
    PlayerController::instance->hitPoints = PlayerController::instance->maximumHitPoints = 1e9f;
    m.lm().levelTime = 1000;
    heli = &made(m, "Heli", false);
    heli->transform().setEulerAngles(Vec3(10, 120, 0));
    m.lm().heliObj = heli;
    m.lm().heliNav = &made(m, "HeliNav");
    m.lm().heliCutScene = &made(m, "HeliCut", false);
    m.lm().droneCutScene = &made(m, "DroneCut", false);
  }
  SmoothMouseLook& look() { return *m.gm().mouseLook; }
  bool hud() { return PlayerController::instance->hudCanvas->activeSelf(); }
};

TEST_F(HeliCutscenes, LevelNineShowsItsCutsceneEvenWithoutAHelicopterWaiting) {
  m.lm().isHeliObj = false;
  m.gm().Level9HeliCutScene();
  EXPECT_TRUE(m.lm().heliCutScene->activeSelf());
  EXPECT_FALSE(heli->activeSelf());
  m.run(5.1);
  EXPECT_FALSE(m.lm().heliCutScene) << "destroyed when it ends";
  EXPECT_NEAR(look().rotationX, 120, 1e-3f);
  EXPECT_NEAR(look().rotationY, 10, 1e-3f);
}

TEST_F(HeliCutscenes, LevelFiveShowsTheHelicopterHidesTheHudAndLooksAtItAfterEightSeconds) {
  ASSERT_TRUE(PlayerController::instance->hudCanvas);
  m.lm().isHeliObj = true;
  m.gm().Level5HeliCutScene();
  EXPECT_TRUE(heli->activeSelf());
  EXPECT_FALSE(m.lm().heliNav->activeSelf());
  EXPECT_FALSE(hud());
  EXPECT_FALSE(m.lm().isHeliObj);
  m.run(7.9);
  EXPECT_TRUE(m.lm().droneCutScene);
  m.run(0.2);
  EXPECT_FALSE(m.lm().droneCutScene);
  EXPECT_NEAR(look().rotationX, 120, 1e-3f);
  EXPECT_FALSE(hud());
  m.run(1.0);
  EXPECT_TRUE(hud());
  EXPECT_TRUE(m.lm().heliNav->activeSelf());
}

TEST_F(HeliCutscenes, DroneCutscenesShowTheirDroneAndLookAtIt) {
  for (int i = 0; i < 2; ++i) {
    SceneObject& d = made(m, "Drone", false);
    d.transform().setEulerAngles(Vec3(0, 30.0f + 40 * i, 0));
    m.lm().DronesToBeActivated.push_back(&d);
  }
  m.lm().currentDroneValue = 1;
  m.gm().EnableDroneCutSceneLvl9();  // the drone before the current one
  EXPECT_TRUE(m.lm().DronesToBeActivated[0]->activeSelf());
  EXPECT_FALSE(m.lm().DronesToBeActivated[1]->activeSelf());
  EXPECT_FALSE(hud());
  m.run(3.1);
  EXPECT_NEAR(look().rotationX, 30, 1e-3f);
  EXPECT_TRUE(hud());

  m.gm().EnableDroneLookLvl9();  // the current one, at once
  EXPECT_TRUE(m.lm().DronesToBeActivated[1]->activeSelf());
  EXPECT_NEAR(look().rotationX, 70, 1e-3f);

  m.lm().currentDroneValue = 5;  // a level calling for a drone it does not have
  m.gm().EnableDroneCutSceneLevel10();
  m.run(1);
  EXPECT_TRUE(hud());
}

TEST(HumveeTrigger, ReleasesTheCurrentEnemyAndClosesTheCutsceneTwoSecondsLater) {
  MissionRun m;
  m.replaceLevel(Campaign::Snow, 3, 2);
  m.open(Campaign::Snow, 3);
  LevelController& lc = *LevelController::instance;
  SceneObject& enemy = made(m, "Humvee Enemy", false);
  lc.Enemies.push_back(&enemy);
  lc.currentEnemy = static_cast<int>(lc.Enemies.size()) - 1;
  lc.humveeObj = &made(m, "Humvee");
  lc.humveeCutScen = &made(m, "HumveeCut");
  CustomTrigger& t = made(m, "Trigger").addComponent<CustomTrigger>();
  t.onCollisionEnter(Collision{});
  EXPECT_TRUE(enemy.activeSelf());
  m.run(1.9);
  EXPECT_TRUE(lc.humveeObj->activeSelf());
  m.run(0.2);
  EXPECT_FALSE(lc.humveeObj->activeSelf());
  EXPECT_FALSE(lc.humveeCutScen->activeSelf());
}

}  // namespace
}  // namespace fl::test
