// Sources and the listener: what plays, how loud, paused or not.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/audio_internal.h"
#include "platform/log.h"

namespace fl {

using audio_detail::audioSystem;
using audio_detail::clampFinite;
using audio_detail::maxOneShotsPerSource;
using audio_detail::requireAudioSystem;

// ---------------------------------------------------------------------------------------------
// Sources

FL_REGISTER(AudioSource) {
  r.property("clip", &AudioSource::clip, &AudioSource::setClip);
  r.property("volume", &AudioSource::volume, &AudioSource::setVolume);
  r.property("pitch", &AudioSource::pitch, &AudioSource::setPitch);
  r.property("panStereo", &AudioSource::panStereo, &AudioSource::setPanStereo);
  r.property("spatialBlend", &AudioSource::spatialBlend, &AudioSource::setSpatialBlend);
  r.field("loop", &AudioSource::loop);
  r.field("mute", &AudioSource::mute);
  r.field("playOnAwake", &AudioSource::playOnAwake);
  r.field("ignoreListenerPause", &AudioSource::ignoreListenerPause);
  r.field("ignoreListenerVolume", &AudioSource::ignoreListenerVolume);
  r.field("outputGroup", &AudioSource::outputGroup);
  r.field("minDistance", &AudioSource::minDistance);
  r.field("maxDistance", &AudioSource::maxDistance);
  r.field("velocityUpdateMode", &AudioSource::velocityUpdateMode);
  r.method("Play", &AudioSource::play);
  r.method("PlayDelayed", &AudioSource::playDelayed);
  r.method("Pause", &AudioSource::pause);
  r.method("UnPause", &AudioSource::unPause);
  r.method("Stop", &AudioSource::stop);
}

// An equal clip leaves playback alone. A different one resets the main voice, while one-shots keep
// sounding because each carries its own length.
void AudioSource::setClip(const AudioClip& c) {
  if (c == clip_) return;
  clip_ = c;
  main_ = Voice();
}

// NaN keeps the old value and infinities land on a bound: setPitch(5) gives 3, setVolume(-1) gives
// 0. Pitch may be negative, but advanceVoice uses only its magnitude.
void AudioSource::setVolume(float v) { volume_ = clampFinite(v, 0, 1, volume_); }
void AudioSource::setPitch(float p) { pitch_ = clampFinite(p, -3, 3, pitch_); }
void AudioSource::setPanStereo(float p) { pan_ = clampFinite(p, -1, 1, pan_); }
void AudioSource::setSpatialBlend(float b) { spatialBlend_ = clampFinite(b, 0, 1, spatialBlend_); }

bool AudioSource::canPlay(const char* call) {
  if (isActiveAndEnabled()) return true;
  Log::warning(std::string("AudioSource.") + call + " on " + (gameObjectPtr() ? gameObject().name : std::string("?")) +
               ": a disabled source (or one on an inactive object) does not play");
  return false;
}

// Logs one start with the source's settings at this moment. Mute is kept as its own flag, so a
// muted source still reports its set volume.
void AudioSource::record(AudioPlayKind kind, double audioTime, float volume, const std::string& clipName) {
  AudioSystem* a = audioSystem();
  if (!a) return;
  AudioPlay p;
  const TimeState& t = a->engine_.time();
  p.time = t.time;
  p.frame = t.frameCount;
  p.audioTime = audioTime;
  p.source = gameObject().name;
  p.clip = clipName;
  p.kind = kind;
  p.volume = volume;
  p.pitch = pitch_;
  p.muted = mute;
  p.spatialBlend = spatialBlend_;
  p.outputGroup = outputGroup;
  a->record(std::move(p));
}

void AudioSource::play() {
  if (!clip_ || !canPlay("play")) return;
  main_ = Voice();
  main_.state = State::Playing;
  main_.length = clip_.length;
  record(AudioPlayKind::Play, Time::audioTime(), volume_, clip_.name);
}

// Turns the delay into an absolute audio time: at 10, a delay of 1.5 starts at 11.5. Negative and
// non-finite delays count as zero.
void AudioSource::playDelayed(float seconds) {
  playScheduled(Time::audioTime() + (std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f));
}

void AudioSource::playScheduled(double audioTime) {
  if (!clip_ || !canPlay("playScheduled")) return;
  if (!std::isfinite(audioTime)) audioTime = Time::audioTime();
  main_ = Voice();
  main_.state = State::Scheduled;
  main_.length = clip_.length;
  main_.start = audioTime;
  record(AudioPlayKind::Scheduled, audioTime, volume_, clip_.name);
}

void AudioSource::playOneShot(const AudioClip& c, float volumeScale) {
  if (!c || !canPlay("playOneShot")) return;
  if (!std::isfinite(volumeScale)) volumeScale = 1;
  if (shots_.size() >= maxOneShotsPerSource) shots_.erase(shots_.begin());
  // Room for a burst's overlapping voices at once, so a gun that keeps firing stops allocating.
  if (shots_.capacity() < 16) shots_.reserve(16);
  Voice v;
  // A shot fired while paused is held too. Its resume state must be set here, since pause() never
  // saw this voice and unPause() restores whatever resume holds.
  v.state = isPaused() ? State::Paused : State::Playing;
  v.resume = State::Playing;
  v.length = c.length;
  shots_.push_back(v);
  // The track names the one-shot's own clip, not the source's.
  record(AudioPlayKind::OneShot, Time::audioTime(), volume_ * std::max(0.0f, volumeScale), c.name);
}

// Holds only playing or scheduled voices. Skipping paused ones keeps a second pause from
// overwriting resume with Paused, which unPause() could then never leave; skipping stopped ones
// keeps unPause() from starting them.
void AudioSource::pause() {
  auto hold = [](Voice& v) {
    if (v.state == State::Playing || v.state == State::Scheduled) {
      v.resume = v.state;
      v.state = State::Paused;
    }
  };
  hold(main_);
  for (auto& s : shots_) hold(s);
}

void AudioSource::unPause() {
  auto release = [](Voice& v) {
    if (v.state == State::Paused) v.state = v.resume;
  };
  release(main_);
  for (auto& s : shots_) release(s);
}

void AudioSource::stop() {
  main_ = Voice();
  shots_.clear();
}

bool AudioSource::isPlaying() const {
  if (main_.state == State::Playing || main_.state == State::Scheduled) return true;
  for (const auto& s : shots_)
    if (s.state == State::Playing) return true;
  return false;
}

void AudioSource::setTime(float seconds) {
  if (!std::isfinite(seconds)) return;
  // The max keeps clamp's upper bound from falling below its lower one. Only the position changes,
  // so a stopped source stays stopped.
  main_.position = std::clamp<double>(seconds, 0, std::max(0.0f, clip_.length));
}

// Volume 0.8 with listener volume 0.5 and group gain 0.5 gives 0.2, or 0.4 with
// ignoreListenerVolume. With no audio system the source's own volume stands alone.
float AudioSource::audibleVolume() const {
  if (mute) return 0;
  AudioSystem* a = audioSystem();
  float v = volume_;
  if (a) {
    if (!ignoreListenerVolume) v *= a->listenerVolume();
    v *= a->outputGain(outputGroup);
  }
  return v;
}

// Moves one voice forward and returns whether to keep it: false means stopped or just finished.
// Paused voices stay untouched. At pitch 0 the position stands still, so a voice short of its end
// never finishes.
bool AudioSource::advanceVoice(Voice& v, double dt, double audioNow, bool loops) {
  double rate = std::abs(pitch_);
  if (v.state == State::Scheduled) {
    if (audioNow < v.start) return true;
    v.state = State::Playing;
    // Credits only the part of the frame after the start: due at 10.0 and seen at 10.005, it moves
    // 0.005 times the rate. The cap at dt keeps a voice whose start passed during a pause from
    // jumping ahead by the whole wait.
    v.position += std::min(audioNow - v.start, dt) * rate;
  } else if (v.state == State::Playing) {
    v.position += dt * rate;
  } else {
    return v.state != State::Stopped;
  }
  if (v.position >= v.length) {
    // A loop keeps its overshoot, so 2.3 in a 2 second clip continues at 0.3. A zero length ends
    // instead, as fmod by zero gives NaN.
    if (loops && v.length > 0) {
      v.position = std::fmod(v.position, static_cast<double>(v.length));
    } else {
      v = Voice();
      return false;
    }
  }
  return true;
}

// A listener pause freezes the voices without changing their states, so it stays independent of
// pause(). One-shots end after one pass even on a looping source.
void AudioSource::advance(double dt, double audioNow, bool listenerPaused) {
  if (listenerPaused && !ignoreListenerPause) return;
  advanceVoice(main_, dt, audioNow, loop);
  std::erase_if(shots_, [&](Voice& v) { return !advanceVoice(v, dt, audioNow, false); });
}

void AudioSource::enabledStateChanged(bool running) {
  live_ = running;
  if (running) {
    // listed_ stays set after a source is switched off, until the system's next sweep, so
    // switching it back on before then does not list it twice.
    if (!listed_)
      if (AudioSystem* a = audioSystem()) {
        listed_ = true;
        a->live_.emplace_back(this);
      }
    if (playOnAwake && clip_) play();
  } else {
    // A source that is switched off (or whose object is hidden) falls silent.
    stop();
  }
}

AudioSource* AudioSource::playClipAtPoint(const AudioClip& c, const Vec3& position, float volume) {
  PointOptions o;
  o.volume = volume;
  return playClipAtPoint(c, position, o);
}

AudioSource* AudioSource::playClipAtPoint(const AudioClip& c, const Vec3& position, const PointOptions& o) {
  if (!c) return nullptr;
  Engine& e = Engine::current();
  SceneObject& obj = e.createObject("One shot audio");
  obj.transform().setPosition(position);
  auto& src = obj.addComponent<AudioSource>();
  src.setClip(c);
  src.setVolume(o.volume);
  src.setSpatialBlend(o.spatialBlend);
  src.setPitch(o.pitch);
  src.minDistance = o.minDistance;
  src.maxDistance = o.maxDistance;
  src.play();
  // The object goes when the sound is over. Its delay runs on game time, so it is the clip's real
  // duration times the time scale (floored, or a stopped clock would keep it for ever).
  double seconds = c.length / std::max(0.01, static_cast<double>(std::abs(src.pitch())));
  e.destroy(obj, seconds * std::max(0.01f, Time::timeScale()));
  return &src;
}

// ---------------------------------------------------------------------------------------------
// Listener

FL_REGISTER(AudioListener) {}

bool AudioListener::paused() { return requireAudioSystem().listenerPaused(); }
void AudioListener::setPaused(bool p) { requireAudioSystem().setListenerPaused(p); }
float AudioListener::volume() { return requireAudioSystem().listenerVolume(); }
void AudioListener::setVolume(float v) { requireAudioSystem().setListenerVolume(v); }

}  // namespace fl
