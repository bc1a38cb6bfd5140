#pragma once
// The mission scene's intro and the small cutscene scripts of the levels.
//
// `CutSceneManager` plays the intro once before a mission: a load of the mission scene with the
// stored "Cutscene" at 0 shows the intro (the plane intro for Market levels 4 and 14) instead of
// play, stores 1, and the intro's end (`CutSceneEnd`, activated by the intro's own timeline)
// loads the scene again, which then starts the mission.
// `CustomTrigger` releases a Snow or Market level's humvee enemy when the humvee hits it, and
// `VictoryCutScene` sets off a victory cutscene's explosion.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class CutSceneManager : public Script {
  FL_OBJECT(CutSceneManager, Script)
 public:
  Ref<SceneObject> cutScene;       // the intro
  Ref<SceneObject> planeCutScene;  // the intro of Market levels 4 and 14
  Ref<SceneObject> FpsObjCamera, FpsObj, touchControlsObj;
  Ref<SceneObject> targetPanel, hudNavPanel;
  Ref<AudioSource> audio;  // muted during the intro

  static constexpr int MissionScene = 2;

  void onCreate() override;
  void onFirstFrame() override;
  // The Market levels whose intro is the plane's.
  static bool planeIntro(int marketLevel) { return marketLevel == 4 || marketLevel == 14; }
};

class CutSceneEnd : public Script {
  FL_OBJECT(CutSceneEnd, Script)
 public:
  Ref<SceneObject> gameManager;  // not used
  void onEnable() override;
};

class CustomTrigger : public Script {
  FL_OBJECT(CustomTrigger, Script)
 public:
  static constexpr double CutSceneSeconds = 2;
  void onCollisionEnter(const Collision& c) override;
  void DisableCutScene();
};

class VictoryCutScene : public Script {
  FL_OBJECT(VictoryCutScene, Script)
 public:
  Ref<SceneObject> explosionEffect;
  void ExplodeActivate();
};

}  // namespace fl
