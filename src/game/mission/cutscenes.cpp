#include "game/mission/cutscenes.h"

#include "game/feedback/story_report.h"
#include "game/menu/menu_ui.h"
#include "game/mission/game_manager.h"
#include "game/shell/keys.h"
#include "game/shell/level_controller.h"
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

FL_REGISTER(VictoryCutScene) {
  r.field("explosionEffect", &VictoryCutScene::explosionEffect);
  r.method("ExplodeActivate", &VictoryCutScene::ExplodeActivate);
}

namespace {

using menuui::setActive;

bool introPending() { return keys::Cutscene.read(prefs()) == 0; }

// The mission controller, also while its object is inactive (the intro keeps it so).
GameManager* missionController() {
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
  StoryReport::cutscene("intro", "end");
  engine().scenes().loadSceneAsync(CutSceneManager::MissionScene);
}

void CustomTrigger::onCollisionEnter(const Collision&) {
  if (LevelController* lc = LevelController::instance.get()) {
    const int i = lc->currentEnemy;
    if (i >= 0 && i < static_cast<int>(lc->Enemies.size())) setActive(lc->Enemies[static_cast<size_t>(i)], true);
  }
  invoke("DisableCutScene", CutSceneSeconds);
}

void CustomTrigger::DisableCutScene() {
  if (LevelController* lc = LevelController::instance.get()) {
    setActive(lc->humveeObj, false);
    setActive(lc->humveeCutScen, false);
  }
}

void VictoryCutScene::ExplodeActivate() { setActive(explosionEffect, true); }

}  // namespace fl
