/*
 * Drives the main menu as a set of panels switched on and off by button methods, from play through
 * mode, level and weapon choice to the load of a mission or team match. GameManager's flags from
 * the last scene decide which panel onFirstFrame opens. The snowMode and marketMode flags pick the
 * campaign, and with it the level list and stored keys in use, so they must be set before
 * RefreshLevels. loadOut records whether the weapon or the level is chosen first. The weapon store
 * reaches the menu through MenuStoreNeighbours, and ButtonSelectionController scrolls a list to
 * the current entry.
 */
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"

#include <algorithm>
#include <climits>

#include "game/ads/new_ads_manager.h"
#include "game/menu/menu_ui.h"
#include "game/shell/scenes.h"
#include "platform/audio.h"
#include "platform/class_data.h"
#include "platform/log.h"

namespace fl {

Ref<NewMainMenu> NewMainMenu::instance;

// Read by the mission and team-match scenes after the menu is gone.
FL_CLASS_DATA(NewMainMenu) {
  d.value("instance", &NewMainMenu::instance);
  d.value("MultiplayerMode", &NewMainMenu::MultiplayerMode);
  d.value("snowMode", &NewMainMenu::snowMode);
  d.value("marketMode", &NewMainMenu::marketMode);
}

FL_REGISTER(NewMainMenu) {
  r.field("mainMenuPanel", &NewMainMenu::mainMenuPanel);
  r.field("menuChar", &NewMainMenu::menuChar);
  r.field("modeSelectionPanel", &NewMainMenu::modeSelectionPanel);
  r.field("levelManagerPanel", &NewMainMenu::levelManagerPanel);
  r.field("snowLevelManager", &NewMainMenu::snowLevelManager);
  r.field("marketLevelManager", &NewMainMenu::marketLevelManager);
  r.field("TdmEnvPanel", &NewMainMenu::TdmEnvPanel);
  r.field("weaponSelection", &NewMainMenu::weaponSelection);
  r.field("ws", &NewMainMenu::ws);
  r.field("weaponBackBtn", &NewMainMenu::weaponBackBtn);
  r.field("storePanel", &NewMainMenu::storePanel);
  r.field("settingsPanel", &NewMainMenu::settingsPanel);
  r.field("exitPanel", &NewMainMenu::exitPanel);
  r.field("RateusPanel", &NewMainMenu::RateusPanel);
  r.field("userProfile", &NewMainMenu::userProfile);
  r.field("lotteryDraw", &NewMainMenu::lotteryDraw);
  r.field("spinWheel", &NewMainMenu::spinWheel);
  r.field("loadingScreen", &NewMainMenu::loadingScreen);
  r.field("playBtn", &NewMainMenu::playBtn);
  r.field("objectivePanel", &NewMainMenu::objectivePanel);
  r.field("levelLocked", &NewMainMenu::levelLocked);
  r.field("snowLevelLocked", &NewMainMenu::snowLevelLocked);
  r.field("marketLevelLocked", &NewMainMenu::marketLevelLocked);
  r.field("classicLevelText", &NewMainMenu::classicLevelText);
  r.field("snowLevelText", &NewMainMenu::snowLevelText);
  r.field("marketLevelText", &NewMainMenu::marketLevelText);
  r.field("selectedImage", &NewMainMenu::selectedImage);
  r.field("snowSelectedImg", &NewMainMenu::snowSelectedImg);
  r.field("marketSelectedImage", &NewMainMenu::marketSelectedImage);
  r.field("objectiveText1", &NewMainMenu::objectiveText1);
  r.field("objectiveText2", &NewMainMenu::objectiveText2);
  r.field("objectiveText3", &NewMainMenu::objectiveText3);
  r.field("snowObj1", &NewMainMenu::snowObj1);
  r.field("snowObj2", &NewMainMenu::snowObj2);
  r.field("snowObj3", &NewMainMenu::snowObj3);
  r.field("marketObj1", &NewMainMenu::marketObj1);
  r.field("marketObj2", &NewMainMenu::marketObj2);
  r.field("marketObj3", &NewMainMenu::marketObj3);
  r.field("coinsText", &NewMainMenu::coinsText);
  r.field("coinsTextModeSelection", &NewMainMenu::coinsTextModeSelection);
  r.field("totalCoinsEarned", &NewMainMenu::totalCoinsEarned);
  r.field("totalEarnedCoins", &NewMainMenu::totalEarnedCoins);
  r.field("profileFillBar", &NewMainMenu::profileFillBar);
  r.field("classicModeprofileFillBar", &NewMainMenu::classicModeprofileFillBar);
  r.field("snowModeprofileFillBar", &NewMainMenu::snowModeprofileFillBar);
  r.field("profileStatus", &NewMainMenu::profileStatus);
  r.field("classicModeStatus", &NewMainMenu::classicModeStatus);
  r.field("snowModeStatus", &NewMainMenu::snowModeStatus);
  r.field("classicModeProgressText", &NewMainMenu::classicModeProgressText);
  r.field("snowModeProgressText", &NewMainMenu::snowModeProgressText);
  r.field("sensitivitySlider", &NewMainMenu::sensitivitySlider);
  r.field("mouseSensitivity", &NewMainMenu::mouseSensitivity);
  r.field("loadOut", &NewMainMenu::loadOut);
  r.field("isSpinner", &NewMainMenu::isSpinner);
  r.field("isLotteryDraw", &NewMainMenu::isLotteryDraw);
  r.field("slectedLevel1", &NewMainMenu::slectedLevel1);
  r.field("slectedLevel2", &NewMainMenu::slectedLevel2);
  r.field("slectedLevel3", &NewMainMenu::slectedLevel3);
  r.field("leveltounlock", &NewMainMenu::leveltounlock);
  r.field("isreward", &NewMainMenu::isreward);
  r.field("adLoadingPanel", &NewMainMenu::adLoadingPanel);
  // The mode flags are class-wide run state: readable and settable by name, never from files.
  r.property(
      "MultiplayerMode", [](const NewMainMenu&) { return NewMainMenu::MultiplayerMode; },
      [](NewMainMenu&, bool v) { NewMainMenu::MultiplayerMode = v; }, FieldRuntime);
  r.property(
      "snowMode", [](const NewMainMenu&) { return NewMainMenu::snowMode; },
      [](NewMainMenu&, bool v) { NewMainMenu::snowMode = v; }, FieldRuntime);
  r.property(
      "marketMode", [](const NewMainMenu&) { return NewMainMenu::marketMode; },
      [](NewMainMenu&, bool v) { NewMainMenu::marketMode = v; }, FieldRuntime);

  r.method("OnPlayButton", &NewMainMenu::OnPlayButton);
  r.method("OnClassicModeBtn", &NewMainMenu::OnClassicModeBtn);
  r.method("OnSnowModeBtnClick", &NewMainMenu::OnSnowModeBtnClick);
  r.method("OnMarketModeBtnClick", &NewMainMenu::OnMarketModeBtnClick);
  r.method("TDMMode", &NewMainMenu::TDMMode);
  r.method("LoadLevel", &NewMainMenu::LoadLevel);
  r.method("TdmEnv", &NewMainMenu::TdmEnv);
  r.method("LoadTdmScene", &NewMainMenu::LoadTdmScene);
  r.method("LoadOut", &NewMainMenu::LoadOut);
  r.method("PlayBtn", &NewMainMenu::PlayBtn);
  r.method("OnBackBtn", &NewMainMenu::OnBackBtn);
  r.method("AdLevelPlay", &NewMainMenu::AdLevelPlay);
  r.method("RewardLevel", &NewMainMenu::RewardLevel);
  r.method("OnClickAD", &NewMainMenu::OnClickAD);
  r.method("RefreshLevels", &NewMainMenu::RefreshLevels);
  r.method("LevelObjective", &NewMainMenu::LevelObjective);
  r.method("LevelObjective1", &NewMainMenu::LevelObjective1);
  r.method("LevelObjective3", &NewMainMenu::LevelObjective3);
  r.method("SnowModeObjective", &NewMainMenu::SnowModeObjective);
  r.method("SnowModeObjective1", &NewMainMenu::SnowModeObjective1);
  r.method("SnowModeObjective3", &NewMainMenu::SnowModeObjective3);
  r.method("MarketModeObjective", &NewMainMenu::MarketModeObjective);
  r.method("MarketModeObjective1", &NewMainMenu::MarketModeObjective1);
  r.method("MarketModeObjective3", &NewMainMenu::MarketModeObjective3);
  r.method("OnSpinnerBtn", &NewMainMenu::OnSpinnerBtn);
  r.method("OnLotteryBtn", &NewMainMenu::OnLotteryBtn);
  r.method("OnStoreBtn", &NewMainMenu::OnStoreBtn);
  r.method("OnSettingsBtn", &NewMainMenu::OnSettingsBtn);
  r.method("OnExitBtn", &NewMainMenu::OnExitBtn);
  r.method("OnExitYesBtn", &NewMainMenu::OnExitYesBtn);
  r.method("OnExitNoBtn", &NewMainMenu::OnExitNoBtn);
  r.method("OnRateUSBtn", &NewMainMenu::OnRateUSBtn);
  r.method("ProfilePanel", &NewMainMenu::ProfilePanel);
  r.method("ChangeSensitivity", &NewMainMenu::ChangeSensitivity);
  r.method("ResetSensitivity", &NewMainMenu::ResetSensitivity);
  r.method("ClaimDailyReward", &NewMainMenu::ClaimDailyReward);
  r.method("Rateus", &NewMainMenu::Rateus);
  r.method("MoreGames", &NewMainMenu::MoreGames);
  r.method("ADGames", &NewMainMenu::ADGames);
  r.method("AdLoadingPanel", &NewMainMenu::AdLoadingPanel);
  r.method("CallMainMenuInit", &NewMainMenu::CallMainMenuInit);
  r.method("OnGunNextBtn", &NewMainMenu::OnGunNextBtn);
  r.method("ShowTotalCoins", &NewMainMenu::ShowTotalCoins);
  r.method("HideDemoLoadingPanel", &NewMainMenu::HideDemoLoadingPanel);
  r.method("LoadScene", &NewMainMenu::LoadScene);
}

using namespace menuui;

namespace {

// The store's own wheel and lottery when it names them, else the ones on the menu's panels.
SpinnerTool* spinnerOf(const WeaponSelection& store, const NewMainMenu& m) {
  // The store's own reference wins; the menu's panel is searched when it is empty. Null means
  // neither has one, and the callers below turn that into their fallback values.
  if (SpinnerTool* s = store.spinnerTool.get()) return s;
  SceneObject* panel = m.spinWheel.get();
  return panel ? panel->getComponentInChildren<SpinnerTool>(true) : nullptr;
}
changeLayOut* lotteryOf(const WeaponSelection& store, const NewMainMenu& m) {
  if (changeLayOut* l = store.changeLayOut_.get()) return l;
  SceneObject* panel = m.lotteryDraw.get();
  return panel ? panel->getComponentInChildren<changeLayOut>(true) : nullptr;
}

// What the weapon store needs of the running menu.
class MenuStoreNeighbours final : public WeaponStoreNeighbours {
 public:
  // Each query looks the menu up afresh, because the menu can be destroyed between two calls; the
  // answer is then false.
  bool isSpinner() const override { return menu() && menu()->isSpinner; }
  bool isLotteryDraw() const override { return menu() && menu()->isLotteryDraw; }
  void PlayBtn() override {
    if (NewMainMenu* m = menu()) m->PlayBtn();
  }
  // No wheel or lottery: a value that hands nothing over.
  int spinnerRandomIndex(const WeaponSelection& store) const override {
    SpinnerTool* s = menu() ? spinnerOf(store, *menu()) : nullptr;
    return s ? s->randomIndex : INT_MAX;
  }
  int lotteryTargetIndex(const WeaponSelection& store) const override {
    changeLayOut* l = menu() ? lotteryOf(store, *menu()) : nullptr;
    return l ? l->TargetIndex : INT_MAX;
  }
  // The fallback here is 0, the count of a strip that has not moved, and not INT_MAX as for the
  // drawn stops.
  int lotteryIndex(const WeaponSelection& store) const override {
    changeLayOut* l = menu() ? lotteryOf(store, *menu()) : nullptr;
    return l ? l->index_ : 0;
  }

 private:
  static NewMainMenu* menu() { return NewMainMenu::instance.get(); }
};

// One stateless object serves every query. It lives at namespace scope because the store is handed
// its address.
MenuStoreNeighbours storeNeighbours;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle

void NewMainMenu::onCreate() {
  Prefs& p = prefs();
  // The first level of each campaign is opened on every start of the menu, so a fresh profile has
  // something to play. Writing 1 again to an open level changes nothing.
  keys::LevelUnlocked.write(p, 0, 1);
  keys::SnowLevelUnlocked.write(p, 0, 1);
  keys::MarketLevelUnlocked.write(p, 0, 1);
  instance = this;
  isSpinner = false;
  isLotteryDraw = false;
  // instance is tested when the function is called, not now: after the menu is destroyed the
  // function stays set but returns null.
  WeaponSelection::neighbours = [] { return instance ? static_cast<WeaponStoreNeighbours*>(&storeNeighbours) : nullptr; };

  // The last two tests ask only whether the level lists are linked, not whether they are shown, so
  // with either one linked the whole set is closed on every start. A panel left open in the scene
  // is thus shut before onFirstFrame picks the one to show.
  if (isActive(levelManagerPanel) || isActive(settingsPanel) || isActive(modeSelectionPanel) ||
      isActive(exitPanel) || isActive(storePanel) || isActive(weaponSelection) || isActive(RateusPanel) ||
      snowLevelManager || marketLevelManager) {
    hideLevelLists();
    setActive(settingsPanel, false);
    setActive(modeSelectionPanel, false);
    setActive(exitPanel, false);
    setActive(storePanel, false);
    setActive(weaponSelection, false);
    setActive(RateusPanel, false);
    // The store script is switched apart from its panel, so each way into the store enables it as
    // well as showing the panel.
    if (WeaponSelection* w = ws.get()) w->setEnabled(false);
  }
  keys::Weapon0.write(p, 1);
}

void NewMainMenu::onFirstFrame() {
  Prefs& p = prefs();
  if (GameManager::isNext) {
    // Next after a won level: straight to the store, and from there to the next level.
    if (GameManager::isSnowMode) {
      snowMode = true;
    } else if (GameManager::isMarketMode) {
      marketMode = true;
    }
    // With loadOut down, PlayBtn in the store goes straight on to the mission load instead of the
    // mode choice. The back button is hidden, as this route only leads forward.
    loadOut = false;
    showMainPanel(false);
    setActive(weaponBackBtn, false);
    setActive(weaponSelection, true);
    if (WeaponSelection* w = ws.get()) w->setEnabled(true);
    // Cleared once used; otherwise the next visit to the menu would open the store again.
    GameManager::isNext = false;
  } else {
    showMainPanel(true);
    // Pause and time scale belong to the engine, not to a scene, so values left by the last scene
    // are undone here.
    AudioListener::setPaused(false);
    Time::setTimeScale(1);
    totalCoinsEarned = keys::TotalCoins.read(p);
    if (WeaponSelection* w = ws.get()) w->setEnabled(false);
    setActive(playBtn, false);
    // The counts are floats so that the bars get a fraction: 3 of 12 levels fills 0.25, where
    // whole-number division would give 0.
    const float classicCount = static_cast<float>(levelLocked.size());
    const float snowCount = static_cast<float>(snowLevelLocked.size());
    if (Image* i = profileFillBar.get()) i->setFillAmount(static_cast<float>(profileStatus) / classicCount);
    if (Image* i = classicModeprofileFillBar.get())
      i->setFillAmount(static_cast<float>(classicModeStatus) / classicCount);
    if (Image* i = snowModeprofileFillBar.get()) i->setFillAmount(static_cast<float>(snowModeStatus) / snowCount);
    setText(classicModeProgressText, std::to_string(classicModeStatus) + " / " + std::to_string(levelLocked.size()));
    setText(snowModeProgressText, std::to_string(snowModeStatus) + " / " + std::to_string(snowLevelLocked.size()));
    setActive(objectivePanel, false);
    ShowTotalCoins();
    setActive(selectedImage, false);
    setActive(snowSelectedImg, false);
    setActive(marketSelectedImage, false);
    logEvent("Main_menu");
    if (Slider* s = sensitivitySlider.get()) s->setValue(keys::Sensitivity.read(p));
    // FSensitivity serves as a first-visit mark. While it is 0 the default replaces the stored
    // value just put on the slider; the 1 written here lets later visits keep the stored value.
    if (keys::FSensitivity.read(p) == 0.0f) {
      mouseSensitivity = FirstRunSensitivity;
      if (Slider* s = sensitivitySlider.get()) s->setValue(FirstRunSensitivity);
      keys::FSensitivity.write(p, 1.0f);
    }
  }
  // Tested after both branches, so it has the last word on the panels: the main panel or the store
  // opened above is closed again and the arena choice takes its place.
  if (GameManager::tdmModes) {
    // Left a team match for the arena choice.
    setActive(TdmEnvPanel, true);
    setActive(mainMenuPanel, false);
    setActive(weaponBackBtn, false);
    setActive(weaponSelection, false);
    setActive(menuChar, false);
    GameManager::tdmModes = false;
  }
  // LoadScene raises this banner and does not lower it itself, so it can still be up when the menu
  // returns.
  hideRectBanner();
  RefreshLevels();
}

void NewMainMenu::onDestroy() {
  // A newer menu may already have taken instance; only the menu it still names may clear it.
  if (instance == this) instance.reset();
}

// ---------------------------------------------------------------------------------------------
// Play, mode and level choice

void NewMainMenu::OnPlayButton() {
  showMainPanel(false);
  keys::Weapon0.write(prefs(), 1);
  setActive(modeSelectionPanel, true);
  setText(coinsTextModeSelection, std::to_string(keys::TotalCoins.read(prefs())));
  // Play means level first, weapon second; LoadOut raises the flag for the opposite order.
  loadOut = false;
  LoadingDemoPanel();
  logEvent("MaineMenu_To_Mode_Selection");
}

void NewMainMenu::LoadingDemoPanel() {
  setActive(loadingScreen, true);
  // The screen can be switched on yet hidden by an inactive parent; activeInHierarchy keeps the
  // banner from appearing without it.
  if (SceneObject* l = loadingScreen.get(); l && l->activeInHierarchy()) showRectBanner();
  startSequence("HideDemoLoadingPanel", HideDemoLoadingPanel());
}

// The banner goes first and the screen a little later, so the banner is not left standing over the
// mode panel that OnPlayButton opened underneath.
Sequence NewMainMenu::HideDemoLoadingPanel() {
  co_await wait(DemoLoadingBanner);
  hideRectBanner();
  co_await wait(DemoLoadingTail);
  setActive(loadingScreen, false);
}

void NewMainMenu::OnClassicModeBtn() {
  keys::Cutscene.write(prefs(), 1);
  Log::info("classic mode select");
  // Both flags are set before RefreshLevels, which reads them to pick the list; marketMode left up
  // from an earlier choice would refresh the Market list instead.
  snowMode = false;
  marketMode = false;
  setActive(modeSelectionPanel, false);
  setActive(snowLevelManager, false);
  setActive(levelManagerPanel, true);
  RefreshLevels();
  logEvent("Classic_Mode_Select");
}

void NewMainMenu::OnSnowModeBtnClick() {
  keys::Cutscene.write(prefs(), 1);
  snowMode = true;
  marketMode = false;
  showInterstitial();
  setActive(modeSelectionPanel, false);
  setActive(levelManagerPanel, false);
  setActive(snowLevelManager, true);
  RefreshLevels();
  logEvent("Snow_Mode_Select");
}

void NewMainMenu::OnMarketModeBtnClick() {
  snowMode = false;
  marketMode = true;
  showInterstitial();
  keys::Cutscene.write(prefs(), 0);  // the Market intro cutscene plays at the next start
  setActive(modeSelectionPanel, false);
  setActive(levelManagerPanel, false);
  setActive(snowLevelManager, false);
  setActive(marketLevelManager, true);
  RefreshLevels();
  logEvent("Snow_Mode_Select");  // the Market choice is counted under the Snow event
}

void NewMainMenu::TDMMode() {
  // The flag is static and keeps its value until it is set again; LoadLevel lowers it when a
  // campaign level is picked.
  MultiplayerMode = true;
  showInterstitial();
  logEvent("TDM_Select");
  setActive(TdmEnvPanel, true);
  setActive(modeSelectionPanel, false);
}

void NewMainMenu::LoadLevel(int level) {
  const std::string name = "Level_To" + std::to_string(level) + "_Selected";
  logEvent(name);
  Log::info(name);
  // With both campaign flags set no list is the current one and nothing is stored.
  if (!(snowMode && marketMode)) {
    const Campaign c = currentCampaign();
    MultiplayerMode = false;
    // level is a zero-based index: the same number is stored as the level to load and used to find
    // the lock in the list.
    keys::levelToLoad(c).write(prefs(), level);
    setActive(selectedImage, true);
    moveOnto(selectedImage, levelList(c).locks, level);
    // A reference into the menu, so the assignment at the end of this block updates slectedLevel1,
    // 2 or 3 itself.
    int& previous = lastChoice(c);
    // The previous Market choice is looked up in the Snow list, as the content expects.
    moveOnto(selectedImage, c == Campaign::Market ? snowLevelLocked : levelList(c).locks, previous);
    previous = level;
  }

  // Two routes meet here. After LoadOut the weapon is settled and the mission can load; after
  // OnPlayButton the store comes next, and its PlayBtn starts the load.
  if (loadOut) {
    // The weapon was chosen before the level: load at once.
    setActive(loadingScreen, true);
    // The store asks for these two flags through MenuStoreNeighbours; they go down before the load
    // so that it no longer sees a wheel or lottery visit.
    isSpinner = false;
    isLotteryDraw = false;
    startLoadScene();
  } else {
    loadOut = false;
    setActive(weaponSelection, true);
    if (WeaponSelection* w = ws.get()) w->setEnabled(true);
    setActive(weaponBackBtn, false);
    setActive(menuChar, false);
  }
}

void NewMainMenu::TdmEnv(int num) {
  // onFirstFrame can open the arena panel after a team match without passing through TDMMode, so
  // the flag is raised here too.
  MultiplayerMode = true;
  keys::TdmEnv.write(prefs(), num);
  Log::info(std::to_string(keys::TdmEnv.read(prefs())));
  invoke("LoadTdmScene", TdmLoadDelay);
}

void NewMainMenu::LoadTdmScene() { engine().scenes().loadScene(scenes::TeamMatch); }

// ---------------------------------------------------------------------------------------------
// Weapon store entry and exit, the mission load

void NewMainMenu::LoadOut() {
  // This entry is made from the main panel and can return to it, so the back button is shown; the
  // two entries that lead on to a mission hide it.
  setActive(weaponBackBtn, true);
  setActive(weaponSelection, true);
  if (WeaponSelection* w = ws.get()) {
    w->setEnabled(true);
    if (isActive(w->equipedBtn)) setActive(w->equipedBtn, false);
  }
  showMainPanel(false);
  loadOut = true;
}

void NewMainMenu::PlayBtn() {
  // After LoadOut the weapon is chosen but no level is, so the mode choice comes next. loadOut
  // stays up, and LoadLevel sees it later and starts the load itself.
  if (loadOut) {
    setActive(weaponSelection, false);
    setActive(modeSelectionPanel, true);
    return;
  }
  logEvent("Go_To_GamePlay");
  setActive(weaponSelection, false);
  setActive(loadingScreen, true);
  isSpinner = false;
  isLotteryDraw = false;
  startLoadScene();
}

void NewMainMenu::startLoadScene() { startSequence("LoadScene", LoadScene()); }

Sequence NewMainMenu::LoadScene() {
  if (SceneObject* l = loadingScreen.get(); l && l->activeInHierarchy()) showRectBanner();
  co_await wait(MissionLoadDelay);
  std::shared_ptr<AsyncOperation> op = engine().scenes().loadSceneAsync(scenes::MissionName);
  op->allowSceneActivation = false;
  if (op->progress() <= 0.9f) {
    co_await wait(0.5);
    co_await nextFrame();
    co_await wait(1.0);
  } else {
    co_await wait(1.0);
  }
  for (;;) {
    if (op->allowSceneActivation) {
      co_await nextFrame();
      co_return;
    }
    co_await wait(0.1);
    op->allowSceneActivation = true;
    co_await nextFrame();
  }
}

// ---------------------------------------------------------------------------------------------
// Back buttons

void NewMainMenu::OnBackBtn(std::string panel) {
  // The panel name must match exactly, capitals and spaces included; an unknown one changes no
  // panel and is only logged.
  if (panel == "LevelManager") {
    hideLevelLists();
    setActive(modeSelectionPanel, true);
  } else if (panel == "SnowLevel" || panel == "MarketLevel") {
    hideLevelLists();
    setActive(modeSelectionPanel, true);
    showInterstitial();
  } else if (panel == "TDM Modes") {
    setActive(TdmEnvPanel, false);
    setActive(modeSelectionPanel, true);
    showInterstitial();
  } else if (panel == "ModesSelect") {
    setActive(modeSelectionPanel, false);
    showMainPanel(true);
  } else if (panel == "WeaponSelection") {
    setActive(weaponSelection, false);
    if (WeaponSelection* w = ws.get()) w->setEnabled(false);
    showMainPanel(true);
  } else if (panel == "StorePanel") {
    setActive(storePanel, false);
    showMainPanel(true);
  } else if (panel == "SettingsPanel") {
    setActive(settingsPanel, false);
    showMainPanel(true);
    hideRectBanner();
  } else if (panel == "Spinner") {
    // The wheel, the lottery and the profile just close; what lies under them is left as it was,
    // with no call to showMainPanel.
    setActive(spinWheel, false);
  } else if (panel == "Lottery") {
    setActive(lotteryDraw, false);
  } else if (panel == "UserProfile") {
    setActive(userProfile, false);
  } else {
    Log::info("InValid");
  }
}

// ---------------------------------------------------------------------------------------------
// Rewarded videos

void NewMainMenu::AdLevelPlay(int levelindex) {
  // Kept in a member because the reward comes later: RewardLevel reads it to know which level to
  // open. Both it and the reward index are set before the video is asked for.
  leveltounlock = levelindex;
  if (New_AdsManager* a = adManager()) {
    a->newRewardIndex = 2;
    a->ShowRewardedVideoAd();
  }
}

void NewMainMenu::RewardLevel() {
  isreward = true;
  Log::info("Getting Reward ");
  const Campaign c = currentCampaign();
  const LevelList list = levelList(c);
  const std::vector<Ref<SceneObject>>& locks = list.locks;
  const std::vector<Ref<Text>>& texts = list.texts;
  // The index is checked against each list on its own, since there may be fewer texts than locks.
  if (leveltounlock >= 0 && leveltounlock < static_cast<int>(locks.size()))
    showLock(locks[static_cast<size_t>(leveltounlock)], false);
  if (leveltounlock >= 0 && leveltounlock < static_cast<int>(texts.size()))
    setText(texts[static_cast<size_t>(leveltounlock)], "Unlock");
  // Must come before RefreshLevels, which rebuilds the list from the stored flags and would put
  // the lock back.
  keys::unlockedFamily(c).write(prefs(), leveltounlock, 1);
  RefreshLevels();
}

void NewMainMenu::OnClickAD() {
  if (New_AdsManager* a = adManager()) {
    a->newRewardIndex = 1;
    a->ShowRewardedVideoAd();
  }
}

void NewMainMenu::ShowTotalCoins() {
  // Read from storage each time, so coins paid by another script appear at the next call.
  totalEarnedCoins = keys::TotalCoins.read(prefs());
  setText(coinsText, std::to_string(totalEarnedCoins));
}

// ---------------------------------------------------------------------------------------------
// Level lists

Campaign NewMainMenu::currentCampaign() const {
  // Snow wins if both flags are up. RefreshLevels and LoadLevel test for that case first and skip
  // their list work.
  if (snowMode) return Campaign::Snow;
  if (marketMode) return Campaign::Market;
  return Campaign::Classic;
}

NewMainMenu::LevelList NewMainMenu::levelList(Campaign c) const {
  switch (c) {
    case Campaign::Snow: return {snowLevelLocked, snowLevelText, snowSelectedImg};
    case Campaign::Market: return {marketLevelLocked, marketLevelText, marketSelectedImage};
    case Campaign::Classic: break;
  }
  return {levelLocked, classicLevelText, selectedImage};
}

// Returns a reference so that LoadLevel can both read the previous choice and overwrite it.
// Classic breaks out to the final return, which also serves as the fallback.
int& NewMainMenu::lastChoice(Campaign c) {
  switch (c) {
    case Campaign::Snow: return slectedLevel2;
    case Campaign::Market: return slectedLevel3;
    case Campaign::Classic: break;
  }
  return slectedLevel1;
}

void NewMainMenu::RefreshLevels() {
  if (snowMode && marketMode) return;
  const Campaign c = currentCampaign();
  if (c == Campaign::Market) Log::info("MarketLevel");
  refreshList(c);
}

void NewMainMenu::refreshList(Campaign c) {
  // Binding to a const reference keeps the returned LevelList alive until the function ends.
  const auto& [locks, texts, highlight] = levelList(c);
  const keys::IntFamily& unlocked = keys::unlockedFamily(c);
  const keys::IntFamily& complete = keys::completeFamily(c);
  const Prefs& p = prefs();
  const int count = static_cast<int>(locks.size());
  for (int i = 0; i < count; ++i) {
    const int unlockedFlag = unlocked.read(p, i);
    if (c == Campaign::Market) Log::info("MarketLevelIndex_" + std::to_string(unlockedFlag));
    // A level beyond the end of the texts gets an empty Ref here, which setText ignores.
    const Ref<Text> text = i < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(i)] : Ref<Text>();
    // Complete is tested before unlocked, so a level with both flags counts as complete. The
    // highlight moves at each open, unfinished level and so ends on the last one: with 0 and 1
    // complete, 2 and 3 open and 4 locked, it rests on 3. If there is no such level it is not
    // touched.
    if (complete.read(p, i) == 1) {
      setText(text, TextComplete);
      showLock(locks[static_cast<size_t>(i)], false);
    } else if (unlockedFlag == 1) {
      setText(text, TextUnlocked);
      showLock(locks[static_cast<size_t>(i)], false);
      setActive(highlight, true);
      moveOnto(highlight, locks, i);
    } else {
      setText(text, TextLocked);
      showLock(locks[static_cast<size_t>(i)], true);
    }
  }
}

// World positions are copied, so the two objects need not share a parent. A missing object or an
// index outside the list leaves `what` where it is.
void NewMainMenu::moveOnto(const Ref<SceneObject>& what, const std::vector<Ref<SceneObject>>& list, int i) {
  SceneObject* w = what.get();
  if (!w || i < 0 || i >= static_cast<int>(list.size())) return;
  if (SceneObject* target = list[static_cast<size_t>(i)].get()) w->transform().setPosition(target->transform().position());
}

// An empty lock does nothing, and a lock without a parent changes only its own visibility.
void NewMainMenu::showLock(const Ref<SceneObject>& lock, bool shown) {
  setActive(lock, shown);
  // The overlay covers the level button it hangs under and takes its presses while shown.
  SceneObject* l = lock.get();
  Transform* parent = l ? l->transform().parent() : nullptr;
  if (!parent) return;
  if (Button* b = parent->gameObject().getComponent<Button>()) b->interactable = !shown;
}

void NewMainMenu::showMainPanel(bool on) {
  setActive(mainMenuPanel, on);
  setActive(menuChar, on);
}

void NewMainMenu::hideLevelLists() {
  setActive(levelManagerPanel, false);
  setActive(snowLevelManager, false);
  setActive(marketLevelManager, false);
}

// ---------------------------------------------------------------------------------------------
// Objective lines

void NewMainMenu::LevelObjective(std::string text) { setText(objectiveText1, std::move(text)); }
void NewMainMenu::LevelObjective1(std::string text) { setText(objectiveText2, std::move(text)); }
void NewMainMenu::LevelObjective3(std::string text) { setText(objectiveText3, std::move(text)); }
void NewMainMenu::SnowModeObjective(std::string text) { setText(snowObj1, std::move(text)); }
void NewMainMenu::SnowModeObjective1(std::string text) { setText(snowObj2, std::move(text)); }
void NewMainMenu::SnowModeObjective3(std::string text) { setText(snowObj3, std::move(text)); }
void NewMainMenu::MarketModeObjective(std::string text) { setText(marketObj1, std::move(text)); }
void NewMainMenu::MarketModeObjective1(std::string text) { setText(marketObj2, std::move(text)); }
void NewMainMenu::MarketModeObjective3(std::string text) { setText(marketObj3, std::move(text)); }

// ---------------------------------------------------------------------------------------------
// ButtonSelectionController

FL_REGISTER(ButtonSelectionController) {
  r.field("m_lerpTime", &ButtonSelectionController::m_lerpTime);
  r.field("m_scrollRect", &ButtonSelectionController::m_scrollRect);
  r.field("m_buttons", &ButtonSelectionController::m_buttons);
  r.field("m_index", &ButtonSelectionController::m_index);
  r.field("m_verticalPosition", &ButtonSelectionController::m_verticalPosition);
  r.field("m_horizontalPosition", &ButtonSelectionController::m_horizontalPosition);
  r.field("wp", &ButtonSelectionController::wp);
  r.field("m_up", &ButtonSelectionController::m_up);
  r.field("m_down", &ButtonSelectionController::m_down);
  r.field("m_left", &ButtonSelectionController::m_left);
  r.field("m_right", &ButtonSelectionController::m_right);
  r.method("ObjDisable", &ButtonSelectionController::ObjDisable);
  r.method("DeactivateThis", &ButtonSelectionController::DeactivateThis);
}

void ButtonSelectionController::onFirstFrame() {
  m_scrollRect = gameObject().getComponent<ScrollRect>();
  const Prefs& p = prefs();
  NewMainMenu* menu = NewMainMenu::instance.get();
  if (menu) {
    // "SnowLevel" and "MarketLevel" are never written, so those lists start at their first level.
    if (!NewMainMenu::snowMode) m_index = keys::LevelToLoad.read(p);
    if (NewMainMenu::snowMode) m_index = keys::SnowLevel.read(p);
    // With Market chosen snowMode is down, so LevelToLoad was taken above; this later test
    // replaces it.
    if (NewMainMenu::marketMode) m_index = keys::MarketLevel.read(p);

    SceneObject* store = menu->weaponSelection.get();
    if (store && store->activeSelf()) {
      Log::info("IS OPEN ");
      WeaponSelection* w = wp.get();
      // The weapon named by the level reward comes first, if its index is valid and it is owned;
      // failing that, the store's current weapon, if purchased. With neither, m_index keeps the
      // level number and no button is pressed.
      const int reward = keys::LevelRewardIndex.read(p);
      bool taken = false;
      if (w && reward >= 0 && reward < static_cast<int>(w->weaponManager.size()) &&
          p.getInt(keys::weaponOwnedKey(w->weaponManager[static_cast<size_t>(reward)].name)) == 1) {
        m_index = reward;
        Log::info(std::to_string(m_index) + "m_Index ");
        Log::info("INDEX WP  is openif" + std::to_string(m_index));
        taken = true;
      } else if (w && w->weaponIndex >= 0 && w->weaponIndex < static_cast<int>(w->weaponManager.size()) &&
                 w->weaponManager[static_cast<size_t>(w->weaponIndex)].isPurchased) {
        m_index = w->weaponIndex;
        Log::info("INDEX WP  is openelse" + std::to_string(m_index));
        taken = true;
      }
      if (taken && m_index >= 0 && m_index < static_cast<int>(m_buttons.size())) {
        // Runs the button's own click handlers, so the choice takes effect just as a press would.
        if (Button* b = m_buttons[static_cast<size_t>(m_index)].get()) b->onClick.invoke();
        invoke("ObjDisable", ActiveTime);
      }
    }
  }
  // Index 3 of 10 buttons gives 0.3 of the scroll range. An empty list gives 0 and avoids a
  // division by zero.
  const float target = m_buttons.empty() ? 0.0f : static_cast<float>(m_index) / static_cast<float>(m_buttons.size());
  m_verticalPosition = target;
  m_horizontalPosition = target;
  ease();
  startSequence("DeactivateThis", DeactivateThis());
}

void ButtonSelectionController::onFrame() {
  m_horizontalPosition =
      m_buttons.empty() ? 0.0f : static_cast<float>(m_index) / static_cast<float>(m_buttons.size());
  ease();
}

void ButtonSelectionController::ease() {
  ScrollRect* s = m_scrollRect.get();
  if (!s) return;
  // The view covers the share deltaTime / m_lerpTime of the remaining way: with 0.1 s and a frame
  // of 0.02 s that is a fifth, so from 0 towards 0.5 it goes to 0.1. The cap at 1 stops a long
  // frame from overshooting, and a time of 0 or less jumps straight there.
  const float t = m_lerpTime > 0 ? std::min(1.0f, Time::deltaTime() / m_lerpTime) : 1.0f;
  const float x = s->horizontalNormalizedPosition();
  s->setHorizontalNormalizedPosition(x + (m_horizontalPosition - x) * t);
}

void ButtonSelectionController::ObjDisable() { setEnabled(false); }

// While the script is enabled, onFrame pulls the view towards the chosen button each frame;
// disabling it after ActiveTime leaves the scrolling to the player.
Sequence ButtonSelectionController::DeactivateThis() {
  co_await wait(ActiveTime);
  setEnabled(false);
  co_await nextFrame();
}

}  // namespace fl
