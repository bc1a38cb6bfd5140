// The mission controller's side of a team match: the start sequence's held guns and grey
// countdown, the pause that freezes it, the arena choice with its scene and the player's places,
// the score's HUD and cues, a rematch, and the single end of a match.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "game/feedback/snapshot_mode.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/teammatch/arena_markers.h"
#include "game/teammatch/tdm_manager.h"
#include "packages/fpskit/player_controller.h"
#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_gun.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace fl::test {
namespace {

// Builds a team-match scene as JSON, loads it into an Engine and plays it frame by frame.
// MatchStart::start() must come first: it sets the stored arena choice and the templates, then
// loads the document that scene() returns. Tests advance time with tick() and run(), act through
// GameManager or by killing soldiers, and read the result from its fields, the prefs, the audio
// track and the loaded scenes. Objects are tied together by name, so a name in a component's field
// must match the object's name exactly.
Json pointList(const std::string& prefix, int n, float z) {
  (void)z;
  Json l = Json::array();
  for (int i = 0; i < n; ++i) l.push_back(prefix + std::to_string(i));
  return l;
}

// The mission controller's fields name objects that are pushed before it and after it, such as HUD
// and Countdown, so the order of the list does not matter for these links.
Json scene() {
  Json objects = Json::array();
  const char* prefixes[] = {"Pool", "Urban", "Park", "Hangar", "Winter"};
  // The x coordinate tells the arena: player spots stand at 10 times the arena index and soldier
  // places one metre further. Urban is index 1, so a player at x 10 and soldiers at x 11 were put
  // there by the urban set-up.
  for (int a = 0; a < 5; ++a)
    for (int i = 0; i < 3; ++i)
      objects.push_back(Json{{"name", std::string(prefixes[a]) + " spot " + std::to_string(i)},
                             {"position", {10.0 * a, 0, 5.0 * i}}});
  for (int a = 0; a < 5; ++a)
    for (int i = 0; i < 2; ++i)
      objects.push_back(Json{{"name", std::string(prefixes[a]) + " soldier " + std::to_string(i)},
                             {"position", {10.0 * a + 1, 0, -5.0 * i}}});
  // Soldier is the name of a template registered in start(), not of an object here. It is listed
  // twice, which is why the tests expect two soldiers in an arena.
  Json gm{{"type", "GameManager"}, {"MainPlayer", "Player"}, {"tdmFpsUI", "HUD"}, {"countDownAnim", "Countdown"},
          {"newAgents", {"Soldier", "Soldier"}}, {"playerScoreText", "HUD"}, {"pausePanelTDM", "Pause"}};
  // Both lists run in the order of prefixes: pool, urban, park, hangar, winter. The field names
  // follow no common pattern, so a new arena must take the same index in all three arrays.
  const char* playerLists[] = {"tdmPositions", "tdmUrbanpos", "tdmParkPos", "tdmHangerPos", "tdmWinterPos"};
  const char* soldierLists[] = {"poolPositions", "urbanPositions", "parkPositions", "hangerTdmPositions",
                                "winterTdmPositions"};
  for (int a = 0; a < 5; ++a) {
    gm[playerLists[a]] = pointList(std::string(prefixes[a]) + " spot ", 3, 0);
    gm[soldierLists[a]] = pointList(std::string(prefixes[a]) + " soldier ", 2, 0);
  }
  // The five victory views, the cue sounds and the end panels.
  Json views = Json::array();
  // Pushed in arena order, so tdmCutScenePositions[a] is the view of arena a; the arena tests
  // compare victoryAnimationObj with that entry.
  for (int a = 0; a < 5; ++a) {
    const std::string n = std::string(prefixes[a]) + " view";
    objects.push_back(Json{{"name", n}, {"active", false}});
    views.push_back(n);
  }
  gm["tdmCutScenePositions"] = views;
  const char* sounds[][2] = {{"halfTimeSound", "Half time"}, {"blueTeamUnStopSound", "Unstoppable"},
                             {"blueTeamGonnaWinSound", "Gonna win"}};
  // The object's name is what the audio track reports as the source, and cuesPlayed() compares
  // against these exact names.
  for (auto& [field, name] : sounds) {
    gm[field] = name;
    objects.push_back(Json{{"name", name},
                           {"components", Json::array({Json{{"type", "AudioSource"}, {"clip", name}, {"playOnAwake", false}}})}});
  }
  // Inactive from the start, so a panel found active later was opened by the end of the match.
  for (const char* panel : {"Victory", "Defeat", "Results"}) objects.push_back(Json{{"name", panel}, {"active", false}});
  // The kill badges with their watchers, and the HUD's kill and red-score texts.
  objects.push_back(Json{{"name", "Killer badge"}, {"active", false}, {"components", Json::array({Json{{"type", "Image"}}})}});
  objects.push_back(Json{{"name", "Head-shot badge"}, {"active", false}});
  objects.push_back(Json{{"name", "Head-shot sound"},
                         {"components", Json::array({Json{{"type", "AudioSource"}, {"clip", "headshot"}, {"playOnAwake", false}}})}});
  // The watchers hide the kill and head-shot badges; the fifth-kill test relies on them a second
  // after the badges appear.
  objects.push_back(Json{{"name", "Badge watchers"},
                         {"components", Json::array({Json{{"type", "DisableKillerBdges"}}, Json{{"type", "HeadShotBadges"}}})}});
  for (const char* text : {"Kills", "Red score"})
    objects.push_back(Json{{"name", text}, {"components", Json::array({Json{{"type", "Text"}}})}});
  gm["killerBadge"] = "Killer badge";
  gm["headShotBadge"] = "Head-shot badge";
  gm["headShotSound"] = "Head-shot sound";
  gm["playerKillsText"] = "Kills";
  gm["enemyScoreText"] = "Red score";
  // Also a template from start(): no object called Blast exists until an enemy falls.
  gm["vfxEffects"] = "Blast";
  objects.push_back(Json{{"name", "Radar"}});
  gm["radarObj"] = "Radar";
  // The matchmaking presentation: its panels and sounds.
  for (const char* panel : {"Matchmaking", "Waiting"}) objects.push_back(Json{{"name", panel}, {"active", false}});
  gm["startTDM"] = "Matchmaking";
  gm["waitingPanel"] = "Waiting";
  for (const char* field : {"bgMusicUI", "startGameSound", "startpart2", "secSound5", "matchMakingSound", "countDownSound",
                            "LetsGOSound", "gamePlaySound"}) {
    // The object takes the field's own name, so the track's source names can be read as
    // GameManager fields in the matchmaking test.
    gm[field] = field;
    objects.push_back(Json{{"name", field},
                           {"components", Json::array({Json{{"type", "AudioSource"}, {"clip", field}, {"playOnAwake", false}}})}});
  }
  // The results table: four rows a team.
  Json tdm{{"type", "TDMManager"}, {"results", "Results"}};
  for (const char* team : {"red", "blue"}) {
    Json rows = Json::array();
    for (int i = 0; i < 4; ++i) {
      Json row = Json::object();
      for (const char* column : {"kills", "deaths"}) {
        // Gives names such as "red kills 0", and the row's field player_kills points at that text.
        // The end-of-match test adds these cells up by column.
        const std::string n = std::string(team) + " " + column + " " + std::to_string(i);
        objects.push_back(Json{{"name", n}, {"components", Json::array({Json{{"type", "Text"}}})}});
        row[std::string("player_") + column] = n;
      }
      rows.push_back(row);
    }
    tdm[std::string("pr_") + team] = Json{{"ps", rows}};
  }
  objects.push_back(Json{{"name", "Table"}, {"components", Json::array({tdm})}});
  gm["victoryGO"] = "Victory";
  gm["defeatGO"] = "Defeat";
  gm["gameResults"] = "Results";
  objects.push_back(Json{{"name", "Mission"}, {"components", Json::array({gm})}});
  objects.push_back(Json{{"name", "HUD"}, {"components", Json::array({Json{{"type", "Text"}}})}});
  objects.push_back(Json{{"name", "Countdown"}, {"active", false}});
  objects.push_back(Json{{"name", "Pause"}, {"active", false}});
  objects.push_back(Json{{"name", "Camera"}, {"tag", "MainCamera"},
                         {"components", Json::array({Json{{"type", "Camera"}}, Json{{"type", "SnapshotMode"}}})}});
  objects.push_back(Json{{"name", "Player"}, {"components", Json::array({Json{{"type", "PlayerController"}}})}});
  // A gun that is in the scene from the beginning, so gunsOn() has one to look at even before the
  // arena's soldiers exist.
  objects.push_back(Json{{"name", "Placed soldier"},
                         {"children", Json::array({Json{{"name", "Gun"}, {"components", Json::array({Json{{"type", "SoldierGun"}}})}}})}});
  objects.push_back(Json{{"name", "Respawn"}, {"components", Json::array({Json{{"type", "RespawnTDMChar"}}})}});
  return Json{{"objects", objects}};
}

// The arena scenes 4 to 8: each carries its environment flag.
const char* kArenaFlags[] = {"isPoolEnv", "isUrbanEnv", "isParkMap", "isHangerMap", "isWinterMap"};
// These strings serve as the prefs keys and as the scene names in the build table. Two of them
// differ from the prefixes in scene(): Hanger for Hangar and Snow for Winter. The index order is
// the same as in kArenaFlags.
const char* kArenaKeys[] = {"Pool", "Urban", "Park", "Hanger", "Snow"};
Json arenaScene(int arena) {
  return Json{{"objects", Json::array({Json{{"name", std::string("Arena ") + kArenaKeys[arena]},
                                            {"components", Json::array({Json{{"type", "EnvironmentScript"},
                                                                             {kArenaFlags[arena], true}}})}}})}};
}

class MatchStart : public ::testing::Test {
 protected:
  // The team-match scene and the arenas are written to a scratch content folder, so the start
  // sequence's arena loads and a rematch's reload read real scene files.
  void SetUp() override {
    // A static, so it outlives the engine; TearDown sets it back so that later tests in the same
    // process start without it.
    NewMainMenu::MultiplayerMode = true;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id make the folder unique, so tests running in parallel processes do
    // not overwrite or delete each other's scenes.
    content = std::filesystem::path(::testing::TempDir()) /
              ("fl-teammatch-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(content / "scenes");
    std::ofstream(content / "scenes" / "teammatch.json") << scene().dump();
    std::ofstream(content / "scenes" / "menu.json") << Json{{"objects", Json::array({Json{{"name", "Menu"}}})}}.dump();
    for (int a = 0; a < 5; ++a)
      std::ofstream(content / "scenes" / ("arena" + std::to_string(a) + ".json")) << arenaScene(a).dump();
  }
  void TearDown() override {
    // The engine goes first, while the content folder it was given still exists. The error_code
    // overload below keeps a failed removal from throwing out of TearDown.
    engine.reset();
    NewMainMenu::MultiplayerMode = false;
    GameManager::clearReturnFlags();
    std::error_code ec;
    std::filesystem::remove_all(content, ec);
  }
  // Takes the value stored under TdmEnv: 1 draws a random arena, 2 to 6 choose arenas 0 to 4, and
  // the other values tried here load none. The seed matters for the random draws. Prefs, build
  // table and templates are filled before the scene loads, so they are in place when its
  // components come to life.
  void start(int tdmEnv, uint64_t seed = 1) {
    Engine::Options o;
    o.loadBuildTable = false;
    o.seed = seed;
    o.contentDir = content.string();
    engine = std::make_unique<Engine>(o);
    // The build indices are fixed points for the tests: 1 is the menu, 3 the team match and 4 to 8
    // the arenas, so arena a has index 4 + a.
    std::vector<SceneInfo> table{{1, "Menu", "menu.json"}, {3, "TeamMatch", "teammatch.json"}};
    for (int a = 0; a < 5; ++a) table.push_back({4 + a, kArenaKeys[a], "arena" + std::to_string(a) + ".json"});
    engine->scenes().setBuildTable(table);
    engine->prefs().setInt("TdmEnv", tdmEnv);
    engine->scenes().templates().add("Blast", Json{{"name", "Blast"}});
    // The soldier's object name differs from the template's name. The tests count soldiers by this
    // object name as a prefix, so a suffix added to a copy does no harm.
    engine->scenes().templates().add(
        "Soldier", Json{{"name", "Team 2 Player 4"},
                        {"children", Json::array({Json{{"name", "Gun"}, {"components", Json::array({Json{{"type", "SoldierGun"}}})}}})}});
    // This first load uses the document in memory, but under index 3, so a rematch that loads
    // scene 3 reads the same content from teammatch.json.
    ASSERT_TRUE(engine->scenes().loadDocumentNow("teammatch.json", scene(), LoadMode::Single, 3, "TeamMatch").ok);
  }
  // The arena scene loaded on top of the team-match scene (0 pool .. 4 winter), -1 for none; and
  // the arena whose key holds 1, -1 for none (fails on more than one).
  int loadedArena() {
    int found = -1;
    for (int a = 0; a < 5; ++a)
      if (engine->scenes().sceneByBuildIndex(4 + a)) {
        EXPECT_EQ(found, -1) << "two arenas loaded";
        found = a;
      }
    return found;
  }
  int arenaKey() {
    int found = -1;
    for (int a = 0; a < 5; ++a)
      if (prefs().getInt(kArenaKeys[a]) == 1) {
        EXPECT_EQ(found, -1) << "two arena keys set";
        found = a;
      }
    return found;
  }
  // The sounds played since the last call, by source name, one letter each.
  std::string cuesPlayed() {
    std::string out;
    for (const AudioPlay& p : engine->system<AudioSystem>()->track())
      out += p.source == "Half time" ? "H" : p.source == "Unstoppable" ? "U" : p.source == "Gonna win" ? "G" : "";
    // Emptying the track makes each call report just what was played since the one before; some
    // tests call it only to throw earlier plays away.
    engine->system<AudioSystem>()->clearTrack();
    return out;
  }
  std::filesystem::path content;
  void tick() { engine->tick(1.0f / 60.0f); }
  void run(double s) {
    // Adding 0.5 rounds to the nearest whole frame, so a product that falls a hair short in
    // floating point does not lose one: 3.4 s gives 204 frames.
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) tick();
  }
  // Looks up the current instance on each call. A reference kept from before a rematch belongs to
  // the old scene, so fetch it again after a reload.
  GameManager& gm() { return *GameManager::instance; }
  bool gunsOn() {
    bool on = true;
    // One disabled gun is enough to make the answer false. With no guns at all it would be true.
    for (SoldierGun* g : engine->findObjectsOfType<SoldierGun>(true)) on = on && g->enabled();
    return on;
  }
  std::unique_ptr<Engine> engine;
};

TEST_F(MatchStart, TheGunsAreHeldForFourSecondsOfGreyCountdown) {
  start(3);
  SnapshotMode& grey = *engine->findObjectOfType<SnapshotMode>();
  EXPECT_FALSE(grey.enabled()) << "switched off when the mission controller is created";
  const double t0 = Time::time();
  double off = -1, on = -1;
  bool greyWhileHeld = true;
  // Twenty seconds, well past the 15.5 s at which the countdown should end. If the guns are never
  // held or never released, off or on stays at -1 and the time checks fail.
  for (int i = 0; i < 20 * 60; ++i) {
    tick();
    const bool held = !gunsOn();
    if (held && off < 0) off = Time::time() - t0;
    if (!held && off >= 0 && on < 0) on = Time::time() - t0;
    // Checked on every held frame, since a single look could miss grey dropping out halfway
    // through the countdown.
    if (held) greyWhileHeld = greyWhileHeld && grey.enabled();
  }
  EXPECT_NEAR(off, 11.5, 0.05) << "the countdown starts after the matchmaking's 11.5 s";
  // The state is sampled once a frame, so the measured length can be off by one frame; the small
  // extra covers rounding.
  EXPECT_NEAR(on - off, 4.0, 1.0 / 60 + 1e-6);
  EXPECT_TRUE(greyWhileHeld);
  EXPECT_FALSE(grey.enabled()) << "colour again once the match begins";
  EXPECT_FALSE(gm().countDownAnim->activeSelf()) << "the countdown is gone";
  EXPECT_EQ(prefs().getInt("Urban"), 1);
  EXPECT_EQ(prefs().getInt("Pool"), 0);
  int soldiers = 0;
  for (SceneObject* o : engine->objects())
    if (o->name.rfind("Team 2 Player 4", 0) == 0) {
      ++soldiers;
      // Urban is arena 1: x is 10 + 1, and z is 0 or -5 for its two soldier places.
      const Vec3 p = o->transform().position();
      EXPECT_TRUE(p == Vec3(11, 0, 0) || p == Vec3(11, 0, -5)) << "at the urban soldier places";
    }
  EXPECT_EQ(soldiers, 2);
  const Vec3 player = engine->find("Player")->transform().position();
  EXPECT_FLOAT_EQ(player.x, 10) << "on an urban spot";
}

TEST_F(MatchStart, TheMatchmakingPanelsAndSoundsKeepTheirTimes) {
  start(2);
  GameManager& g = gm();
  // Clears what was played while the scene loaded, so track[0] is the first sound of the sequence
  // itself.
  engine->system<AudioSystem>()->clearTrack();
  const double t0 = Time::time();
  // When each panel came up and went again, seconds from the start.
  struct Span {
    const char* what;
    SceneObject* panel;
    double on = -1, off = -1;
  };
  Span spans[] = {{"matchmaking", g.startTDM.get()}, {"waiting", g.waitingPanel.get()},
                  {"countdown", g.countDownAnim.get()}};
  for (int i = 0; i < 17 * 60; ++i) {
    tick();
    for (Span& sp : spans) {
      const bool up = sp.panel->activeSelf();
      if (up && sp.on < 0) sp.on = Time::time() - t0;
      // A panel counts as gone only after it has been up; otherwise one that begins hidden would
      // get an end time on the first frame.
      if (!up && sp.on >= 0 && sp.off < 0) sp.off = Time::time() - t0;
    }
  }
  const double frame = 1.0 / 60 + 1e-6;
  // The spans join without a gap: waiting appears when matchmaking goes, at 10.5 s, and the
  // countdown takes over at 11.5 s.
  const double want[][2] = {{0, 10.5}, {10.5, 11.5}, {11.5, 15.5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(spans[i].on, want[i][0], frame) << spans[i].what;
    EXPECT_NEAR(spans[i].off, want[i][1], frame) << spans[i].what;
  }
  struct Play {
    const char* source;
    double at;
  };
  // The match-making sound comes four times, the last after a longer gap of 1.5 s. LetsGOSound
  // falls half a second before the countdown ends, and the match music starts as it ends.
  const Play plays[] = {{"bgMusicUI", 0},         {"startGameSound", 0},   {"startpart2", 0.5},
                        {"secSound5", 1.5},       {"matchMakingSound", 3.5}, {"matchMakingSound", 4.5},
                        {"matchMakingSound", 5.5}, {"matchMakingSound", 7},  {"countDownSound", 11.5},
                        {"LetsGOSound", 15},      {"gamePlaySound", 15.5}};
  const std::vector<AudioPlay>& track = engine->system<AudioSystem>()->track();
  // Stops the test on a missing or extra sound, and keeps plays[i] within the array in the loop
  // below.
  ASSERT_EQ(track.size(), std::size(plays));
  for (size_t i = 0; i < track.size(); ++i) {
    EXPECT_EQ(track[i].source, plays[i].source) << i;
    EXPECT_NEAR(track[i].time - t0, plays[i].at, frame) << plays[i].source;
  }
  EXPECT_FLOAT_EQ(track[0].volume, 0.2f) << "the menu music, quietly";
}

TEST_F(MatchStart, APauseDuringTheCountdownHoldsItUntilResume) {
  start(2);
  // Half a second into the countdown, which starts at 11.5 s, so 3.5 s of it remain.
  run(12);
  ASSERT_FALSE(gunsOn());
  GameManager& g = gm();
  AudioSource& music = *g.gamePlaySound->getComponent<AudioSource>();
  g.OnPauseBtnTDM();
  EXPECT_TRUE(g.pausePanelTDM->activeSelf());
  EXPECT_FALSE(g.radarObj->activeSelf());
  EXPECT_TRUE(music.mute);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0);
  // Frames still run here, but with a time scale of 0 the game time stands still, so ten seconds
  // of frames must not use up the countdown.
  run(10);
  EXPECT_FALSE(gunsOn()) << "paused: the countdown does not move";
  g.OnResumeBtn();
  EXPECT_FALSE(g.pausePanelTDM->activeSelf());
  EXPECT_TRUE(g.radarObj->activeSelf());
  EXPECT_FALSE(music.mute);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1);
  // Of the 3.5 s left, 3.4 s pass with the guns still held; the next 0.2 s cross the end. A
  // countdown that had moved during the pause would fail the first check, and one that began again
  // would fail the second.
  run(3.4);
  EXPECT_FALSE(gunsOn());
  run(0.2);
  EXPECT_TRUE(gunsOn());
}

TEST_F(MatchStart, TheArenaButtonGoesBackToTheMenusArenaChoice) {
  start(2);
  run(20);
  gm().TDMModes();
  EXPECT_TRUE(GameManager::tdmModes) << "the menu opens its arena choice";
  // The scene change takes effect in the next frame, so one tick is needed before the active scene
  // is read.
  tick();
  EXPECT_EQ(engine->scenes().activeSceneIndex(), 1);
  EXPECT_EQ(engine->scenes().sceneByBuildIndex(3), nullptr) << "the match scene is gone";
}

TEST_F(MatchStart, ARandomArenaReachesEveryOneOfTheFive) {
  std::set<int> reached;
  // Another seed gives another draw. The loop stops once five arenas have been seen, and the limit
  // of 40 seeds makes an arena that never comes up a failure instead of an endless loop.
  for (uint64_t seed = 1; seed <= 40 && reached.size() < 5; ++seed) {
    start(1, seed);
    run(11.6);
    const int arena = loadedArena();
    ASSERT_GE(arena, 0) << "seed " << seed;
    // Scene, prefs key, player spot and victory view must all come from the same draw; a second
    // draw for one of them would put the player in an arena that is not loaded.
    EXPECT_EQ(arenaKey(), arena) << "the set-up of the arena that was loaded, seed " << seed;
    EXPECT_FLOAT_EQ(engine->find("Player")->transform().position().x, 10.0f * arena) << "on a spot of that arena";
    EXPECT_EQ(gm().victoryAnimationObj.get(), gm().tdmCutScenePositions[static_cast<size_t>(arena)].get());
    reached.insert(arena);
    // Destroyed before the next start(), because make_unique would otherwise build the new engine
    // while the old one is still alive.
    engine.reset();
  }
  EXPECT_EQ(reached.size(), 5u) << "the winter arena included";
}

TEST_F(MatchStart, TheMenuChoiceLoadsItsArenaAndAnyOtherValueNone) {
  struct Case {
    int tdmEnv;
    int arena;  // -1: none
  };
  // The stored value is the arena index plus 2, so 2 is the pool and 6 winter. The value 1 is left
  // out because it means a random arena, and 0, 7 and -1 stand for values outside the choice.
  for (const Case& c : {Case{2, 0}, Case{3, 1}, Case{4, 2}, Case{5, 3}, Case{6, 4}, Case{0, -1}, Case{7, -1},
                        Case{-1, -1}}) {
    start(c.tdmEnv);
    run(11.4);
    EXPECT_EQ(loadedArena(), -1) << "nothing before the countdown";
    // Capturing begins at 11.4 s, so the counts cover just the 0.2 s in which the arena is set up.
    LogCapture log;
    run(0.2);
    // The pool's set-up says so once per soldier, the urban and park ones once.
    EXPECT_EQ(log.count("IS THIS STATEMENT WORKING "), c.arena == 0 ? 2u : 0u) << "TdmEnv " << c.tdmEnv;
    EXPECT_EQ(log.count("oR THIS STATEMENT WORKING "), c.arena == 1 || c.arena == 2 ? 1u : 0u) << "TdmEnv " << c.tdmEnv;
    EXPECT_EQ(loadedArena(), c.arena) << "TdmEnv " << c.tdmEnv;
    EXPECT_EQ(arenaKey(), c.arena) << "TdmEnv " << c.tdmEnv;
    int soldiers = 0;
    for (SceneObject* o : engine->objects()) soldiers += o->name.rfind("Team 2 Player 4", 0) == 0;
    EXPECT_EQ(soldiers, c.arena < 0 ? 0 : 2) << "TdmEnv " << c.tdmEnv;
    if (c.arena >= 0) {
      EnvironmentScript* env = engine->findObjectOfType<EnvironmentScript>();
      // Stops here if the arena's document brought no EnvironmentScript, since the next line reads
      // through the pointer.
      ASSERT_NE(env, nullptr);
      EXPECT_EQ(env->arenaIndex(), c.arena);
      EXPECT_EQ(gm().victoryAnimationObj.get(), gm().tdmCutScenePositions[static_cast<size_t>(c.arena)].get());
    }
    engine.reset();
  }
}

TEST_F(MatchStart, AfterADeathInTheUrbanArenaThePlayerComesBackOnAnUrbanSpot) {
  start(3);
  run(17);
  PlayerController& p = *PlayerController::instance;
  const int red = gm().enemyScore;
  p.ApplyDamage(1000);
  EXPECT_EQ(gm().enemyScore, red + 1);
  EXPECT_EQ(gm().playerDeaths, 1);
  EXPECT_EQ(gm().playerScoreText->text, "0") << "the HUD shows blue's score";
  for (int i = 0; i < 30; ++i) {
    // Far from every spot, so finding the player at x 10 afterwards proves that the respawn moved
    // him. Thirty rounds give a place taken from another arena's list many chances to show up.
    engine->find("Player")->transform().setPosition(Vec3(-50, 0, -50));
    run(4.6);
    ASSERT_FALSE(p.dead);
    const Vec3 at = engine->find("Player")->transform().position();
    EXPECT_FLOAT_EQ(at.x, 10) << "an urban spot";
    p.ApplyDamage(1000);
  }
}

// A soldier of either team killed outright: its death scores for the other side.
void killSoldier(Engine& e, bool enemy) {
  SceneObject& o = e.createObject(enemy ? "Red" : "Blue");
  SoldierHealth& h = o.addComponent<SoldierHealth>();
  // Set before the damage, because the death scores at once by this flag: an enemy's death is
  // blue's point, any other soldier's is red's.
  h.isEnemy = enemy;
  h.Damage(1000);
}

TEST_F(MatchStart, TheCuesFollowEveryDeathAndTheHalfTimeCuePlaysAgainAfterARematch) {
  start(0);
  run(1);
  GameManager* g = &gm();
  struct Step {
    const char* what;
    int blue, red;       // the score before the death (-1 keeps it)
    char death;          // 'b' a red soldier dies (blue scores), 'r' a blue one
    const char* cues;
  };
  // The expected cues show an order of tests. Blue at 10 plays U on each death, even when red
  // reaches 20. The first 20 after that plays H and uses up half time, so later deaths with a side
  // on 20 are silent. Red's 20 comes before blue's 35: at 35 to 20 nothing plays, and at 35 to 21
  // G does, again on each death.
  const Step steps[] = {
      {"blue reaches 10", 9, 0, 'b', "U"},
      {"red scores while blue holds 10", -1, -1, 'r', "U"},
      {"and again", -1, -1, 'r', "U"},
      {"red reaches 20 while blue holds 10", -1, 19, 'r', "U"},
      {"blue reaches 20: half time", 19, -1, 'b', "H"},
      {"red scores while blue holds 20", -1, -1, 'r', ""},
      {"red reaches 20 after half time", 21, 19, 'r', ""},
      {"blue reaches 35 while red holds 20: red's 20 is tested first", 34, -1, 'b', ""},
      {"red scores while blue holds 35", -1, -1, 'r', "G"},
      {"and again", -1, -1, 'r', "G"},
      {"blue reaches 35", 34, 25, 'b', "G"},
  };
  cuesPlayed();
  for (const Step& s : steps) {
    // Scores are put one short of the mark and the death brings the last point: 9 becomes 10
    // through the same path as in play.
    if (s.blue >= 0) g->playerScore = s.blue;
    if (s.red >= 0) g->enemyScore = s.red;
    killSoldier(*engine, s.death == 'b');
    EXPECT_EQ(cuesPlayed(), s.cues) << s.what;
  }
  EXPECT_EQ(g->playerScoreText->text, "35") << "the HUD shows blue's score";

  // A fresh match: red's 20 plays the half-time cue once more.
  g->OnRematch();
  // The reload happens in this frame; after it g points at the controller of the old scene, so it
  // is only compared until it is fetched again.
  tick();
  ASSERT_NE(GameManager::instance.get(), nullptr);
  ASSERT_NE(GameManager::instance.get(), g) << "scene 3 loaded again";
  g = &gm();
  EXPECT_EQ(g->playerScore, 0);
  EXPECT_FALSE(g->halfMatch);
  run(1);
  cuesPlayed();
  // Red goes from 19 to 20. The cue can play because the new controller starts with halfMatch
  // false.
  g->enemyScore = 19;
  killSoldier(*engine, false);
  EXPECT_EQ(cuesPlayed(), "H") << "after a rematch";
}

TEST_F(MatchStart, ThePlayersFifthKillByAHeadShotShowsTheMissionsBadgesAndCountsOnItsHUD) {
  start(0);
  run(1);
  GameManager& g = gm();
  // Both counters stand one short of five, so the single kill below brings them there.
  g.playerKills = g.playerKillStreak = 4;
  engine->system<AudioSystem>()->clearTrack();
  SceneObject& enemy = engine->createObject("Red");
  enemy.transform().setPosition(Vec3(2, 0, 3));
  SoldierHealth& h = enemy.addComponent<SoldierHealth>();
  h.isEnemy = true;
  // Both flags must be set before Damage, as the kill is booked within that call: no frame runs
  // before the checks.
  h.hitByPlayer = h.headShot = true;
  h.Damage(1000);

  EXPECT_EQ(g.playerKills, 5);
  EXPECT_EQ(g.headShots, 1);
  EXPECT_TRUE(g.weaponChanged);
  EXPECT_EQ(prefs().getInt("Killed"), 1);
  EXPECT_EQ(g.playerKillsText->text, "5");
  EXPECT_EQ(g.playerScoreText->text, "1");
  SceneObject& killer = *g.killerBadge;
  SceneObject& headShot = *g.headShotBadge;
  EXPECT_TRUE(killer.activeSelf());
  EXPECT_TRUE(headShot.activeSelf());
  // Exactly one play: the score is 1 to 0, so no score cue joins the head-shot sound.
  ASSERT_EQ(engine->system<AudioSystem>()->track().size(), 1u);
  EXPECT_EQ(engine->system<AudioSystem>()->track()[0].source, "Head-shot sound");
  SceneObject* blast = engine->find("Blast");
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->transform().position(), Vec3(2, 0, 3)) << "where the enemy fell";

  run(1.1);
  EXPECT_FALSE(killer.activeSelf()) << "the watchers hide both a second later";
  EXPECT_FALSE(headShot.activeSelf());
  EXPECT_TRUE(g.headShotSound->getComponent<AudioSource>()->mute);
  // About two seconds after the kill the blast object has been removed again.
  run(1);
  EXPECT_EQ(engine->find("Blast"), nullptr);

  // A companion's death is red's point on the HUD.
  SceneObject& companion = engine->createObject("Blue");
  // isEnemy is left at its default, which makes this soldier one of blue's.
  companion.addComponent<SoldierHealth>().Damage(1000);
  EXPECT_EQ(g.enemyScoreText->text, "1");
}

TEST_F(MatchStart, DeathsAfterTheWinningPointStartNoSecondEnd) {
  start(0);
  run(1);
  GameManager& g = gm();
  // Counts the end sequences still running on this controller, so a second one would show as 2
  // even before it had any visible effect.
  auto ends = [&] {
    int n = 0;
    for (const std::string& name : engine->scheduler().sequenceNames(&g)) n += name == "OnCompletion";
    return n;
  };
  // One point short of the 40 that wins; the next enemy death ends the match at once.
  g.playerScore = 39;
  killSoldier(*engine, true);
  EXPECT_TRUE(g.levelCompleted);
  EXPECT_TRUE(g.status);
  EXPECT_EQ(ends(), 1);
  // Soldiers keep dying on both sides after the win, red past 40 too.
  g.enemyScore = 38;
  // Four deaths a side take red from 38 to 42 and blue from 40 to 44. Red passes 40 on the way,
  // which would start a defeat if the finished match were still being judged.
  for (int i = 0; i < 4; ++i) {
    killSoldier(*engine, false);
    killSoldier(*engine, true);
  }
  EXPECT_EQ(ends(), 1) << "no second end sequence";
  EXPECT_FALSE(g.levelFailed);
  EXPECT_EQ(g.enemyScore, 42) << "the live score keeps counting";
  EXPECT_EQ(g.playerScore, 44);
  bool defeatShown = false;
  for (int i = 0; i < 21 * 60; ++i) {
    tick();
    // Remembered over every frame, so a defeat panel that appears briefly and goes again is caught
    // too.
    defeatShown = defeatShown || g.defeatGO->activeSelf();
  }
  EXPECT_FALSE(defeatShown);
  EXPECT_TRUE(g.gameResults->activeSelf()) << "the victory's end reached the results";

  // The table is filled from the live scores, both capped at 40.
  TDMManager& table = *TDMManager::instance;
  EXPECT_TRUE(table.match_finished);
  EXPECT_EQ(g.playerScore, 40);
  EXPECT_EQ(g.enemyScore, 40);
  // Adds one column over the four rows of a team. std::stoi throws on text that holds no number,
  // so an unfilled cell fails the test as well.
  auto column = [](PlayersResults& t, bool kills) {
    int sum = 0;
    for (PlayerStats& row : t.ps) sum += std::stoi((kills ? row.player_kills : row.player_deaths)->text);
    return sum;
  };
  // One side's kills are the other side's deaths, so with both scores capped at 40 the four
  // columns each add up to 40.
  EXPECT_EQ(column(table.pr_blue, true), 40);
  EXPECT_EQ(column(table.pr_red, true), 40);
  EXPECT_EQ(column(table.pr_red, false), 40);
  EXPECT_EQ(column(table.pr_blue, false), 40);
}

TEST_F(MatchStart, AnEnemyThatComesCloseTurnsToThePlayer) {
  start(0);
  run(1);
  SceneObject& player = *gm().MainPlayer;  // hidden by the matchmaking, so not found by name
  player.setActive(true);
  player.transform().setPosition(Vec3(0, 0, 0));
  auto enemyAt = [&](const char* name, Vec3 at) -> SceneObject& {
    SceneObject& o = engine->createObject(name);
    o.transform().setPosition(at);
    // Starting turned away makes the check meaningful: an enemy that does nothing keeps facing +x
    // and cannot pass as turned.
    o.transform().setEulerAngles(Vec3(0, 90, 0));  // facing +x, away from the player
    o.addComponent<TacticalTarget>().team = 1;
    o.addComponent<SoldierHealth>().isEnemy = true;
    o.addComponent<SoldierBrain>();
    return o;
  };
  // The two distances lie on either side of the turning range: 4 m must react and 6 m must not.
  SceneObject& near = enemyAt("Near", Vec3(0, 0, 4));
  SceneObject& far = enemyAt("Far", Vec3(0, 0, 6));
  run(0.1);
  // The aim is a point one metre above the player's position, so the enemy has to tilt upwards
  // too. A level look along -z would give 4 / sqrt(17), about 0.97, and miss the 0.99 asked for.
  const Vec3 toPlayer = glm::normalize(Vec3(0, 1, 0) - Vec3(0, 0, 4));
  EXPECT_GT(glm::dot(near.transform().forward(), toPlayer), 0.99f);
  EXPECT_GT(far.transform().forward().x, 0.99f) << "6 m away: left as it was";
}

}  // namespace
}  // namespace fl::test
