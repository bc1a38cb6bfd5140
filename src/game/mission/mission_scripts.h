#pragma once
// Small scripts of the mission scene: a trigger that switches another trigger on, the kill
// camera's speed-up event, a ground-contact logger, two fill bars, the two time-scale helpers
// around the kill camera, the relay that lets the reward panels' animations reach the mission
// controller, and a level's objective line.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace fl {

class bulletAction;
class AudioSource;

class EdgeClimbTriggerActivate : public Script {
  FL_OBJECT(EdgeClimbTriggerActivate, Script)
 public:
  Ref<BoxCollider> triggerToActivate;
  void onTriggerEnter(Collider& other) override;
};

class CallAtionEvent : public Script {
  FL_OBJECT(CallAtionEvent, Script)
 public:
  static constexpr float StartSpeed = 40, SpeedStep = 5;
  bool IsStartMove = false;
  Ref<bulletAction> _bulletAction;
  void onFrame() override;
  void CallAction();
  float speed() const { return speed_; }

 private:
  float speed_ = StartSpeed;
};

class Grounddetect : public Script {
  FL_OBJECT(Grounddetect, Script)
 public:
  void onCollisionEnter(const Collision& c) override;
};

class LevelProgressUI : public Script {
  FL_OBJECT(LevelProgressUI, Script)
 public:
  static Ref<LevelProgressUI> instance;
  Ref<Image> uiFillImage;
  Ref<Text> uiText;
  int maximum = 0, current = 0;
  void onCreate() override;
  void UpdateImageFillAmount();
};

class BarTest : public Script {
  FL_OBJECT(BarTest, Script)
 public:
  std::vector<int> customVal;
  Ref<Image> filledBar;
  int current = 0, maximum = 0;  // not used
  void onFirstFrame() override;
  int counted() const { return counter_; }

 private:
  int counter_ = 0;
};

class ResumeTimeScale : public Script {
  FL_OBJECT(ResumeTimeScale, Script)
 public:
  static constexpr float RampEnd = 0.9f;
  float resumingSpeed = 10;
  void onFrame() override;
  void ResumeTime() { resume_ = 1; }
  bool ramping() const { return resume_ == 1; }

 private:
  int resume_ = 0;
};

class TimeScaleResume : public Script {
  FL_OBJECT(TimeScaleResume, Script)
 public:
  static Ref<TimeScaleResume> instance;
  static constexpr float LastBulletScale = 0.02f;
  bool spawnBullet = false;  // not used
  Ref<AudioSource> playFire;
  Ref<SceneObject> weaponTrigger;
  void onCreate() override;
  void ActivateLastBullet();
  void PlayTriggerSound();
  void PlayFireSound();
};

// On an animated panel of the mission: its animation events "ShowNextBtn" and "LerpFunction"
// are passed on to the mission controller. A panel without an animation can ask for the continue
// button a fixed time after it opens (nextButtonDelay > 0), where its animation would end.
class MissionPanelEvents : public Script {
  FL_OBJECT(MissionPanelEvents, Script)
 public:
  float nextButtonDelay = 0;
  void onEnable() override;
  void ShowNextBtn();
  void LerpFunction();
};

// On a level's object (a Classic level, a Snow or Market template): when the level comes into
// the scene its objective line goes into the text of the mission controller's objective panel.
class MissionObjective : public Script {
  FL_OBJECT(MissionObjective, Script)
 public:
  std::string objective;
  void onEnable() override;
};

}  // namespace fl
