#pragma once
// Audio: clips, sources, the listener, mixers and the sound track of a run.
//
// No sound is mixed here. Sources keep the state a player would hear — what plays, from which
// position, at what volume and pitch, paused or not — and every play is written to the engine's
// sound track (the game time and frame of the call, the audio-clock time the sound starts, the
// source object's name, the clip, the kind of play, volume, pitch, mute), which tests and the
// headless transcript read.
//
// Timing. Playback advances each frame by unscaled time, on the audio clock (`Time::audioTime()`),
// so a slowed or stopped time scale does not slow sounds down; a sound plays for its clip's length
// divided by |pitch| (the game sets pitch to follow the time scale where it wants that). A looping
// source plays until stopped. A paused source keeps its position. While the listener is paused no
// source advances, except sources marked ignoreListenerPause. isPlaying is true from the play
// (or the scheduled play) until the sound ends, and also while only one-shots still sound; it is
// false while the source is paused.
//
// Scene fields: a clip is a name ("shot", its length taken from content/audio/clips.json —
// {"clips": {"shot": 0.4, ...}} — or 1 s when not listed) or {"name": "shot", "length": 0.4}; a
// mixer is a name (content/audio/mixers/NAME.json, loaded once per engine and shared):
//   {"groups": [{"name": "Music", "parent": "Master", "volume": 0}, {"name": "Sound"}],
//    "exposed": [{"name": "MusicExpose", "default": 0, "group": "Music"}]}
// Group volumes are in decibels; an exposed parameter with a "group" sets that group's volume.
// A "Master" group is always there; groups without a parent hang below it. A source's
// outputGroup names a group ("Music", or "MixerName/Music" when several mixers share names).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/reflect.h"

namespace fl {

struct AudioClip {
  std::string name;
  float length = 0;  // seconds at pitch 1

  AudioClip() = default;
  AudioClip(std::string n, float len) : name(std::move(n)), length(len) {}
  // A clip by name, its length from the running engine's clip list (1 s when not listed).
  static AudioClip named(std::string_view name);
  bool valid() const { return !name.empty(); }
  explicit operator bool() const { return valid(); }
  friend bool operator==(const AudioClip& a, const AudioClip& b) { return a.name == b.name && a.length == b.length; }
};

template <>
struct Codec<AudioClip> {
  static constexpr bool holdsReference = false;
  static void load(AudioClip& v, const Json& j, LoadContext& ctx);
  static Json save(const AudioClip& v, const SaveContext&) {
    if (!v) return nullptr;
    return Json{{"name", v.name}, {"length", v.length}};
  }
};

// The clip list, content/audio/clips.json: {"clips": {"shot": 0.4, ...}}, lengths in seconds.
struct AudioClipList {
  std::map<std::string, float> clips;
  static void reflect(Fields<AudioClipList>& r);
  // Reads a clip list through its registered record; throws LoadError with the file, the JSON path
  // and what was expected.
  static AudioClipList fromText(const std::string& file, std::string_view text);
};

// ---------------------------------------------------------------------------------------------
// Mixers

// A shared handle, like an asset: every holder of the same mixer sees the same parameter values.
class AudioMixer {
 public:
  AudioMixer() = default;
  static AudioMixer create(std::string name);
  // Reads a mixer document through the registered records of its file; throws LoadError with the
  // file, JSON path and what was expected. fromText parses the text first (bad JSON names its byte).
  static AudioMixer fromJson(std::string name, const std::string& file, const Json& doc);
  static AudioMixer fromText(std::string name, const std::string& file, std::string_view text);

  bool valid() const { return d_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string& name() const;

  // Groups form a tree under "Master"; a group's parent must exist already.
  bool addGroup(std::string name, std::string parent = "Master", float volumeDb = 0);
  bool hasGroup(std::string_view name) const;
  // The group's own volume in dB (its driving parameter's value when one drives it).
  float groupVolumeDb(std::string_view name) const;
  // Linear gain of a group including its parents (0 at -80 dB or below); 1 for an unknown group.
  float groupGain(std::string_view name) const;

  // Exposed parameters by name: false (and nothing changes) for a name the mixer does not expose.
  // A parameter that drives a group is read as decibels, or with `levelCurve` as a 0..1 level
  // (a slider's position) turned into decibels by levelToDb. Files say "curve": "level".
  bool addExposed(std::string name, float defaultValue, std::string drivesGroup = "", bool levelCurve = false);
  // Gain = level squared: 1 -> 0 dB, 0.5 -> -12 dB, 0.1 -> -40 dB, 0.01 and below -> silence.
  static float levelToDb(float level);
  bool setFloat(std::string_view name, float value);
  bool getFloat(std::string_view name, float& value) const;
  bool clearFloat(std::string_view name);  // back to its default
  std::vector<std::string> exposedNames() const;

  friend bool operator==(const AudioMixer& a, const AudioMixer& b) { return a.d_ == b.d_; }

 private:
  struct Group {
    std::string name;
    int parent = -1;
    float volumeDb = 0;
  };
  struct Param {
    std::string name;
    float value = 0;
    float defaultValue = 0;
    int group = -1;  // the group whose volume it sets
    bool level = false;  // its value is a 0..1 level, not decibels
  };
  struct Data {
    std::string name;
    std::vector<Group> groups;
    std::vector<Param> params;
  };
  int group(std::string_view name) const;
  const Param* param(std::string_view name) const;
  std::shared_ptr<Data> d_;
};

template <>
struct Codec<AudioMixer> {
  static constexpr bool holdsReference = false;
  static void load(AudioMixer& v, const Json& j, LoadContext& ctx);
  static Json save(const AudioMixer& v, const SaveContext&) {
    if (!v) return nullptr;
    return v.name();
  }
};

// ---------------------------------------------------------------------------------------------
// The sound track

enum class AudioPlayKind : uint8_t { Play, OneShot, Scheduled };
const char* audioPlayKindName(AudioPlayKind k);

struct AudioPlay {
  double time = 0;       // game time of the call
  uint64_t frame = 0;    // frame of the call
  double audioTime = 0;  // audio-clock time the sound starts (later than the call when scheduled)
  std::string source;    // the source object's name
  std::string clip;
  AudioPlayKind kind = AudioPlayKind::Play;
  float volume = 1;  // the source's volume, times the volume scale of a one-shot
  float pitch = 1;
  bool muted = false;
  float spatialBlend = 0;
  std::string outputGroup;
};

// ---------------------------------------------------------------------------------------------
// Sources and the listener

enum class AudioVelocityUpdateMode : uint8_t { Auto, Fixed, Dynamic };
template <>
struct EnumNames<AudioVelocityUpdateMode> {
  static constexpr std::array<const char*, 3> names{"Auto", "Fixed", "Dynamic"};
};

class AudioSource : public Behaviour {
  FL_OBJECT(AudioSource, Behaviour)
 public:
  bool loop = false;
  bool mute = false;
  bool playOnAwake = true;  // plays its clip each time it becomes enabled on an active object
  bool ignoreListenerPause = false;
  bool ignoreListenerVolume = false;
  std::string outputGroup;
  float minDistance = 1;
  float maxDistance = 500;
  AudioVelocityUpdateMode velocityUpdateMode = AudioVelocityUpdateMode::Auto;

  const AudioClip& clip() const { return clip_; }
  // Another clip stops what the source was playing (one-shots go on).
  void setClip(const AudioClip& c);  // no copy is made when the clip is already set
  float volume() const { return volume_; }
  void setVolume(float v);  // 0..1
  float pitch() const { return pitch_; }
  void setPitch(float p);  // -3..3
  float panStereo() const { return pan_; }
  void setPanStereo(float p);  // -1..1
  float spatialBlend() const { return spatialBlend_; }
  void setSpatialBlend(float b);  // 0 flat .. 1 positional

  // Plays the clip from its start. A disabled source (or one on an inactive object) does not play.
  void play();
  // Plays after `seconds` of the audio clock; recorded as a scheduled play.
  void playDelayed(float seconds);
  // Plays when the audio clock reaches `audioTime`; a later call replaces a pending one.
  void playScheduled(double audioTime);
  // Plays a clip over whatever the source plays, at the source's volume times volumeScale.
  void playOneShot(const AudioClip& c, float volumeScale = 1);
  void pause();
  void unPause();
  void stop();
  bool isPlaying() const;
  bool isPaused() const { return main_.state == State::Paused; }
  // Position in the clip in seconds; kept while paused, 0 when stopped.
  float time() const { return static_cast<float>(main_.position); }
  void setTime(float seconds);

  // The volume a player would hear now: mute, the listener's volume and the mixer group's gain.
  float audibleVolume() const;

  struct PointOptions {
    float volume = 1;
    float spatialBlend = 1;
    float pitch = 1;
    float minDistance = 1;
    float maxDistance = 500;
  };
  // Plays a clip from a temporary object at a point; the object is destroyed once the clip is over
  // (after its length in game time at the current time scale, never less than 1/100 of it).
  static AudioSource* playClipAtPoint(const AudioClip& c, const Vec3& position, float volume = 1);
  static AudioSource* playClipAtPoint(const AudioClip& c, const Vec3& position, const PointOptions& options);

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class AudioSystem;
  enum class State : uint8_t { Stopped, Scheduled, Playing, Paused };
  struct Voice {
    State state = State::Stopped;
    State resume = State::Stopped;  // what pause interrupted
    float length = 0;
    double position = 0;
    double start = 0;  // audio-clock start of a scheduled voice
  };
  void record(AudioPlayKind kind, double audioTime, float volume, const std::string& clipName);
  bool canPlay(const char* call);
  // Returns false when the voice ended.
  bool advanceVoice(Voice& v, double dt, double audioNow, bool loops);
  void advance(double dt, double audioNow, bool listenerPaused);

  AudioClip clip_;
  float volume_ = 1;
  float pitch_ = 1;
  float pan_ = 0;
  float spatialBlend_ = 0;
  Voice main_;
  std::vector<Voice> shots_;
  bool live_ = false;
  bool listed_ = false;
};

// The ears of the scene. Pause and volume are global: they hold for every source of the engine.
class AudioListener : public Behaviour {
  FL_OBJECT(AudioListener, Behaviour)
 public:
  static bool paused();
  static void setPaused(bool p);
  static float volume();
  static void setVolume(float v);  // 0..1
};

// ---------------------------------------------------------------------------------------------
// The system

class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(Engine& e);

  // Advances every live source by the frame's unscaled time.
  void frameStage(float dt) override;

  const std::vector<AudioPlay>& track() const { return track_; }
  void clearTrack() { track_.clear(); }
  // Told of every play as it is recorded (the headless transcript).
  std::function<void(const AudioPlay&)> onPlay;

  bool listenerPaused() const { return listenerPaused_; }
  void setListenerPaused(bool p) { listenerPaused_ = p; }
  float listenerVolume() const { return listenerVolume_; }
  void setListenerVolume(float v);

  // Clip lengths from content/audio/clips.json (read once); 1 s for a clip not listed.
  float clipLength(std::string_view name);
  void setClipLength(std::string name, float seconds);

  // content/audio/mixers/NAME.json, loaded once and shared; or a mixer made in code.
  AudioMixer mixer(std::string_view name, std::string* error = nullptr);
  void addMixer(AudioMixer m);
  // Gain of an output group name ("Group" or "Mixer/Group") over the known mixers; 1 if none has it.
  float outputGain(std::string_view outputGroup) const;

 private:
  friend class AudioSource;
  void record(AudioPlay p);
  void loadClipList();

  Engine& engine_;
  std::vector<Ref<AudioSource>> live_;
  std::vector<AudioPlay> track_;
  bool listenerPaused_ = false;
  float listenerVolume_ = 1;
  bool clipsLoaded_ = false;
  std::unordered_map<std::string, float> clipLengths_;
  struct MixerEntry {
    AudioMixer mixer;
    std::string error;
  };
  std::unordered_map<std::string, MixerEntry> mixers_;
  std::vector<AudioMixer> mixerOrder_;  // in load order, for output group lookups
};

}  // namespace fl
