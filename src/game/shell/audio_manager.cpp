#include "game/shell/audio_manager.h"

#include "game/shell/keys.h"

namespace fl {

FL_REGISTER(AudioManager) {
  r.field("audioMixer", &AudioManager::audioMixer);
  r.field("soundSlider", &AudioManager::soundSlider);
  r.field("sfxSlider", &AudioManager::sfxSlider);
  r.field("musicSlider", &AudioManager::musicSlider);
  r.method("SetMusic", &AudioManager::SetMusic);
  r.method("SetSound", &AudioManager::SetSound);
  r.method("SetSfx", &AudioManager::SetSfx);
}

void AudioManager::onFirstFrame() {
  // Setting the sliders tells their actions, so the mixer takes the stored levels as well.
  const Prefs& p = prefs();
  if (Slider* s = soundSlider.get()) s->setValue(keys::SoundExpose.read(p));
  if (Slider* s = sfxSlider.get()) s->setValue(keys::SfxExpose.read(p));
  if (Slider* s = musicSlider.get()) s->setValue(keys::MusicExpose.read(p));
}

void AudioManager::SetMusic(float /*value*/) {
  if (Slider* s = musicSlider.get()) apply(keys::MusicExpose.name, s->value());
}

void AudioManager::SetSound(float /*value*/) {
  if (Slider* s = soundSlider.get()) apply(keys::SoundExpose.name, s->value());
}

void AudioManager::SetSfx(float value) { apply(keys::SfxExpose.name, value); }

void AudioManager::apply(std::string_view parameter, float value) {
  // The mixer parameters carry the same names as the stored keys; the value goes through as it is.
  audioMixer.setFloat(parameter, value);
  prefs().setFloat(parameter, value);
}

}  // namespace fl
