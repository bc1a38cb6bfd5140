// Mixers: groups, exposed parameters, their files and the engine's mixer library.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>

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

const AudioMixer::Param* AudioMixer::param(std::string_view name) const {
  if (!d_) return nullptr;
  for (const auto& p : d_->params)
    if (p.name == name) return &p;
  return nullptr;
}

bool AudioMixer::addGroup(std::string name, std::string parent, float volumeDb) {
  if (!d_ || name.empty() || group(name) >= 0) return false;
  int p = group(parent.empty() ? "Master" : parent);
  if (p < 0) return false;
  d_->groups.push_back({std::move(name), p, clampFinite(volumeDb, silentDb, 20, 0)});
  return true;
}

bool AudioMixer::hasGroup(std::string_view name) const { return group(name) >= 0; }

float AudioMixer::groupVolumeDb(std::string_view name) const {
  int g = group(name);
  if (g < 0) return 0;
  for (const auto& p : d_->params)
    if (p.group == g) return std::clamp(p.value, silentDb, 20.0f);
  return d_->groups[static_cast<size_t>(g)].volumeDb;
}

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
  int g = -1;
  if (!drivesGroup.empty()) {
    g = group(drivesGroup);
    if (g < 0) return false;
  }
  d_->params.push_back({std::move(name), defaultValue, defaultValue, g});
  return true;
}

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
        m.d_->groups[0].volumeDb = std::clamp(db, silentDb, 20.0f);
        continue;
      }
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
  auto it = mixers_.find(key);
  if (it == mixers_.end()) {
    MixerEntry entry;
    std::string file = engine_.options().contentDir + "/audio/mixers/" + key + ".json";
    std::string text;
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

void AudioSystem::addMixer(AudioMixer m) {
  if (!m) return;
  auto& entry = mixers_[m.name()];
  if (entry.mixer) std::erase(mixerOrder_, entry.mixer);
  entry = MixerEntry{m, {}};
  mixerOrder_.push_back(m);
}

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
