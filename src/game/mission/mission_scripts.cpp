/*
 * Holds small mission scripts that mostly work alone, each driven by an engine callback, an
 * animation event or a call by name. Two of them meet in the global time scale: TimeScaleResume
 * drops it for the last bullet and ResumeTimeScale raises it again. The objective and panel
 * scripts reach the mission through GameManager::instance and do nothing while there is none.
 */
#include "game/mission/mission_scripts.h"

#include "game/feedback/action_bullet.h"
#include "game/mission/game_manager.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace fl {

Ref<LevelProgressUI> LevelProgressUI::instance;
Ref<TimeScaleResume> TimeScaleResume::instance;

FL_REGISTER(EdgeClimbTriggerActivate) { r.field("triggerToActivate", &EdgeClimbTriggerActivate::triggerToActivate); }

FL_REGISTER(CallAtionEvent) {
  r.field("IsStartMove", &CallAtionEvent::IsStartMove);
  r.field("_bulletAction", &CallAtionEvent::_bulletAction);
  r.method("CallAction", &CallAtionEvent::CallAction);
}

FL_REGISTER(Grounddetect) {}

FL_REGISTER(LevelProgressUI) {
  r.field("uiFillImage", &LevelProgressUI::uiFillImage);
  r.field("uiText", &LevelProgressUI::uiText);
  r.field("maximum", &LevelProgressUI::maximum);
  r.field("current", &LevelProgressUI::current);
  r.method("UpdateImageFillAmount", &LevelProgressUI::UpdateImageFillAmount);
}

FL_REGISTER(BarTest) {
  r.field("customVal", &BarTest::customVal);
  r.field("filledBar", &BarTest::filledBar);
  r.field("current", &BarTest::current);
  r.field("maximum", &BarTest::maximum);
}

FL_REGISTER(ResumeTimeScale) {
  r.field("resumingSpeed", &ResumeTimeScale::resumingSpeed);
  r.method("ResumeTime", &ResumeTimeScale::ResumeTime);
}

FL_REGISTER(TimeScaleResume) {
  r.field("spawnBullet", &TimeScaleResume::spawnBullet);
  r.field("playFire", &TimeScaleResume::playFire);
  r.field("weaponTrigger", &TimeScaleResume::weaponTrigger);
  r.method("ActivateLastBullet", &TimeScaleResume::ActivateLastBullet);
  r.method("PlayTriggerSound", &TimeScaleResume::PlayTriggerSound);
  r.method("PlayFireSound", &TimeScaleResume::PlayFireSound);
}

FL_REGISTER(MissionObjective) { r.field("objective", &MissionObjective::objective); }

FL_REGISTER(MissionPanelEvents) {
  r.field("nextButtonDelay", &MissionPanelEvents::nextButtonDelay);
  // onEnable() starts ShowNextBtn by this name, so the two strings must stay the same.
  r.method("ShowNextBtn", &MissionPanelEvents::ShowNextBtn);
  r.method("LerpFunction", &MissionPanelEvents::LerpFunction);
}

void EdgeClimbTriggerActivate::onTriggerEnter(Collider&) {
  if (BoxCollider* b = triggerToActivate.get()) b->setEnabled(true);
}

// A bullet assigned in the scene wins; otherwise the nearest one up the hierarchy is looked up and
// kept. Calling again does not restart the speed.
void CallAtionEvent::CallAction() {
  IsStartMove = true;
  if (!_bulletAction) _bulletAction = gameObject().getComponentInParent<bulletAction>();
}

void CallAtionEvent::onFrame() {
  if (!IsStartMove) return;
  // Per frame, not per second: the shot's last stretch speeds up with the frames drawn.
  speed_ += SpeedStep;
  // Overwrites the bullet's own speed each frame, with no upper limit: 45 on the first frame after
  // the event, then 50, then 55.
  if (bulletAction* b = _bulletAction.get()) b->speed = speed_;
}

void Grounddetect::onCollisionEnter(const Collision& c) {
  if (c.gameObject && c.gameObject->compareTag("Ground")) Log::info("Ground Detect");
}

void LevelProgressUI::onCreate() { instance = this; }

void LevelProgressUI::UpdateImageFillAmount() {
  // Both counts are cast before dividing, since 3 / 4 in ints would give 0 instead of 0.75. A
  // maximum of 0 shows an empty bar.
  const float fill = maximum != 0 ? static_cast<float>(current) / static_cast<float>(maximum) : 0.0f;
  if (Image* i = uiFillImage.get()) i->setFillAmount(fill);
  Log::info("Fill" + formatFloat(fill));
}

// The bar shows the share of entries above zero, not their sum: {2, 0, 5, -1} counts 2 of 4 and
// fills to 0.5.
void BarTest::onFirstFrame() {
  counter_ = 0;
  for (int v : customVal)
    if (v > 0) {
      Log::info(std::to_string(v));
      ++counter_;
    }
  Log::info(" Total ! " + std::to_string(counter_));
  if (Image* i = filledBar.get())
    i->setFillAmount(customVal.empty() ? 0.0f : static_cast<float>(counter_) / static_cast<float>(customVal.size()));
}

// Each step is a share of the present scale. At scale 0.02, a real frame of 0.05 s gives a
// deltaTime of 0.001, and a resumingSpeed of 10 adds 0.01, making 0.03. From a scale of 0 the ramp
// cannot start, as deltaTime is 0 too.
void ResumeTimeScale::onFrame() {
  // The frame time is scaled itself, so the ramp gathers speed as time comes back.
  if (resume_ == 1 && Time::timeScale() < RampEnd)
    Time::setTimeScale(Time::timeScale() + Time::deltaTime() * resumingSpeed);
}

void TimeScaleResume::onCreate() { instance = this; }

void TimeScaleResume::ActivateLastBullet() {
  Time::setTimeScale(LastBulletScale);
  // Switching the parent off takes this object with it, so raising the time scale again has to
  // come from a script outside that parent.
  if (Transform* p = transform().parent()) p->gameObject().setActive(false);
}

void TimeScaleResume::PlayTriggerSound() {
  if (SceneObject* o = weaponTrigger.get())
    if (AudioSource* s = o->getComponent<AudioSource>()) s->play();
}

void TimeScaleResume::PlayFireSound() {
  if (AudioSource* s = playFire.get()) s->play();
}

void MissionObjective::onEnable() {
  GameManager* gm = GameManager::instance.get();
  SceneObject* panel = gm ? gm->targetPanel.get() : nullptr;
  if (!panel) return;
  // The argument true includes inactive children, so the line is set even while the panel is
  // hidden.
  if (Text* t = panel->getComponentInChildren<Text>(true)) t->text = objective;
}

void MissionPanelEvents::onEnable() {
  if (nextButtonDelay > 0) invoke("ShowNextBtn", nextButtonDelay);
}

void MissionPanelEvents::ShowNextBtn() {
  if (GameManager* gm = GameManager::instance.get()) gm->ShowNextBtn();
}

void MissionPanelEvents::LerpFunction() {
  if (GameManager* gm = GameManager::instance.get()) gm->LerpFunction();
}

}  // namespace fl
