// The main menu on a small menu scene: the level lists' states, the keys and flags each choice
// leaves, the events it sends through the ad and analytics manager, the loads it starts, and the
// mode flags the mission scenes read once the menu is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/ad_services.h"
#include "game/ads/new_ads_manager.h"
#include "game/menu/change_layout.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/menu/spinner_tool.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fl {

namespace {

constexpr float Dt = 1.0f / 60.0f;
// Levels in each campaign's list, numbered from 0, so the last one is Level19.
constexpr int Levels = 20;

// Ties a campaign to its objects in the menu scene. The paths start below Canvas, as the fixture's
// at() expects.
struct CampaignCase {
  Campaign campaign;
  const char* modeButton;  // under Canvas/ModeSelection
  const char* list;        // the list panel under Canvas
  const char* highlight;   // the list's own highlight
};
// Tests also pick entries by position, so the order Classic, Snow, Market has to stay.
const CampaignCase Campaigns[] = {
    {Campaign::Classic, "Classic", "LevelManager", "LevelManager/Highlight"},
    {Campaign::Snow, "Snow", "SnowLevels", "SnowLevels/Highlight"},
    {Campaign::Market, "Market", "MarketLevels", "MarketLevels/Highlight"},
};

// Each test runs the start-up scene and then the menu in a real engine, and drives the menu mostly
// by pressing its buttons. Mode and return flags are static and outlive the engine, so the fixture
// has to clear them itself.
struct MainMenu : ::testing::Test {
  std::unique_ptr<Engine> e;
  // Grows over the whole test, also when start() is called again for another case, so look at the
  // last entry for the latest load.
  std::vector<std::pair<std::string, double>> loads;  // scene name, game time of its load

  // Cleared before as well as after, so a test does not depend on what ran earlier. start() leaves
  // these flags alone, which lets a test set them first to imitate a return from a mission.
  void SetUp() override {
    NewMainMenu::MultiplayerMode = NewMainMenu::snowMode = NewMainMenu::marketMode = false;
    GameManager::clearReturnFlags();
  }
  void TearDown() override {
    e.reset();
    NewMainMenu::MultiplayerMode = NewMainMenu::snowMode = NewMainMenu::marketMode = false;
    GameManager::clearReturnFlags();
  }

  // Start-up scene (the ad and analytics manager, analytics ready), then `prepare` on the fresh
  // store, then the menu up to its first frame.
  template <class F>
  void start(F prepare) {
    // The order matters: the start-up scene creates the ads manager the menu sends its events
    // through, and stored values must be written before the menu's first frame reads them.
    Engine::Options o;
    o.contentDir = FIRELINE_FIXTURES_DIR "/menu2";
    e = std::make_unique<Engine>(o);
    e->device().systemMemoryMB = 4096;
    e->onSceneLoaded = [this](const Scene& s) { loads.emplace_back(s.name, e->time().time); };
    e->scenes().loadScene(scenes::StartUp);
    e->tick(Dt);
    e->tick(Dt);
    // Analytics must be ready before the menu opens, since tests compare the complete list of
    // events from the first one on.
    services().analytics().waitForDependencyChecks();
    e->run(3, Dt);  // the networks answer their first requests, the banners are in
    ASSERT_TRUE(New_AdsManager::Instance);
    ASSERT_TRUE(New_AdsManager::Instance->analyticsReady());
    prepare(e->prefs());
    openMenu();
  }
  void start() {
    start([](Prefs&) {});
  }
  // Loading takes effect on the next tick, so the first tick creates the menu and the second gives
  // it a frame. It can also be called later in a test to come back from another scene.
  void openMenu() {
    e->scenes().loadScene(scenes::Menu);
    e->tick(Dt);  // applied, created
    e->tick(Dt);  // first frame
    ASSERT_EQ(e->scenes().activeSceneIndex(), scenes::Menu);
    ASSERT_TRUE(NewMainMenu::instance);
  }

  AdServices& services() { return *e->system<AdServices>(); }
  NewMainMenu& menu() { return *NewMainMenu::instance; }
  Prefs& prefs() { return e->prefs(); }
  SceneObject& at(const std::string& path) {
    // Through the canvas, which is always active: engine lookups see active objects only.
    SceneObject* canvas = e->find("Canvas");
    Transform* t = canvas ? canvas->transform().find(path) : nullptr;
    EXPECT_NE(t, nullptr) << path;
    return t->gameObject();
  }
  // Takes the parents into account: a panel that is switched on under a hidden one does not count
  // as shown.
  bool shown(const std::string& path) { return at(path).activeInHierarchy(); }
  // Fails when the button does not take the click, then runs one frame so the result can be seen.
  // Tests that expect a refusal, or need the time of the click without that extra frame, call
  // ui::click themselves.
  void press(const std::string& path) {
    ASSERT_TRUE(ui::click(at(path))) << "press not taken: " << path;
    e->tick(Dt);
  }
  std::string state(const char* list, int i) {
    return at(std::string(list) + "/Level" + std::to_string(i) + "/State").getComponent<Text>()->text;
  }
  // Reads the lock's own switch, so the answer does not depend on whether its list is open.
  bool locked(const char* list, int i) { return at(std::string(list) + "/Level" + std::to_string(i) + "/Lock").activeSelf(); }
  Vec3 lockPos(const char* list, int i) {
    return at(std::string(list) + "/Level" + std::to_string(i) + "/Lock").transform().position();
  }
  // Names in the order they were sent, which lets a test compare the whole sequence and so notice
  // an extra event too.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& ev : services().analytics().events()) out.push_back(ev.name);
    return out;
  }
  bool sent(const std::string& name) {
    auto ev = events();
    return std::find(ev.begin(), ev.end(), name) != ev.end();
  }
  // Runs frames until the scene of that build index is open; returns the game time or -1.
  double runUntilScene(int index, double limit) {
    const double end = e->time().time + limit;
    while (e->time().time < end) {
      e->tick(Dt);
      if (e->scenes().activeSceneIndex() == index) return e->time().time;
    }
    return -1;
  }
  // Play, the campaign's mode button: its list is showing.
  void chooseCampaign(const CampaignCase& c) {
    press("MainPanel/Play");
    press("ModeSelection/" + std::string(c.modeButton));
    ASSERT_TRUE(shown(c.list));
  }
};

TEST_F(MainMenu, FreshInstallOpensEveryListOnItsFirstLevel) {
  start();
  // The store is empty at the start, so these values come from the menu opening: the first weapon
  // and level 0 of each campaign are handed out.
  EXPECT_EQ(keys::Weapon0.read(prefs()), 1);
  for (Campaign c : {Campaign::Classic, Campaign::Snow, Campaign::Market})
    EXPECT_EQ(keys::unlockedFamily(c).read(prefs(), 0), 1);

  // Main panel up with the balance, everything else put away, the first-run sensitivity applied.
  EXPECT_TRUE(shown("MainPanel"));
  EXPECT_TRUE(shown("MenuChar"));
  for (const char* p : {"ModeSelection", "LevelManager", "SnowLevels", "MarketLevels", "WeaponSelection", "Settings",
                        "PlayBtn", "Objective"})
    EXPECT_FALSE(shown(p)) << p;
  EXPECT_FALSE(menu().ws->enabled());
  EXPECT_EQ(at("MainPanel/Coins").getComponent<Text>()->text, "0");
  EXPECT_EQ(menu().totalEarnedCoins, 0);
  // The slider and the menu both hold 3.7 while the FSensitivity key reads 1, so that key is not a
  // copy of the sensitivity in use.
  EXPECT_FLOAT_EQ(at("Settings/Sensitivity").getComponent<Slider>()->value(), 3.7f);
  EXPECT_FLOAT_EQ(menu().mouseSensitivity, 3.7f);
  EXPECT_FLOAT_EQ(keys::FSensitivity.read(prefs()), 1.0f);
  // The progress displays do not start at zero: with nothing completed the Classic text reads 5 of
  // 20 and the Snow bar is filled to 2 / 20 = 0.1.
  EXPECT_EQ(at("ModeSelection/ClassicProgress").getComponent<Text>()->text, "5 / 20");
  EXPECT_FLOAT_EQ(at("ModeSelection/SnowBar").getComponent<Image>()->fillAmount(), 2.0f / 20.0f);
  EXPECT_EQ(events(), std::vector<std::string>{"Main_menu"});

  // The audio sliders sit on the settings panel and read their stored values when it first opens.
  press("MainPanel/SettingsBtn");
  for (const char* s : {"Sound", "Sfx", "Music"})
    EXPECT_FLOAT_EQ(at(std::string("Settings/") + s).getComponent<Slider>()->value(), 1.0f) << s;
  press("Settings/Back");

  // All three lists are visited in one menu, each time backing out two panels, so the next round
  // starts from the main panel again.
  for (const CampaignCase& c : Campaigns) {
    SCOPED_TRACE(c.list);
    press("MainPanel/Play");
    press("ModeSelection/" + std::string(c.modeButton));
    ASSERT_TRUE(shown(c.list));
    // The state texts are Chinese: 已解锁 means unlocked, 锁定 locked and, in the next test, 完成
    // complete.
    EXPECT_EQ(state(c.list, 0), "已解锁");
    EXPECT_FALSE(locked(c.list, 0));
    for (int i = 1; i < Levels; ++i) {
      EXPECT_EQ(state(c.list, i), "锁定") << i;
      EXPECT_TRUE(locked(c.list, i)) << i;
    }
    EXPECT_TRUE(at(c.highlight).activeSelf());
    // The highlight is placed where the level's lock stands. The lock keeps its position while
    // switched off, so it serves as the mark for open levels too.
    EXPECT_EQ(at(c.highlight).transform().position(), lockPos(c.list, 0));
    press(std::string(c.list) + "/Back");
    press("ModeSelection/Back");
  }
}

TEST_F(MainMenu, CompleteLevelsShowDoneAndTheHighlightEndsOnTheLastOpenOne) {
  for (const CampaignCase& c : Campaigns) {
    SCOPED_TRACE(c.list);
    // Gives each state a level: 0 and 1 complete, 2 and 4 unlocked, 3 and 5 locked. Level 1 is
    // stored as complete but not unlocked, which shows that completion decides first.
    start([&](Prefs& p) {
      keys::completeFamily(c.campaign).write(p, 0, 1);
      keys::completeFamily(c.campaign).write(p, 1, 1);  // complete though never marked unlocked
      keys::unlockedFamily(c.campaign).write(p, 1, 0);
      keys::unlockedFamily(c.campaign).write(p, 2, 1);
      keys::unlockedFamily(c.campaign).write(p, 4, 1);  // opened by a video, 3 still locked
    });
    chooseCampaign(c);
    const char* expected[] = {"完成", "完成", "已解锁", "锁定", "已解锁", "锁定"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(state(c.list, i), expected[i]) << i;
      EXPECT_EQ(locked(c.list, i), std::string(expected[i]) == "锁定") << i;
    }
    // Level 4 is the highest open level. The locked level 3 below it does not stop the highlight.
    EXPECT_EQ(at(c.highlight).transform().position(), lockPos(c.list, 4));
    // The old engine has to go before the next start(). Assigning a new one there would build it
    // first, and two engines would exist at the same moment.
    e.reset();
  }
}

TEST_F(MainMenu, CampaignChoiceSetsCutsceneFlagsAndEvents) {
  struct Case {
    const CampaignCase& c;
    int cutscene;
    bool snow, market;
    const char* event;
  };
  // Classic and Snow switch the cutscene on and Market switches it off. Snow and Market each raise
  // their own mode flag, and Classic raises neither.
  const Case cases[] = {
      {Campaigns[0], 1, false, false, "Classic_Mode_Select"},
      {Campaigns[1], 1, true, false, "Snow_Mode_Select"},
      {Campaigns[2], 0, false, true, "Snow_Mode_Select"},  // Market is counted as Snow
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c.list);
    // Start from the opposite flag, and from the other campaign's mode flags.
    NewMainMenu::snowMode = !k.snow;
    NewMainMenu::marketMode = false;
    // Stores 0 where 1 is expected and 1 where 0 is expected, so an untouched key fails.
    start([&](Prefs& p) { keys::Cutscene.write(p, 1 - k.cutscene); });
    chooseCampaign(k.c);
    EXPECT_EQ(keys::Cutscene.read(prefs()), k.cutscene);
    EXPECT_EQ(NewMainMenu::snowMode, k.snow);
    EXPECT_EQ(NewMainMenu::marketMode, k.market);
    EXPECT_FALSE(shown("ModeSelection"));
    // The complete list in order: opening the menu, leaving the main panel, choosing the campaign.
    EXPECT_EQ(events(), (std::vector<std::string>{"Main_menu", "MaineMenu_To_Mode_Selection", k.event}));
    e.reset();
  }
}

TEST_F(MainMenu, PlayShowsTheShortLoadingScreenWithTheBanner) {
  start();
  press("MainPanel/Play");
  EXPECT_TRUE(shown("ModeSelection"));
  EXPECT_FALSE(shown("MainPanel"));
  // The next panel is already active underneath while the loading screen covers it.
  EXPECT_TRUE(shown("Loading"));
  EXPECT_TRUE(New_AdsManager::Instance->isBannerShowing);
  // The banner leaves before the loading screen: it is gone after about 2.6 seconds while the
  // screen is still up, and the screen is gone by about 3.1.
  e->run(2.6, Dt);
  EXPECT_FALSE(New_AdsManager::Instance->isBannerShowing);
  EXPECT_TRUE(shown("Loading"));
  e->run(0.5, Dt);
  EXPECT_FALSE(shown("Loading"));
}

TEST_F(MainMenu, LevelChoiceStoresTheLevelOpensTheStoreAndEquipLoadsTheMission) {
  struct Case {
    const CampaignCase& c;
    // The key and the pointer to member let one loop body check a different stored level and a
    // different menu field for each campaign.
    keys::IntKey key;
    int NewMainMenu::*selected;
  };
  const Case cases[] = {
      {Campaigns[0], keys::LevelToLoad, &NewMainMenu::slectedLevel1},
      {Campaigns[1], keys::SnowLevelToLoad, &NewMainMenu::slectedLevel2},
      {Campaigns[2], keys::MarketLevelToLoad, &NewMainMenu::slectedLevel3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c.list);
    // All three keys start at 9, a level that is not chosen, so a write to the wrong campaign's
    // key shows up.
    start([](Prefs& p) {
      keys::LevelToLoad.write(p, 9);
      keys::SnowLevelToLoad.write(p, 9);
      keys::MarketLevelToLoad.write(p, 9);
      // A locked level's button takes no press.
      keys::LevelUnlocked.write(p, 5, 1);
      keys::SnowLevelUnlocked.write(p, 5, 1);
      keys::MarketLevelUnlocked.write(p, 5, 1);
    });
    chooseCampaign(k.c);
    press(std::string(k.c.list) + "/Level5");
    // The number is stored as the button has it: Level5 is stored as 5 and named in the event as
    // Level_To5_Selected.
    EXPECT_EQ(k.key.read(prefs()), 5);
    for (const keys::IntKey* other : {&keys::LevelToLoad, &keys::SnowLevelToLoad, &keys::MarketLevelToLoad}) {
      // Compared by name because the case holds a copy of the key, so addresses would not match.
      if (other->name != k.key.name) {
        EXPECT_EQ(other->read(prefs()), 9) << other->name;
      }
    }
    EXPECT_EQ(menu().*k.selected, 5);
    EXPECT_FALSE(NewMainMenu::MultiplayerMode);
    // The store comes up without its back button; nothing loads yet.
    EXPECT_TRUE(shown("WeaponSelection"));
    EXPECT_TRUE(menu().ws->enabled());
    EXPECT_FALSE(shown("WeaponSelection/Back"));
    EXPECT_FALSE(shown("MenuChar"));
    EXPECT_TRUE(sent("Level_To5_Selected"));

    // Taken before the press, so the frame that press() runs is part of the measured wait.
    const double pressed = e->time().time;
    press("WeaponSelection/Equip");
    EXPECT_TRUE(sent("Go_To_GamePlay"));
    EXPECT_EQ(keys::Weapon.read(prefs()), 0);
    EXPECT_FALSE(shown("WeaponSelection"));
    EXPECT_TRUE(shown("Loading"));
    const double opened = runUntilScene(scenes::Mission, 10);
    ASSERT_GT(opened, 0);
    // 4 s of loading screen, then 0.5 s, a frame and 1 s before the scene is let in.
    EXPECT_GT(opened - pressed, 5.5);
    EXPECT_LT(opened - pressed, 5.8);
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back().first, std::string(scenes::MissionName));
    e.reset();
  }
}

// The reverse order: weapon first, level second. Opening the store from the main panel sets
// loadOut, and this turns Equip into a step to the mode choice and the level press into the start
// of the load.
TEST_F(MainMenu, StoreOpenedFirstSendsTheLevelChoiceStraightToTheLoad) {
  start([](Prefs& p) { keys::SnowLevelUnlocked.write(p, 3, 1); });
  press("MainPanel/LoadOut");
  EXPECT_TRUE(menu().loadOut);
  EXPECT_TRUE(shown("WeaponSelection/Back"));
  EXPECT_FALSE(shown("MainPanel"));
  e->tick(Dt);
  // The equip button is hidden while browsing from the main panel; the store shows it for owned
  // weapons when one is selected.
  at("WeaponSelection/Equip").setActive(true);
  // The same button that starts the mission in the test above leads to the mode panel here, and
  // Go_To_GamePlay must not be sent yet.
  press("WeaponSelection/Equip");
  EXPECT_FALSE(shown("WeaponSelection"));
  EXPECT_TRUE(shown("ModeSelection"));
  EXPECT_FALSE(sent("Go_To_GamePlay"));

  press("ModeSelection/Snow");
  press("SnowLevels/Level3");
  EXPECT_EQ(keys::SnowLevelToLoad.read(prefs()), 3);
  // The weapon is already chosen, so the store does not come up a second time.
  EXPECT_FALSE(shown("WeaponSelection"));
  EXPECT_TRUE(shown("Loading"));
  EXPECT_GT(runUntilScene(scenes::Mission, 10), 0);
}

TEST_F(MainMenu, ArenaPressLoadsTheTeamMatchOneSecondLater) {
  start();
  press("MainPanel/Play");
  press("ModeSelection/TDM");
  EXPECT_TRUE(NewMainMenu::MultiplayerMode);
  EXPECT_TRUE(shown("TdmEnv"));
  EXPECT_TRUE(sent("TDM_Select"));
  LogCapture log;
  const double pressed = e->time().time;
  // Clicked directly, without the frame that press() adds, so the second is measured from the
  // click itself.
  ASSERT_TRUE(ui::click(at("TdmEnv/Arena4")));
  EXPECT_EQ(keys::TdmEnv.read(prefs()), 4);
  EXPECT_TRUE(log.contains("4"));
  // Just short of one second the menu is still the active scene, so the load is really delayed.
  e->run(0.95, Dt);
  EXPECT_EQ(e->scenes().activeSceneIndex(), scenes::Menu);
  const double opened = runUntilScene(scenes::TeamMatch, 1);
  ASSERT_GT(opened, 0);
  // Allows two and a half frames, about 0.04 seconds, for the steps at which the wait ends and the
  // scene is swapped.
  EXPECT_NEAR(opened - pressed, 1.0, 2.5 * Dt);
  EXPECT_TRUE(NewMainMenu::MultiplayerMode);
  EXPECT_FALSE(NewMainMenu::instance);
}

TEST_F(MainMenu, BackingOutOfTheArenaChoiceLeavesACampaignMission) {
  start([](Prefs& p) { keys::LevelUnlocked.write(p, 2, 1); });
  press("MainPanel/Play");
  press("ModeSelection/TDM");
  press("TdmEnv/Back");
  EXPECT_FALSE(shown("TdmEnv"));
  EXPECT_TRUE(shown("ModeSelection"));
  // Going back does not clear the flag. Choosing a level does, further down; without that the
  // mission scene would still find the multiplayer flag set.
  EXPECT_TRUE(NewMainMenu::MultiplayerMode);
  press("ModeSelection/Classic");
  press("LevelManager/Level2");
  EXPECT_FALSE(NewMainMenu::MultiplayerMode);
  EXPECT_EQ(keys::LevelToLoad.read(prefs()), 2);
}

// Mission scenes read the mode flags after the menu is destroyed, so the flags must not depend on
// a living menu object.
TEST_F(MainMenu, ModeFlagsOutliveTheMenuScene) {
  start([](Prefs& p) { keys::MarketLevelUnlocked.write(p, 1, 1); });
  chooseCampaign(Campaigns[2]);
  press("MarketLevels/Level1");
  press("WeaponSelection/Equip");
  ASSERT_GT(runUntilScene(scenes::Mission, 10), 0);
  // The menu script is gone and its handle says so; the flags are still there to read.
  EXPECT_FALSE(NewMainMenu::instance);
  // Checks the pointer as well as the test for truth, because a handle to a destroyed script must
  // not give out its old address.
  EXPECT_EQ(NewMainMenu::instance.get(), nullptr);
  EXPECT_TRUE(NewMainMenu::marketMode);
  EXPECT_FALSE(NewMainMenu::snowMode);
  EXPECT_FALSE(NewMainMenu::MultiplayerMode);
  EXPECT_EQ(keys::MarketLevelToLoad.read(prefs()), 1);
  e->run(1, Dt);
  EXPECT_TRUE(NewMainMenu::marketMode);

  // Back in a new menu, the store's neighbours are this menu's again.
  GameManager::isNext = true;
  GameManager::isMarketMode = true;
  openMenu();
  EXPECT_TRUE(NewMainMenu::marketMode);
  EXPECT_TRUE(shown("WeaponSelection"));
}

TEST_F(MainMenu, NextAfterAWonSnowLevelOpensTheStoreForTheStoredLevel) {
  // Set before start() because the menu looks at these flags when it opens. The level comes from
  // the store, as no level button is pressed on this path.
  GameManager::isNext = true;
  GameManager::isSnowMode = true;
  start([](Prefs& p) { keys::SnowLevelToLoad.write(p, 7); });
  EXPECT_TRUE(NewMainMenu::snowMode);
  // The flag is used up by the menu that reads it, so a later visit opens on the main panel again.
  EXPECT_FALSE(GameManager::isNext);
  EXPECT_FALSE(shown("MainPanel"));
  EXPECT_FALSE(shown("WeaponSelection/Back"));
  EXPECT_TRUE(shown("WeaponSelection"));
  EXPECT_TRUE(menu().ws->enabled());
  // This event belongs to the main panel, which is skipped here.
  EXPECT_FALSE(sent("Main_menu"));
  press("WeaponSelection/Equip");
  ASSERT_GT(runUntilScene(scenes::Mission, 10), 0);
  // Equip starts the mission with the stored level and must leave it at 7.
  EXPECT_EQ(keys::SnowLevelToLoad.read(prefs()), 7);
  EXPECT_TRUE(NewMainMenu::snowMode);
}

TEST_F(MainMenu, LeavingATeamMatchOpensTheArenaChoice) {
  // The team match's counterpart of isNext: read when the menu opens and cleared by it, as the
  // last check shows.
  GameManager::tdmModes = true;
  start();
  EXPECT_TRUE(shown("TdmEnv"));
  EXPECT_FALSE(shown("MainPanel"));
  EXPECT_FALSE(shown("MenuChar"));
  EXPECT_FALSE(GameManager::tdmModes);
}

TEST_F(MainMenu, RewardedVideosUnlockALevelAndPayCoins) {
  start([](Prefs& p) { keys::TotalCoins.write(p, 40); });
  chooseCampaign(Campaigns[1]);
  ASSERT_TRUE(locked("SnowLevels", 6));
  // The lock takes the presses meant for the level under it.
  EXPECT_FALSE(ui::click(at("SnowLevels/Level6")));
  EXPECT_EQ(keys::SnowLevelToLoad.read(prefs()), 0);
  ASSERT_TRUE(ui::click(at("SnowLevels/Level6/Lock")));  // the lock's button asks for a video
  // The reward index tells the ads manager what a finished video pays for: 2 here for a level, 1
  // below for coins.
  EXPECT_EQ(New_AdsManager::Instance->newRewardIndex, 2);
  // Eight seconds give the video time to finish and its reward time to arrive.
  e->run(8, Dt);
  EXPECT_TRUE(menu().isreward);
  EXPECT_EQ(keys::SnowLevelUnlocked.read(prefs(), 6), 1);
  // The same number in Classic stays locked, so the reward went to the campaign whose lock was
  // pressed.
  EXPECT_EQ(keys::LevelUnlocked.read(prefs(), 6), 0);
  EXPECT_FALSE(locked("SnowLevels", 6));
  EXPECT_EQ(state("SnowLevels", 6), "已解锁");
  // The open list is refreshed on the spot, so the level can be pressed without leaving the panel
  // and coming back.
  EXPECT_TRUE(at("SnowLevels/Level6").getComponent<Button>()->acceptsInput());

  press("SnowLevels/Back");
  press("ModeSelection/Back");
  press("MainPanel/VideoCoins");
  EXPECT_EQ(New_AdsManager::Instance->newRewardIndex, 1);
  e->run(8, Dt);
  // 40 coins plus 250 for the video make 290. The store, the menu's own total and the text on the
  // panel are separate copies and have to agree.
  EXPECT_EQ(keys::TotalCoins.read(prefs()), 290);
  EXPECT_EQ(menu().totalEarnedCoins, 290);
  EXPECT_EQ(at("MainPanel/Coins").getComponent<Text>()->text, "290");
}

TEST_F(MainMenu, BackButtonsWalkUpThePanels) {
  start();
  LogCapture log;
  // An unknown name and an empty one are each logged once and otherwise ignored.
  menu().OnBackBtn("Nowhere");
  menu().OnBackBtn("");
  EXPECT_EQ(log.count("InValid"), 2u);

  press("MainPanel/StoreBtn");
  EXPECT_TRUE(shown("Store"));
  EXPECT_FALSE(shown("MainPanel"));
  EXPECT_TRUE(sent("Open_Store"));
  press("Store/Back");
  EXPECT_FALSE(shown("Store"));
  EXPECT_TRUE(shown("MainPanel"));
  EXPECT_TRUE(shown("MenuChar"));

  press("MainPanel/Spin");
  EXPECT_TRUE(menu().isSpinner);
  EXPECT_TRUE(shown("SpinWheel"));
  // Called by name instead of through a button, the same entry point as the two calls above.
  menu().OnBackBtn("Spinner");
  EXPECT_FALSE(shown("SpinWheel"));

  press("MainPanel/LoadOut");
  press("WeaponSelection/Back");
  EXPECT_FALSE(shown("WeaponSelection"));
  // Leaving the store switches its script off as well as hiding its panel.
  EXPECT_FALSE(menu().ws->enabled());
  EXPECT_TRUE(shown("MainPanel"));
}

TEST_F(MainMenu, StoreHandsOverAWeaponWonOnTheWheel) {
  start();
  press("MainPanel/Spin");
  // Two steps: the function itself must be set, and calling it must return the menu that is open
  // now.
  ASSERT_TRUE(WeaponSelection::neighbours);
  WeaponStoreNeighbours* n = WeaponSelection::neighbours();
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->isSpinner());
  EXPECT_FALSE(n->isLotteryDraw());
  // No wheel script on the panel: nothing to hand over.
  EXPECT_GT(n->spinnerRandomIndex(*menu().ws), WeaponSelection::SpinWeaponPrizes);
  EXPECT_GT(n->lotteryTargetIndex(*menu().ws), WeaponSelection::SpinWeaponPrizes);
  EXPECT_EQ(n->lotteryIndex(*menu().ws), 0);
  // With a wheel on its panel and a lottery on a child of its closed panel the prizes are theirs,
  // each read from its own panel; a wheel the store names itself comes first.
  at("SpinWheel").addComponent<SpinnerTool>().randomIndex = 3;
  changeLayOut& lottery = e->createObject("Drum").addComponent<changeLayOut>();
  // The lottery script sits on a child of a closed panel, so the search has to go below the panel
  // and include inactive objects.
  lottery.gameObject().transform().setParent(&at("Lottery").transform());
  lottery.TargetIndex = 8;
  lottery.index_ = 7;
  EXPECT_EQ(n->spinnerRandomIndex(*menu().ws), 3);
  EXPECT_EQ(n->lotteryTargetIndex(*menu().ws), 8);
  EXPECT_EQ(n->lotteryIndex(*menu().ws), 7);
  SpinnerTool& own = e->createObject("StoreWheel").addComponent<SpinnerTool>();
  own.randomIndex = 5;
  // The panel's wheel still holds 3, so reading 5 proves that the store's own wheel is asked
  // first.
  menu().ws->spinnerTool = &own;
  EXPECT_EQ(n->spinnerRandomIndex(*menu().ws), 5);
  // Equip through the neighbours is the menu's PlayBtn.
  press("MainPanel/LoadOut");
  // The store was opened from the main panel, so this goes on to the mode choice and starts no
  // load.
  n->PlayBtn();
  EXPECT_TRUE(shown("ModeSelection"));
  e->scenes().loadScene(scenes::Mission);
  e->tick(Dt);
  // Without a menu the function can still be called and returns null, so the store has to check
  // the result.
  EXPECT_EQ(WeaponSelection::neighbours(), nullptr);
}

TEST_F(MainMenu, DailyRewardsPayAndRefreshTheCoinText) {
  start();
  Text& coins = *at("MainPanel/Coins").getComponent<Text>();
  menu().ClaimDailyReward(2);
  menu().ClaimDailyReward(5);
  // Days 2 and 5 are checked by their sum: 75 grenades and 1000 coins.
  EXPECT_EQ(keys::Grenades.read(prefs()), 75);
  EXPECT_EQ(coins.text, "1000");
  menu().ClaimDailyReward(4);
  EXPECT_EQ(keys::Health.read(prefs()), 200);
  // The store is changed behind the menu's back, so the text still reading 1000 after day 4 shows
  // that this day does not refresh it.
  keys::TotalCoins.write(prefs(), 0);
  menu().ClaimDailyReward(4);
  EXPECT_EQ(coins.text, "1000") << "day 4 leaves the coin text alone";
  menu().ClaimDailyReward(7);
  // Day 7 adds to the stored amount, which is 0 now. Adding to the 1000 still on screen would give
  // 6000. Grenades rise by 50, from 75 to 125.
  EXPECT_EQ(keys::TotalCoins.read(prefs()), 5000);
  EXPECT_EQ(keys::Grenades.read(prefs()), 125);
  EXPECT_EQ(coins.text, "5000");
  // A day past the last one pays nothing and changes nothing.
  menu().ClaimDailyReward(8);
  EXPECT_EQ(keys::TotalCoins.read(prefs()), 5000);
}

TEST_F(MainMenu, ButtonSelectionControllerEasesTowardsTheStoredLevelThenStops) {
  start([](Prefs& p) { keys::LevelToLoad.write(p, 10); });
  chooseCampaign(Campaigns[0]);
  auto* ctl = at("LevelManager/Scroll").getComponent<ButtonSelectionController>();
  auto* scroll = at("LevelManager/Scroll").getComponent<ScrollRect>();
  e->tick(Dt);
  EXPECT_EQ(ctl->m_index, 10);
  // The target is the stored level divided by the number of levels: 10 / 20 = 0.5.
  EXPECT_FLOAT_EQ(ctl->m_horizontalPosition, 0.5f);
  e->run(1.0, Dt);
  EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.5f, 0.01f);
  // At about one second the list is practically there, but the script is still running. It
  // switches itself off before 1.6 seconds.
  EXPECT_TRUE(ctl->enabled());
  e->run(0.6, Dt);
  EXPECT_FALSE(ctl->enabled());
  // Moves the list away as a player would. A script still at work would pull it back toward 0.5 in
  // the next half second.
  scroll->setHorizontalNormalizedPosition(0);
  e->run(0.5, Dt);
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0.0f);
}

}  // namespace
}  // namespace fl
