// The match score: the cues at 10, 20 and 35, the end at 40, the soldiers' death handling, the
// end sequence's delays and the results table.
#include <gtest/gtest.h>

#include "game/menu/new_main_menu.h"
#include "game/teammatch/match_end.h"
#include "game/teammatch/soldier_death.h"
#include "game/teammatch/tdm_manager.h"
#include "match_world.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace fl::test {
namespace {

// A run of deaths, each one a point for blue ('b') or red ('r'), and the cue each check plays.
std::string cuesOf(const std::string& deaths, MatchScore s = {}) {
  // The score comes in by value, so each call begins from its own copy. Within one call the same
  // copy goes through every check, which lets statusCue remember that half time has played.
  std::string out;
  for (char d : deaths) {
    (d == 'b' ? s.playerScore : s.enemyScore) += 1;
    // The check runs after each single point, as it would after each death, so the result has one
    // letter per death and a cue that repeats shows up as a repeated letter.
    const MatchCue c = statusCue(s);
    // A dot stands for no cue, H for half time and U for BlueUnstoppable. G is the fallback for
    // whatever other cue comes back, so a new cue value would also print as G until it gets a
    // letter here.
    out += c == MatchCue::None ? '.' : c == MatchCue::HalfTime ? 'H' : c == MatchCue::BlueUnstoppable ? 'U' : 'G';
  }
  return out;
}

TEST(Score, CuesPlayAtTenTwentyAndThirtyFive) {
  struct Case {
    const char* what;
    MatchScore start;
    std::string deaths;
    std::string cues;
  };
  // The starts below sit one point short of a mark, so the first death in the run crosses it. From
  // 9, "brrr" takes blue to 10 and then leaves it there while red scores three times, and the cue
  // plays on all four checks.
  MatchScore nine;
  nine.playerScore = 9;
  MatchScore blue19;
  blue19.playerScore = 19;
  // With blue on 10, red's step from 19 to 20 gives U and not H, so the cue for blue's 10 wins
  // over half time. The next start differs in blue's 5 alone, and there the same step gives H.
  MatchScore red19blue10;
  red19blue10.playerScore = 10;
  red19blue10.enemyScore = 19;
  MatchScore red19blue5;
  red19blue5.playerScore = 5;
  red19blue5.enemyScore = 19;
  MatchScore blue34;
  blue34.playerScore = 34;
  const Case cases[] = {
      {"every death while blue holds 10 repeats the cue", nine, "brrr", "UUUU"},
      {"half time once, at blue's 20", blue19, "brrb", "H..."},
      {"red reaching 20 while blue holds 10: no half time", red19blue10, "rr", "UU"},
      {"red reaching 20 plays half time once", red19blue5, "rrb", "H.."},
      {"every death while blue holds 35", blue34, "brr", "GGG"},
  };
  for (const Case& c : cases) EXPECT_EQ(cuesOf(c.deaths, c.start), c.cues) << c.what;

  // After red's half time, blue's 20 plays none; a new match (a fresh score) plays it again.
  MatchScore s;
  // Both teams stand at 19. The red point makes 20 and plays half time, then the blue point makes
  // 20 as well and finds it already played. The call works on a copy, so s itself keeps 19 to 19.
  s.enemyScore = 19;
  s.playerScore = 19;
  EXPECT_EQ(cuesOf("rb", s), "H.");
  EXPECT_EQ(cuesOf("b", blue19), "H") << "after a rematch";
}

// statusEndsMatch returns true on the one call that decides the match and records the winner in
// the score. Later calls see that record and return false, so a caller can start the end sequence
// on true without starting it twice.
TEST(Score, TheFirstTeamToFortyWinsAndLaterDeathsEndNothing) {
  MatchScore s;
  s.playerScore = 40;
  EXPECT_TRUE(statusEndsMatch(s));
  EXPECT_TRUE(s.levelCompleted);
  EXPECT_TRUE(s.status);
  // Red reaches 40 after blue's win is recorded. The call must neither report a second end nor set
  // levelFailed, and it leaves blue's 41 as it is because the match is already decided.
  s.playerScore = 41;
  s.enemyScore = 40;
  EXPECT_FALSE(statusEndsMatch(s)) << "blue has already won";
  EXPECT_FALSE(s.levelFailed);
  EXPECT_EQ(s.playerScore, 41) << "the live score keeps counting";

  MatchScore r;
  // A score already past the mark at the deciding call still ends the match, and that call brings
  // the winner's score back from 42 to 40.
  r.enemyScore = 42;
  EXPECT_TRUE(statusEndsMatch(r));
  EXPECT_TRUE(r.levelFailed);
  EXPECT_FALSE(r.status);
  EXPECT_EQ(r.enemyScore, 40);
  r.playerScore = 40;
  EXPECT_FALSE(statusEndsMatch(r));
}

// Damage carries a death all the way through: the other team's point, the HUD update and the
// request to the host for a respawn. The test then waits for the copies and kills those too.
TEST(Score, SoldiersDeathsScoreForTheOtherTeamAndRespawnThem) {
  MatchWorld w;
  TestMatchHost& host = w.host();
  SceneObject& companion = w.soldier("Companion2");
  SceneObject& enemy = w.soldier("Enemy4");
  // The index counts from 0 while the template names count from 1, so index 1 comes back as "Team
  // 1 Player 2" and index 3 as "Team 2 Player 4".
  companion.getComponent<SoldierHealth>()->soldierIndex = 1;
  enemy.getComponent<SoldierHealth>()->soldierIndex = 3;

  companion.getComponent<SoldierHealth>()->Damage(200);
  EXPECT_EQ(host.score.enemyScore, 1);
  enemy.getComponent<SoldierHealth>()->Damage(200);
  EXPECT_EQ(host.score.playerScore, 1);
  EXPECT_EQ(host.score.playerKills, 0) << "not the player's kill";
  EXPECT_EQ(host.updates, 2);
  // The flag in each pair is true for an enemy and the number is the soldierIndex set above, in
  // the order of the deaths. Together they tell the host which template to bring back.
  EXPECT_EQ(host.deaths, (std::vector<std::pair<bool, int>>{{false, 1}, {true, 3}}));
  // A death that was handled already only updates the HUD.
  TeamMatchSoldierDied(*enemy.getComponent<SoldierHealth>());
  EXPECT_EQ(host.score.playerScore, 1);
  EXPECT_EQ(host.updates, 3);

  w.run(3.1);
  ASSERT_EQ(w.copies("Team 1 Player 2").size(), 1u);
  ASSERT_EQ(w.copies("Team 2 Player 4").size(), 1u);

  // A copy keeps its template's name, so its own death brings it back again.
  w.run(3);  // past the enemy's time without damage
  for (const char* name : {"Team 1 Player 2", "Team 2 Player 4"})
    w.copies(name)[0]->getComponent<SoldierHealth>()->Damage(200);
  EXPECT_EQ(host.score.enemyScore, 2);
  EXPECT_EQ(host.score.playerScore, 2);
  w.run(3.1);
  // The copies are counted by name and a respawn adds to them, so the second round of deaths gives
  // two for each template.
  EXPECT_EQ(w.copies("Team 1 Player 2").size(), 2u);
  EXPECT_EQ(w.copies("Team 2 Player 4").size(), 2u);
}

TEST(Score, ThePlayersKillShowsTheBadgeCountsAndLeavesAWeapon) {
  MatchWorld w;
  TestMatchHost& host = w.host();
  // Both badges start inactive, so finding them active later proves that the kill switched them
  // on.
  host.killer = &w.engine().createObject("Killer badge");
  host.killer->setActive(false);
  host.headShot = &w.engine().createObject("Head-shot badge");
  host.headShot->setActive(false);
  w.engine().scenes().templates().add("Pickup", Json{{"name", "Rifle pickup"}});
  w.engine().scenes().templates().add("Blast", Json{{"name", "Blast"}});
  host.effect = *w.engine().scenes().templates().find("Blast");
  // Four kills are already counted, so this one is the fifth: 4 + 1 = 5, which is what lets its
  // head shot count.
  host.score.playerKillStreak = 4;
  host.score.playerKills = 4;

  SceneObject& enemy = w.soldier("Enemy1", Vec3(3, 0, 4));
  SoldierHealth& h = *enemy.getComponent<SoldierHealth>();
  // weaponIndex picks the entry of weaponPickups to leave behind, so the list needs an entry at
  // that index. Here index 0 is the rifle pickup.
  h.weaponPickups = {*w.engine().scenes().templates().find("Pickup")};
  h.weaponIndex = 0;
  // The two flags stand in for a real hit and must be set before Damage, because the death is
  // handled inside that call.
  h.hitByPlayer = true;
  h.headShot = true;
  h.Damage(200);
  EXPECT_EQ(host.score.playerKills, 5);
  EXPECT_EQ(host.score.playerKillStreak, 5);
  EXPECT_EQ(host.score.headShots, 1) << "a head shot on the fifth kill";
  EXPECT_TRUE(host.score.weaponChanged);
  EXPECT_EQ(prefs().getInt("Killed"), 1);
  EXPECT_TRUE(host.killer->activeSelf());
  EXPECT_TRUE(host.headShot->activeSelf());
  // The death handling clears both flags once it has used them, so they can't credit the player
  // with a later death.
  EXPECT_FALSE(h.hitByPlayer);
  EXPECT_FALSE(h.headShot);
  SceneObject* pickup = w.engine().find("Rifle pickup");
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->transform().position(), Vec3(3, 0, 4));
  ASSERT_NE(w.engine().find("Blast"), nullptr);
  w.run(2.1);
  EXPECT_EQ(w.engine().find("Blast"), nullptr) << "the effect goes after 2 s";
  EXPECT_NE(w.engine().find("Rifle pickup"), nullptr);
  // 2.1 s have passed already, so 13 more make 15.1, just past the pickup's 15 s.
  w.run(13);
  EXPECT_EQ(w.engine().find("Rifle pickup"), nullptr) << "the weapon after 15 s";

  // A head shot on a kill that is not a fifth one counts no head shot.
  SoldierHealth& second = *w.soldier("Enemy2").getComponent<SoldierHealth>();
  // This is the sixth kill, so the count of head shots stays at the 1 that the fifth gave it.
  second.hitByPlayer = true;
  second.headShot = true;
  second.Damage(200);
  EXPECT_EQ(host.score.headShots, 1);
}

// Every second kill of the player shows the scene's badge panel: the kill-streak badge, then the
// head-shot badge when that kill was a head shot, then the closing badge.
TEST(Score, EverySecondKillOfThePlayerShowsTheBadgePanel) {
  MatchWorld w;
  TestMatchHost& host = w.host();
  SceneObject& panelObj = w.engine().createObject("Badge panel");
  Badges& panel = panelObj.addComponent<Badges>();
  panel.showKillStreak = true;
  panel.intervalDelay = 0.5f;
  // Thirteen badges are needed because the panel is addressed by fixed positions: 0 is the kill
  // streak, 11 the head shot and 12 the closing badge.
  for (int i = 0; i < 13; ++i) {
    SceneObject& b = w.engine().createObject("Badge" + std::to_string(i));
    b.setActive(false);
    panel.badges.push_back(&b);
  }
  host.panel = &panel;
  auto kill = [&](const char* name, bool headShot) {
    SoldierHealth& h = *w.soldier(name).getComponent<SoldierHealth>();
    h.hitByPlayer = true;
    h.headShot = headShot;
    h.Damage(200);
  };
  auto shown = [&](int i) { return panel.badges[static_cast<size_t>(i)]->activeSelf(); };

  kill("Enemy1", true);
  w.run(0.1);
  EXPECT_FALSE(shown(0)) << "one kill is no streak";
  // The badge is checked without a frame in between, so the panel must show it during the Damage
  // call.
  kill("Enemy2", true);
  EXPECT_TRUE(shown(0)) << "the second kill shows the kill-streak badge";
  // Times count from the second kill: at 1.4 s badge 11 has taken over from badge 0, at 1.9 s
  // badge 12 is up, and at 2.5 s it is gone.
  w.run(1.4);
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(11)) << "the second kill was a head shot";
  w.run(0.5);
  EXPECT_TRUE(shown(12));
  w.run(0.6);
  EXPECT_FALSE(shown(12));

  kill("Enemy3", false);
  kill("Enemy4", false);
  EXPECT_TRUE(shown(0));
  // At the same 1.4 s the closing badge is up already. Without a head shot its step is left out
  // and takes no time of its own.
  w.run(1.4);
  EXPECT_FALSE(shown(11)) << "no head shot this time";
  EXPECT_TRUE(shown(12));
}

// The end sequence's objects, as a test scene has them.
struct EndScene {
  explicit EndScene(MatchWorld& w) {
    // The engine owns the objects made here and the view just points to them, so an EndScene must
    // be used while its world is alive. Objects the sequence should hide start active and those it
    // should show start inactive, so that each change can be seen.
    auto obj = [&w](const char* name, bool active) {
      SceneObject& o = w.engine().createObject(name);
      o.setActive(active);
      return &o;
    };
    v.tdmFpsUI = obj("HUD", true);
    v.agents = obj("Agents", true);
    v.victoryGO = obj("Victory", false);
    v.defeatGO = obj("Defeat", false);
    v.gameResults = obj("Results", false);
    v.victoryAnimationObj = obj("Victory view", false);
    v.fpsCamera = obj("Camera", true);
    SceneObject* text = obj("Final blue", true);
    v.finalBlue_teamScore = &text->addComponent<Text>();
    v.finalRed_teamScore = &obj("Final red", true)->addComponent<Text>();
    v.victory_blueScoreText = &obj("Victory blue", true)->addComponent<Text>();
    v.defeat_redScoreText = &obj("Defeat red", true)->addComponent<Text>();
    SceneObject* streak = obj("Streak", true);
    v.playerKillStreakText = &streak->addComponent<Text>();
    SceneObject& deco = w.engine().createObject("Decorative soldier");
    deco.addComponent<soldieroff>();
    SceneObject& manager = w.engine().createObject("TDM");
    tdm = &manager.addComponent<TDMManager>();
  }
  MatchEndView v;
  TDMManager* tdm;
};

TEST(Score, TheResultsPanelOpensSevenSecondsAfterADefeatAndNineteenAndAHalfAfterAVictory) {
  // The flag is static and has to be set before the manager's first frame, since outside a team
  // match the manager switches itself off. It is put back at the end so that later tests don't
  // inherit it.
  NewMainMenu::MultiplayerMode = true;
  struct Case {
    bool blueWon;
    double seconds;
  };
  for (const Case& c : {Case{false, 7.0}, Case{true, 19.5}}) {
    MatchWorld w;
    EndScene scene(w);
    w.tick(2);
    MatchScore s;
    s.status = c.blueWon;
    s.playerScore = c.blueWon ? 40 : 22;
    s.enemyScore = c.blueWon ? 31 : 40;
    s.playerKillStreak = 9;
    std::vector<Ref<soldieroff>> disabled;
    TestMatchHost& host = w.host();
    host.score = s;
    const double start = Time::time();
    // The sequence gets the address of the host's score and not a copy, so points added after this
    // line reach it. Its first step runs inside this call, which is why the HUD and the agents are
    // off before a frame has passed.
    host.startSequence("OnCompletion", MatchEndSequence(scene.v, &host.score, &disabled));
    EXPECT_FALSE(scene.v.tdmFpsUI->activeSelf());
    EXPECT_FALSE(scene.v.agents->activeSelf());
    // The fight goes on a moment: the winner's score passes 40 before any panel shows it.
    (c.blueWon ? host.score.playerScore : host.score.enemyScore) += 2;
    w.run(3.05);
    EXPECT_EQ(scene.v.defeatGO->activeSelf(), !c.blueWon);
    EXPECT_EQ(w.engine().find("Decorative soldier") == nullptr, c.blueWon) << "hidden when blue wins";
    if (c.blueWon) {
      // At 3.55 s the victory view has replaced the player's camera, and 12 s later, at 15.55 s,
      // the victory panel has replaced the view.
      w.run(0.5);
      EXPECT_TRUE(scene.v.victoryAnimationObj->activeSelf());
      EXPECT_FALSE(scene.v.fpsCamera->activeSelf());
      w.run(12);
      EXPECT_TRUE(scene.v.victoryGO->activeSelf());
      EXPECT_FALSE(scene.v.victoryAnimationObj->activeSelf());
    }
    // The wait is worked out from the clock, so the small rounding of the earlier runs doesn't add
    // up. It stops 0.05 s before the panel is due and the next run ends 0.05 s after. Both cases
    // have about 3.9 s left here: 6.95 - 3.05 and 19.45 - 15.55.
    w.run(start + c.seconds - 0.05 - Time::time());
    EXPECT_FALSE(scene.v.gameResults->activeSelf());
    w.run(0.1);
    EXPECT_TRUE(scene.v.gameResults->activeSelf()) << (c.blueWon ? "victory" : "defeat");
    EXPECT_FALSE(scene.v.victoryGO->activeSelf());
    EXPECT_FALSE(scene.v.defeatGO->activeSelf());
    EXPECT_TRUE(scene.tdm->match_over);
    EXPECT_EQ(scene.v.finalBlue_teamScore->text, c.blueWon ? "40" : "22");
    EXPECT_EQ(scene.v.finalRed_teamScore->text, c.blueWon ? "31" : "40") << "the winner's 40, not the 42 counted";
    EXPECT_EQ((c.blueWon ? scene.v.victory_blueScoreText : scene.v.defeat_redScoreText)->text, "40");
    EXPECT_EQ(scene.v.playerKillStreakText->text, "9");
    w.tick(2);
    EXPECT_TRUE(scene.tdm->match_finished) << "the table is filled the frame after";
  }
  NewMainMenu::MultiplayerMode = false;
}

TEST(Score, TheResultsManagerWorksOnlyInATeamMatch) {
  for (bool teamMatch : {false, true}) {
    NewMainMenu::MultiplayerMode = teamMatch;
    // An instance left by an earlier test or by the previous pass would blur the comparison with
    // this manager, so the static is emptied first.
    TDMManager::instance.reset();
    MatchWorld w;
    SceneObject& panel = w.engine().createObject("Results");
    TDMManager& m = w.engine().createObject("TDM").addComponent<TDMManager>();
    m.results = &panel;
    w.tick();
    EXPECT_EQ(m.enabled(), teamMatch);
    EXPECT_EQ(TDMManager::instance.get() == &m, teamMatch);
    EXPECT_EQ(panel.activeSelf(), !teamMatch) << "hidden at first frame of a team match";
    // Set by hand in place of the end sequence. The manager picks it up in its own frame update,
    // which doesn't run while the component is disabled.
    m.match_over = true;
    w.tick();
    EXPECT_EQ(m.match_finished, teamMatch) << "switched off, it fills nothing";
  }
  NewMainMenu::MultiplayerMode = false;
}

// A results table whose texts can be read back.
struct Table {
  explicit Table(Engine& e) {
    for (PlayersResults* t : {&red, &blue})
      for (int i = 0; i < 4; ++i) {
        SceneObject& row = e.createObject("row");
        PlayerStats s;
        s.player_kills = &row.addComponent<Text>();
        SceneObject& d = e.createObject("deaths");
        s.player_deaths = &d.addComponent<Text>();
        t->ps.push_back(s);
      }
  }
  // std::stoi throws on text that is not a number, so a row that was never filled fails the test
  // instead of reading as 0.
  std::vector<int> kills(PlayersResults& t) {
    std::vector<int> v;
    for (PlayerStats& s : t.ps) v.push_back(std::stoi(s.player_kills->text));
    return v;
  }
  std::vector<int> deaths(PlayersResults& t) {
    std::vector<int> v;
    for (PlayerStats& s : t.ps) v.push_back(std::stoi(s.player_deaths->text));
    return v;
  }
  PlayersResults red, blue;
};

// Reads exactly four entries, so it must be given a full table.
int sum(const std::vector<int>& v) { return v[0] + v[1] + v[2] + v[3]; }

TEST(Score, TheResultsTableSplitsEachScoreAndKeepsThePlayersOwnRow) {
  MatchWorld w;
  SceneObject& o = w.engine().createObject("TDM");
  TDMManager& m = o.addComponent<TDMManager>();
  Table t(w.engine());
  // The rows are copied but their texts are the same components, so what FillResults writes
  // through the manager can be read back through either copy.
  m.pr_red = t.red;
  m.pr_blue = t.blue;

  // Two red points: too few to split, so the last row has both.
  MatchScore two;
  two.enemyScore = 2;
  two.playerScore = 40;
  {
    // The capture lives in its own block so that it holds the lines of this one call. They depend
    // on the scores and not on the draws, so they can be compared exactly: 20 is half of blue's 40
    // and 1 is half of red's 2.
    LogCapture log;
    m.FillResults(two, device().random);
    // Red's kills, blue's kills, blue's deaths, red's deaths: the k each split draws below.
    std::vector<std::string> lines;
    for (const LogLine& l : log.lines()) lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"num = 0", "num = 20", "deaths = 1", "deaths = 13"}));
  }
  EXPECT_EQ(t.kills(m.pr_red), (std::vector<int>{0, 0, 0, 2}));
  // The first blue row is the player's own and shows his 0 deaths, so both of red's points go to
  // the rows below it.
  EXPECT_EQ(t.deaths(m.pr_blue)[0], 0);
  EXPECT_EQ(sum(t.deaths(m.pr_blue)), 2);
  EXPECT_TRUE(m.match_finished);

  // A player with 7 kills and 40 points: the two middle blue rows draw from 0 to 15.
  std::set<int> drawn;
  for (int seed = 0; seed < 200; ++seed) {
    // A fixed seed for each round makes the draws the same on every run, so the last check, that
    // both 0 and 15 turn up, can't pass one time and fail the next.
    Random r(static_cast<uint64_t>(seed));
    MatchScore s;
    s.playerScore = 44;  // points after the winning one are capped
    s.playerKills = 7;
    s.enemyScore = 25;
    s.playerDeaths = 6;
    m.FillResults(s, r);
    EXPECT_EQ(s.playerScore, 40);
    const std::vector<int> blue = t.kills(m.pr_blue);
    EXPECT_EQ(blue[0], 7);
    for (int row : {1, 2}) {
      EXPECT_GE(blue[row], 0);
      EXPECT_LE(blue[row], 15);
      drawn.insert(blue[row]);
    }
    // The last row takes what the draws leave. With 7 in the first row and at most 15 + 15 in the
    // middle, it still gets at least 3, so the sum is 40 and no row goes below zero.
    EXPECT_EQ(sum(blue), 40);
    EXPECT_EQ(sum(t.kills(m.pr_red)), 25);
    EXPECT_EQ(t.deaths(m.pr_blue)[0], 6);
    EXPECT_EQ(sum(t.deaths(m.pr_blue)), 25) << "blue's deaths are red's points";
    // Red's deaths are split from the capped 40, not from the 44 passed in, so the two tables
    // agree.
    EXPECT_EQ(sum(t.deaths(m.pr_red)), 40);
  }
  EXPECT_TRUE(drawn.count(0) && drawn.count(15)) << "both ends are drawn";
}

}  // namespace
}  // namespace fl::test
