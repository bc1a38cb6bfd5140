#pragma once
// The mission scene's intro and the small cutscene scripts of the levels.
//
// `CutSceneManager` plays the intro once before a mission: a load of the mission scene with the
// stored "Cutscene" at 0 shows the intro (the plane intro for Market levels 4 and 14) instead of
// play, stores 1, and the intro's end (`CutSceneEnd`, activated by the intro's own timeline)
// loads the scene again, which then starts the mission.
// `CustomTrigger` releases a Snow or Market level's humvee enemy when the humvee hits it, and
// `VictoryCutScene` sets off a victory cutscene's explosion.
// `CutSceneTimeline` is how the scenes author their set pieces: the intros' shots and the levels'
// cues that call the mission controller's helicopter and drone cutscenes.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/codecs.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class NpcDamage;

// One moment of a timeline: what is shown and hidden (cameras are objects too), then the calls.
struct CutSceneStep {
  float at = 0;  // seconds of game time after the timeline starts
  std::vector<Ref<SceneObject>> show, hide;
  ActionList actions;

  static void reflect(Fields<CutSceneStep>& r);
};

// A timed sequence of steps that starts when its object is enabled, or later: once `afterShown`
// is shown and `afterGone` has been destroyed (a vehicle shot down, a body removed), whichever of
// the two are set. A
// timeline that belongs to a soldier (`whileAlive`) ends when he falls; a looping one starts over
// after its last step. `Skip()` runs the steps not yet run at once, so a skipped intro still ends
// the way it always ends.
class CutSceneTimeline : public Script {
  FL_OBJECT(CutSceneTimeline, Script)
 public:
  Ref<SceneObject> afterShown;
  Ref<SceneObject> afterGone;
  Ref<NpcDamage> whileAlive;
  bool loop = false;
  std::vector<CutSceneStep> steps;  // in order of `at`
  int nextStep = 0;                 // run-time: the first step not yet run

  void onEnable() override;
  Sequence Play();
  void Skip();
  bool finished() const { return nextStep >= static_cast<int>(steps.size()) && !loop; }

 private:
  bool waiting() const;
  bool ended() const;
  void runStep(const CutSceneStep& s);
};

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
