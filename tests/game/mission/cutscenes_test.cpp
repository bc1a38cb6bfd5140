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

// Runs missions in game time and checks, at chosen seconds, which objects are active, where the
// player looks and what was reported to the story sink. The intro tests go through IntroRun, which
// stores the cutscene flag, opens the mission and waits for the second scene load that ends an
// intro. The helicopter, drone and trigger tests instead put plain objects, made by this function,
// into the level's fields and call the game's methods directly. Pointers into a scene are good
// only until it is loaded again, so the intro checks look objects up by path each time.
SceneObject& made(MissionRun& m, const char* name, bool active = true) {
  SceneObject& o = m.e->createObject(name);
  o.setActive(active);
  return o;
}

// The scene's own intros, through the stored "Cutscene" that the menu and the result panels write.
struct IntroRun {
  MissionRun m;
  std::vector<std::string> story;
  IntroRun() {
    // Set in the constructor, before open(), so that an intro's start, reported while the scene
    // comes up, is not missed. It captures this object, which is why the destructor clears it.
    StoryReport::sink = [this](std::string_view k, std::string_view d) {
      if (k == "cutscene") story.emplace_back(d);
    };
  }
  ~IntroRun() { StoryReport::sink = nullptr; }
  void open(Campaign c, int level, int cutscene) {
    // The flag is written as part of opening, because the scene decides on its intro as it starts:
    // 0 means an intro is due, 1 that it has been played.
    m.open(c, level, [cutscene](Prefs& p) { keys::Cutscene.write(p, cutscene); });
  }
  // A path that does not exist counts as hidden, and so does an active object under an inactive
  // parent.
  bool shown(const char* path) {
    SceneObject* o = m.findAny(path);
    return o && o->activeInHierarchy();
  }
  // Both are needed: during an intro the manager's object is off or its clock is stopped.
  bool missionRunning() { return GameManager::instance->gameObject().activeSelf() && m.gm().isTimeRunning; }
  // Runs until the mission scene has been loaded again; false if it is not within `seconds`.
  bool untilReloaded(double seconds) {
    // The same scene is loaded again, so only the handle tells the new load from the old one.
    const int before = m.e->scenes().activeScene()->handle;
    for (double t = 0; t < seconds; t += 0.1) {
      m.run(0.1);
      if (m.e->scenes().activeScene()->handle != before) {
        // Gives the new scene two frames to start before the caller looks at it.
        m.tick(2);
        return true;
      }
    }
    return false;
  }
};

TEST(Intro, APendingIntroPlaysInsteadOfTheMissionTheMarketsFourAndFourteenThePlanesOne) {
  struct Case {
    Campaign c;
    int level;
    int cutscene;  // as stored when the mission scene loads
    const char* plays;  // nullptr: none
  };
  for (const Case& k : {Case{Campaign::Classic, 0, 1, nullptr}, Case{Campaign::Snow, 3, 1, nullptr},
                        Case{Campaign::Market, 2, 0, "Intro"}, Case{Campaign::Market, 4, 0, "PlaneIntro"},
                        Case{Campaign::Market, 14, 0, "PlaneIntro"}, Case{Campaign::Classic, 5, 0, "Intro"}}) {
    IntroRun r;
    r.open(k.c, k.level, k.cutscene);
    r.m.tick();
    // No intro becomes an empty name, which matches neither object, so both are then expected to
    // be hidden.
    const std::string plays = k.plays ? k.plays : "";
    const std::string what = (k.plays ? plays : "no intro") + " at level " + std::to_string(k.level);
    EXPECT_EQ(r.shown("Intro"), plays == "Intro") << what;
    EXPECT_EQ(r.shown("PlaneIntro"), plays == "PlaneIntro") << what;
    EXPECT_EQ(r.missionRunning(), !k.plays) << what;
    EXPECT_EQ(r.shown("Canvas/SkipButton"), k.plays != nullptr) << what;
    // Holds for every case: a stored 0 has become 1, and a stored 1 is left alone.
    EXPECT_EQ(keys::Cutscene.read(r.m.prefs()), 1) << "stored as played once it starts";
    if (k.plays) {
      EXPECT_FALSE(PlayerController::instance->gameObject().activeSelf()) << what;
      EXPECT_FALSE(r.shown("Canvas/GameControls")) << what;
      // Exactly one entry, so the intro has started but has neither ended nor been skipped.
      EXPECT_EQ(r.story, std::vector<std::string>{(plays == "Intro" ? "intro" : "plane-intro") + std::string(" start")});
    }
  }
}

TEST(Intro, TheJumpPlaysItsShotsInTurnAndItsEndStartsTheMission) {
  IntroRun r;
  r.open(Campaign::Market, 2, 0);
  LogCapture log;
  r.m.run(1);
  EXPECT_TRUE(r.shown("Intro/Jump/CargoCam")) << "in the hold";
  r.m.run(3);  // the dive comes 3.5 s in
  EXPECT_FALSE(r.shown("Intro/Jump/CargoCam"));
  EXPECT_TRUE(r.shown("Intro/Jump/Trooper/ChaseCam")) << "behind him out of the ramp";
  SceneObject* trooper = r.m.findAny("Intro/Jump/Trooper");
  ASSERT_NE(trooper, nullptr);
  // Now 12 s in; the parachute opened at 3.5 + 8 = 11.5 s.
  r.m.run(8);  // the parachute opens 8 s after the dive
  EXPECT_TRUE(r.shown("Intro/Jump/Trooper/Parachute"));
  EXPECT_LT(trooper->transform().localPosition().y, -5) << "out of the ramp and falling";
  // 16.5 s in: the jump has given way to the parachute shot, but the scene has not been loaded
  // again.
  r.m.run(4.5);
  EXPECT_FALSE(r.shown("Intro/Jump"));
  EXPECT_TRUE(r.shown("Intro/Chute")) << "the parachute shot";
  // Checked before the wait, so that the same message found afterwards must come from the intro's
  // real end.
  EXPECT_FALSE(log.contains("Cutscene ended"));
  ASSERT_TRUE(r.untilReloaded(10)) << "the intro ends by loading the mission scene again";
  EXPECT_TRUE(log.contains("Cutscene ended"));
  EXPECT_TRUE(r.missionRunning());
  EXPECT_FALSE(r.shown("Intro"));
  EXPECT_TRUE(LevelController::instance) << "the Market level is set up";
  EXPECT_EQ(r.story, (std::vector<std::string>{"intro start", "intro end"}));
}

TEST(Intro, SkippingSilencesTheJumpAndStartsTheMissionAtOnce) {
  IntroRun r;
  r.open(Campaign::Market, 2, 0);
  // Before the dive at 3.5 s, so most of the jump is still to come when it is skipped.
  r.m.run(2.5);  // running down the hold
  ParatrooperController* jump = ParatrooperController::instance.get();
  ASSERT_NE(jump, nullptr);
  ASSERT_TRUE(r.m.press("SkipButton"));
  // Has to be checked before the reload, which takes the jump and its sounds away.
  for (const Ref<SceneObject>* s : {&jump->footStepsSound, &jump->skySound, &jump->c130Sound})
    EXPECT_FALSE((*s)->getComponent<AudioSource>()->enabled());
  // The unskipped jump would go on for more than 14 s from here, so a reload within one second can
  // only come from the skip.
  ASSERT_TRUE(r.untilReloaded(1)) << "no waiting for the rest of the jump";
  EXPECT_TRUE(r.missionRunning());
  EXPECT_EQ(r.story, (std::vector<std::string>{"intro start", "intro skip", "intro end"}));
}

TEST(Intro, RetryingMarketFourOrFourteenPlaysThePlaneIntroAgainOtherLevelsDoNot) {
  // Level 3 is the control: its retry goes straight back to the mission.
  for (int level : {4, 14, 3}) {
    const bool plane = level != 3;
    IntroRun r;
    // Opened with the intro already played, so the one that follows can only come from pressing
    // Retry.
    r.open(Campaign::Market, level, 1);
    ASSERT_TRUE(r.missionRunning()) << level;
    ASSERT_TRUE(r.m.press("GameControls/Pause"));
    ASSERT_TRUE(r.m.press("PausePanel/Retry"));
    ASSERT_TRUE(r.untilReloaded(2)) << level;
    EXPECT_EQ(r.shown("PlaneIntro"), plane) << level;
    EXPECT_FALSE(r.shown("Intro")) << level;
    EXPECT_EQ(r.missionRunning(), !plane) << level;
    if (!plane) continue;
    // The plane comes over the street and is followed on; then the mission.
    r.m.run(3);
    EXPECT_TRUE(r.shown("PlaneIntro/StreetCam"));
    r.m.run(5);
    EXPECT_TRUE(r.shown("PlaneIntro/Jet/ChaseCam"));
    // The limit is 14 s after the retry in all: 3 and 5 s have been run, and 6 are left.
    ASSERT_TRUE(r.untilReloaded(6)) << level;
    EXPECT_TRUE(r.missionRunning()) << level;
    EXPECT_TRUE(LevelController::instance && LevelController::instance->isAirCraft) << level;
    EXPECT_EQ(r.story, (std::vector<std::string>{"plane-intro start", "plane-intro end"})) << level;
  }
}

TEST(Intro, OnSkipClickSilencesTheJumpAndHandsOverToPlay) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  // Kept inactive until its three sound fields are filled, so the controller does not start with
  // empty ones.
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
  // Stopped by hand, so that finding it running later proves the skip started it.
  gm.isTimeRunning = false;
  std::vector<std::string> story;
  StoryReport::sink = [&](std::string_view k, std::string_view d) { story.push_back(std::string(k) + " " + std::string(d)); };
  gm.OnSkipClick();
  // The sink refers to the local story, so it must not outlive this test.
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
    // Long enough that the level's own time does not run out during a cutscene.
    m.lm().levelTime = 1000;
    heli = &made(m, "Heli", false);
    // Pitch and yaw differ, so the tests can tell them apart in the look: rotationX takes the yaw
    // of 120 and rotationY the pitch of 10.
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
  // With the flag off the helicopter itself stays hidden, yet the cutscene runs and the look still
  // ends on the helicopter's angles.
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
  // hud() dereferences the canvas, so it has to exist before the checks.
  ASSERT_TRUE(PlayerController::instance->hudCanvas);
  m.lm().isHeliObj = true;
  m.gm().Level5HeliCutScene();
  EXPECT_TRUE(heli->activeSelf());
  EXPECT_FALSE(m.lm().heliNav->activeSelf());
  EXPECT_FALSE(hud());
  // The flag is used up by the cutscene.
  EXPECT_FALSE(m.lm().isHeliObj);
  m.run(7.9);
  // This level's cutscene object is the drone one. It is there at 7.9 s and gone at 8.1 s, which
  // brackets the eight seconds.
  EXPECT_TRUE(m.lm().droneCutScene);
  m.run(0.2);
  EXPECT_FALSE(m.lm().droneCutScene);
  EXPECT_NEAR(look().rotationX, 120, 1e-3f);
  // The HUD and the navigation marker come back later than the look turns, between 8.1 and 9.1 s.
  EXPECT_FALSE(hud());
  m.run(1.0);
  EXPECT_TRUE(hud());
  EXPECT_TRUE(m.lm().heliNav->activeSelf());
}

TEST_F(HeliCutscenes, DroneCutscenesShowTheirDroneAndLookAtIt) {
  for (int i = 0; i < 2; ++i) {
    SceneObject& d = made(m, "Drone", false);
    // Yaws of 30 and 70 degrees, so the look shows which drone was chosen.
    d.transform().setEulerAngles(Vec3(0, 30.0f + 40 * i, 0));
    m.lm().DronesToBeActivated.push_back(&d);
  }
  // The cutscene takes index 1 - 1 = 0, yaw 30; the direct look further down takes index 1, yaw
  // 70.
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
  // With index 5 and two drones there is nothing to show, and the player must not be left without
  // a HUD.
  EXPECT_TRUE(hud());
}

TEST(HumveeTrigger, ReleasesTheCurrentEnemyAndClosesTheCutsceneTwoSecondsLater) {
  MissionRun m;
  m.replaceLevel(Campaign::Snow, 3, 2);
  m.open(Campaign::Snow, 3);
  LevelController& lc = *LevelController::instance;
  SceneObject& enemy = made(m, "Humvee Enemy", false);
  lc.Enemies.push_back(&enemy);
  // Points at the enemy just added, however many the level already had.
  lc.currentEnemy = static_cast<int>(lc.Enemies.size()) - 1;
  lc.humveeObj = &made(m, "Humvee");
  lc.humveeCutScen = &made(m, "HumveeCut");
  CustomTrigger& t = made(m, "Trigger").addComponent<CustomTrigger>();
  // Called directly with an empty collision, so no physics contact is needed. The enemy is
  // released within the call, before a frame runs.
  t.onCollisionEnter(Collision{});
  EXPECT_TRUE(enemy.activeSelf());
  // 1.9 s and then 2.1 s bracket the two-second delay.
  m.run(1.9);
  EXPECT_TRUE(lc.humveeObj->activeSelf());
  m.run(0.2);
  EXPECT_FALSE(lc.humveeObj->activeSelf());
  EXPECT_FALSE(lc.humveeCutScen->activeSelf());
}

}  // namespace
}  // namespace fl::test
