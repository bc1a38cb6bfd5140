/*
 * Shows an intro before a mission and runs the timed set pieces of the levels. On a load with the
 * intro pending, CutSceneManager holds the mission controller inactive, hides the player and marks
 * the intro as shown; CutSceneEnd then loads the scene again, and that load finds the mark and
 * goes on to the mission. Timelines run separately as sequences, where Play and Skip share
 * nextStep so that either knows which steps are left.
 */
#include "game/mission/cutscenes.h"

#include <algorithm>

#include "game/feedback/story_report.h"
#include "game/menu/menu_ui.h"
#include "game/mission/game_manager.h"
#include "game/shell/keys.h"
#include "game/shell/level_controller.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl {

FL_REGISTER(CutSceneManager) {
  r.field("cutScene", &CutSceneManager::cutScene);
  r.field("planeCutScene", &CutSceneManager::planeCutScene);
  r.field("FpsObjCamera", &CutSceneManager::FpsObjCamera);
  r.field("FpsObj", &CutSceneManager::FpsObj);
  r.field("touchControlsObj", &CutSceneManager::touchControlsObj);
  r.field("targetPanel", &CutSceneManager::targetPanel);
  r.field("hudNavPanel", &CutSceneManager::hudNavPanel);
  r.field("audio", &CutSceneManager::audio);
}

FL_REGISTER(CutSceneEnd) { r.field("gameManager", &CutSceneEnd::gameManager); }

FL_REGISTER(CustomTrigger) { r.method("DisableCutScene", &CustomTrigger::DisableCutScene); }

void CutSceneStep::reflect(Fields<CutSceneStep>& r) {
  r.field("at", &CutSceneStep::at, [](float s) { return s >= 0; }, "seconds from 0");
  r.field("show", &CutSceneStep::show);
  r.field("hide", &CutSceneStep::hide);
  r.field("actions", &CutSceneStep::actions);
}

FL_REGISTER(CutSceneTimeline) {
  r.field("afterShown", &CutSceneTimeline::afterShown);
  r.field("afterGone", &CutSceneTimeline::afterGone);
  r.field("whileAlive", &CutSceneTimeline::whileAlive);
  r.field("loop", &CutSceneTimeline::loop);
  r.field("steps", &CutSceneTimeline::steps);
  r.field("nextStep", &CutSceneTimeline::nextStep, FieldRuntime);
  r.method("Play", &CutSceneTimeline::Play);
  r.method("Skip", &CutSceneTimeline::Skip);
}

FL_REGISTER(VictoryCutScene) {
  r.field("explosionEffect", &VictoryCutScene::explosionEffect);
  r.method("ExplodeActivate", &VictoryCutScene::ExplodeActivate);
}

namespace {

using menuui::setActive;

// Only a stored 0 means the intro is still to come. Both onCreate and onFirstFrame ask, so the 1
// must not be written before the second of them has decided.
bool introPending() { return keys::Cutscene.read(prefs()) == 0; }

// The mission controller, also while its object is inactive (the intro keeps it so).
GameManager* missionController() {
  // GameManager::onCreate fills the instance, so it is empty if the object was switched off before
  // that ran; the search covers this case.
  if (GameManager* gm = GameManager::instance.get()) return gm;
  return engine().findObjectOfType<GameManager>(true);
}

void deactivate(Component* c) {
  if (c) c->gameObject().setActive(false);
}

}  // namespace

void CutSceneManager::onCreate() {
  // The mission waits for the intro: its set-up does not run in this load.
  if (introPending()) deactivate(missionController());
}

void CutSceneManager::onFirstFrame() {
  if (!introPending()) {
    setActive(cutScene, false);
    return;
  }
  if (AudioSource* a = audio.get()) a->mute = true;
  const bool plane = planeIntro(keys::MarketLevelToLoad.read(prefs()));
  setActive(plane ? planeCutScene : cutScene, true);
  // Stored when the intro starts, not when it ends, so an intro that is broken off is not shown
  // again by the next load.
  keys::Cutscene.write(prefs(), 1);
  deactivate(missionController());
  if (PlayerController* pc = PlayerController::instance.get()) {
    setActive(pc->hudCanvas, false);
    pc->gameObject().setActive(false);
  }
  for (const Ref<SceneObject>* o : {&FpsObj, &FpsObjCamera, &touchControlsObj, &targetPanel, &hudNavPanel})
    setActive(*o, false);
  StoryReport::cutscene(plane ? "plane-intro" : "intro", "start");
}

void CutSceneEnd::onEnable() {
  Log::info("Cutscene ended");
  // Nothing records which intro ran, so it is told from the plane intro's own active flag. The
  // name reported here has to agree with the one onFirstFrame gave for "start".
  const CutSceneManager* m = engine().findObjectOfType<CutSceneManager>(true);
  const bool plane = m && m->planeCutScene && m->planeCutScene->activeSelf();
  StoryReport::cutscene(plane ? "plane-intro" : "intro", "end");
  engine().scenes().loadSceneAsync(CutSceneManager::MissionScene);
}

void CustomTrigger::onCollisionEnter(const Collision&) {
  if (LevelController* lc = LevelController::instance.get()) {
    const int i = lc->currentEnemy;
    if (i >= 0 && i < static_cast<int>(lc->Enemies.size())) setActive(lc->Enemies[static_cast<size_t>(i)], true);
  }
  // Every collision schedules this again, which does no harm because DisableCutScene only switches
  // objects off.
  invoke("DisableCutScene", CutSceneSeconds);
}

void CustomTrigger::DisableCutScene() {
  if (LevelController* lc = LevelController::instance.get()) {
    setActive(lc->humveeObj, false);
    setActive(lc->humveeCutScen, false);
  }
}

// ---------------------------------------------------------------------------------------------
// Timelines

void CutSceneTimeline::onEnable() {
  // Reset here as well as in Play, because Skip may come while Play is still waiting to begin and
  // must then run every step from 0.
  nextStep = 0;
  startSequence("Play", Play());
}

// Both conditions have to be met before the start; a reference that is not set holds nothing up.
bool CutSceneTimeline::waiting() const {
  if (afterShown && !afterShown->activeInHierarchy()) return true;
  if (afterGone) return true;  // not destroyed yet (hidden still counts as there)
  return false;
}

bool CutSceneTimeline::ended() const {
  // An owner that was set and then destroyed also gives null from get(), but its generation is not
  // 0. That tells a fallen soldier, which ends the timeline, from no owner at all, which never
  // does.
  if (whileAlive.rawGeneration() == 0) return false;  // nobody's own
  NpcDamage* owner = whileAlive.get();
  return !owner || owner->dead;
}

Sequence CutSceneTimeline::Play() {
  if (waiting()) co_await waitUntil([this] { return !waiting(); });
  do {
    float clock = 0;
    for (nextStep = 0; nextStep < static_cast<int>(steps.size()); ++nextStep) {
      const CutSceneStep& s = steps[static_cast<size_t>(nextStep)];
      // Times count from the start of the pass, so the wait is the difference: steps at 0, 1.5,
      // 1.5 and 4 wait 0, 1.5, 0 and 2.5 seconds.
      if (s.at > clock) co_await wait(s.at - clock);
      clock = std::max(clock, s.at);
      // Tested after the wait, so a soldier who falls during it no longer sets off the step.
      if (ended()) co_return;
      runStep(steps[static_cast<size_t>(nextStep)]);
    }
    // A loop whose steps all come at once still lets a frame go by.
    if (loop && clock <= 0) co_await nextFrame();
  } while (loop && !ended());
}

void CutSceneTimeline::Skip() {
  // One skip button serves every intro of the scene: only the one playing ends.
  if (!isActiveAndEnabled()) return;
  // Stopped first, or Play would wake from its wait and go on with steps that the loop below has
  // already run.
  stopSequence("Play");
  // Each step's calls may hide this timeline or load another scene; the rest still runs.
  while (nextStep < static_cast<int>(steps.size())) runStep(steps[static_cast<size_t>(nextStep++)]);
}

// Hiding comes before showing, so an object in both lists ends up shown, and the calls come last
// and find the step's objects already switched.
void CutSceneTimeline::runStep(const CutSceneStep& s) {
  for (const Ref<SceneObject>& o : s.hide) setActive(o, false);
  for (const Ref<SceneObject>& o : s.show) setActive(o, true);
  s.actions.invoke();
}

void VictoryCutScene::ExplodeActivate() { setActive(explosionEffect, true); }

}  // namespace fl
