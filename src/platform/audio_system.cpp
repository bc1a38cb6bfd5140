// The audio system: advances the live sources and keeps the sound track of the run.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/audio_internal.h"
#include "platform/log.h"

namespace fl {

namespace audio_detail {

AudioSystem* audioSystem() {
  Engine* e = Engine::currentOrNull();
  return e ? e->system<AudioSystem>() : nullptr;
}

// For callers that cannot go on without a system, such as AudioListener::volume(): it logs and
// aborts where audioSystem() would return null.
AudioSystem& requireAudioSystem() {
  AudioSystem* a = audioSystem();
  if (!a) {
    Log::error("audio used with no engine running");
    std::abort();
  }
  return *a;
}

float clampFinite(float v, float lo, float hi, float fallback) {
  // std::clamp would hand NaN straight back, since its comparisons are false; infinities need no
  // such test and end at a bound.
  if (std::isnan(v)) return fallback;
  return std::clamp(v, lo, hi);
}

const std::string& emptyString() {
  static const std::string s;
  return s;
}

}  // namespace audio_detail

using audio_detail::clampFinite;

const char* audioPlayKindName(AudioPlayKind k) {
  switch (k) {
    case AudioPlayKind::Play:
      return "play";
    case AudioPlayKind::OneShot:
      return "oneShot";
    case AudioPlayKind::Scheduled:
      return "scheduled";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------
// The system

namespace {
Engine::SystemRegistration<AudioSystem> audioRegistration(300);
}

AudioSystem::AudioSystem(Engine& e) : engine_(e) {}

void AudioSystem::setListenerVolume(float v) { listenerVolume_ = clampFinite(v, 0, 1, listenerVolume_); }

void AudioSystem::record(AudioPlay p) {
  track_.push_back(std::move(p));
  if (onPlay) onPlay(track_.back());
}

void AudioSystem::frameStage(float) {
  const TimeState& t = engine_.time();
  // Unscaled time keeps sound moving at its own pace while game time is slowed or stopped.
  const double dt = t.unscaledDeltaTime;
  size_t n = live_.size();
  for (size_t i = 0; i < n; ++i)
    if (AudioSource* s = live_[i].get(); s && s->live_) s->advance(dt, t.audioTime, listenerPaused_);
  size_t w = 0;
  // Compacts the list in place: w trails i, so kept handles slide down in order and destroyed
  // sources drop out. Clearing listed_ lets enabledStateChanged add a switched-off source again
  // when it comes back.
  for (size_t i = 0; i < live_.size(); ++i) {
    AudioSource* s = live_[i].get();
    if (!s) continue;
    if (!s->live_) {
      s->listed_ = false;
      continue;
    }
    live_[w++] = live_[i];
  }
  live_.resize(w);
}

}  // namespace fl
