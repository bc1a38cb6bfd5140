// The mission controller's cutscenes: the end of the Classic intro (skipped or played out), and the
// helicopter and drone cutscenes and looks that the levels' own events call. During a cutscene the
// kit's HUD and the HUD navigation panel are hidden; afterwards the player's view is turned to the
// new threat by copying its yaw and pitch into the look.
#include "game/enemies/paratroopers.h"
#include "game/feedback/story_report.h"
#include "game/menu/menu_ui.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/weapons/smooth_mouse_look.h"
#include "packages/fpskit/player_controller.h"

namespace fl {

// Runs the in-mission cutscenes in two halves: a plain method activates the level's objects, hides
// the HUD and starts a sequence, which waits, destroys the cutscene object if there is one, turns
// the view and restores the HUD. Both halves find their objects through LevelManager::instance,
// and several drone scenes index its list with currentDroneValue, so that value must hold still
// until the sequence ends. The two intro endings and the two drone looks finish at once, with no
// sequence behind them.
void GameManager::registerCutsceneMethods(Registrar<GameManager>& r) {
  r.method("OnSkipClick", &GameManager::OnSkipClick);
  r.method("parentObj", &GameManager::parentObj);
  r.method("Level5HeliCutScene", &GameManager::Level5HeliCutScene);
  r.method("DisableLevel5HeliCutScene", &GameManager::DisableLevel5HeliCutScene);
  r.method("Level9HeliCutScene", &GameManager::Level9HeliCutScene);
  r.method("DisableLevel9HeliCutScene", &GameManager::DisableLevel9HeliCutScene);
  r.method("EnableDroneCutSceneLevel7", &GameManager::EnableDroneCutSceneLevel7);
  r.method("DisableDroneCutSceneLevel7", &GameManager::DisableDroneCutSceneLevel7);
  r.method("EnableDroneCutSceneLvl9", &GameManager::EnableDroneCutSceneLvl9);
  r.method("DisableDroneCutSceneLvl9", &GameManager::DisableDroneCutSceneLvl9);
  r.method("EnableDroneCutSceneLvl6", &GameManager::EnableDroneCutSceneLvl6);
  r.method("DisableDroneCutSceneLvl6", &GameManager::DisableDroneCutSceneLvl6);
  r.method("EnableDroneCutSceneL10", &GameManager::EnableDroneCutSceneL10);
  r.method("DisableDroneCutSceneL10", &GameManager::DisableDroneCutSceneL10);
  r.method("EnableDroneCutSceneLevel10", &GameManager::EnableDroneCutSceneLevel10);
  r.method("DisableDroneCutSceneLevel10", &GameManager::DisableDroneCutSceneLevel10);
  r.method("EnableDroneLookLvl9", &GameManager::EnableDroneLookLvl9);
  r.method("EnableDroneLookLvl7a", &GameManager::EnableDroneLookLvl7a);
}

namespace {

using menuui::setActive;

// Switches the canvas alone and leaves the crosshair setting untouched; without a player
// controller it does nothing.
void kitHud(bool on) {
  if (PlayerController* pc = PlayerController::instance.get()) setActive(pc->hudCanvas, on);
}

AudioSource* sourceOf(const Ref<SceneObject>& o) { return o ? o->getComponent<AudioSource>() : nullptr; }

void play(const Ref<SceneObject>& o) {
  if (AudioSource* s = sourceOf(o)) s->play();
}

// Disables the audio component and leaves its object active, so whatever else hangs on that object
// keeps running.
void switchOff(const Ref<SceneObject>& o) {
  if (AudioSource* s = sourceOf(o)) s->setEnabled(false);
}

// Looked up afresh after every wait instead of being kept across it, because a sequence resumes
// seconds later and a stored pointer could be stale by then.
LevelManager* waves() { return LevelManager::instance.get(); }

// The drone at i of the level's list, or null (a level that calls for a drone it does not have).
SceneObject* drone(int i) {
  // The lower bound matters as much as the upper one: callers pass droneIndex() - 1, which is -1
  // while the current value is 0.
  LevelManager* lm = waves();
  if (!lm || i < 0 || i >= static_cast<int>(lm->DronesToBeActivated.size())) return nullptr;
  return lm->DronesToBeActivated[static_cast<size_t>(i)].get();
}

// The 0 returned without a level manager is harmless, since drone() then gives null for every
// index.
int droneIndex() {
  LevelManager* lm = waves();
  return lm ? lm->currentDroneValue : 0;
}

// Accepts null so that the result of drone() can be passed straight in.
void show(SceneObject* o) {
  if (o) o->setActive(true);
}

// Destroys the object instead of hiding it, so a scene that shares this object with another cannot
// show it again after the first has ended.
void destroyCutscene(Ref<SceneObject>& o) {
  if (SceneObject* obj = o.get()) destroy(obj);
}

}  // namespace

// Turns the player's view to the object's yaw and pitch.
static void lookAtObject(GameManager& gm, SceneObject* target) {
  // The angles are the target's own orientation, not the direction from the player to it, so the
  // target has to be placed facing the way the player should look. The axes cross over: a target
  // with yaw 90 and pitch 10 gives rotationX = 90 and rotationY = 10.
  SmoothMouseLook* look = gm.mouseLook.get();
  if (!look || !target) return;
  const Vec3 e = target->transform().eulerAngles();
  look->rotationX = e.y;
  look->rotationY = e.x;
}

// ---------------------------------------------------------------------------------------------
// The Classic intro

void GameManager::OnSkipClick() {
  setActive(cutScene, false);
  setActive(playerPos, true);
  kitHud(true);
  setActive(gameControls, true);
  setActive(uiObject, true);
  play(gamePlaySound);
  // The jump's own sounds would play on under the mission.
  if (ParatrooperController* jump = ParatrooperController::instance.get()) {
    switchOff(jump->footStepsSound);
    switchOff(jump->skySound);
    switchOff(jump->c130Sound);
  }
  setActive(skipButton, false);
  isTimeRunning = true;
  StoryReport::cutscene("intro", "skip");
}

// The same hand-over to play as a skip, except that it also shows the navigation panel and leaves
// the jump's sounds and the skip button as they are.
void GameManager::parentObj() {
  setActive(cutScene, false);
  setActive(playerPos, true);
  kitHud(true);
  setActive(gameControls, true);
  setActive(hudNavPanel, true);
  setActive(uiObject, true);
  play(gamePlaySound);
  isTimeRunning = true;
  StoryReport::cutscene("intro", "end");
}

// ---------------------------------------------------------------------------------------------
// Helicopters

void GameManager::Level5HeliCutScene() {
  LevelManager* lm = waves();
  // The flag lets the chopper sound replace the music once; it is cleared below, so a repeated
  // call leaves the music playing.
  if (isHeliOn) {
    play(comingChopper);
    if (AudioSource* music = sourceOf(gamePlaySound)) music->pause();
  }
  if (lm && lm->isHeliObj) {
    setActive(lm->heliObj, true);
    setActive(lm->heliNav, false);
    setActive(lm->droneCutScene, true);
    kitHud(false);
  }
  isHeliOn = false;
  // Makes the reveal one-shot: a later call skips the block above, though it still starts the
  // sequence.
  if (lm) lm->isHeliObj = false;
  StoryReport::cutscene("Level5HeliCutScene", "start");
  startSequence("DisableLevel5HeliCutScene", DisableLevel5HeliCutScene());
}

// Timeline: at 8 s the cutscene goes, the music returns and the view turns; at 9 s the HUD and the
// helicopter's marker object come back. The view therefore settles while the HUD is still hidden.
Sequence GameManager::DisableLevel5HeliCutScene() {
  co_await wait(8);
  if (LevelManager* lm = waves()) destroyCutscene(lm->droneCutScene);
  play(gamePlaySound);
  switchOff(comingChopper);
  if (LevelManager* lm = waves()) lookAtObject(*this, lm->heliObj.get());
  co_await wait(1);
  kitHud(true);
  if (LevelManager* lm = waves()) setActive(lm->heliNav, true);
  StoryReport::cutscene("Level5HeliCutScene", "end");
}

void GameManager::Level9HeliCutScene() {
  LevelManager* lm = waves();
  if (isHeliOn) {
    play(comingChopper);
    if (AudioSource* music = sourceOf(gamePlaySound)) music->pause();
  }
  // Unlike the level 5 scene, isHeliObj is left set here, so this block is not limited to one
  // call.
  if (lm && lm->isHeliObj) {
    setActive(lm->heliObj, true);
    setActive(lm->heliNav, false);
    kitHud(false);
  }
  // The cutscene plays whether or not the helicopter was waiting to be shown.
  if (lm) setActive(lm->heliCutScene, true);
  isHeliOn = false;
  StoryReport::cutscene("Level9HeliCutScene", "start");
  startSequence("DisableLevel9HeliCutScene", DisableLevel9HeliCutScene());
}

// Timeline: the view turns at 5 s and the HUD follows at 5.5 s.
Sequence GameManager::DisableLevel9HeliCutScene() {
  co_await wait(5);
  play(gamePlaySound);
  switchOff(comingChopper);
  if (LevelManager* lm = waves()) {
    destroyCutscene(lm->heliCutScene);
    lookAtObject(*this, lm->heliObj.get());
  }
  co_await wait(0.5f);
  kitHud(true);
  if (LevelManager* lm = waves()) setActive(lm->heliNav, true);
  StoryReport::cutscene("Level9HeliCutScene", "end");
}

// ---------------------------------------------------------------------------------------------
// Drones: each cutscene hides the HUD and its sequence shows it again.

namespace {
// The name goes into the report as given; the closing half passes the same Enable name to showHud,
// so a scene's start and end entries match.
void hideHud(GameManager& gm, const char* name) {
  kitHud(false);
  setActive(gm.hudNavPanel, false);
  StoryReport::cutscene(name, "start");
}
void showHud(GameManager& gm, const char* name) {
  kitHud(true);
  setActive(gm.hudNavPanel, true);
  StoryReport::cutscene(name, "end");
}
void destroyDroneCutscene() {
  if (LevelManager* lm = waves()) destroyCutscene(lm->droneCutScene);
}
void showDroneCutscene() {
  if (LevelManager* lm = waves()) setActive(lm->droneCutScene, true);
}
}  // namespace

// The sequence reads the index again 2.5 s later, so the view turns to the drone shown here only
// if currentDroneValue has not moved.
void GameManager::EnableDroneCutSceneLevel7() {
  show(drone(droneIndex()));
  showDroneCutscene();
  hideHud(*this, "EnableDroneCutSceneLevel7");
  startSequence("DisableDroneCutSceneLevel7", DisableDroneCutSceneLevel7());
}

Sequence GameManager::DisableDroneCutSceneLevel7() {
  co_await wait(2.5f);
  destroyDroneCutscene();
  lookAtObject(*this, drone(droneIndex()));
  co_await wait(0.5f);
  showHud(*this, "EnableDroneCutSceneLevel7");
}

void GameManager::EnableDroneCutSceneLvl9() {
  showDroneCutscene();
  // Takes the drone before the current one: a value of 1 shows drone 0, while 0 gives no drone and
  // just the cutscene plays.
  show(drone(droneIndex() - 1));
  hideHud(*this, "EnableDroneCutSceneLvl9");
  startSequence("DisableDroneCutSceneLvl9", DisableDroneCutSceneLvl9());
}

Sequence GameManager::DisableDroneCutSceneLvl9() {
  co_await wait(2.5f);
  destroyDroneCutscene();
  co_await wait(0.5f);
  // Turns the view at 3 s, in the same step that restores the HUD, whereas the level 7 scene turns
  // it half a second earlier.
  lookAtObject(*this, drone(droneIndex() - 1));
  showHud(*this, "EnableDroneCutSceneLvl9");
}

void GameManager::EnableDroneCutSceneLvl6() {
  LevelManager* lm = waves();
  // Only the reveal depends on isDroneLevel; the HUD is hidden and the sequence runs either way,
  // so the HUD always has its matching return.
  if (lm && lm->isDroneLevel) {
    for (const Ref<SceneObject>& d : lm->DronesToBeActivated) setActive(d, true);
    setActive(lm->droneCutScene, true);
  }
  hideHud(*this, "EnableDroneCutSceneLvl6");
  startSequence("DisableDroneCutSceneLvl6", DisableDroneCutSceneLvl6());
}

Sequence GameManager::DisableDroneCutSceneLvl6() {
  co_await wait(2);
  destroyDroneCutscene();
  co_await wait(0.5f);
  // All the drones were shown together, so the view goes to the first in the list, whatever the
  // current index is.
  lookAtObject(*this, drone(0));
  showHud(*this, "EnableDroneCutSceneLvl6");
}

void GameManager::EnableDroneCutSceneL10() {
  // Shows the current drone and all after it: with index 2 and five drones, 2, 3 and 4 appear. An
  // index at or past the end shows none.
  if (LevelManager* lm = waves())
    for (int i = droneIndex(); i < static_cast<int>(lm->DronesToBeActivated.size()); ++i) show(drone(i));
  showDroneCutscene();
  hideHud(*this, "EnableDroneCutSceneL10");
  startSequence("DisableDroneCutSceneL10", DisableDroneCutSceneL10());
}

Sequence GameManager::DisableDroneCutSceneL10() {
  co_await wait(2);
  destroyDroneCutscene();
  co_await wait(0.5f);
  lookAtObject(*this, drone(droneIndex()));
  showHud(*this, "EnableDroneCutSceneL10");
}

// Has no cutscene object to show or destroy; the HUD just blinks off for half a second before the
// view turns.
void GameManager::EnableDroneCutSceneLevel10() {
  show(drone(droneIndex()));
  hideHud(*this, "EnableDroneCutSceneLevel10");
  startSequence("DisableDroneCutSceneLevel10", DisableDroneCutSceneLevel10());
}

Sequence GameManager::DisableDroneCutSceneLevel10() {
  co_await wait(0.5f);
  lookAtObject(*this, drone(droneIndex()));
  showHud(*this, "EnableDroneCutSceneLevel10");
}

// An immediate look: the HUD stays on and nothing is reported. A missing drone leaves the view
// where it was.
void GameManager::EnableDroneLookLvl9() {
  SceneObject* d = drone(droneIndex());
  show(d);
  lookAtObject(*this, d);
}

void GameManager::EnableDroneLookLvl7a() {
  SceneObject* d = drone(droneIndex());
  // The view can turn before the drone is activated because only its transform is read, and both
  // happen within this one call.
  lookAtObject(*this, d);
  show(d);
}

}  // namespace fl
