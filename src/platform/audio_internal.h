#pragma once
// Helpers shared by the audio files; not part of the audio interface.
#include <cstddef>
#include <string>

#include "platform/audio.h"

namespace fl::audio_detail {

constexpr float defaultClipLength = 1.0f;
constexpr size_t maxOneShotsPerSource = 64;  // a runaway loop of one-shots must not grow forever
constexpr float silentDb = -80.0f;

// The running engine's audio system, or null with no engine.
AudioSystem* audioSystem();
// The same, for calls that cannot go on without one: reports and stops.
AudioSystem& requireAudioSystem();
// v clamped to lo..hi; NaN gives the fallback.
float clampFinite(float v, float lo, float hi, float fallback);
const std::string& emptyString();

}  // namespace fl::audio_detail
