// The end of a mission in the game's mission scene: coins and stored keys of a win, the double
// payout, Next, skip level, the reward track, and the two failures.
#include <gtest/gtest.h>

#include "game/ads/ad_services.h"
#include "game/ads/new_ads_manager.h"
#include "game/menu/new_main_menu.h"
#include "game/shell/scenes.h"
#include "mission_run.h"
#include "packages/fpskit/player_controller.h"

namespace fl::test {
namespace {

// Four kills add nothing here: the payout is the flat 300 bonus, so 1000 stored coins become 1300.
// A Snow win, by contrast, also pays for each kill.
TEST(MissionWin, AClassicWinWithoutHeadShotsPaysTheBonusAlone) {
  MissionRun m;
  m.open(Campaign::Classic, 0, [](Prefs& p) { keys::TotalCoins.write(p, 1000); });
  m.killStanding(2);
  m.killStanding(2);
  EXPECT_EQ(m.gm().killedEnemies, 4);
  EXPECT_EQ(keys::LevelComplete.read(m.prefs(), 0), 1);
  EXPECT_EQ(keys::LevelUnlocked.read(m.prefs(), 1), 1);
  EXPECT_NEAR(m.lm().levelTime, 60, 0.05) << "no time-out during the celebration";
  // The win unfolds in two steps: the congratulations panel is up 2.1 s after the last kill, and
  // the result panel, which carries the payout, is up by 5.6 s.
  m.run(2.1);
  EXPECT_TRUE(m.shown("Canvas/CongratsPanel"));
  m.run(3.5);
  ASSERT_TRUE(m.shown("Canvas/LevelCompletePanel"));
  EXPECT_EQ(m.gm().totalScores, 300);
  EXPECT_EQ(m.text("LevelCompletePanel/TotalScores"), " 300");
  EXPECT_EQ(m.text("LevelCompletePanel/Killed"), " 0");
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), 1300);
  EXPECT_FALSE(m.shown("Canvas/LevelRewardPanel")) << "no reward track after a Classic win";
  // Seventy seconds is longer than the 60 left on the clock, so a clock that kept running would
  // reach zero here and open the failed panel over the result.
  m.run(70);
  EXPECT_FALSE(m.shown("Canvas/FailedPanel")) << "the clock stops with the result panel";
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), 1300) << "paid once";
}

// A Snow level of 12 soldiers, three of them killed by head shots.
struct SnowWin : ::testing::Test {
  MissionRun m;
  void SetUp() override {
    // The level has to be replaced before the mission opens, since opening it is what brings its
    // soldiers into play.
    m.replaceLevel(Campaign::Snow, 6, 12);
    m.open(Campaign::Snow, 6, [](Prefs& p) {
      // Every weapon the track could give is owned: the result panel follows the win at once.
      for (const char* w : {"Revolver", "SMG", "Shotgun", "AssaultRifle", "Carbine", "BattleRifle",
                            "MarksmanRifle", "SniperRifle", "LMG"})
        p.setInt(w, 1);
    });
    // The first argument is how many soldiers to kill, the second how many of those die by head
    // shot. A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-won mission.
    ASSERT_EQ(m.killStanding(12, 3), 12);
  }
};

TEST_F(SnowWin, PaysKillsHeadShotsAndBonusAndTheVideoPaysTwiceThatMore) {
  EXPECT_EQ(keys::SnowLevelComplete.read(m.prefs(), 6), 1);
  EXPECT_EQ(keys::SnowLevelUnlocked.read(m.prefs(), 7), 1);
  m.run(5.2);
  ASSERT_TRUE(m.shown("Canvas/LevelCompletePanel"));
  // 12 kills at 100 make 1200, 3 head shots at 300 make 900, and the win bonus adds 300, together
  // 2400.
  EXPECT_EQ(m.gm().totalScores, 1200 + 900 + 300);
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), 2400);
  // The doubled amount is paid on top of the first payout, not in place of it: 2400 is already
  // stored, the panel goes to 4800, and 4800 more is added, which leaves 7200.
  m.gm().doublescore();  // the rewarded video completed
  EXPECT_EQ(m.text("LevelCompletePanel/TotalScores"), " 4800");
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), 2400 + 4800);
}

// The same win reached from the start-up scene, so the ad manager is there: the result panel's
// button plays a rewarded video, and the video's payout doubles the coins shown and pays them.
void bootToMenu(MissionRun& m) {
  m.e->scenes().loadScene(scenes::StartUp);
  // The loop ends as soon as the menu is active and gives up after 2400 ticks, 40 seconds at 60
  // ticks a second, so a start-up that hangs cannot hang the test.
  for (int i = 0; i < 60 * 40 && m.e->scenes().activeSceneIndex() != scenes::Menu; ++i) m.tick();
  // ASSERT_TRUE needs a function that returns void, and a failure leaves this helper only; the
  // calling test carries on.
  ASSERT_TRUE(New_AdsManager::Instance) << "no ad manager after the start-up scene";
}

TEST(MissionWin, TheDoublePayoutButtonsVideoShowsTwiceTheCoinsAndPaysThemAgain) {
  MissionRun m;
  bootToMenu(m);
  m.replaceLevel(Campaign::Snow, 6, 12);
  m.open(Campaign::Snow, 6, [](Prefs& p) {
    for (const char* w : {"Revolver", "SMG", "Shotgun", "AssaultRifle", "Carbine", "BattleRifle",
                          "MarksmanRifle", "SniperRifle", "LMG"})
      p.setInt(w, 1);
  });
  // This mission is reached through the start-up scene and the menu, so the coins are measured
  // here and the later checks compare against this total instead of assuming zero.
  const int before = keys::TotalCoins.read(m.prefs());
  ASSERT_EQ(m.killStanding(12, 3), 12);
  m.run(5.2);
  ASSERT_TRUE(m.shown("Canvas/LevelCompletePanel"));
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), before + 2400);
  m.run(10);  // the result panel's interstitial, watched and closed
  ASSERT_TRUE(m.press("LevelCompletePanel/DoublePayout"));
  // The video has no fixed length here, so the test ticks until the shown total changes from 2400,
  // for at most 1800 ticks. If the payout never comes, the check below fails instead of the loop
  // running on.
  for (int i = 0; i < 60 * 30 && m.text("LevelCompletePanel/TotalScores") == " 2400"; ++i) m.tick();
  EXPECT_EQ(m.text("LevelCompletePanel/TotalScores"), " 4800");
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), before + 2400 + 4800);
}

TEST_F(SnowWin, RunningOutOfTimeAfterTheLastKillShowsNoFailure) {
  // The last kill is already made in SetUp. The remaining 0.05 s run out during the next second,
  // so timedOut() turns true, yet the win has precedence and the failed panel stays closed.
  LevelController::instance->levelTime = 0.05f;
  m.run(1);
  EXPECT_TRUE(m.gm().timedOut());
  EXPECT_FALSE(m.shown("Canvas/FailedPanel"));
}

// The Snow and Market test is an exact count: a soldier still standing when the total is reached
// can be killed, and that kill neither wins again nor pays again.
TEST(MissionWin, ASnowWinComesAtTheTotalExactlyAndAKillPastItDoesNotWinAgain) {
  MissionRun m;
  m.replaceLevel(Campaign::Snow, 5, 3);
  m.open(Campaign::Snow, 5, [](Prefs& p) {
    for (const char* w : {"Revolver", "SMG", "Shotgun", "AssaultRifle", "Carbine", "BattleRifle",
                          "MarksmanRifle", "SniperRifle", "LMG"})
      p.setInt(w, 1);
  });
  // Three soldiers stand but the total is lowered to two, which leaves one alive after the win.
  // The total must be changed before the first kill, because the win is tested against it.
  LevelController::instance->totalEnemies = 2;
  m.killStanding(1);
  EXPECT_FALSE(m.gm().completedSnowOrMarket());
  m.killStanding(1);
  EXPECT_TRUE(m.gm().completedSnowOrMarket());
  ASSERT_EQ(m.killStanding(1), 1);
  EXPECT_EQ(m.gm().killedEnemies, 3);
  m.run(6);
  ASSERT_TRUE(m.shown("Canvas/LevelCompletePanel"));
  // The third kill comes before the result panel and still counts in the score: 3 kills at 100
  // plus one bonus of 300 make 600. Two kills would have given 500, and a second win would have
  // paid again.
  EXPECT_EQ(m.gm().totalScores, 300 + 300);
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), 600) << "one payout";
}

TEST(MissionNext, NextFromMarketLevel3StoresLevel4AndTheIntroAndOpensTheStore) {
  MissionRun m;
  m.replaceLevel(Campaign::Market, 3, 1);
  // Cutscene starts at 1 so that the change to 0 can be seen: level 4 is one of the Market levels
  // with an intro, and Next has to arm it again.
  m.open(Campaign::Market, 3, [](Prefs& p) { keys::Cutscene.write(p, 1); });
  m.gm().OnNextButon();
  EXPECT_EQ(keys::MarketLevelToLoad.read(m.prefs()), 4);
  EXPECT_EQ(keys::Cutscene.read(m.prefs()), 0);
  EXPECT_TRUE(GameManager::isNext);
  EXPECT_TRUE(GameManager::isMarketMode);
  EXPECT_FALSE(GameManager::isSnowMode);
  EXPECT_TRUE(m.shown("Canvas/LoadingScreen"));
  // The bar is already full right after the call; the menu scene itself becomes active within the
  // 2.1 s that follow.
  EXPECT_FLOAT_EQ(m.find("Canvas/LoadingScreen/Fill")->getComponent<Image>()->fillAmount(), 1);
  m.run(2.1);
  EXPECT_EQ(m.e->scenes().activeSceneIndex(), scenes::Menu);
}

TEST(MissionNext, ClassicNextGoesOnToTheNextLevelAndNeverPastTheLast) {
  // Level 4 stands for the ordinary step, 4 to 5. Level 19 is the last Classic level, so its
  // stored number has to stay 19.
  for (int level : {4, 19}) {
    MissionRun m;
    m.open(Campaign::Classic, level);
    m.gm().OnNextButon();
    EXPECT_EQ(keys::LevelToLoad.read(m.prefs()), level == 19 ? 19 : level + 1);
    EXPECT_FALSE(GameManager::isSnowMode || GameManager::isMarketMode);
  }
}

TEST(MissionRetry, RetryReloadsTheMissionAndRearmsOnlyTheMarketIntrosOfLevelsFourAndFourteen) {
  struct Case {
    Campaign c;
    int level, cutsceneAfter;
  };
  // Market 3 shows that the level number matters, and level 4 in Snow and Classic shows that the
  // campaign matters too: in these three the stored 1 survives.
  for (const Case& k : {Case{Campaign::Market, 14, 0}, Case{Campaign::Market, 4, 0}, Case{Campaign::Market, 3, 1},
                        Case{Campaign::Snow, 4, 1}, Case{Campaign::Classic, 4, 1}}) {
    SCOPED_TRACE(std::to_string(k.level));
    MissionRun m;
    m.open(k.c, k.level, [](Prefs& p) { keys::Cutscene.write(p, 1); });
    // Opening the panel by hand makes the Retry button reachable without a time-out or a death,
    // neither of which this test is about.
    m.findAny("Canvas/FailedPanel")->setActive(true);
    ASSERT_TRUE(m.press("FailedPanel/Retry"));
    EXPECT_EQ(keys::Cutscene.read(m.prefs()), k.cutsceneAfter);
    EXPECT_EQ(keys::levelToLoad(k.c).read(m.prefs()), k.level) << "Retry plays the same level";
    m.tick();
    EXPECT_EQ(m.e->scenes().activeSceneIndex(), scenes::Mission);
  }
}

TEST(MissionNext, SkipLevelStoresTheWinWithoutCoinsOrTrack) {
  MissionRun m;
  m.open(Campaign::Snow, 2, [](Prefs& p) { keys::TotalCoins.write(p, 50); });
  // Called directly, without a failure or a video: level 2 is stored as complete, level 3 is
  // unlocked and becomes the one to load, and the 50 coins stay as they were.
  m.gm().RewardSkipLevel();
  EXPECT_EQ(keys::SnowLevelComplete.read(m.prefs(), 2), 1);
  EXPECT_EQ(keys::SnowLevelUnlocked.read(m.prefs(), 3), 1);
  EXPECT_EQ(keys::SnowLevelToLoad.read(m.prefs()), 3);
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), 50);
  // The test asks for the key itself, since reading a value could not tell an untouched track from
  // one that was written as 0.
  EXPECT_FALSE(m.prefs().hasKey("reward"));
  EXPECT_FALSE(m.prefs().hasKey("currentFilledValue"));
}

// Three wins of a fresh track's first step (three wins for the first weapon after the pistol).
// Skipping a failed level by video, with the ad manager there: the level counts as won, without
// coins or a step on the reward track, and Next's road back to the menu follows.
TEST(MissionNext, TheSkipButtonsVideoStoresTheWinAndGoesOnWithoutCoins) {
  MissionRun m;
  bootToMenu(m);
  // The last argument is the level time: with half a second on the clock and nobody killed, the
  // one-second run below ends in the failed panel.
  m.replaceLevel(Campaign::Snow, 2, 3, 0.5f);
  m.open(Campaign::Snow, 2);
  const int coins = keys::TotalCoins.read(m.prefs());
  m.run(1);
  ASSERT_TRUE(m.shown("Canvas/FailedPanel"));
  m.run(10);  // the failure's interstitial, watched and closed
  ASSERT_TRUE(m.press("FailedPanel/Skip"));
  // The loading screen marks the end of the video and the start of Next's road, so waiting for it,
  // for at most 1800 ticks, puts the checks after the win has been stored.
  for (int i = 0; i < 60 * 30 && !m.shown("Canvas/LoadingScreen"); ++i) m.tick();
  EXPECT_EQ(keys::SnowLevelComplete.read(m.prefs(), 2), 1);
  EXPECT_EQ(keys::SnowLevelUnlocked.read(m.prefs(), 3), 1);
  EXPECT_EQ(keys::SnowLevelToLoad.read(m.prefs()), 3);
  EXPECT_EQ(keys::TotalCoins.read(m.prefs()), coins);
  EXPECT_FALSE(m.prefs().hasKey("reward"));
  EXPECT_TRUE(GameManager::isNext && GameManager::isSnowMode);
  m.run(2.1);
  EXPECT_EQ(m.e->scenes().activeSceneIndex(), scenes::Menu);
}

TEST(RewardTrack, ThreeWinsFillTheStepAndItsContinueButtonAwardsTheWeapon) {
  std::unique_ptr<MissionRun> m = std::make_unique<MissionRun>();
  // Every win runs on the same MissionRun, because the track adds up in its store; a new one per
  // win would not carry the progress on. An ASSERT that fails in here leaves the lambda, not the
  // test.
  auto win = [&](int n) {
    m->replaceLevel(Campaign::Snow, n, 1);
    m->open(Campaign::Snow, n);
    m->killStanding();
    m->run(5.1);
    ASSERT_TRUE(m->shown("Canvas/LevelRewardPanel"));
    // The panel opens first and its Continue button comes later, so the button is looked for only
    // after four more seconds.
    m->run(4);
    ASSERT_TRUE(m->shown("Canvas/LevelRewardPanel/Continue"));
  };
  win(0);
  Prefs& p = m->prefs();
  EXPECT_EQ(m->text("LevelRewardPanel/RewardText"), "Revolver");
  EXPECT_EQ(m->text("LevelRewardPanel/TargetCompleteText"), "1 / 3");
  EXPECT_EQ(m->text("LevelRewardPanel/TargetText"), "完成 2更多关卡");
  // The step needs three wins, so each is worth a third. After the first win the current and
  // target values are 1/3, while maxTargetValue already points at 2/3, where the second win will
  // take the bar.
  EXPECT_NEAR(p.getFloat("currentFilledValue"), 1.0f / 3, 1e-6);
  EXPECT_NEAR(p.getFloat("targetFilledValue"), 1.0f / 3, 1e-6);
  EXPECT_NEAR(p.getFloat("maxTargetValue"), 2.0f / 3, 1e-6);
  EXPECT_NEAR(p.getFloat("CurrentValue"), 1.0f / 3, 0.01f);
  EXPECT_EQ(p.getInt("reward"), 1);
  ASSERT_TRUE(m->press("LevelRewardPanel/Continue"));
  EXPECT_TRUE(m->shown("Canvas/LevelCompletePanel"));
  EXPECT_TRUE(m->gm().isLerp);
  // Continue on a part-filled bar goes straight to the result panel and gives no weapon.
  EXPECT_EQ(p.getInt("Revolver"), 0);

  win(1);
  EXPECT_NEAR(m->prefs().getFloat("currentFilledValue"), 2.0f / 3, 1e-6);
  EXPECT_EQ(m->text("LevelRewardPanel/TargetCompleteText"), "2 / 3");
  win(2);
  Prefs& q = m->prefs();
  EXPECT_EQ(m->text("LevelRewardPanel/TargetCompleteText"), "3 / 3");
  EXPECT_NEAR(m->find("Canvas/LevelRewardPanel/CurrentBar")->getComponent<Image>()->fillAmount(), 1, 0.001);
  // Continue on the full bar does more: it marks the Revolver as owned, moves both indexes to 1,
  // clears the track and puts the won weapon's display before the result panel.
  ASSERT_TRUE(m->press("LevelRewardPanel/Continue"));
  EXPECT_EQ(q.getInt("Revolver"), 1);
  EXPECT_EQ(q.getInt("levelRewardIndex"), 1);
  EXPECT_EQ(q.getInt("GunIndex"), 1);
  // The default of -1 tells a value written as 0 from a missing key, so the reset has to store
  // zeros, not delete the keys.
  for (const char* k : {"CurrentValue", "targetFillReward", "currentFilledValue", "targetFilledValue",
                        "maxTargetValue", "currentLerpValue"})
    EXPECT_EQ(q.getFloat(k, -1), 0) << k;
  EXPECT_EQ(q.getInt("reward", -1), 0);
  EXPECT_TRUE(m->shown("Canvas/FinalLevelDisplay"));
  EXPECT_TRUE(m->shown("Canvas/FinalLevelDisplay/WonRevolver"));
  EXPECT_FALSE(m->shown("Canvas/FinalLevelDisplay/WonSMG"));
  EXPECT_TRUE(m->shown("Canvas/FinalLevelDisplay/Caption0"));
  m->run(1.6);
  ASSERT_TRUE(m->press("FinalLevelDisplay/Continue"));
  EXPECT_TRUE(m->shown("Canvas/LevelCompletePanel"));
}

// The analytics events each campaign's outcomes send, from a mission reached through the start-up
// scene (events go through the ad manager). A death names the Classic level number too.
TEST(MissionEvents, EachCampaignNamesItsWinsTimeOutsAndDeaths) {
  enum Outcome { Won, TimedOut, Died };
  struct Case {
    Campaign c;
    int level;
    Outcome outcome;
    std::vector<std::string> events;
  };
  // In the event names a T before the number marks a time-out and an H a death. A death sends two
  // failures, and the 0 in the first is not the level played, which is 3 or 5 here.
  const std::vector<Case> cases = {
      {Campaign::Snow, 3, Won, {"SnowLevel3_Started", "SnowLevel3_Completed"}},
      {Campaign::Market, 5, Won, {"MarketLevel5_Started", "MarketLevel5_Completed"}},
      {Campaign::Snow, 3, TimedOut, {"SnowLevel3_Started", "SnowLevelT3_Failed"}},
      {Campaign::Market, 5, TimedOut, {"MarketLevel5_Started", "MarketLevelT5_Failed"}},
      {Campaign::Snow, 3, Died, {"SnowLevel3_Started", "关卡0_Failed", "SnowLevelH3_Failed"}},
      {Campaign::Market, 5, Died, {"MarketLevel5_Started", "关卡0_Failed", "MarketLevelH5_Failed"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.events.back());
    MissionRun m;
    bootToMenu(m);
    analytics::Analytics& events = m.e->system<AdServices>()->analytics();
    // The id of the newest event before the mission opens. Asking for the events after it leaves
    // out those sent by the start-up scene and the menu, so the names can be compared exactly and
    // in order.
    const int64_t seen = events.events().empty() ? 0 : events.events().back().id;
    // Half a second makes the time-out certain within the six seconds run below, and 120 s keeps
    // the clock out of the other two outcomes.
    m.replaceLevel(k.c, k.level, 2, k.outcome == TimedOut ? 0.5f : 120);
    m.open(k.c, k.level, [](Prefs& p) {
      for (const char* w : {"Revolver", "SMG", "Shotgun", "AssaultRifle", "Carbine", "BattleRifle",
                            "MarksmanRifle", "SniperRifle", "LMG"})
        p.setInt(w, 1);
    });
    if (k.outcome == Won) m.killStanding();
    if (k.outcome == Died) PlayerController::instance->ApplyDamage(500);
    m.run(6);
    std::vector<std::string> names;
    for (const analytics::Event& ev : events.events(seen)) names.push_back(ev.name);
    EXPECT_EQ(names, k.events);
  }
}

TEST(MissionFailure, ALevelTimeOfZeroFailsOnTheFirstRunningFrame) {
  MissionRun m;
  m.replaceLevel(Campaign::Market, 5, 3, 0);
  m.open(Campaign::Market, 5);
  EXPECT_TRUE(m.shown("Canvas/FailedPanel"));
  EXPECT_TRUE(m.shown("Canvas/TargetPanel"));
  EXPECT_FALSE(m.gm().isTimeRunning);
  // The kills reach the level's total after the time-out. No weapon is owned in this store, so a
  // win would have led to the reward track, which is why its panel is the one checked.
  m.killStanding();
  m.run(6);
  EXPECT_FALSE(m.shown("Canvas/LevelRewardPanel")) << "a timed-out mission is not won any more";
}

TEST(MissionFailure, ThePlayersDeathShowsTheBodyAndThreeSecondsLaterTheFailedPanel) {
  MissionRun m;
  m.open(Campaign::Classic, 2);
  PlayerController::instance->ApplyDamage(500);
  EXPECT_TRUE(m.shown("DeadBody"));
  EXPECT_FALSE(m.shown("Rig/MainCamera/WeaponPivot"));
  EXPECT_EQ(m.find("DeadBody")->getComponent<Animator>()->getInteger("AnimState"), 5);
  EXPECT_FALSE(m.shown("Canvas/GameControls"));
  // The two runs bracket the delay: the panel is still closed at 2.9 s and open at 3.1 s.
  m.run(2.9);
  EXPECT_FALSE(m.shown("Canvas/FailedPanel"));
  m.run(0.2);
  EXPECT_TRUE(m.shown("Canvas/FailedPanel"));
  // The failed panel stops time, and Retry still has to bring the mission back from there.
  EXPECT_EQ(Time::timeScale(), 0);
  ASSERT_TRUE(m.press("FailedPanel/Retry"));
  m.tick();
  EXPECT_EQ(m.e->scenes().activeSceneIndex(), scenes::Mission);
}

}  // namespace
}  // namespace fl::test
