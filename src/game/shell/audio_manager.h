#pragma once
// The menu's audio settings: puts the three sliders at the stored levels when the menu opens and,
// as the player moves them, hands the values to the audio mixer and remembers them.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class AudioManager : public Script {
  FL_OBJECT(AudioManager, Script)
 public:
  AudioMixer audioMixer;
  Ref<Slider> soundSlider;
  Ref<Slider> sfxSlider;
  Ref<Slider> musicSlider;

  void onFirstFrame() override;

  // Value-changed actions of the sliders. Music and sound take the slider's own value; the
  // effects slider's value arrives as the argument.
  void SetMusic(float value);
  void SetSound(float value);
  void SetSfx(float value);

 private:
  void apply(std::string_view parameter, float value);
};

}  // namespace fl
