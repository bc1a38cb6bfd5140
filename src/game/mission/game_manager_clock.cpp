// The mission clock, pause, resume and home, the in-mission sliders and the ad-loading overlay.
//
// Loudness: the sliders store their 0..1 levels as they stand ("SoundExpose", "MusicExpose");
// the mixer's parameters of those names take the level and turn it into their group's volume
// (see AudioMixer: a level curve, silence at 0).
#include <cmath>
#include <cstdio>

#include "game/menu/menu_ui.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "game/weapons/smooth_mouse_look.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl {

using menuui::setActive;

namespace {

void showKitHud(bool on) {
  if (PlayerController* pc = PlayerController::instance.get()) {
    pc->setCrosshairVisible(on);
    setActive(pc->hudCanvas, on);
  }
}

// One step of a level clock: true when it has run out.
bool runDown(float& levelTime, GameManager& gm) {
  if (levelTime > 0) {
    levelTime -= Time::deltaTime();
    gm.CountDown(levelTime);
  } else {
    levelTime = 0;
  }
  return levelTime == 0;
}

}  // namespace

void GameManager::GameTimeSystem() {
  bool expired = false;
  if (selectedMode || marketMode) {
    Log::info("Level Time ");
    if (LevelController* c = LevelController::instance.get()) expired = runDown(c->levelTime, *this);
  } else if (LevelManager* lm = levelManager()) {
    expired = runDown(lm->levelTime, *this);
  }
  if (expired) LevelTimeOut();
}

std::string GameManager::clockText(float secondsLeft) {
  const float t = secondsLeft + 1;
  const float minutes = std::floor(t / 60);
  const float seconds = std::floor(std::fmod(t, 60.0f));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutes), static_cast<int>(seconds));
  return buf;
}

void GameManager::CountDown(float timeToDisplay) {
  // Five characters stay in the string's own buffer, and the text changes once a second.
  if (Text* t = timeText.get()) {
    const std::string s = clockText(timeToDisplay);
    if (t->text != s) t->text = s;
  }
}

void GameManager::OnPauseBtn() {
  Time::setTimeScale(0);
  setActive(pausePanel, true);
  AudioListener::setPaused(true);
  setActive(hudNavPanel, false);
  setActive(gameControls, false);
  setActive(targetPanel, false);
  showKitHud(false);
  if (menuui::adManager()) {
    menuui::showRectBanner();
    menuui::showInterstitial();
  }
  menuui::logEvent("关卡" + std::to_string(currentLevel) + "_Paused");
}

void GameManager::OnResume() {
  if (SceneObject* g = gamePlaySound.get())
    if (AudioSource* s = g->getComponent<AudioSource>()) s->play();
  AudioListener::setPaused(false);
  setActive(pausePanel, false);
  setActive(gameControls, true);
  setActive(targetPanel, true);
  Time::setTimeScale(1);
  showKitHud(true);
  setActive(hudNavPanel, true);
  menuui::hideRectBanner();
  menuui::logEvent("关卡" + std::to_string(currentLevel) + "_Resume");
}

void GameManager::OnHomeBtn() {
  isNext = false;
  menuui::hideRectBanner();
  engine().scenes().loadScene(scenes::Menu);
  menuui::logEvent("Main_Menu");
}

void GameManager::AudioPause() { AudioListener::setPaused(true); }
void GameManager::SetTimeScale() { Time::setTimeScale(0); }

void GameManager::ChangeSensitivity() {
  Slider* s = sensitivitySlider.get();
  if (!s) return;
  if (SmoothMouseLook* look = mouseLook.get()) look->sensitivity = s->value();
  keys::Sensitivity.write(prefs(), s->value());
}

void GameManager::ResetSensitivity() {
  if (SmoothMouseLook* look = mouseLook.get()) look->sensitivity = mouseSensitivity;
  keys::Sensitivity.write(prefs(), mouseSensitivity);
}

void GameManager::SetMusic(float /*musicValue*/) {
  if (Slider* s = musicSlider.get()) keys::MusicExpose.write(prefs(), s->value());
  applyAudioLevels();
}

void GameManager::SetSound(float /*soundValue*/) {
  if (Slider* s = soundSlider.get()) keys::SoundExpose.write(prefs(), s->value());
  applyAudioLevels();
}

void GameManager::applyAudioLevels() {
  if (!audioMixer) return;
  const Prefs& p = prefs();
  audioMixer.setFloat(keys::MusicExpose.name, keys::MusicExpose.read(p));
  audioMixer.setFloat(keys::SoundExpose.name, keys::SoundExpose.read(p));
}

void GameManager::AdLoadingPanel(int alpha) {
  SceneObject* o = adLoadingPanel.get();
  Image* i = o ? o->getComponent<Image>() : nullptr;
  if (!i) return;
  i->color.a = static_cast<float>(alpha);
}

}  // namespace fl
