/*
 * Runs one score-attack level from setup to result. onFirstFrame reads the stored settings and
 * level number and shows that one child of `levelsParent`, which hands back its target count and
 * clock through `_instance`. From then on onFrame raises completion or failure as a flag, and the
 * next onFrame turns the flag into a sequence. The clock and the bullet check wait for
 * _ObjectiveOK, while `done_` and `failedTrigger_` keep each ending from being raised twice. The
 * button handlers change time scale, volume and panels, then load a scene or move the player
 * object.
 */
#include "game/mission/gameplay_manager.h"

#include <cmath>

#include "game/shell/keys.h"
#include "game/weapons/weapon_behavior.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "platform/audio.h"
#include "platform/class_data.h"
#include "platform/log.h"

namespace fl {

Ref<GameplayManager> GameplayManager::_instance;

// _NextBtn writes `fromGP` and `lastLevelOfMode` just before it starts the way to the menu.
FL_CLASS_DATA(GameplayManager) {
  d.value("_instance", &GameplayManager::_instance);
  d.value("fromGP", &GameplayManager::fromGP);
  d.value("lastLevelOfMode", &GameplayManager::lastLevelOfMode);
}

// The strings are names in their own right, so renaming a C++ member does not change them.
// Spellings such as "acheived" and "eloppedDino" have to stay as they are for whatever looks them
// up.
FL_REGISTER(GameplayManager) {
  r.field("gameMusic", &GameplayManager::gameMusic);
  r.field("victorySound", &GameplayManager::victorySound);
  r.field("objectToSelect", &GameplayManager::objectToSelect);
  r.field("objectToSelectParent", &GameplayManager::objectToSelectParent);
  r.field("selectedObj", &GameplayManager::selectedObj);
  r.field("gameplayButtons", &GameplayManager::gameplayButtons);
  r.field("levelPausedPanel", &GameplayManager::levelPausedPanel);
  r.field("levelFailedPanel", &GameplayManager::levelFailedPanel);
  r.field("levelCompletedPanel", &GameplayManager::levelCompletedPanel);
  r.field("objectivePanel", &GameplayManager::objectivePanel);
  r.field("objectivePanelText", &GameplayManager::objectivePanelText);
  r.field("victoryPanel", &GameplayManager::victoryPanel);
  r.field("loadingPanel", &GameplayManager::loadingPanel);
  r.field("RespawnGO", &GameplayManager::RespawnGO);
  r.field("respawnCounterImage", &GameplayManager::respawnCounterImage);
  r.field("RateUsPopUP", &GameplayManager::RateUsPopUP);
  r.field("beachPopUp", &GameplayManager::beachPopUp);
  r.field("pubPopUp", &GameplayManager::pubPopUp);
  r.field("forestPopUp", &GameplayManager::forestPopUp);
  r.field("roomPopUp", &GameplayManager::roomPopUp);
  r.field("levelTimer", &GameplayManager::levelTimer);
  r.field("levelTimerText", &GameplayManager::levelTimerText);
  r.field("timerLoading", &GameplayManager::timerLoading);
  r.field("ammo", &GameplayManager::ammo);
  r.field("ammoleft", &GameplayManager::ammoleft);
  r.field("ammoUI", &GameplayManager::ammoUI);
  r.field("totalCheckPoints", &GameplayManager::totalCheckPoints);
  r.field("minCheckPoints", &GameplayManager::minCheckPoints);
  r.field("eloppedDino", &GameplayManager::eloppedDino);
  r.field("gameType", &GameplayManager::gameType);
  r.field("panelActivationDelay", &GameplayManager::panelActivationDelay);
  r.field("Modes", &GameplayManager::Modes);
  r.field("levelsParent", &GameplayManager::levelsParent);
  r.field("levelBonus", &GameplayManager::levelBonus);
  r.field("timeBonus", &GameplayManager::timeBonus);
  r.field("totalScore", &GameplayManager::totalScore);
  r.field("bottlesScore", &GameplayManager::bottlesScore);
  r.field("target", &GameplayManager::target);
  r.field("totalXps", &GameplayManager::totalXps);
  r.field("stars", &GameplayManager::stars);
  r.field("spawn_point", &GameplayManager::spawn_point);
  r.field("checkpoints", &GameplayManager::checkpoints);
  r.field("timerImg", &GameplayManager::timerImg);
  r.field("animatedScore", &GameplayManager::animatedScore);
  r.field("scoreAnchor", &GameplayManager::scoreAnchor);
  r.field("stuckTimer", &GameplayManager::stuckTimer);
  r.field("callStucktimer", &GameplayManager::callStucktimer);
  r.field("currentLevel", &GameplayManager::currentLevel, FieldRuntime);
  r.field("LM_GO", &GameplayManager::LM_GO, FieldRuntime);
  r.field("level_fail", &GameplayManager::level_fail, FieldRuntime);
  r.field("timer", &GameplayManager::timer, FieldRuntime);
  r.field("levelComplete", &GameplayManager::levelComplete, FieldRuntime);
  r.field("levelFailed", &GameplayManager::levelFailed, FieldRuntime);
  r.field("timerStart", &GameplayManager::timerStart, FieldRuntime);
  r.field("acheived", &GameplayManager::acheived);
  r.field("currentTarget", &GameplayManager::currentTarget);
  r.field("levelFrequency", &GameplayManager::levelFrequency, FieldRuntime);
  r.method("_ObjectiveOK", &GameplayManager::_ObjectiveOK);
  r.method("_PauseBtn", &GameplayManager::_PauseBtn);
  r.method("_ResumeBtn", &GameplayManager::_ResumeBtn);
  r.method("_HomeBtn", &GameplayManager::_HomeBtn);
  r.method("_RestartBtn", &GameplayManager::_RestartBtn);
  r.method("_NextBtn", &GameplayManager::_NextBtn);
  r.method("_SkipLevelsBtn", &GameplayManager::_SkipLevelsBtn);
  r.method("Respawn", &GameplayManager::Respawn);
  r.method("QuickRespawn", &GameplayManager::QuickRespawn);
  r.method("RespawnBtn", &GameplayManager::RespawnBtn);
  r.method("LevelStatus", &GameplayManager::LevelStatus);
  r.method("AddingScoreEffect", &GameplayManager::AddingScoreEffect);
  r.method("checkpointActive", &GameplayManager::checkpointActive);
  r.method("lvlcomplete", &GameplayManager::lvlcomplete);
  r.method("StarsCounter", &GameplayManager::StarsCounter);
  r.method("LevelFailedScoreCounter", &GameplayManager::LevelFailedScoreCounter);
  r.method("LevelFailedPrefs", &GameplayManager::LevelFailedPrefs);
  r.method("SoundSettings", &GameplayManager::SoundSettings);
  r.method("LevelCompleted", &GameplayManager::LevelCompleted);
  r.method("LevelFailed", &GameplayManager::LevelFailed);
  r.method("MainMenuLoadingDelay", &GameplayManager::MainMenuLoadingDelay);
}

namespace {

// An unassigned reference is skipped, so a scene may leave out panels without the callers having
// to check.
void setActive(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* p = o.get()) p->setActive(on);
}

// A whole number without decimals, anything else as it stands ("30", "2.5").
std::string number(float v) {
  // The 1e9 bound keeps the cast within the range of long long. Infinity and NaN fail the isfinite
  // test and take the text path below.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9f) return std::to_string(static_cast<long long>(v));
  std::string s = std::to_string(v);
  // std::to_string writes six decimals, so 2.5 arrives as "2.500000" and is cut to "2.5". A large
  // whole value such as 2e9 is cut to "2000000000." and then loses the point too.
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

std::optional<GameplayManager::Ammo> GameplayManager::heldWeaponAmmo() {
  // Each link from player to weapon may be missing, and any gap gives nullopt. That differs from a
  // count of 0: onFrame skips the bullet check on nullopt but fails the level on 0.
  PlayerController* player = PlayerController::instance.get();
  WeaponInventory* inventory = player ? player->inventory.get() : nullptr;
  if (!inventory || inventory->currentWeapon < 0) return std::nullopt;
  SceneObject* held = inventory->weaponObject(inventory->currentWeapon);
  WeaponBehavior* w = held ? held->getComponent<WeaponBehavior>() : nullptr;
  if (!w) return std::nullopt;
  return Ammo{static_cast<float>(w->bulletsLeft), static_cast<float>(w->ammo)};
}

// The ends are open: a negative level falls in series 0, and everything from 45 up in series 3.
// Level 29 gives 1 and level 30 gives 2.
int GameplayManager::seriesOf(int level) {
  if (level <= 14) return 0;
  if (level <= 29) return 1;
  if (level <= 44) return 2;
  return 3;
}

// 65.9 s is cut to 65 and shown as "1:05". The clock keeps falling after a failure, so negative
// values do occur: -5.4 becomes -5 and reads "0:-05", with the sign handled apart from the zero
// padding.
std::string GameplayManager::timerText(float secondsLeft) {
  const int whole = static_cast<int>(secondsLeft);  // toward zero
  const int minutes = whole / 60;
  const int seconds = whole % 60;
  std::string s = std::to_string(minutes) + ":";
  const int mag = seconds < 0 ? -seconds : seconds;
  s += (seconds < 0 ? "-" : "") + std::string(mag < 10 ? "0" : "") + std::to_string(mag);
  return s;
}

// Inside the later series the result is the position within the series plus one: 15 gives 1, 28
// gives 14, 30 gives 1 and 45 gives 1.
int GameplayManager::focusAfter(int level) {
  if (level >= 15 && level <= 28) return level - 14;
  if (level >= 30 && level <= 43) return level - 29;
  // Besides the first series this catches 29 and 44, which the two ranges above leave out: 14
  // gives 15, 29 gives 30 and 44 gives 45.
  if (level < 45) return level + 1;
  return level - 44;
}

// Both tests are strict, so exactly 50 s earns two stars and exactly 25 s earns one.
int GameplayManager::starsFor(float secondsLeft) {
  if (secondsLeft > 50) return 3;
  if (secondsLeft > 25) return 2;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void GameplayManager::onFirstFrame() {
  // Must come before a level is shown below, because ScoreAttackLevel::onEnable finds the
  // controller through this reference and does nothing while it is empty.
  _instance = this;
  const Prefs& p = prefs();
  AudioListener::setVolume(keys::Sound.read(p) != 0 ? 0.0f : 1.0f);
  applyMusicSetting();

  // These spellings must match the ones ScoreAttackEntry::Play stores. The index is also the slot
  // in `Modes`; an unknown name switches nothing on.
  static const char* const modeNames[] = {"Beach", "PUB", "Forest", "Room"};
  const std::string mode = keys::Modes.read(p);
  for (int i = 0; i < 4; ++i)
    if (mode == modeNames[i] && i < static_cast<int>(Modes.size())) setActive(Modes[static_cast<size_t>(i)], true);

  // The order of the children is the level numbering: a stored level of 17 shows the eighteenth
  // child.
  levels.clear();
  if (SceneObject* parent = levelsParent.get()) {
    Transform& t = parent->transform();
    for (int i = 0; i < t.childCount(); ++i) levels.push_back(&t.child(i)->gameObject());
  }
  // Hiding every level first leaves just the chosen one running. It also means a level left active
  // in the scene is enabled anew, now that `_instance` is set.
  for (const Ref<SceneObject>& l : levels) setActive(l, false);
  level_fail = false;
  currentLevel = keys::LeveltoLoad.read(p);
  // The stored number can lie outside this scene's list, for example after the last level has been
  // won. Then no level is shown and only a warning is logged.
  if (currentLevel >= 0 && currentLevel < static_cast<int>(levels.size())) {
    LM_GO = levels[static_cast<size_t>(currentLevel)];
    setActive(LM_GO, true);
  } else {
    Log::warning("score attack: there is no level " + std::to_string(currentLevel) + " in this scene");
  }
  keys::Maplvl.write(prefs(), currentLevel);
  timer = 0;
  // Comes last so that the text can show the target count the level handed over when it was
  // enabled.
  refreshTarget();
}

void GameplayManager::onDestroy() {
  // Clears the reference only if it still points here, so a newer controller that has already
  // registered itself is not lost.
  if (_instance == this) _instance.reset();
}

void GameplayManager::onFrame() {
  // Clearing the flag in the same step starts the sequence once per raise. A flag set further down
  // is therefore acted on one frame later.
  if (levelComplete) {
    startSequence("LevelCompleted", LevelCompleted());
    levelComplete = false;
  }
  if (levelFailed) {
    startSequence("LevelFailed", LevelFailed());
    levelFailed = false;
  }
  // Stands before the objective check, so a level can complete while the objective panel is still
  // open. `done_` then stops the clock, which leaves `levelTimer` fixed for the time bonus and the
  // stars.
  if (currentTarget == acheived && !done_) {
    levelComplete = true;
    done_ = true;
    return;
  }
  // Until _ObjectiveOK is called, neither the clock nor the bullet check runs.
  if (done_ || !isObjectiveDone_) return;

  const float dt = Time::deltaTime();
  levelTimer -= dt;
  if (Text* t = levelTimerText.get()) t->text = timerText(levelTimer);
  // `failedTrigger_` is shared with the bullet check below, so whichever comes first raises the
  // failure and the other stays quiet.
  if (levelTimer <= 1 && failedTrigger_ == 0) {
    timer += dt;
    levelFailed = true;
    failedTrigger_ = 1;
  }

  // Calling an empty std::function would throw, so clearing `playerAmmo` simply turns the bullet
  // check off.
  if (!playerAmmo) return;
  const std::optional<Ammo> a = playerAmmo();
  if (!a) return;
  ammo = a->loaded;
  ammoleft = a->reserve;
  if (Text* t = ammoUI.get()) t->text = number(ammo) + "- 0";
  // Only the magazine counts: 0 loaded with 12 in reserve still fails the level.
  if (ammo < 1 && failedTrigger_ == 0) {
    levelFailed = true;
    failedTrigger_ = 1;
  }
}

// The text is not refreshed each frame, so a change to either count needs this call afterwards.
// The fourth hit of ten shows "4/10".
void GameplayManager::refreshTarget() {
  if (Text* t = target.get()) t->text = std::to_string(acheived) + "/" + std::to_string(currentTarget);
}

// Sets the music source alone; the listener volume used elsewhere scales all sound.
void GameplayManager::setMusicVolume(float v) {
  if (SceneObject* m = gameMusic.get())
    if (AudioSource* s = m->getComponent<AudioSource>()) s->setVolume(v);
}

// The stored setting works as a mute flag: 0 plays the music at 0.6, anything else silences it.
// "Sound" is read the same way.
void GameplayManager::applyMusicSetting() { setMusicVolume(keys::Music.read(prefs()) != 0 ? 0.0f : MusicVolume); }

// ---------------------------------------------------------------------------------------------
// Buttons

void GameplayManager::_ObjectiveOK() {
  isObjectiveDone_ = true;
  setActive(objectivePanel, false);
}

void GameplayManager::_PauseBtn() {
  setActive(levelPausedPanel, true);
  AudioListener::setVolume(0);
  Time::setTimeScale(PausedTimeScale);
}

// The pause silenced the listener whatever the setting, so the stored sound setting is applied
// again rather than a fixed volume.
void GameplayManager::_ResumeBtn() {
  Time::setTimeScale(1);
  setActive(levelPausedPanel, false);
  applyMusicSetting();
  SoundSettings();
}

void GameplayManager::SoundSettings() {
  const int sound = keys::Sound.read(prefs());
  if (sound == 0) AudioListener::setVolume(1);
  if (sound == 1) AudioListener::setVolume(0);
}

void GameplayManager::_HomeBtn() {
  // Has to be undone before the sequence starts: its 0.5 s wait would take about 500 s at the
  // paused scale of 0.001.
  Time::setTimeScale(1);
  setActive(loadingPanel, true);
  AudioListener::setVolume(1);
  startSequence("MainMenuLoadingDelay", MainMenuLoadingDelay());
}

Sequence GameplayManager::MainMenuLoadingDelay() {
  // _NextBtn starts this sequence without showing the panel itself, so it is shown here as well.
  setActive(loadingPanel, true);
  co_await wait(HomeDelay);
  engine().scenes().loadScene(MenuScene);
}

// The reloaded scene picks its level from "LeveltoLoad". That is still the current level unless
// LevelCompleted has already stored the next one.
void GameplayManager::_RestartBtn() {
  Time::setTimeScale(1);
  setActive(loadingPanel, true);
  AudioListener::setVolume(1);
  engine().scenes().loadScene(engine().scenes().activeSceneIndex());
}

void GameplayManager::_NextBtn() {
  fromGP = true;
  keys::Focus.write(prefs(), focusAfter(currentLevel));
  lastLevelOfMode = closesSeries(currentLevel) ? 1 : 0;
  startSequence("MainMenuLoadingDelay", MainMenuLoadingDelay());
  AudioListener::setVolume(1);
}

void GameplayManager::_SkipLevelsBtn() {
  switch (seriesOf(currentLevel)) {
    case 0: setActive(beachPopUp, true); break;
    case 1: setActive(pubPopUp, true); break;
    case 2: setActive(forestPopUp, true); break;
    default: setActive(roomPopUp, true); break;
  }
}

// Without a player object or spawn point the move is skipped, but the panel, sound and time scale
// are still restored.
void GameplayManager::Respawn() {
  Time::setTimeScale(1);
  timerStart = false;
  SceneObject* o = selectedObj.get();
  if (Transform* spawn = spawn_point.get(); o && spawn) {
    o->transform().setPosition(spawn->position());
    // Keeps only the heading of the spawn point: a spawn rotation of (10, 90, 5) stands the object
    // up at (0, 90, 0).
    o->transform().setRotation(eulerToQuat({0, quatToEuler(spawn->rotation()).y, 0}));
  }
  setActive(levelFailedPanel, false);
  AudioListener::setVolume(1);
  setActive(selectedObj, true);
  if (Image* i = timerImg.get()) i->setFillAmount(1);
}

// Unlike Respawn, this keeps the object's own pitch and roll and leaves panels, sound and time
// alone. An object at (20, 0, 0) with a spawn heading of 90 ends at (20, 90, 0).
void GameplayManager::QuickRespawn() {
  SceneObject* o = selectedObj.get();
  Transform* spawn = spawn_point.get();
  if (!o || !spawn) return;
  o->transform().setPosition(spawn->position());
  Vec3 e = quatToEuler(o->transform().rotation());
  e.y = quatToEuler(spawn->rotation()).y;
  o->transform().setRotation(eulerToQuat(e));
}

// An index outside the list is ignored. Checkpoints are only switched on here, never off.
void GameplayManager::checkpointActive(int index) {
  if (index >= 0 && index < static_cast<int>(checkpoints.size())) setActive(checkpoints[static_cast<size_t>(index)], true);
}

// Starts the ending at once, without going through the flags that onFrame reads.
void GameplayManager::LevelStatus(int status) {
  if (status != 0) startSequence("LevelCompleted", LevelCompleted());
  else startSequence("LevelFailed", LevelFailed());
}

}  // namespace fl
