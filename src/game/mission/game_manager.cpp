/*
 * Sets up a mission after its scene loads and starts play. Creation turns the menu's choice into a
 * campaign and a level number, and the first frame uses these to hide what must not show yet,
 * place the player and bring in the level. Both set-ups lead to beginPlay, which shows the
 * controls and starts the mission clock; a Classic mission with an intro object leaves that for
 * later. After that the frame step only drives the clock and starts a team match when one is
 * flagged. The campaign flags must be settled before the first frame, because the choice of set-up
 * rests on them.
 */
#include "game/mission/game_manager.h"
#include "platform/class_data.h"

#include "game/menu/menu_ui.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/agent_destination.h"
#include "game/mission/level_manager.h"
#include "game/mission/mission_hooks.h"
#include "game/shell/keys.h"
#include "game/weapons/smooth_mouse_look.h"
#include "packages/fpskit/input_state.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/player_controller.h"
#include "packages/hudnav/hud_navigation.h"
#include "platform/device.h"
#include "platform/log.h"

namespace fl {

using menuui::setActive;

// Filled by onCreate, so it stays empty when the object is switched off before that runs. Callers
// have to test it, or search for the object as the intro's code does.
Ref<GameManager> GameManager::instance;

// The return flags are read by the menu after the mission scene is gone.
FL_CLASS_DATA(GameManager) {
  d.value("instance", &GameManager::instance);
  d.value("isNext", &GameManager::isNext);
  d.value("isSnowMode", &GameManager::isSnowMode);
  d.value("isMarketMode", &GameManager::isMarketMode);
  d.value("tdmModes", &GameManager::tdmModes);
}

// Names given to invoke as strings, such as "CallGamePlayInit", have to match the method names
// registered here.
FL_REGISTER(GameManager) {
  GameManager::registerCutsceneMethods(r);
  GameManager::registerTeamMatch(r);
  r.field("mouseLook", &GameManager::mouseLook);
  r.field("levelController", &GameManager::levelController);
  // Classic levels are objects that already stand in the scene and are switched on, while the Snow
  // and Market lists hold templates that are instantiated. All three are indexed by level number
  // from 0.
  r.field("levels", &GameManager::levels);
  r.field("snowLevels", &GameManager::snowLevels);
  r.field("marketLevels", &GameManager::marketLevels);
  // Three separate numbers, one for each campaign. Only the one of the chosen campaign is loaded
  // from the stored settings, so code that works for any campaign should ask levelNumber()
  // instead.
  r.field("currentLevel", &GameManager::currentLevel);
  r.field("snowCurrentLevel", &GameManager::snowCurrentLevel);
  r.field("marketCurrentLevel", &GameManager::marketCurrentLevel);
  r.field("selectedWeapon_LevelWise", &GameManager::selectedWeapon_LevelWise);
  r.field("snowLevel_weapons", &GameManager::snowLevel_weapons);
  r.field("marketLevel_weapons", &GameManager::marketLevel_weapons);
  // True means the Snow campaign, whatever the name suggests; marketMode is its counterpart, and
  // Classic is the case where both are false.
  r.field("selectedMode", &GameManager::selectedMode);
  r.field("marketMode", &GameManager::marketMode);
  // The entries are more than positions: placePlayer switches off the whole list and then switches
  // on the one for the level.
  r.field("startPos", &GameManager::startPos);
  r.field("snowStartPos", &GameManager::snowStartPos);
  r.field("marketStartPos", &GameManager::marketStartPos);
  r.field("playerPos", &GameManager::playerPos);
  r.field("deadBody", &GameManager::deadBody);
  r.field("tdm_deadBody", &GameManager::tdm_deadBody);
  r.field("fpsCamera", &GameManager::fpsCamera);
  r.field("tdm_fpsCam", &GameManager::tdm_fpsCam);
  r.field("killedEnemies", &GameManager::killedEnemies, FieldRuntime);
  r.field("enemyCounter", &GameManager::enemyCounter);
  r.field("killedEnemiesText", &GameManager::killedEnemiesText);
  r.field("pausePanel", &GameManager::pausePanel);
  r.field("fireButton", &GameManager::fireButton);
  r.field("fireButtonLeft", &GameManager::fireButtonLeft);
  r.field("gameControls", &GameManager::gameControls);
  r.field("failedPanel", &GameManager::failedPanel);
  // Outside multiplayer, onFirstFrame replaces this with the object tagged "HUD", so a value set
  // in the scene does not last.
  r.field("hudNavPanel", &GameManager::hudNavPanel);
  r.field("walkControls", &GameManager::walkControls);
  r.field("LoadingScreen", &GameManager::LoadingScreen);
  r.field("headShotImage", &GameManager::headShotImage);
  r.field("killerBadge", &GameManager::killerBadge);
  r.field("levelCompletePanel", &GameManager::levelCompletePanel);
  r.field("congratsPanel", &GameManager::congratsPanel);
  r.field("congratsEffect", &GameManager::congratsEffect);
  r.field("useBtn", &GameManager::useBtn);
  r.field("autoShoot", &GameManager::autoShoot);
  r.field("autoFire", &GameManager::autoFire);
  r.field("reloadBtn", &GameManager::reloadBtn);
  r.field("autoFireBtn", &GameManager::autoFireBtn);
  r.field("gunToSelect", &GameManager::gunToSelect);
  r.field("xP", &GameManager::xP, FieldRuntime);
  r.field("headShotXP", &GameManager::headShotXP, FieldRuntime);
  r.field("levelCompleteXp", &GameManager::levelCompleteXp);
  r.field("xpText1", &GameManager::xpText1);
  r.field("headShotXpText", &GameManager::headShotXpText);
  r.field("totalScoresText", &GameManager::totalScoresText);
  r.field("killedText", &GameManager::killedText);
  r.field("levelCompleteXpText", &GameManager::levelCompleteXpText);
  r.field("timeText", &GameManager::timeText);
  r.field("totalScores", &GameManager::totalScores, FieldRuntime);
  r.field("startPoint", &GameManager::startPoint);
  r.field("isLerp", &GameManager::isLerp, FieldRuntime);
  r.field("_headShotCounter", &GameManager::_headShotCounter, FieldRuntime);
  r.field("headShottext", &GameManager::headShottext);
  r.field("headshotTextpanel", &GameManager::headshotTextpanel);
  r.field("missionCompleteAudio", &GameManager::missionCompleteAudio);
  r.field("levelCompleteSound", &GameManager::levelCompleteSound);
  r.field("levelFailedSound", &GameManager::levelFailedSound);
  r.field("gamePlaySound", &GameManager::gamePlaySound);
  r.field("triggerSound", &GameManager::triggerSound);
  r.field("comingChopper", &GameManager::comingChopper);
  r.field("pickupSound", &GameManager::pickupSound);
  r.field("isAlive", &GameManager::isAlive, FieldRuntime);
  r.field("soundSlider", &GameManager::soundSlider);
  r.field("musicSlider", &GameManager::musicSlider);
  r.field("sensitivitySlider", &GameManager::sensitivitySlider);
  r.field("audioMixer", &GameManager::audioMixer);
  r.field("uiObject", &GameManager::uiObject);
  r.field("camObj", &GameManager::camObj);
  r.field("kitUI", &GameManager::kitUI);
  // Whether this is set also decides when Classic play starts: with an intro object here,
  // setUpClassic does not call beginPlay.
  r.field("cutScene", &GameManager::cutScene);
  r.field("newCutScene", &GameManager::newCutScene);
  // In a Classic mission onCreate replaces this with the main camera, if there is one; otherwise
  // the scene's value stays.
  r.field("mainCamera", &GameManager::mainCamera);
  r.field("skipButton", &GameManager::skipButton);
  r.field("nextBtn", &GameManager::nextBtn);
  r.field("homeBtn", &GameManager::homeBtn);
  r.field("cutSceneOn", &GameManager::cutSceneOn);
  r.field("isComplete", &GameManager::isComplete);
  // Gates the call of GameTimeSystem in onFrame. beginPlay sets it, so the clock stands still
  // until play has begun.
  r.field("isTimeRunning", &GameManager::isTimeRunning);
  r.field("checkHeli", &GameManager::checkHeli);
  r.field("isHeliOn", &GameManager::isHeliOn);
  r.field("mouseSensitivity", &GameManager::mouseSensitivity);
  r.field("_agentDestination", &GameManager::_agentDestination);
  // This and the next two are found by type in onCreate. That search is left out in multiplayer
  // unless the scene sets a campaign flag, so they can be empty.
  r.field("fpsWalkerComponenet", &GameManager::fpsWalkerComponenet, FieldRuntime);
  r.field("inputComponenet", &GameManager::inputComponenet, FieldRuntime);
  r.field("smoothMouseLook", &GameManager::smoothMouseLook, FieldRuntime);
  // AgentDestination::arrive refills this list, destroys what is in it and leaves the emptied
  // references behind, so entries have to be tested before use.
  r.field("_indicators", &GameManager::_indicators, FieldRuntime);
  r.field("isToCall", &GameManager::isToCall);
  r.field("targetPanel", &GameManager::targetPanel);
  r.field("airCraftControls", &GameManager::airCraftControls);
  r.field("adLoadingPanel", &GameManager::adLoadingPanel);
  // A Snow or Market mission shows exactly one of these two environments and hides the other.
  r.field("snowModeEnv", &GameManager::snowModeEnv);
  r.field("MarketEnv", &GameManager::MarketEnv);
  r.field("playerScore", &GameManager::playerScore, FieldRuntime);
  r.field("enemyScore", &GameManager::enemyScore, FieldRuntime);
  r.field("playerKills", &GameManager::playerKills, FieldRuntime);
  r.field("playerKillStreak", &GameManager::playerKillStreak, FieldRuntime);
  r.field("playerDeaths", &GameManager::playerDeaths, FieldRuntime);
  r.field("headShots", &GameManager::headShots, FieldRuntime);
  r.field("halfMatch", &GameManager::halfMatch, FieldRuntime);
  r.field("levelCompleted", &GameManager::levelCompleted, FieldRuntime);
  r.field("levelFailed", &GameManager::levelFailed, FieldRuntime);
  r.field("weaponChanged", &GameManager::weaponChanged, FieldRuntime);
  r.field("tdmWeaponSelected", &GameManager::tdmWeaponSelected);
  r.field("vfxEffects", &GameManager::vfxEffects);
  r.field("playerKillsText", &GameManager::playerKillsText);
  r.field("enemyScoreText", &GameManager::enemyScoreText);
  r.field("playerScoreText", &GameManager::playerScoreText);
  r.field("halfTimeSound", &GameManager::halfTimeSound);
  r.field("blueTeamUnStopSound", &GameManager::blueTeamUnStopSound);
  r.field("blueTeamGonnaWinSound", &GameManager::blueTeamGonnaWinSound);
  r.field("victoryGO", &GameManager::victoryGO);
  r.field("defeatGO", &GameManager::defeatGO);
  r.field("gameResults", &GameManager::gameResults);
  r.field("victory_blueScoreText", &GameManager::victory_blueScoreText);
  r.field("victory_redScoreText", &GameManager::victory_redScoreText);
  r.field("defeat_blueScoreText", &GameManager::defeat_blueScoreText);
  r.field("defeat_redScoreText", &GameManager::defeat_redScoreText);
  r.field("finalBlue_teamScore", &GameManager::finalBlue_teamScore);
  r.field("finalRed_teamScore", &GameManager::finalRed_teamScore);
  r.field("blueTeamVictorySound", &GameManager::blueTeamVictorySound);
  r.field("youLostMatchSound", &GameManager::youLostMatchSound);
  r.field("agents", &GameManager::agents);
  r.field("tdmFpsUI", &GameManager::tdmFpsUI);
  r.field("touchPanel", &GameManager::touchPanel);
  r.field("radarObj", &GameManager::radarObj);
  r.field("victoryAnimationObj", &GameManager::victoryAnimationObj);
  r.field("levelRewardPanel", &GameManager::levelRewardPanel);
  r.field("levelReward", &GameManager::levelReward);
  r.field("levelRewardImages", &GameManager::levelRewardImages);
  r.field("_weaponManager", &GameManager::_weaponManager);
  r.field("reward", &GameManager::reward, FieldRuntime);
  r.field("levelRewardIndex", &GameManager::levelRewardIndex, FieldRuntime);
  r.field("fillReward", &GameManager::fillReward);
  r.field("targetFillReward", &GameManager::targetFillReward);
  r.field("currentFilledValue", &GameManager::currentFilledValue, FieldRuntime);
  r.field("newValue", &GameManager::newValue, FieldRuntime);
  r.field("targetFilledValue", &GameManager::targetFilledValue, FieldRuntime);
  r.field("currentLerpValue", &GameManager::currentLerpValue, FieldRuntime);
  r.field("targetLerpValue", &GameManager::targetLerpValue, FieldRuntime);
  r.field("maxTargetValue", &GameManager::maxTargetValue, FieldRuntime);
  r.field("isStartFilled", &GameManager::isStartFilled, FieldRuntime);
  r.field("RewardNextButton", &GameManager::RewardNextButton);
  r.field("finalRewardNxtBtn", &GameManager::finalRewardNxtBtn);
  r.field("finalRewardDisplay", &GameManager::finalRewardDisplay);
  r.field("finalRewardText", &GameManager::finalRewardText);
  r.field("finalLevelDispaly", &GameManager::finalLevelDispaly);
  r.field("rewardText", &GameManager::rewardText);
  r.field("targetText", &GameManager::targetText);
  r.field("targetCompleteText", &GameManager::targetCompleteText);
  r.field("levelText", &GameManager::levelText);
  r.field("lookAtChop", &GameManager::lookAtChop);
  r.field("gunIndex", &GameManager::gunIndex, FieldRuntime);
  r.field("lerpSpeed", &GameManager::lerpSpeed);
  r.method("KilledEnemies", &GameManager::KilledEnemies);
  r.method("CallEnemies", &GameManager::CallEnemies);
  r.method("EnemyKilledUI", &GameManager::EnemyKilledUI);
  r.method("AutoFire", &GameManager::AutoFire);
  r.method("CallGamePlayInit", &GameManager::CallGamePlayInit);
  r.method("LevelCompletePrefernces", &GameManager::LevelCompletePrefernces);
  r.method("CongratsPanel", &GameManager::CongratsPanel);
  r.method("CongratsEffects", &GameManager::CongratsEffects);
  r.method("CompletePanel", &GameManager::CompletePanel);
  r.method("LevelCompleteScore", &GameManager::LevelCompleteScore);
  r.method("OnClickAD", &GameManager::OnClickAD);
  r.method("doublescore", &GameManager::doublescore);
  r.method("OnNextButon", &GameManager::OnNextButon);
  r.method("SceneToLoad1", &GameManager::SceneToLoad1);
  r.method("OnReloadBtn", &GameManager::OnReloadBtn);
  r.method("OnSkipLevelBtn", &GameManager::OnSkipLevelBtn);
  r.method("RewardSkipLevel", &GameManager::RewardSkipLevel);
  r.method("GameFailed", &GameManager::GameFailed);
  r.method("LevelCompleteReward", &GameManager::LevelCompleteReward);
  r.method("RewardNextBtn", &GameManager::RewardNextBtn);
  r.method("FinalReward", &GameManager::FinalReward);
  r.method("SetGunPrefs", &GameManager::SetGunPrefs);
  r.method("ShowNextBtn", &GameManager::ShowNextBtn);
  r.method("OnFinalNextBtn", &GameManager::OnFinalNextBtn);
  r.method("LerpFunction", &GameManager::LerpFunction);
  r.method("OnPauseBtn", &GameManager::OnPauseBtn);
  r.method("OnResume", &GameManager::OnResume);
  r.method("OnHomeBtn", &GameManager::OnHomeBtn);
  r.method("AudioPause", &GameManager::AudioPause);
  r.method("SetTimeScale", &GameManager::SetTimeScale);
  r.method("ChangeSensitivity", &GameManager::ChangeSensitivity);
  r.method("ResetSensitivity", &GameManager::ResetSensitivity);
  r.method("SetMusic", &GameManager::SetMusic);
  r.method("SetSound", &GameManager::SetSound);
  r.method("AdLoadingPanel", &GameManager::AdLoadingPanel);
}

namespace {

// A missing object or one without an audio source is passed over, so a scene may leave the sound
// out.
void stopAudio(const Ref<SceneObject>& o) {
  if (SceneObject* p = o.get())
    if (AudioSource* s = p->getComponent<AudioSource>()) s->stop();
}

// Takes pointers so that the braced list at the call need not copy the references. It stops at the
// first active object, and an empty list gives false.
bool anyActive(std::initializer_list<const Ref<SceneObject>*> list) {
  for (const Ref<SceneObject>* o : list)
    if (menuui::isActive(*o)) return true;
  return false;
}

}  // namespace

// Snow is tested first and so wins if both flags are set. Multiplayer has no value of its own:
// with neither flag set it comes out as Classic.
Campaign GameManager::campaign() const {
  if (selectedMode) return Campaign::Snow;
  if (marketMode) return Campaign::Market;
  return Campaign::Classic;
}

// With marketMode set and marketCurrentLevel at 4 this gives 4, whatever currentLevel holds.
int GameManager::levelNumber() const {
  switch (campaign()) {
    case Campaign::Snow: return snowCurrentLevel;
    case Campaign::Market: return marketCurrentLevel;
    default: return currentLevel;
  }
}

LevelManager* GameManager::levelManager() const { return LevelManager::instance.get(); }

void GameManager::onCreate() {
  // Makes the mission start at normal speed even if the time scale was changed before it.
  Time::setTimeScale(1);
  // Other scripts reach the mission through this and leave out part of their work while it is
  // empty; AgentDestination, for one, then does not take its start position.
  instance = this;
  installMissionHooks();
  const bool multiplayer = NewMainMenu::MultiplayerMode;
  // The two flags still hold what the scene gave them, as the menu's choice is copied in further
  // down. This part therefore runs for every single-player mission, and in multiplayer only when
  // the scene itself sets a flag.
  if (!multiplayer || selectedMode || marketMode) {
    fpsWalkerComponenet = engine().findObjectOfType<MovementController>();
    smoothMouseLook = engine().findObjectOfType<SmoothMouseLook>();
    inputComponenet = engine().findObjectOfType<InputState>();
    setActive(kitUI, false);
    isAlive = true;
    // One open panel is enough to close all three, so a panel left showing in the scene does not
    // cover the start of the mission.
    if (anyActive({&levelCompletePanel, &failedPanel, &pausePanel})) {
      setActive(levelCompletePanel, false);
      setActive(failedPanel, false);
      setActive(pausePanel, false);
    }
  }
  const Prefs& p = prefs();
  const bool snow = NewMainMenu::snowMode, market = NewMainMenu::marketMode;
  // The three branches exclude one another. In multiplayer, or with both menu flags set, none is
  // taken, and the flags and level numbers keep the scene's values.
  if (snow && !multiplayer && !market) {
    selectedMode = true;
    snowCurrentLevel = keys::SnowLevelToLoad.read(p);
  } else if (market && !multiplayer && !snow) {
    marketMode = true;
    marketCurrentLevel = keys::MarketLevelToLoad.read(p);
  } else if (!snow && !market && !multiplayer) {
    currentLevel = keys::LevelToLoad.read(p);
    if (Camera* c = Camera::main()) mainCamera = c;
  }
  menuui::hideRectBanner();
  // Comes last, so the team match finds the instance published and the mission hooks installed.
  if (multiplayer) teamMatchCreated();
}

void GameManager::onFirstFrame() {
  device().sleepTimeout = Device::NeverSleep;
  const bool multiplayer = NewMainMenu::MultiplayerMode;
  if (!multiplayer) {
    const Prefs& p = prefs();
    // Set without notifying, so that putting the stored value on the slider does not count as the
    // player moving it and run its change handlers. The same holds for the two sliders below.
    if (Slider* s = soundSlider.get()) s->setValueWithoutNotify(p.getFloat(keys::SoundExpose.name, keys::MissionExposeDefault));
    if (Slider* s = musicSlider.get()) s->setValueWithoutNotify(p.getFloat(keys::MusicExpose.name, keys::MissionExposeDefault));
    if (Slider* s = sensitivitySlider.get()) s->setValueWithoutNotify(keys::Sensitivity.read(p));
    // Taken from the slider and not from the stored value, so the look speed agrees with what the
    // slider shows. Without a slider, the sensitivity set in the scene stays.
    if (SmoothMouseLook* look = mouseLook.get())
      if (Slider* s = sensitivitySlider.get()) look->sensitivity = s->value();
    applyAudioLevels();
    if (Toggle* t = autoShoot.get()) t->setIsOn(false);
    // Lifts a pause of all sound that may have been set before this mission started.
    AudioListener::setPaused(false);
    // Looked up before the next line hides it; beginPlay shows it again through this same
    // reference.
    hudNavPanel = engine().findWithTag("HUD");
    setActive(hudNavPanel, false);
    setActive(headShotImage, false);
    setActive(reloadBtn, true);
    if (SceneObject* r = reloadBtn.get())
      if (Animator* a = r->getComponent<Animator>()) a->setEnabled(false);
    // Kept quiet until beginPlay starts it, so it does not play under an intro.
    stopAudio(gamePlaySound);
    // Has to come before the set-ups below: beginPlay switches gameControls on again, and hiding
    // them afterwards would leave the player without controls.
    for (const Ref<SceneObject>* o : {&gameControls, &cutScene, &skipButton, &congratsPanel, &LoadingScreen, &congratsEffect})
      setActive(*o, false);
  }
  if (!multiplayer && !selectedMode && !marketMode) setUpClassic();
  // This test and the next do not ask about multiplayer, so a scene that sets one of the flags
  // itself gets that set-up there too.
  if (selectedMode) setUpSnowOrMarket(true);
  if (marketMode) setUpSnowOrMarket(false);
  // Runs in every mode, one and a half seconds after the first frame, and so after the set-up
  // above has finished.
  invoke("CallGamePlayInit", 1.5);
  if (!multiplayer) loadRewardTrack();
}

void GameManager::onFrame() {
  if (NewMainMenu::MultiplayerMode && isTDM) {
    // Cleared before the start, so one request starts one match and not another on each following
    // frame.
    isTDM = false;
    // A start function, if one is installed, takes over completely; the "GameStart" sequence is
    // only the fallback.
    if (teamMatchStart) teamMatchStart(*this);
    else startSequence("GameStart");
  }
  if (isTimeRunning) GameTimeSystem();
}

// Switches off all start points, then switches on the one for the level and moves the player to
// it. With 20 points, levels 0 to 19 are valid; level 20 logs a warning and leaves the player in
// place with every point switched off.
void GameManager::placePlayer(const std::vector<Ref<Transform>>& points, int level) {
  for (auto& t : points)
    if (Transform* p = t.get()) p->gameObject().setActive(false);
  if (level < 0 || level >= static_cast<int>(points.size())) {
    Log::warning("no start position for level " + std::to_string(level));
    return;
  }
  Transform* start = points[static_cast<size_t>(level)].get();
  // An empty entry ends here without a warning, and the player stays where the scene put them.
  if (!start) return;
  start->gameObject().setActive(true);
  // The rotation is taken over as well, so the way a start point faces decides where the player
  // looks first.
  if (SceneObject* p = playerPos.get()) p->transform().setPositionAndRotation(start->position(), start->rotation());
}

// Places the player and switches on the level's object. With an intro object set, play does not
// begin here, so the controls stay hidden and the clock stands still until something calls
// beginPlay.
void GameManager::setUpClassic() {
  placePlayer(startPos, currentLevel);
  // A level object of its own, when it is not the start position itself, comes with it.
  if (currentLevel >= 0 && currentLevel < static_cast<int>(levels.size()))
    if (SceneObject* l = levels[static_cast<size_t>(currentLevel)].get()) l->setActive(true);
  // Without an intro to hand over, play begins at once.
  if (!cutScene) beginPlay();
  EnemyKilledUI();
}

// One routine serves both campaigns; the parameter picks the level number, templates, start points
// and stored key, which have to come from the same campaign throughout.
void GameManager::setUpSnowOrMarket(bool snow) {
  const int n = snow ? snowCurrentLevel : marketCurrentLevel;
  const std::vector<Template>& templates = snow ? snowLevels : marketLevels;
  setActive(snowModeEnv, snow);
  setActive(MarketEnv, !snow);
  // Levels count from 0 but are shown from 1, so level 4 reads "关卡5".
  const std::string caption = "关卡" + std::to_string(n + 1);
  if (snow) menuui::setText(levelText, caption);
  // Comes before the template is instantiated, so scripts that wake up with the level find the
  // controls, the HUD and the clock already on.
  beginPlay();
  Log::info(snow ? std::string("SelectedMode Snow ") + (selectedMode ? "True" : "False")
                 : std::string("MarketMode ") + (marketMode ? "True" : "False"));
  // The range is tested before the entry is read, and valid() then catches an entry left empty. A
  // level that fails either test only logs a warning: the player is still placed and the rules
  // below still apply.
  if (n >= 0 && n < static_cast<int>(templates.size()) && templates[static_cast<size_t>(n)].valid())
    instantiate(templates[static_cast<size_t>(n)]);
  else
    Log::warning("no level template for level " + std::to_string(n));
  if (!snow) menuui::setText(levelText, caption);
  // The event uses the number counted from 0, so the level captioned 5 is logged as
  // "SnowLevel4_Started" or "MarketLevel4_Started".
  menuui::logEvent(std::string(snow ? "SnowLevel" : "MarketLevel") + std::to_string(n) + "_Started");
  placePlayer(snow ? snowStartPos : marketStartPos, n);
  // Equal to n when onCreate loaded n from the same key. If the scene set the campaign flag
  // itself, n is the scene's number, while the rules below go by the stored one.
  const int stored = (snow ? keys::SnowLevelToLoad : keys::MarketLevelToLoad).read(prefs());
  aircraftRule(stored);
  // Snow only: a Market level with the same number keeps its walk controls unless aircraftRule
  // hides them.
  if (snow && stored == NoWalkSnowLevel) setActive(walkControls, false);
  lastLevelRule(stored);
  EnemyKilledUI();
}

// Applies to the levels shown to the player as 5, 10, 15 and 20, which are stored as 4, 9, 14 and
// 19. On other levels it returns before touching anything, so the controls and the radar keep the
// state the scene gave them. The radar's current and largest radius are set together so that the
// two agree.
void GameManager::aircraftRule(int stored) {
  if (stored != 4 && stored != 9 && stored != 14 && stored != 19) return;
  if (LevelController* lc = LevelController::instance.get()) lc->isAirCraft = true;
  setActive(airCraftControls, false);
  setActive(walkControls, false);
  // Aircraft come from far off: the radar reads out to them.
  if (HudNavigation* radar = HudNavigation::instance.get()) radar->radarRadius = radar->maxRadius = AircraftRadar;
}

// Shows exactly one of the two buttons: the last level has nothing to go on to, so it offers home
// in place of next. Both are set each time, so the result does not depend on how the scene left
// them.
void GameManager::lastLevelRule(int stored) {
  setActive(nextBtn, stored != LastLevel);
  setActive(homeBtn, stored == LastLevel);
}

// The one place where play starts, with or without an intro before it, so the intro's objects are
// hidden here even if they never showed. A new element that belongs to play should be switched on
// here, to stay hidden until then.
void GameManager::beginPlay() {
  setActive(cutScene, false);
  setActive(newCutScene, false);
  setActive(skipButton, false);
  // The intro hides this canvas on its own, apart from the player object, so it has to be switched
  // on here by name.
  if (PlayerController* pc = PlayerController::instance.get()) setActive(pc->hudCanvas, true);
  setActive(gameControls, true);
  setActive(hudNavPanel, true);
  setActive(uiObject, true);
  if (SceneObject* g = gamePlaySound.get())
    if (AudioSource* s = g->getComponent<AudioSource>()) s->play();
  // From here on onFrame calls GameTimeSystem every frame.
  isTimeRunning = true;
}

}  // namespace fl
