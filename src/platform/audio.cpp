/*
 * Tracks sounds as voices that count a position against a clip length, and logs each accepted play
 * request. AudioSource turns play calls into one main voice plus a list of one-shots, and sends a
 * snapshot of each request to the AudioSystem of the current engine. Once a frame the system
 * advances its live sources on unscaled time, then drops those destroyed or disabled. Clip lengths
 * and mixers are read from content on first use and cached in the system. Volume is worked out on
 * request from the source, the listener and the gain of a mixer group found by name.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/scene.h"

namespace fl {

namespace {

constexpr float defaultClipLength = 1.0f;
constexpr size_t maxOneShotsPerSource = 64;  // a runaway loop of one-shots must not grow forever
// Works as true silence: groupGain returns 0 at this level instead of the tiny factor the formula
// would give.
constexpr float silentDb = -80.0f;

AudioSystem* audioSystem() {
  Engine* e = Engine::currentOrNull();
  return e ? e->system<AudioSystem>() : nullptr;
}

// For callers that can't go on without the system; it ends the process. Code that has a sensible
// answer without an engine uses audioSystem and tests for null.
AudioSystem& requireAudioSystem() {
  AudioSystem* a = audioSystem();
  if (!a) {
    Log::error("audio used with no engine running");
    std::abort();
  }
  return *a;
}

// Only NaN takes the fallback; an infinity clamps to the nearer end. The setters pass their
// current value as fallback, so setVolume(NaN) changes nothing while setVolume(infinity) gives 1.
float clampFinite(float v, float lo, float hi, float fallback) {
  if (std::isnan(v)) return fallback;
  return std::clamp(v, lo, hi);
}

// Gives name() something to refer to when a mixer has no data; a local string would be gone on
// return.
const std::string& emptyString() {
  static const std::string s;
  return s;
}

}  // namespace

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
// Clips

AudioClip AudioClip::named(std::string_view name) {
  // The length is looked up once and stored in the clip. With no engine, or for a clip not in the
  // list, it is 1 second.
  AudioSystem* a = audioSystem();
  return AudioClip(std::string(name), a ? a->clipLength(name) : defaultClipLength);
}

// Accepts null for no clip, a plain name whose length is looked up, or an object whose own length
// takes precedence. The object is read into a local clip and moved to v last, so a LoadError on
// the way leaves v as it was.
void Codec<AudioClip>::load(AudioClip& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = AudioClip();
    return;
  }
  if (j.is_string()) {
    if (j.get<std::string>().empty()) ctx.fail("a clip name that is not empty");
    v = AudioClip::named(j.get<std::string>());
    return;
  }
  if (!j.is_object()) ctx.failFound("a clip name or {\"name\", \"length\"}", j);
  AudioClip c;
  bool haveLength = false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    LoadContext::Scope s(ctx, it.key());
    if (it.key() == "name") {
      Codec<std::string>::load(c.name, it.value(), ctx);
      if (c.name.empty()) ctx.fail("a clip name that is not empty");
    } else if (it.key() == "length") {
      Codec<float>::load(c.length, it.value(), ctx);
      if (c.length < 0) ctx.failFound("a length of 0 seconds or more", it.value());
      haveLength = true;
    } else {
      ctx.fail("one of the keys \"name\", \"length\" (no key \"" + it.key() + "\")");
    }
  }
  if (c.name.empty()) ctx.fail("a key \"name\"");
  // Has to wait until all keys are read, as "length" may come before "name" and the lookup needs
  // the name.
  if (!haveLength) c.length = AudioClip::named(c.name).length;
  v = std::move(c);
}

// ---------------------------------------------------------------------------------------------
// Mixers

AudioMixer AudioMixer::create(std::string name) {
  AudioMixer m;
  // Shared data lets the copies handed out by AudioSystem::mixer and the one in its search list
  // see the same groups and parameter values.
  m.d_ = std::make_shared<Data>();
  m.d_->name = std::move(name);
  // Master must stay at index 0 with parent -1: fromJson sets its volume by that index, and
  // groupGain ends its walk on the -1.
  m.d_->groups.push_back({"Master", -1, 0});
  return m;
}

const std::string& AudioMixer::name() const { return d_ ? d_->name : emptyString(); }

int AudioMixer::group(std::string_view name) const {
  if (!d_) return -1;
  for (size_t i = 0; i < d_->groups.size(); ++i)
    if (d_->groups[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer goes into the params list, so it must not be kept across addExposed, which may move
// the entries.
const AudioMixer::Param* AudioMixer::param(std::string_view name) const {
  if (!d_) return nullptr;
  for (const auto& p : d_->params)
    if (p.name == name) return &p;
  return nullptr;
}

// The parent must already exist, so its index is always lower than the new group's. That rules out
// cycles and guarantees that groupGain reaches the root. Returns false, changing nothing, for an
// empty or taken name or an unknown parent.
bool AudioMixer::addGroup(std::string name, std::string parent, float volumeDb) {
  if (!d_ || name.empty() || group(name) >= 0) return false;
  int p = group(parent.empty() ? "Master" : parent);
  if (p < 0) return false;
  d_->groups.push_back({std::move(name), p, clampFinite(volumeDb, silentDb, 20, 0)});
  return true;
}

bool AudioMixer::hasGroup(std::string_view name) const { return group(name) >= 0; }

// The first exposed parameter tied to the group replaces the group's own volume, from the moment
// it is added and with its default value. Clamping happens here, as setFloat stores what it is
// given and getFloat hands it back unchanged.
float AudioMixer::groupVolumeDb(std::string_view name) const {
  int g = group(name);
  if (g < 0) return 0;
  for (const auto& p : d_->params)
    if (p.group == g) return std::clamp(p.value, silentDb, 20.0f);
  return d_->groups[static_cast<size_t>(g)].volumeDb;
}

// Multiplies the gains from the group up to Master. At -20 dB in a group and -20 dB in Master,
// that is 0.1 * 0.1 = 0.01. One silent level on the way makes the result 0; an unknown group gives
// 1.
float AudioMixer::groupGain(std::string_view name) const {
  int g = group(name);
  if (g < 0) return 1;
  float gain = 1;
  for (int i = g; i >= 0; i = d_->groups[static_cast<size_t>(i)].parent) {
    float db = groupVolumeDb(d_->groups[static_cast<size_t>(i)].name);
    if (db <= silentDb) return 0;
    gain *= std::pow(10.0f, db / 20.0f);
  }
  return gain;
}

bool AudioMixer::addExposed(std::string name, float defaultValue, std::string drivesGroup) {
  if (!d_ || name.empty() || param(name) || !std::isfinite(defaultValue)) return false;
  // Stays -1 for a parameter that drives no group; such a value can be set and read but changes no
  // volume.
  int g = -1;
  if (!drivesGroup.empty()) {
    g = group(drivesGroup);
    if (g < 0) return false;
  }
  d_->params.push_back({std::move(name), defaultValue, defaultValue, g});
  return true;
}

// The const_cast only lets this share the const lookup. The value is stored without a range check
// beyond being finite, and an unknown name returns false.
bool AudioMixer::setFloat(std::string_view name, float value) {
  auto* p = const_cast<Param*>(param(name));
  if (!p || !std::isfinite(value)) return false;
  p->value = value;
  return true;
}

bool AudioMixer::getFloat(std::string_view name, float& value) const {
  const Param* p = param(name);
  if (!p) return false;
  value = p->value;
  return true;
}

bool AudioMixer::clearFloat(std::string_view name) {
  auto* p = const_cast<Param*>(param(name));
  if (!p) return false;
  p->value = p->defaultValue;
  return true;
}

std::vector<std::string> AudioMixer::exposedNames() const {
  std::vector<std::string> out;
  if (d_)
    for (const auto& p : d_->params) out.push_back(p.name);
  return out;
}

// Starts from a mixer with just Master and adds what the document lists. Unknown keys are errors,
// so a misspelt one is reported instead of ignored. Each Scope adds its key or index to the place
// named in an error for as long as it lives.
AudioMixer AudioMixer::fromJson(std::string name, const std::string& file, const Json& doc) {
  AudioMixer m = create(std::move(name));
  LoadContext ctx;
  ctx.file = file;
  if (!doc.is_object()) ctx.failFound("a mixer object", doc);
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "groups" && it.key() != "exposed") {
      LoadContext::Scope s(ctx, it.key());
      ctx.fail("one of the keys \"groups\", \"exposed\" (no key \"" + it.key() + "\")");
    }
  // A string that is present must not be empty, so callers can take an empty result to mean that
  // the key was absent.
  auto string = [&](const Json& obj, const char* key, bool required) -> std::string {
    if (!obj.contains(key)) {
      if (required) ctx.fail(std::string("a key \"") + key + "\"");
      return {};
    }
    LoadContext::Scope s(ctx, key);
    if (!obj[key].is_string() || obj[key].get<std::string>().empty()) ctx.failFound("a non-empty string", obj[key]);
    return obj[key].get<std::string>();
  };
  auto number = [&](const Json& obj, const char* key, float fallback) -> float {
    if (!obj.contains(key)) return fallback;
    LoadContext::Scope s(ctx, key);
    float f = 0;
    Codec<float>::load(f, obj[key], ctx);
    return f;
  };
  auto onlyKeys = [&](const Json& obj, std::initializer_list<const char*> keys) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool ok = false;
      for (const char* k : keys) ok = ok || it.key() == k;
      if (!ok) {
        LoadContext::Scope s(ctx, it.key());
        ctx.fail("a known key (no key \"" + it.key() + "\")");
      }
    }
  };
  // Groups are read before the exposed parameters, which may name any of them.
  if (doc.contains("groups")) {
    LoadContext::Scope s(ctx, "groups");
    const Json& list = doc["groups"];
    if (!list.is_array()) ctx.failFound("an array of groups", list);
    for (size_t i = 0; i < list.size(); ++i) {
      LoadContext::Scope si(ctx, i);
      const Json& g = list[i];
      if (!g.is_object()) ctx.failFound("a group object", g);
      onlyKeys(g, {"name", "parent", "volume"});
      std::string gname = string(g, "name", true);
      std::string parent = string(g, "parent", false);
      float db = number(g, "volume", 0);
      if (gname == "Master") {
        // The root is always there; a file may only set its volume.
        if (!parent.empty()) ctx.fail("no parent for the \"Master\" group");
        // Written directly because addGroup would refuse the name Master as already taken.
        m.d_->groups[0].volumeDb = std::clamp(db, silentDb, 20.0f);
        continue;
      }
      // These checks come before addGroup because it only answers false and can't say which name
      // was wrong. The parameters below are checked ahead of addExposed in the same way.
      if (m.hasGroup(gname)) {
        LoadContext::Scope sn(ctx, "name");
        ctx.fail("a group name not used before (\"" + gname + "\" is)");
      }
      if (!parent.empty() && !m.hasGroup(parent)) {
        LoadContext::Scope sp(ctx, "parent");
        ctx.fail("the name of a group listed earlier (no group \"" + parent + "\")");
      }
      m.addGroup(gname, parent.empty() ? "Master" : parent, db);
    }
  }
  if (doc.contains("exposed")) {
    LoadContext::Scope s(ctx, "exposed");
    const Json& list = doc["exposed"];
    if (!list.is_array()) ctx.failFound("an array of exposed parameters", list);
    for (size_t i = 0; i < list.size(); ++i) {
      LoadContext::Scope si(ctx, i);
      const Json& p = list[i];
      if (!p.is_object()) ctx.failFound("an exposed parameter object", p);
      onlyKeys(p, {"name", "default", "group"});
      std::string pname = string(p, "name", true);
      float def = number(p, "default", 0);
      std::string g = string(p, "group", false);
      if (m.param(pname)) {
        LoadContext::Scope sn(ctx, "name");
        ctx.fail("a parameter name not used before (\"" + pname + "\" is)");
      }
      if (!g.empty() && !m.hasGroup(g)) {
        LoadContext::Scope sg(ctx, "group");
        ctx.fail("the name of a group (no group \"" + g + "\")");
      }
      m.addExposed(pname, def, g);
    }
  }
  return m;
}

// Null gives an empty mixer. A name goes through the system's cache, so two fields with the same
// name get the same mixer, and a failure carries the stored reason.
void Codec<AudioMixer>::load(AudioMixer& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = AudioMixer();
    return;
  }
  if (!j.is_string()) ctx.failFound("the name of a mixer in content/audio/mixers", j);
  AudioSystem* a = audioSystem();
  if (!a) ctx.fail("a running engine to load mixers");
  std::string err;
  v = a->mixer(j.get<std::string>(), &err);
  if (!v) ctx.fail("a usable mixer in content/audio/mixers (" + err + ")");
}

// ---------------------------------------------------------------------------------------------
// Sources

FL_REGISTER(AudioSource) {
  // Properties go through the setters, which clamp the numbers; plain fields are written as given.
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

// Setting an equal clip leaves the sound running. A different one drops the main voice along with
// its position, while one-shots play on, as each holds the length of its own clip.
void AudioSource::setClip(AudioClip c) {
  if (c == clip_) return;
  clip_ = std::move(c);
  main_ = Voice();
}

void AudioSource::setVolume(float v) { volume_ = clampFinite(v, 0, 1, volume_); }
void AudioSource::setPitch(float p) { pitch_ = clampFinite(p, -3, 3, pitch_); }
void AudioSource::setPanStereo(float p) { pan_ = clampFinite(p, -1, 1, pan_); }
void AudioSource::setSpatialBlend(float b) { spatialBlend_ = clampFinite(b, 0, 1, spatialBlend_); }

// Guards every way of starting a sound. The refusal is logged on each call, not just the first.
bool AudioSource::canPlay(const char* call) {
  if (isActiveAndEnabled()) return true;
  Log::warning(std::string("AudioSource.") + call + " on " + (gameObjectPtr() ? gameObject().name : std::string("?")) +
               ": a disabled source (or one on an inactive object) does not play");
  return false;
}

// Copies the source's settings at the moment of the call, so later changes don't alter the entry.
// For a scheduled sound audioTime is the planned start, while time and frame say when the request
// was made. Without an engine nothing is recorded.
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

// Always begins with a fresh voice, so a position set earlier with setTime is lost and a paused
// sound is not resumed. One-shots are left alone.
void AudioSource::play() {
  if (!clip_ || !canPlay("play")) return;
  main_ = Voice();
  main_.state = State::Playing;
  main_.length = clip_.length;
  record(AudioPlayKind::Play, Time::audioTime(), volume_, clip_.name);
}

// The delay counts in audio time, and the play is logged as Scheduled even for a delay of 0.
void AudioSource::playDelayed(float seconds) {
  playScheduled(Time::audioTime() + (std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f));
}

void AudioSource::playScheduled(double audioTime) {
  if (!clip_ || !canPlay("playScheduled")) return;
  // A NaN or infinite start would never compare properly with the clock, so it becomes now. A
  // start in the past is allowed and begins at the next advance.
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
  // At the limit the oldest one-shot makes room, so the newest request is still heard.
  if (shots_.size() >= maxOneShotsPerSource) shots_.erase(shots_.begin());
  Voice v;
  // A one-shot started on a paused source waits with the rest; resume is set here because hold
  // never sees this voice as Playing, and unPause needs it.
  v.state = isPaused() ? State::Paused : State::Playing;
  v.resume = State::Playing;
  v.length = c.length;
  shots_.push_back(v);
  // The track names the one-shot's own clip, not the source's.
  record(AudioPlayKind::OneShot, Time::audioTime(), volume_ * std::max(0.0f, volumeScale), c.name);
}

// Remembers in resume whether a voice was playing or still waiting for its start. A second pause
// finds only Paused voices and changes nothing, so resume keeps its value.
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

// A main voice still waiting for its start counts as playing; a paused one does not.
bool AudioSource::isPlaying() const {
  if (main_.state == State::Playing || main_.state == State::Scheduled) return true;
  for (const auto& s : shots_)
    if (s.state == State::Playing) return true;
  return false;
}

// Moves only the main voice and doesn't change its state. A value past the end is held at the
// clip's length, where the next advance of a playing voice wraps or ends it.
void AudioSource::setTime(float seconds) {
  if (!std::isfinite(seconds)) return;
  main_.position = std::clamp<double>(seconds, 0, std::max(0.0f, clip_.length));
}

// Multiplies the source, listener and group volumes. Distance, pan and spatial blend take no part.
// With no engine only the source's own volume counts.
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

// Moves one voice and returns false once it is over, which is how advance knows which one-shots to
// remove. Direction is ignored: pitch -2 runs through the clip as fast as 2, and pitch 0 stands
// still.
bool AudioSource::advanceVoice(Voice& v, double dt, double audioNow, bool loops) {
  double rate = std::abs(pitch_);
  if (v.state == State::Scheduled) {
    if (audioNow < v.start) return true;
    v.state = State::Playing;
    // Counts only the part of the frame after the start: start 10.00, now 10.01 and dt 0.02 give
    // 0.01 seconds. The min matters when the start passed long ago, for example during a pause,
    // and keeps the sound from skipping ahead.
    v.position += std::min(audioNow - v.start, dt) * rate;
  } else if (v.state == State::Playing) {
    v.position += dt * rate;
  } else {
    return v.state != State::Stopped;
  }
  if (v.position >= v.length) {
    if (loops && v.length > 0) {
      // Keeps the overshoot, however many loops the step covered: 2.3 in a clip of 2 seconds
      // becomes 0.3. The test for a length above 0 avoids a division by zero, so an empty clip
      // ends even when looping.
      v.position = std::fmod(v.position, static_cast<double>(v.length));
    } else {
      v = Voice();
      return false;
    }
  }
  return true;
}

// A paused listener freezes the voices without changing their state, so they go on from the same
// position. The main voice resets itself when it ends, so its result isn't needed.
void AudioSource::advance(double dt, double audioNow, bool listenerPaused) {
  if (listenerPaused && !ignoreListenerPause) return;
  advanceVoice(main_, dt, audioNow, loop);
  std::erase_if(shots_, [&](Voice& v) { return !advanceVoice(v, dt, audioNow, false); });
}

// playOnAwake starts the clip every time the source becomes active, not just the first time. On
// switching off the entry stays in the system's list until frameStage drops it, and listed_
// prevents a second one if the source returns before that.
void AudioSource::enabledStateChanged(bool running) {
  live_ = running;
  if (running) {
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

// Needs a running engine. The returned source belongs to a temporary object that is destroyed by
// the delay set below, so the pointer must not be kept beyond that; an empty clip gives null and
// creates no object.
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
  // A 2 second clip at pitch 0.5 lasts 4 real seconds; at time scale 0.5 that is a delay of 2 game
  // seconds. The scale is read once, so a later change shifts the moment of removal. Pitch 0
  // counts as 0.01 to keep the delay finite.
  e.destroy(obj, seconds * std::max(0.01f, Time::timeScale()));
  return &src;
}

// ---------------------------------------------------------------------------------------------
// Listener

FL_REGISTER(AudioListener) {}

// The listener has no state of its own: these calls read and write the system's values, so all
// listeners share one pause flag and one volume.
bool AudioListener::paused() { return requireAudioSystem().listenerPaused(); }
void AudioListener::setPaused(bool p) { requireAudioSystem().setListenerPaused(p); }
float AudioListener::volume() { return requireAudioSystem().listenerVolume(); }
void AudioListener::setVolume(float v) { requireAudioSystem().setListenerVolume(v); }

// ---------------------------------------------------------------------------------------------
// The system

namespace {
Engine::SystemRegistration<AudioSystem> audioRegistration(300);
}

AudioSystem::AudioSystem(Engine& e) : engine_(e) {}

void AudioSystem::setListenerVolume(float v) { listenerVolume_ = clampFinite(v, 0, 1, listenerVolume_); }

// The entry is stored first, so a callback that looks at the track finds it there.
void AudioSystem::record(AudioPlay p) {
  track_.push_back(std::move(p));
  if (onPlay) onPlay(track_.back());
}

// Ignores its argument and takes the unscaled frame time, so slowing or stopping the game clock
// doesn't slow the sounds.
void AudioSystem::frameStage(float) {
  const TimeState& t = engine_.time();
  const double dt = t.unscaledDeltaTime;
  size_t n = live_.size();
  for (size_t i = 0; i < n; ++i)
    if (AudioSource* s = live_[i].get(); s && s->live_) s->advance(dt, t.audioTime, listenerPaused_);
  size_t w = 0;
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

void AudioSystem::loadClipList() {
  // Set before reading, so a missing or broken list is tried once and not again on every lookup.
  clipsLoaded_ = true;
  std::string file = engine_.options().contentDir + "/audio/clips.json";
  std::string text;
  if (!readContentFile(file, text)) return;  // no list: every clip has the default length
  try {
    Json doc = parseDocument(file, text);
    LoadContext ctx;
    ctx.file = file;
    if (!doc.is_object() || !doc.contains("clips")) ctx.fail("an object with a key \"clips\"");
    LoadContext::Scope s(ctx, "clips");
    const Json& clips = doc["clips"];
    if (!clips.is_object()) ctx.failFound("an object of clip lengths", clips);
    // Collected apart and copied only after the whole file has been read, so one bad length leaves
    // the table without any of the file's entries.
    std::unordered_map<std::string, float> lengths;
    for (auto it = clips.begin(); it != clips.end(); ++it) {
      LoadContext::Scope sc(ctx, it.key());
      float len = 0;
      Codec<float>::load(len, it.value(), ctx);
      if (len < 0) ctx.failFound("a length of 0 seconds or more", it.value());
      lengths[it.key()] = len;
    }
    for (auto& [k, v] : lengths) clipLengths_.try_emplace(k, v);
  } catch (const LoadError& e) {
    Log::error(e.what());
  }
}

float AudioSystem::clipLength(std::string_view name) {
  if (!clipsLoaded_) loadClipList();
  auto it = clipLengths_.find(std::string(name));
  return it == clipLengths_.end() ? defaultClipLength : it->second;
}

// Loads the list first, so that the value given here overrides the file's and not the other way
// round. Clips already made keep the length they were built with.
void AudioSystem::setClipLength(std::string name, float seconds) {
  if (!clipsLoaded_) loadClipList();
  if (std::isfinite(seconds) && seconds >= 0) clipLengths_[std::move(name)] = seconds;
}

// Stores failures as well as successes: a mixer that couldn't be loaded is not read again, and
// each later request gets the same error text. Only addMixer replaces such an entry.
AudioMixer AudioSystem::mixer(std::string_view name, std::string* error) {
  std::string key(name);
  auto it = mixers_.find(key);
  if (it == mixers_.end()) {
    MixerEntry entry;
    std::string file = engine_.options().contentDir + "/audio/mixers/" + key + ".json";
    std::string text;
    // Tested before the read, so a name that isn't a plain file name never gets as far as opening
    // a path built from it.
    if (!isPlainFileName(name)) {
      entry.error = "mixer name \"" + key + "\" is not a plain file name";
    } else if (!readContentFile(file, text)) {
      entry.error = file + ": cannot be read (no mixer \"" + key + "\")";
    } else {
      try {
        entry.mixer = AudioMixer::fromJson(key, file, parseDocument(file, text));
        mixerOrder_.push_back(entry.mixer);
      } catch (const LoadError& e) {
        entry.error = e.what();
      }
    }
    it = mixers_.emplace(key, std::move(entry)).first;
  }
  if (!it->second.mixer && error) *error = it->second.error;
  return it->second.mixer;
}

// Replaces a mixer of the same name, or a stored failure, and puts the new one at the end of the
// search order. Sources pick it up at once, because outputGain looks names up on each call.
void AudioSystem::addMixer(AudioMixer m) {
  if (!m) return;
  auto& entry = mixers_[m.name()];
  if (entry.mixer) std::erase(mixerOrder_, entry.mixer);
  entry = MixerEntry{m, {}};
  mixerOrder_.push_back(m);
}

// Takes "Mixer/Group" or a bare group name. A bare name goes to the first mixer in the order that
// has it, so "Master" means the first one loaded or added, as each mixer has that group. Only
// mixers already present are searched; nothing is loaded here, and an empty or unknown name gives
// 1, the unchanged volume.
float AudioSystem::outputGain(std::string_view outputGroup) const {
  if (outputGroup.empty()) return 1;
  size_t slash = outputGroup.find('/');
  if (slash != std::string_view::npos) {
    std::string_view mixerName = outputGroup.substr(0, slash);
    std::string_view groupName = outputGroup.substr(slash + 1);
    for (const auto& m : mixerOrder_)
      if (m.name() == mixerName) return m.groupGain(groupName);
    return 1;
  }
  for (const auto& m : mixerOrder_)
    if (m.hasGroup(outputGroup)) return m.groupGain(outputGroup);
  return 1;
}

}  // namespace fl
