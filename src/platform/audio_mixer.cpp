// Mixers: groups, exposed parameters, their files and the engine's mixer library.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/audio_internal.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace fl {

using audio_detail::audioSystem;
using audio_detail::clampFinite;
using audio_detail::emptyString;
using audio_detail::silentDb;

// ---------------------------------------------------------------------------------------------
// Mixers

AudioMixer AudioMixer::create(std::string name) {
  AudioMixer m;
  m.d_ = std::make_shared<Data>();
  m.d_->name = std::move(name);
  // Master must stay at index 0 with parent -1: fromJson uses index 0 as the default parent, and
  // the walk in groupGain ends at -1.
  m.d_->groups.push_back({"Master", -1, 0});
  return m;
}

const std::string& AudioMixer::name() const { return d_ ? d_->name : emptyString(); }

// Returns an index, not a pointer, because the groups vector may move its elements when it grows.
// An empty handle and an unknown name both give -1.
int AudioMixer::group(std::string_view name) const {
  if (!d_) return -1;
  for (size_t i = 0; i < d_->groups.size(); ++i)
    if (d_->groups[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer is good only until a parameter is added, since that may move the vector's elements.
// Callers here use it at once.
const AudioMixer::Param* AudioMixer::param(std::string_view name) const {
  if (!d_) return nullptr;
  for (const auto& p : d_->params)
    if (p.name == name) return &p;
  return nullptr;
}

bool AudioMixer::addGroup(std::string name, std::string parent, float volumeDb) {
  if (!d_ || name.empty() || group(name) >= 0) return false;
  // The parent is looked up before the new group is appended, so a parent's index is always lower
  // than its child's and no cycle can form.
  int p = group(parent.empty() ? "Master" : parent);
  if (p < 0) return false;
  d_->groups.push_back({std::move(name), p, clampFinite(volumeDb, silentDb, 20, 0)});
  return true;
}

bool AudioMixer::hasGroup(std::string_view name) const { return group(name) >= 0; }

float AudioMixer::groupVolumeDb(std::string_view name) const {
  int g = group(name);
  if (g < 0) return 0;
  // A driving parameter replaces the group's own volume, even while it holds its default: a group
  // at -10 dB driven by a decibel parameter with default 0 plays at 0 dB. If several parameters
  // drive one group, the first added wins.
  for (const auto& p : d_->params)
    if (p.group == g) return p.level ? levelToDb(p.value) : std::clamp(p.value, silentDb, 20.0f);
  return d_->groups[static_cast<size_t>(g)].volumeDb;
}

float AudioMixer::levelToDb(float level) {
  // A fader law: the gain is the level squared (40 dB per decade of level), so half way down is
  // -12 dB and the lower part of the slider still fades smoothly; 0.01 and below are silence.
  const float v = std::clamp(level, 0.0f, 1.0f);
  // Returning here also keeps zero away from log10. Levels outside 0..1 were clamped above, so 3
  // gives 0 dB.
  if (v <= 0.01f) return silentDb;
  return std::max(silentDb, 40.0f * std::log10(v));
}

// Decibels add up along the path to the root, so the linear gains multiply: a group at -6 dB below
// a Master at -6 dB gives about 0.5 * 0.5 = 0.25.
float AudioMixer::groupGain(std::string_view name) const {
  int g = group(name);
  if (g < 0) return 1;
  float gain = 1;
  for (int i = g; i >= 0; i = d_->groups[static_cast<size_t>(i)].parent) {
    // Going through groupVolumeDb makes parameters that drive a parent count too.
    float db = groupVolumeDb(d_->groups[static_cast<size_t>(i)].name);
    // One silent group on the path silences everything below it. Without this exit, -80 dB would
    // still leave a gain of 0.0001.
    if (db <= silentDb) return 0;
    gain *= std::pow(10.0f, db / 20.0f);
  }
  return gain;
}

bool AudioMixer::addExposed(std::string name, float defaultValue, std::string drivesGroup, bool levelCurve) {
  if (!d_ || name.empty() || param(name) || !std::isfinite(defaultValue)) return false;
  int g = -1;
  if (!drivesGroup.empty()) {
    // The group must exist before a parameter can drive it. Its index is kept, which stays right
    // because groups are only ever appended.
    g = group(drivesGroup);
    if (g < 0) return false;
  }
  d_->params.push_back({std::move(name), defaultValue, defaultValue, g, levelCurve});
  return true;
}

bool AudioMixer::setFloat(std::string_view name, float value) {
  // The lookup is const so that getFloat can share it; the data itself is not const, so writing
  // through the cast is allowed. Every handle of this mixer sees the new value.
  auto* p = const_cast<Param*>(param(name));
  if (!p || !std::isfinite(value)) return false;
  // The value is stored unclamped and limited only when read as a volume: after setting 50,
  // getFloat gives 50 while the driven group plays at 20 dB.
  p->value = value;
  return true;
}

bool AudioMixer::getFloat(std::string_view name, float& value) const {
  const Param* p = param(name);
  // The caller's value is left alone on failure, so it can hold a fallback.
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

namespace {

bool nonEmpty(const std::string& s) { return !s.empty(); }
constexpr const char* kNonEmpty = "a non-empty string";

struct MixerGroupRecord {
  std::string name;
  std::string parent;  // empty: below "Master"
  float volume = 0;    // dB
  static void reflect(Fields<MixerGroupRecord>& r) {
    r.dataRecord("a group object");
    r.field("name", &MixerGroupRecord::name, nonEmpty, kNonEmpty).required();
    // The check applies to a parent that is written in the file. Leaving the key out keeps the
    // empty string, which fromJson reads as below Master.
    r.field("parent", &MixerGroupRecord::parent, nonEmpty, kNonEmpty);
    r.field("volume", &MixerGroupRecord::volume);
  }
};

bool knownCurve(const std::string& s) { return s == "decibels" || s == "level"; }

struct MixerExposedRecord {
  std::string name;
  float defaultValue = 0;
  std::string group;  // empty: drives no group
  std::string curve = "decibels";
  static void reflect(Fields<MixerExposedRecord>& r) {
    r.dataRecord("an exposed parameter object");
    r.field("name", &MixerExposedRecord::name, nonEmpty, kNonEmpty).required();
    r.field("default", &MixerExposedRecord::defaultValue);
    r.field("group", &MixerExposedRecord::group, nonEmpty, kNonEmpty);
    r.field("curve", &MixerExposedRecord::curve, knownCurve, "\"decibels\" or \"level\"");
  }
};

struct MixerRecord {
  std::vector<MixerGroupRecord> groups;
  std::vector<MixerExposedRecord> exposed;
  static void reflect(Fields<MixerRecord>& r) {
    r.dataRecord("a mixer object");
    r.field("groups", &MixerRecord::groups);
    r.field("exposed", &MixerRecord::exposed);
  }
};

}  // namespace

AudioMixer AudioMixer::fromText(std::string name, const std::string& file, std::string_view text) {
  return fromJson(std::move(name), file, parseDocument(file, text));
}

// The records say what each value is; here the names are tied together: groups and parameters
// used once, parents listed before their children. Names are looked up in tables, so a long file
// costs its length, not its length squared.
AudioMixer AudioMixer::fromJson(std::string name, const std::string& file, const Json& doc) {
  LoadContext ctx;
  ctx.file = file;
  MixerRecord rec;
  Codec<MixerRecord>::load(rec, doc, ctx);
  AudioMixer m = create(std::move(name));
  Data& d = *m.d_;
  // Maps each name to its index in d.groups, so both must grow together.
  std::unordered_map<std::string, int> groupIndex{{"Master", 0}};
  {
    LoadContext::Scope s(ctx, "groups");
    for (size_t i = 0; i < rec.groups.size(); ++i) {
      LoadContext::Scope si(ctx, i);
      MixerGroupRecord& g = rec.groups[i];
      const float db = clampFinite(g.volume, silentDb, 20, 0);
      if (g.name == "Master") {
        // The root is always there; a file may only set its volume.
        if (!g.parent.empty()) ctx.fail("no parent for the \"Master\" group");
        d.groups[0].volumeDb = db;
        continue;
      }
      if (groupIndex.count(g.name)) {
        LoadContext::Scope sn(ctx, "name");
        ctx.fail("a group name not used before (\"" + g.name + "\" is)");
      }
      // Only a group listed earlier can be a parent, so the groups always form a tree.
      int parent = 0;
      if (!g.parent.empty()) {
        auto it = groupIndex.find(g.parent);
        if (it == groupIndex.end()) {
          LoadContext::Scope sp(ctx, "parent");
          ctx.fail("the name of a group listed earlier (no group \"" + g.parent + "\")");
        }
        parent = it->second;
      }
      // The index is taken before the push, so the first listed group gets 1. The name must be
      // copied here before the next line moves it away.
      groupIndex.emplace(g.name, static_cast<int>(d.groups.size()));
      d.groups.push_back({std::move(g.name), parent, db});
    }
  }
  // These views point into rec.exposed, so the names there must not be moved while the loop runs;
  // that is why the push below copies them.
  std::unordered_set<std::string_view> paramNames;
  LoadContext::Scope s(ctx, "exposed");
  for (size_t i = 0; i < rec.exposed.size(); ++i) {
    LoadContext::Scope si(ctx, i);
    const MixerExposedRecord& p = rec.exposed[i];
    if (!paramNames.insert(p.name).second) {
      LoadContext::Scope sn(ctx, "name");
      ctx.fail("a parameter name not used before (\"" + p.name + "\" is)");
    }
    int group = -1;
    if (!p.group.empty()) {
      // All groups are read by now, so a parameter may drive any of them, Master included.
      auto it = groupIndex.find(p.group);
      if (it == groupIndex.end()) {
        LoadContext::Scope sg(ctx, "group");
        ctx.fail("the name of a group (no group \"" + p.group + "\")");
      }
      group = it->second;
    }
    d.params.push_back({p.name, p.defaultValue, p.defaultValue, group, p.curve == "level"});
  }
  return m;
}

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

AudioMixer AudioSystem::mixer(std::string_view name, std::string* error) {
  std::string key(name);
  // Failures are cached like successes: a name that could not be loaded keeps its error and its
  // file is not read again, unless addMixer replaces the entry.
  auto it = mixers_.find(key);
  if (it == mixers_.end()) {
    MixerEntry entry;
    std::string file = engine_.options().contentDir + "/audio/mixers/" + key + ".json";
    std::string text;
    // The name becomes part of a path, so it is checked before anything is read.
    if (!isPlainFileName(name)) {
      entry.error = "mixer name \"" + key + "\" is not a plain file name";
    } else if (!readContentFile(file, text)) {
      entry.error = file + ": cannot be read (no mixer \"" + key + "\")";
    } else {
      try {
        entry.mixer = AudioMixer::fromText(key, file, text);
        // This copy shares its data with the cached entry, so a parameter set through any handle
        // also changes what outputGain returns.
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

void AudioSystem::addMixer(AudioMixer m) {
  if (!m) return;
  auto& entry = mixers_[m.name()];
  // The replaced mixer leaves the lookup order, or its groups would still be found. Handles
  // compare by shared data, so adding the same mixer again just moves it to the end.
  if (entry.mixer) std::erase(mixerOrder_, entry.mixer);
  entry = MixerEntry{m, {}};
  mixerOrder_.push_back(m);
}

float AudioSystem::outputGain(std::string_view outputGroup) const {
  if (outputGroup.empty()) return 1;
  size_t slash = outputGroup.find('/');
  // "UI/Music" splits at the first slash into mixer "UI" and group "Music". A known mixer without
  // that group still gives 1, through groupGain.
  if (slash != std::string_view::npos) {
    std::string_view mixerName = outputGroup.substr(0, slash);
    std::string_view groupName = outputGroup.substr(slash + 1);
    for (const auto& m : mixerOrder_)
      if (m.name() == mixerName) return m.groupGain(groupName);
    return 1;
  }
  // A bare name goes to the earliest mixer in the order that has it. Since each mixer has a
  // Master, "Master" alone means the first one.
  for (const auto& m : mixerOrder_)
    if (m.hasGroup(outputGroup)) return m.groupGain(outputGroup);
  return 1;
}

}  // namespace fl
