// Reading the subjects beyond the log, the scene, keys, fields and texts (scenario.h, EXPECTATION):
// objects that are absent or hidden, placements, the engine's settings, scripts' sequences and
// delayed calls, class data, and the run's analytics events and ad lines.
#include <cmath>
#include <limits>

#include "platform/object.h"
#include "platform/scene.h"
#include "scenario_read.h"

namespace fl::app::read {

namespace {

// The keys given in an object of settings to match, each checked by its own test.
struct SettingKey {
  std::string_view key;
  // A plain function pointer, so the tests in the tables below have to be lambdas without
  // captures.
  bool (*fits)(const Json& v);
  // Completes the failure message when fits returns false, so the two must describe the same
  // range.
  const char* expected;
};

// True for whole numbers from 0 to max. An unsigned value is compared as unsigned, so one above
// the signed range cannot wrap to a negative. max must not be negative, or its cast would become a
// huge limit. With max 30, 30 fits, while 31, -1 and 2.0 do not.
bool wholeNumber(const Json& v, long long max) {
  return v.is_number_integer() && (v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(max)
                                                          : v.get<int64_t>() >= 0 && v.get<int64_t>() <= max);
}

// Checks an object of settings against a table of keys, then stores the whole object as the
// expected value. Keys left out of the object are simply not part of the expectation.
void settings(LoadContext& ctx, const Json& obj, std::string_view key, std::initializer_list<SettingKey> keys,
              Expectation& e) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  std::string names;
  for (const SettingKey& k : keys) names += (names.empty() ? "" : ", ") + std::string(k.key);
  // An empty object is refused because it would ask for nothing.
  if (!v.is_object() || v.empty()) ctx.failFound("an object of one or more of " + names, v);
  for (auto it = v.begin(); it != v.end(); ++it) {
    // A second scope nests the inner key under the outer one, so a failure concerns the single
    // setting rather than the whole object.
    LoadContext::Scope ks(ctx, it.key());
    const SettingKey* k = nullptr;
    for (const SettingKey& c : keys)
      if (c.key == it.key()) k = &c;
    // Must come before the next line, which uses k.
    if (!k) ctx.fail("one of the keys " + names + " (found \"" + it.key() + "\")");
    if (!k->fits(*it)) ctx.failFound(k->expected, *it);
  }
  e.value = v;
}

// [a, b, c, d], each within -1e9..1e9.
Json quad(LoadContext& ctx, const Json& obj, std::string_view key) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  bool ok = v.is_array() && v.size() == 4;
  // ok is part of the loop condition, so elements are not touched when v is not an array of four,
  // and the loop stops at the first bad one.
  for (size_t i = 0; ok && i < 4; ++i) ok = v[i].is_number() && std::fabs(v[i].get<double>()) <= 1e9;
  if (!ok) ctx.failFound("four numbers [left, bottom, width, height], each within -1e9..1e9", v);
  return v;
}

// Sets the tolerance from "approx", or else from byDefault. With no default e.approx stays empty,
// which is distinct from a tolerance of 0.
void approxOf(LoadContext& ctx, const Json& j, Expectation& e, std::optional<double> byDefault = std::nullopt) {
  e.approx = find(j, "approx") ? std::optional<double>(number(ctx, j, "approx", 0, 1e30)) : byDefault;
}

// Reads "type" as componentType does, then also requires it to be a Script or derived from it, as
// sequences and delayed calls belong to scripts.
const TypeInfo& scriptType(LoadContext& ctx, const Json& j) {
  if (!find(j, "type")) ctx.fail("the script's \"type\"");
  const TypeInfo& t = componentType(ctx, j);
  if (!t.isA(Script::staticType())) {
    LoadContext::Scope s(ctx, "type");
    ctx.fail("a script type (" + t.name + " runs no sequences or delayed calls)");
  }
  return t;
}

}  // namespace

// Fills in e for the kinds that expectation does not read itself or hand to serviceSubject. kind
// must already come from oneOf: the last branch does not test it and takes it to be "classData".
// "not" is allowed in each list but was read by the caller.
void worldSubject(LoadContext& ctx, const Json& j, const std::string& kind, Expectation& e) {
  if (kind == "absent") {
    onlyKeys(ctx, j, {"absent", "type", "not"});
    e.kind = Expectation::Kind::Absent;
    // Two forms are accepted: a name path, with "type" optional, or true, with "type" required. So
    // {"absent": true} and {"absent": false, "type": "T"} both fail.
    const Json& a = need(ctx, j, "absent");
    if (a.is_string()) {
      e.subject = string(ctx, j, "absent");
    } else if (!(a.is_boolean() && a.get<bool>())) {
      LoadContext::Scope s(ctx, "absent");
      ctx.failFound("an object's name path, or true with a \"type\" (to ask that it is there, write \"not\": true)", a);
    } else if (!find(j, "type")) {
      ctx.fail("a component \"type\" with \"absent\": true");
    }
    if (find(j, "type")) e.componentType = componentType(ctx, j).name;
  } else if (kind == "hidden") {
    onlyKeys(ctx, j, {"hidden", "not"});
    e.kind = Expectation::Kind::Hidden;
    e.subject = string(ctx, j, "hidden");
  } else if (kind == "position" || kind == "rotation") {
    onlyKeys(ctx, j, {"position", "rotation", "value", "approx", "local", "not"});
    e.kind = kind == "position" ? Expectation::Kind::Position : Expectation::Kind::Rotation;
    // kind doubles as the key that holds the object's path, so one branch serves both subjects.
    e.subject = string(ctx, j, kind);
    Vec3 v = triple(ctx, j, "value");
    // The numbers have passed through triple's 32-bit floats, so 0.1 is stored as the nearest
    // float, not as the double that was written.
    e.value = Json::array({v.x, v.y, v.z});
    // These two subjects always carry a tolerance: 0.001 for a position and 0.01 for a rotation
    // unless "approx" says otherwise.
    approxOf(ctx, j, e, kind == "position" ? 0.001 : 0.01);
    if (find(j, "local")) e.local = boolean(ctx, j, "local");
  } else if (kind == "rect") {
    onlyKeys(ctx, j, {"rect", "value", "approx", "not"});
    e.kind = Expectation::Kind::Rect;
    e.subject = string(ctx, j, "rect");
    e.value = quad(ctx, j, "value");
    approxOf(ctx, j, e, 0.01);
  } else if (kind == "timeScale") {
    onlyKeys(ctx, j, {"timeScale", "approx", "not"});
    e.kind = Expectation::Kind::TimeScale;
    e.value = floatNumber(ctx, j, "timeScale", 0, 100);
    // No default here, so e.approx stays empty unless the scenario gives it.
    approxOf(ctx, j, e);
  } else if (kind == "quality") {
    onlyKeys(ctx, j, {"quality", "not"});
    e.kind = Expectation::Kind::Quality;
    settings(ctx, j, "quality",
             {{"level", [](const Json& v) { return wholeNumber(v, 1000); }, "a whole number from 0 to 1000"},
              {"name", [](const Json& v) { return v.is_string(); }, "a string"},
              {"shadows", [](const Json& v) { return v.is_boolean(); }, "true or false"},
              {"pixelLightCount", [](const Json& v) { return wholeNumber(v, 1000000); }, "a whole number from 0"},
              {"masterTextureLimit", [](const Json& v) { return wholeNumber(v, 30); }, "a whole number from 0 to 30"}},
             e);
  } else if (kind == "mixer") {
    onlyKeys(ctx, j, {"mixer", "parameter", "value", "approx", "not"});
    e.kind = Expectation::Kind::Mixer;
    e.subject = string(ctx, j, "mixer");
    // The name must be a plain file name, so anything isPlainFileName refuses is reported here,
    // before the parameter is read.
    if (!isPlainFileName(e.subject)) {
      LoadContext::Scope s(ctx, "mixer");
      ctx.failFound("a mixer's name (a file name of content/audio/mixers without \".json\")", j["mixer"]);
    }
    e.parameter = string(ctx, j, "parameter");
    e.value = floatNumber(ctx, j, "value", -1e6f, 1e6f);
    approxOf(ctx, j, e);
  } else if (kind == "cursor") {
    onlyKeys(ctx, j, {"cursor", "not"});
    e.kind = Expectation::Kind::Cursor;
    settings(ctx, j, "cursor",
             {{"visible", [](const Json& v) { return v.is_boolean(); }, "true or false"},
              {"lockState",
               [](const Json& v) { return v == "none" || v == "locked" || v == "confined"; },
               "\"none\", \"locked\" or \"confined\""},
              {"controlsVisible", [](const Json& v) { return v.is_boolean(); }, "true or false"},
              {"controlsLocked", [](const Json& v) { return v.is_boolean(); }, "true or false"}},
             e);
  } else if (kind == "invoking" || kind == "sequence") {
    onlyKeys(ctx, j, {"invoking", "sequence", "type", "object", "count", "not"});
    e.kind = kind == "invoking" ? Expectation::Kind::Invoking : Expectation::Kind::Sequence;
    e.subject = string(ctx, j, kind);
    const TypeInfo& t = scriptType(ctx, j);
    e.componentType = t.name;
    // Only a delayed call is looked up among the type's methods. A sequence name is taken as
    // given, so a misspelt one is not reported at this point.
    if (kind == "invoking" && !t.method(e.subject)) {
      LoadContext::Scope s(ctx, "invoking");
      ctx.fail("a method of " + t.name + " callable by name (no method \"" + e.subject + "\")");
    }
    if (find(j, "object")) e.object = string(ctx, j, "object");
    if (find(j, "count")) {
      // The key list is shared with "sequence", so "count" gets past onlyKeys and has to be
      // refused here for "invoking".
      if (kind == "invoking") {
        LoadContext::Scope s(ctx, "count");
        ctx.fail("no \"count\" for a delayed call (a method is invoked or not)");
      }
      e.count = static_cast<int>(integer(ctx, j, "count", 0, 1000000));
    }
  } else {
    onlyKeys(ctx, j, {"classData", "value", "approx", "not"});
    e.kind = Expectation::Kind::ClassData;
    // The lookup makes an unknown name fail while the scenario is read, and the qualified name is
    // what gets stored.
    e.subject = classDatum(ctx, j).qualified;
    e.value = need(ctx, j, "value");
    approxOf(ctx, j, e);
  }
}

// Fills in e for "event", "events" and "ad"; any other kind would be read as "ad". "count" stays
// unset when absent, which differs from a count of 0.
void serviceSubject(LoadContext& ctx, const Json& j, const std::string& kind, Expectation& e) {
  if (kind == "event") {
    onlyKeys(ctx, j, {"event", "count", "not"});
    e.kind = Expectation::Kind::Event;
    e.subject = string(ctx, j, "event");
    if (find(j, "count")) e.count = static_cast<int>(integer(ctx, j, "count", 0, INT32_MAX));
  } else if (kind == "events") {
    onlyKeys(ctx, j, {"events", "exactly", "not"});
    e.kind = Expectation::Kind::Events;
    // Has to be read before the list, because it decides whether an empty list is acceptable:
    // {"events": [], "exactly": true} passes, and {"events": []} fails.
    if (find(j, "exactly")) e.exactly = boolean(ctx, j, "exactly");
    const Json& list = need(ctx, j, "events");
    LoadContext::Scope s(ctx, "events");
    if (!list.is_array() || (list.empty() && !e.exactly))
      ctx.failFound(e.exactly ? "a list of event names" : "a non-empty list of event names", list);
    for (size_t i = 0; i < list.size(); ++i) {
      // The scope takes the index, so a bad name is reported by its place in the list.
      LoadContext::Scope is(ctx, i);
      if (!list[i].is_string() || list[i].get_ref<const std::string&>().empty())
        ctx.failFound("an event's name", list[i]);
      // Order and duplicates are kept as written.
      e.names.push_back(list[i].get<std::string>());
    }
  } else {
    onlyKeys(ctx, j, {"ad", "contains", "count", "not"});
    e.kind = Expectation::Kind::Ad;
    e.subject = string(ctx, j, "ad");
    if (find(j, "contains")) e.contains = boolean(ctx, j, "contains");
    if (find(j, "count")) e.count = static_cast<int>(integer(ctx, j, "count", 0, INT32_MAX));
  }
}

}  // namespace fl::app::read
