// Clips: names with lengths, and the clip list that gives them.
#include "platform/audio.h"

#include <cmath>

#include "platform/audio_internal.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace fl {

using audio_detail::audioSystem;
using audio_detail::defaultClipLength;

// ---------------------------------------------------------------------------------------------
// Clips

AudioClip AudioClip::named(std::string_view name) {
  // The first lookup with an engine running may read the clip list from disk. With no engine the
  // clip still gets a length, 1 s.
  AudioSystem* a = audioSystem();
  return AudioClip(std::string(name), a ? a->clipLength(name) : defaultClipLength);
}

// The result is complete before it is assigned to v, so input that fails part way leaves v as it
// was.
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
  // A flag tells a missing length from an explicit zero: {"name": "shot", "length": 0} keeps 0,
  // while {"name": "shot"} takes the listed length. This waits for the end of the loop because
  // keys may come in any order.
  if (!haveLength) c.length = AudioClip::named(c.name).length;
  v = std::move(c);
}

void AudioClipList::reflect(Fields<AudioClipList>& r) {
  r.dataRecord("a clip list object");
  r.field("clips", &AudioClipList::clips, [](float s) { return s >= 0; }, "a length of 0 seconds or more").required();
}

AudioClipList AudioClipList::fromText(const std::string& file, std::string_view text) {
  Json doc = parseDocument(file, text);
  LoadContext ctx;
  ctx.file = file;
  AudioClipList list;
  Codec<AudioClipList>::load(list, doc, ctx);
  return list;
}

void AudioSystem::loadClipList() {
  // Set before reading, so a missing or broken file is tried once and not on every lookup.
  clipsLoaded_ = true;
  std::string file = engine_.options().contentDir + "/audio/clips.json";
  std::string text;
  if (!readContentFile(file, text)) return;  // no list: every clip has the default length
  // The whole list is parsed and checked before the first length is stored, so a broken file adds
  // none.
  try {
    // Lengths set in code before the list was read stay.
    for (auto& [k, v] : AudioClipList::fromText(file, text).clips) clipLengths_.try_emplace(k, v);
  } catch (const LoadError& e) {
    Log::error(e.what());
  }
}

float AudioSystem::clipLength(std::string_view name) {
  if (!clipsLoaded_) loadClipList();
  auto it = clipLengths_.find(std::string(name));
  return it == clipLengths_.end() ? defaultClipLength : it->second;
}

void AudioSystem::setClipLength(std::string name, float seconds) {
  // Reading the list first lets the assignment below replace a listed length.
  if (!clipsLoaded_) loadClipList();
  // NaN, infinite and negative lengths are ignored and the earlier length stays.
  if (std::isfinite(seconds) && seconds >= 0) clipLengths_[std::move(name)] = seconds;
}

}  // namespace fl
