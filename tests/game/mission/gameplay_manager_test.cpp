// The score-attack controller on a scene of fifty levels, each asking for five hits in 90 s but
// levels 3, 14, 29 and 44, which ask for none: completion, failure, the timer, the score, time
// bonus and stars, the pause, the keys it stores and where each end leads.
#include "game/mission/gameplay_manager.h"
#include "game/mission/gameplay_manager_level.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/shell/keys.h"
#include "packages/fpskit/props.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace fl {
namespace {

// Plays the score-attack scene in fixed frames and compares the controller's fields, the Canvas
// texts and the stored keys. play() stores a level, loads the scene and runs its first frame;
// start() then puts in the test's own target and time and closes the objective, which sets the
// clock going. Scoring, panels and the next load follow over several frames and seconds, so the
// tests advance time between checks. Each load brings a new controller, so gm() has to be asked
// again after it. The ammo source is static and shared by all tests, so it is restored after each.
constexpr float Dt = 1.0f / 60.0f;
// Scene 0 is the menu, where a finished series and the Next button lead.
constexpr int ScoreScene = 1;

struct ScoreAttack : ::testing::Test {
  std::unique_ptr<Engine> e;
  void SetUp() override {
    Engine::Options o;
    o.contentDir = FIRELINE_FIXTURES_DIR "/scoreattack";
    e = std::make_unique<Engine>(o);
  }
  void TearDown() override {
    e.reset();
    // One test puts in a function that refers to its own local variable, which must not be called
    // after that test ends.
    GameplayManager::playerAmmo = GameplayManager::heldWeaponAmmo;
  }
  // Loads the score-attack scene on level `level` and runs its first frame.
  void play(int level, const std::function<void(Prefs&)>& prepare = {}) {
    // The scene takes its level from this key, so it has to be written before the load.
    keys::LeveltoLoad.write(e->prefs(), level);
    if (prepare) prepare(e->prefs());
    e->scenes().loadScene(ScoreScene);
    e->tick(Dt);
    ASSERT_TRUE(GameplayManager::_instance);
  }
  GameplayManager& gm() { return *GameplayManager::_instance; }
  // The search passes over inactive objects, so null here means hidden or absent.
  bool shown(const char* path) { return e->find(std::string("Canvas/") + path) != nullptr; }
  // The text must be on an active object, because the search result is used unchecked.
  std::string text(const char* path) { return e->find(std::string("Canvas/") + path)->getComponent<Text>()->text; }
  Prefs& prefs() { return e->prefs(); }
  // A level with a target of `target`, objective closed: the clock runs.
  void start(int level, int target, float secondsLeft) {
    play(level);
    // Set after the first frame, since the scene fills in the level's own target and time as it
    // starts.
    gm().currentTarget = target;
    gm().levelTimer = secondsLeft;
    gm()._ObjectiveOK();
  }
};

TEST_F(ScoreAttack, ATargetOfZeroCompletesOnTheFirstFrameAndLoadsTheNextLevel) {
  play(3);
  // No hits are asked for, so zero hits already meet the target.
  EXPECT_EQ(gm().currentTarget, 0);
  EXPECT_TRUE(gm().done());
  EXPECT_EQ(gm().levels.size(), 50u);
  EXPECT_EQ(gm().LM_GO.get(), e->find("Levels/Level3"));
  EXPECT_EQ(e->find("Levels/Level2"), nullptr);
  EXPECT_EQ(keys::Maplvl.read(prefs()), 3);
  EXPECT_EQ(text("Target"), "0/0");
  e->tick(Dt);
  // Scored at once: no bottles, a level bonus of 300, 3 x (90 s x 0.5) of time bonus.
  EXPECT_EQ(gm().totalScoreText(), 300 + 135);
  EXPECT_EQ(text("TotalScore"), "435");
  EXPECT_EQ(text("Xps"), "80");
  EXPECT_FALSE(shown("Buttons"));
  EXPECT_FLOAT_EQ(keys::TotalCashEarned.read(prefs()), 435.0f);
  EXPECT_EQ(keys::TotalXpsEarned.read(prefs()), 80);
  // Twice the total score of 435.
  EXPECT_FLOAT_EQ(keys::HighScore.read(prefs()), 870.0f);
  EXPECT_EQ(keys::LevelFrequency.read(prefs()), 1);
  // This key numbers levels from one, so level 3 is stored as 04, while the ScoreLevel and
  // TimeLevel keys keep the index 03.
  EXPECT_EQ(prefs().getInt("关卡 04"), 1);
  EXPECT_FLOAT_EQ(prefs().getFloat("ScoreLevel03"), 435.0f);
  EXPECT_TRUE(prefs().hasKey("TimeLevel03"));
  EXPECT_EQ(keys::LeveltoLoad.read(prefs()), 3) << "the next level is stored with the completed panel";

  // The steps from here: the victory sign by 2.5 s, the completed panel with its stars by 5.5 s,
  // and the scene loaded again by 7.6 s.
  e->run(2.5, Dt);
  EXPECT_TRUE(shown("Victory"));
  EXPECT_FALSE(shown("Completed"));
  for (const Ref<Image>& s : gm().stars) EXPECT_FLOAT_EQ(s->fillAmount(), 0.0f);
  e->run(3.0, Dt);
  EXPECT_TRUE(shown("Completed"));
  for (const Ref<Image>& s : gm().stars) EXPECT_FLOAT_EQ(s->fillAmount(), 1.0f) << "the panel fills 3 stars for 90 s";
  EXPECT_EQ(keys::LeveltoLoad.read(prefs()), 4);
  e->run(2.1, Dt);
  // This is the new scene's controller, now on level 4 with a target of five.
  ASSERT_TRUE(GameplayManager::_instance) << "the scene was loaded again";
  EXPECT_EQ(gm().currentLevel, 4);
  EXPECT_EQ(gm().currentTarget, 5);
  EXPECT_FALSE(gm().done());
  EXPECT_EQ(e->scenes().activeSceneIndex(), ScoreScene);
}

TEST_F(ScoreAttack, StruckTargetsCountOnceAndScore) {
  start(0, 2, 80);
  ScoreAttackTarget& t = *e->find("Levels/Level0/Target0")->getComponent<ScoreAttackTarget>();
  t.Strike();
  // The second strike must add neither a hit nor another 40 points.
  t.Strike();
  EXPECT_EQ(gm().acheived, 1);
  EXPECT_EQ(gm().bottlesScoreText(), 40);
  EXPECT_EQ(text("Target"), "1/2");
  EXPECT_FALSE(t.gameObject().activeSelf());
  Transform& anchor = e->find("Canvas/ScoreAnchor")->transform();
  ASSERT_EQ(anchor.childCount(), 2) << "the floating score shows at its anchor";
  // Child 0 belongs to the anchor and stays; the copy comes after it and is the one that goes.
  SceneObject& copy = anchor.child(1)->gameObject();
  EXPECT_TRUE(copy.activeSelf());
  EXPECT_EQ(copy.getComponent<Text>()->text, "+40");
  e->run(1.3, Dt);
  EXPECT_EQ(anchor.childCount(), 1) << "and goes after 1.2 s";
}

TEST_F(ScoreAttack, ATargetThatIsABreakablePropCountsTheFrameItBreaks) {
  start(1, 5, 80);
  SceneObject* bottle = e->find("Levels/Level1/Bottle");
  ASSERT_NE(bottle, nullptr);
  BreakableProp& prop = *bottle->getComponent<BreakableProp>();
  // The first 20 points of damage leave the prop whole, and the second 20 break it.
  prop.ApplyDamage(20);
  e->tick(Dt);
  EXPECT_EQ(gm().acheived, 0) << "a shot that does not break it does not count";
  prop.ApplyDamage(20);  // broken: its object goes at the end of this frame
  e->tick(Dt);
  EXPECT_EQ(gm().acheived, 1);
  EXPECT_EQ(gm().bottlesScoreText(), 60);
  EXPECT_EQ(text("Target"), "1/5");
  EXPECT_EQ(e->find("Levels/Level1/Bottle"), nullptr);
  // Further frames must not count the missing bottle again.
  e->run(0.5, Dt);
  EXPECT_EQ(gm().acheived, 1);
}

TEST_F(ScoreAttack, TheLastLevelOfASeriesReturnsToTheMenu) {
  for (int last : {14, 29, 44}) {
    play(last);
    // These levels ask for no hits and complete by themselves; 7.7 s just covers the whole run
    // from victory sign to scene load.
    e->run(7.7, Dt);
    EXPECT_EQ(e->scenes().activeSceneIndex(), 0) << last;
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  }
}

TEST_F(ScoreAttack, FiftyOneSecondsLeftEarnThreeStarsAndSeventyFiveOfTimeBonus) {
  // 52 s, less the second run below, leaves the 51 s of the test's name.
  start(0, 4, 52);
  // 40.7 + 10 is shown as 50: fractions are dropped, not rounded up.
  gm().AddingScoreEffect(40.7f);
  gm().AddingScoreEffect(10);
  EXPECT_EQ(gm().bottlesScoreText(), 50);
  EXPECT_EQ(text("Bottles"), "50");
  // Adding score does not count as a hit.
  EXPECT_EQ(text("Target"), "0/4");
  e->run(1.0, Dt);
  EXPECT_FALSE(gm().done());
  gm().acheived = 4;
  e->tick(Dt);
  EXPECT_TRUE(gm().done());
  EXPECT_NEAR(gm().levelTimer, 51.0f, 0.05f);
  e->tick(Dt);
  // Half of about 51 s is cut to 25 before it is tripled, giving 75; cutting only at the end would
  // give 76.
  EXPECT_EQ(gm().timeBonusText(), 75);
  // The 300 of an empty level plus the 50 for bottles. The total is 350 + 75, so the bottles are
  // not added a second time.
  EXPECT_EQ(gm().levelBonusText(), 350);
  EXPECT_EQ(gm().totalScoreText(), 425);
  // Called directly to fill the stars without waiting for the completed panel.
  gm().lvlcomplete();
  EXPECT_EQ(gm().totalStars(), 3);
  for (const Ref<Image>& s : gm().stars) EXPECT_FLOAT_EQ(s->fillAmount(), 1.0f);

  struct Stars {
    float left;
    int stars;
  };
  // The limits are strict: exactly 50 s earns two stars and exactly 25 s one, and even 0 s left
  // earns one.
  for (Stars c : {Stars{51, 3}, Stars{50.5f, 3}, Stars{50, 2}, Stars{25.1f, 2}, Stars{25, 1}, Stars{0, 1}})
    EXPECT_EQ(GameplayManager::starsFor(c.left), c.stars) << c.left;
  gm().levelTimer = 30;
  gm().lvlcomplete();
  EXPECT_FLOAT_EQ(gm().stars[1]->fillAmount(), 1.0f);
  // The third star was filled by the earlier call, so this one has to empty it again.
  EXPECT_FLOAT_EQ(gm().stars[2]->fillAmount(), 0.0f);
}

TEST_F(ScoreAttack, TheTimerReadsMinutesAndWholeSeconds) {
  // Seconds are cut, never rounded, and padded to two digits.
  const std::pair<float, const char*> cases[] = {{75.9f, "1:15"}, {60, "1:00"}, {59.99f, "0:59"}, {125, "2:05"},
                                                 {9.5f, "0:09"}, {0.4f, "0:00"}, {600, "10:00"}};
  for (auto [left, shown] : cases) EXPECT_EQ(GameplayManager::timerText(left), shown) << left;
  // The half frame keeps the clock off the whole second: after one frame or two it is just under
  // 76, so it reads 1:15 whether the text is written before or after the frame's time is taken
  // off.
  start(0, 1, 76.0f + Dt / 2);
  e->tick(Dt);
  e->tick(Dt);
  EXPECT_EQ(text("Timer"), "1:15");
}

TEST_F(ScoreAttack, TheClockRunningOutOrAnEmptyMagazineFailsTheLevel) {
  start(2, 5, 2.0f);
  e->run(1.1, Dt);
  // About 0.9 s is left at this point and the level is already failing: it ends once less than a
  // whole second remains.
  EXPECT_FALSE(shown("Buttons"));
  EXPECT_FALSE(gm().done());
  e->run(1.5 + 1.0, Dt);
  EXPECT_TRUE(shown("Failed"));
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
  // A failure leaves the same level to be loaded again.
  EXPECT_EQ(keys::LeveltoLoad.read(prefs()), 2);
  // The failed panel, as it opens, shows and stores the failure's result.
  EXPECT_EQ(text("TotalScore"), "100");
  EXPECT_EQ(text("Xps"), "10");
  EXPECT_FLOAT_EQ(keys::TotalCashEarned.read(prefs()), 100.0f);
  EXPECT_EQ(keys::TotalXpsEarned.read(prefs()), 10);
  EXPECT_EQ(prefs().getInt("关卡 03"), 1);
  // The high score and the level count are written only on completion.
  EXPECT_FALSE(prefs().hasKey("HighScore"));
  EXPECT_FALSE(prefs().hasKey("LevelFrequency"));

  // The weapon's magazine: counted each frame, empty fails at once.
  float loaded = 12;
  // Refers to the variable, so changing it below empties the magazine between frames.
  GameplayManager::playerAmmo = [&loaded] { return std::optional<GameplayManager::Ammo>({loaded, 60}); };
  start(5, 5, 80);
  e->tick(Dt);
  EXPECT_EQ(text("Ammo"), "12- 0");
  EXPECT_FLOAT_EQ(gm().ammoleft, 60.0f);
  loaded = 0;
  e->tick(Dt);
  EXPECT_EQ(text("Ammo"), "0- 0");
  e->run(2.6, Dt);
  EXPECT_TRUE(shown("Failed"));
  // Before the objective is closed nothing counts down and nothing runs dry.
  play(6);
  // play() alone leaves the objective open, so a full second of frames takes nothing from a clock
  // of one second.
  gm().currentTarget = 3;
  gm().levelTimer = 1;
  e->run(1.0, Dt);
  EXPECT_FLOAT_EQ(gm().levelTimer, 1.0f);
  EXPECT_FALSE(shown("Failed"));
}

TEST_F(ScoreAttack, PausedPlayCrawlsAtOneThousandthAndResumeRestoresTheSound) {
  start(0, 5, 80);
  AudioSource& music = *e->find("Music")->getComponent<AudioSource>();
  EXPECT_FLOAT_EQ(music.volume(), 0.6f);
  gm()._PauseBtn();
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
  EXPECT_TRUE(shown("Paused"));
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
  e->run(10.0, Dt);
  // Ten seconds at a thousandth of normal speed take off 0.01 s.
  EXPECT_NEAR(gm().levelTimer, 80.0f - 0.01f, 0.002f) << "the clock crawls, it does not stand still";
  // A stored 1 turns the sound off, for both Music and Sound. The keys are read at each resume, so
  // the second press below picks up the new value.
  prefs().setInt("Music", 1);
  gm()._ResumeBtn();
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FALSE(shown("Paused"));
  EXPECT_FLOAT_EQ(music.volume(), 0.0f);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
  prefs().setInt("Sound", 1);
  gm()._ResumeBtn();
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
}

TEST_F(ScoreAttack, SeriesDecideSurroundingsPopUpsAndTheLevelFocusedAfterNext) {
  const std::pair<const char*, const char*> modes[] = {{"Beach", "Beach"}, {"PUB", "PUB"}, {"Forest", "Forest"}, {"Room", "Room"}};
  for (auto [stored, shownMode] : modes) {
    play(0, [stored](Prefs& p) { p.setString("Modes", stored); });
    for (const char* m : {"Beach", "PUB", "Forest", "Room"})
      EXPECT_EQ(e->find(m) != nullptr, std::string(m) == shownMode) << stored << " " << m;
  }
  struct Case {
    int level;
    const char* popUp;
    int focus;
    int lastOfMode;
  };
  // Focus counts from one within the series: level 28 is the 14th after level 14, so its focus is
  // 14. The last level of a series gives its own index plus one, as 29 gives 30, and sets the
  // last-level flag.
  const Case cases[] = {{0, "BeachPopUp", 1, 0},  {14, "BeachPopUp", 15, 1}, {15, "PubPopUp", 1, 0},
                        {28, "PubPopUp", 14, 0},  {29, "PubPopUp", 30, 1},   {30, "ForestPopUp", 1, 0},
                        {44, "ForestPopUp", 45, 1}, {45, "RoomPopUp", 1, 0}, {49, "RoomPopUp", 5, 0}};
  for (const Case& c : cases) {
    play(c.level, [](Prefs& p) { p.setString("Modes", ""); });
    gm()._SkipLevelsBtn();
    for (const char* p : {"BeachPopUp", "PubPopUp", "ForestPopUp", "RoomPopUp"})
      EXPECT_EQ(shown(p), std::string(p) == c.popUp) << c.level << " " << p;
    gm()._NextBtn();
    EXPECT_EQ(keys::Focus.read(prefs()), c.focus) << c.level;
    EXPECT_EQ(GameplayManager::lastLevelOfMode, c.lastOfMode) << c.level;
    EXPECT_TRUE(GameplayManager::fromGP);
    e->run(0.6, Dt);
    EXPECT_EQ(e->scenes().activeSceneIndex(), 0) << "Next goes to the menu";
  }
}

TEST_F(ScoreAttack, RespawnPutsThePlayerOnTheSpawnPointFacingItsWay) {
  start(0, 5, 80);
  Transform& player = e->find("Player")->transform();
  // Runs before the full respawn, which would level the pitch of 10 that this check needs.
  gm().QuickRespawn();
  EXPECT_NEAR(player.position().x, 5.0f, 1e-4f);
  EXPECT_NEAR(quatToEuler(player.rotation()).y, 90.0f, 0.01f);
  EXPECT_NEAR(quatToEuler(player.rotation()).x, 10.0f, 0.01f) << "a quick respawn keeps the pitch";
  gm().Respawn();
  EXPECT_NEAR(quatToEuler(player.rotation()).x, 0.0f, 0.01f);
  EXPECT_NEAR(quatToEuler(player.rotation()).y, 90.0f, 0.01f);
  EXPECT_FALSE(shown("Failed"));
}

}  // namespace
}  // namespace fl
