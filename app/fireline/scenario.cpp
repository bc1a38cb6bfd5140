#include "scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>

#include "driver.h"
#include "platform/input.h"
#include "platform/reflect.h"
#include "platform/ui.h"

namespace fl::app {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

using Keys = std::initializer_list<std::string_view>;

// A value as one line of JSON. A scenario's strings need not be UTF-8: bad bytes are shown
// replaced, never thrown on.
template <class J>
std::string oneLine(const J& v) {
  return v.dump(-1, ' ', false, J::error_handler_t::replace);
}

std::string joinKeys(Keys keys) {
  std::string s;
  for (auto k : keys) {
    if (!s.empty()) s += ", ";
    s += k;
  }
  return s;
}

void requireObject(LoadContext& ctx, const Json& j, std::string_view what) {
  if (!j.is_object()) ctx.failFound(what, j);
}

// Every key of obj must be one of `allowed`: a misspelt key is a fault, never silently ignored.
void onlyKeys(LoadContext& ctx, const Json& obj, Keys allowed) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) != allowed.end()) continue;
    LoadContext::Scope s(ctx, it.key());
    ctx.fail("one of the keys " + joinKeys(allowed) + " (found \"" + it.key() + "\")");
  }
}

// The one key of obj among `kinds`; a fault when there is none or more than one.
std::string oneOf(LoadContext& ctx, const Json& obj, Keys kinds, std::string_view what) {
  std::string found;
  for (auto k : kinds) {
    if (!obj.contains(k)) continue;
    if (!found.empty()) {
      LoadContext::Scope s(ctx, k);
      ctx.fail(std::string("only one ") + std::string(what) + " (found \"" + found + "\" and \"" + std::string(k) + "\")");
    }
    found = k;
  }
  if (found.empty()) ctx.failFound(std::string(what) + ": one of " + joinKeys(kinds), obj);
  return found;
}

const Json* find(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

double number(LoadContext& ctx, const Json& obj, std::string_view key, double min, double max) {
  LoadContext::Scope s(ctx, key);
  const Json& v = obj.at(key);
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < min || v.get<double>() > max) {
    std::ostringstream range;
    range << "a number from " << min << " to " << max;
    ctx.failFound(range.str(), v);
  }
  return v.get<double>();
}

long long integer(LoadContext& ctx, const Json& obj, std::string_view key, long long min, long long max) {
  LoadContext::Scope s(ctx, key);
  const Json& v = obj.at(key);
  long long n = 0;
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<long long>::max()))
    n = v.get<long long>();
  else if (v.is_number_integer() && !v.is_number_unsigned())
    n = v.get<long long>();
  else
    ctx.failFound("a whole number from " + std::to_string(min) + " to " + std::to_string(max), v);
  if (n < min || n > max) ctx.failFound("a whole number from " + std::to_string(min) + " to " + std::to_string(max), v);
  return n;
}

std::string string(LoadContext& ctx, const Json& obj, std::string_view key, bool allowEmpty = false) {
  LoadContext::Scope s(ctx, key);
  const Json& v = obj.at(key);
  if (!v.is_string() || (!allowEmpty && v.get<std::string>().empty()))
    ctx.failFound(allowEmpty ? "a string" : "a non-empty string", v);
  return v.get<std::string>();
}

bool boolean(LoadContext& ctx, const Json& obj, std::string_view key) {
  LoadContext::Scope s(ctx, key);
  const Json& v = obj.at(key);
  if (!v.is_boolean()) ctx.failFound("true or false", v);
  return v.get<bool>();
}

Vec2 pair(LoadContext& ctx, const Json& obj, std::string_view key) {
  LoadContext::Scope s(ctx, key);
  const Json& v = obj.at(key);
  bool ok = v.is_array() && v.size() == 2;
  for (size_t i = 0; ok && i < 2; ++i) ok = v[i].is_number() && std::fabs(v[i].get<double>()) <= 1e6;
  if (!ok) ctx.failFound("a pair of numbers [x, y], each within -1e6..1e6", v);
  return Vec2(v[0].get<float>(), v[1].get<float>());
}

const TypeInfo& componentType(LoadContext& ctx, const Json& obj, std::string_view key = "type") {
  std::string name = string(ctx, obj, key);
  const TypeInfo* t = Types::find(name);
  if (!t) {
    LoadContext::Scope s(ctx, key);
    ctx.fail("a registered component type (no type \"" + name + "\")");
  }
  return *t;
}

std::string fieldOf(LoadContext& ctx, const Json& obj, std::string_view key, const TypeInfo& type) {
  std::string name = string(ctx, obj, key);
  if (!type.field(name)) {
    LoadContext::Scope s(ctx, key);
    ctx.fail("a field of " + type.name + " (no field \"" + name + "\")");
  }
  return name;
}

std::optional<Prefs::Type> prefTypeFromName(std::string_view n) {
  if (n == "int") return Prefs::Type::Int;
  if (n == "float") return Prefs::Type::Float;
  if (n == "string") return Prefs::Type::String;
  return std::nullopt;
}

// A stored value of the given type, or a fault at the current path.
void checkPrefValue(LoadContext& ctx, Prefs::Type type, const Json& v) {
  switch (type) {
    case Prefs::Type::Int:
      if (!v.is_number_integer() ||
          (v.is_number_unsigned() ? v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)
                                  : (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)))
        ctx.failFound("a 32-bit whole number for an int key", v);
      break;
    case Prefs::Type::Float:
      if (!v.is_number() || !(std::fabs(v.get<double>()) <= std::numeric_limits<float>::max()))
        ctx.failFound("a number within the range of a 32-bit float for a float key", v);
      break;
    case Prefs::Type::String:
      if (!v.is_string()) ctx.failFound("a string for a string key", v);
      break;
  }
}

Expectation parseExpectation(LoadContext& ctx, const Json& j) {
  requireObject(ctx, j, "an expectation such as {\"scene\": 1}");
  Expectation e;
  std::string kind = oneOf(ctx, j, {"log", "scene", "pref", "field", "text", "noErrors"}, "expectation subject");
  if (find(j, "not")) e.negate = boolean(ctx, j, "not");
  if (kind == "log") {
    onlyKeys(ctx, j, {"log", "contains", "level", "count", "not"});
    e.kind = Expectation::Kind::Log;
    e.subject = string(ctx, j, "log", true);
    if (find(j, "contains")) e.contains = boolean(ctx, j, "contains");
    if (find(j, "count")) e.count = static_cast<int>(integer(ctx, j, "count", 0, INT32_MAX));
    if (find(j, "level")) {
      std::string l = string(ctx, j, "level");
      LoadContext::Scope s(ctx, "level");
      if (l == "info") e.level = LogLevel::Info;
      else if (l == "warning") e.level = LogLevel::Warning;
      else if (l == "error") e.level = LogLevel::Error;
      else ctx.failFound("info, warning or error", j.at("level"));
    }
  } else if (kind == "scene") {
    onlyKeys(ctx, j, {"scene", "not"});
    e.kind = Expectation::Kind::Scene;
    e.scene = static_cast<int>(integer(ctx, j, "scene", -1, 1 << 20));
  } else if (kind == "pref") {
    onlyKeys(ctx, j, {"pref", "type", "value", "approx", "not"});
    e.kind = Expectation::Kind::Pref;
    e.subject = string(ctx, j, "pref");
    if (find(j, "type")) {
      std::string t = string(ctx, j, "type");
      e.prefType = prefTypeFromName(t);
      LoadContext::Scope s(ctx, "type");
      if (!e.prefType) ctx.failFound("int, float or string", j.at("type"));
    }
    if (const Json* v = find(j, "value")) {
      LoadContext::Scope s(ctx, "value");
      if (!e.prefType) {
        if (v->is_number_integer()) e.prefType = Prefs::Type::Int;
        else if (v->is_number()) e.prefType = Prefs::Type::Float;
        else if (v->is_string()) e.prefType = Prefs::Type::String;
        else ctx.failFound("a number or a string", *v);
      }
      checkPrefValue(ctx, *e.prefType, *v);
      e.value = *v;
    }
    if (find(j, "approx")) e.approx = number(ctx, j, "approx", 0, 1e30);
    if (e.approx && e.prefType != Prefs::Type::Float) {
      LoadContext::Scope s(ctx, "approx");
      ctx.fail("approx only with a float value");
    }
  } else if (kind == "field") {
    onlyKeys(ctx, j, {"field", "type", "object", "value", "approx", "not"});
    e.kind = Expectation::Kind::Field;
    if (!find(j, "type")) ctx.fail("a component \"type\" for the field");
    const TypeInfo& t = componentType(ctx, j);
    e.componentType = t.name;
    e.subject = fieldOf(ctx, j, "field", t);
    if (find(j, "object")) e.object = string(ctx, j, "object");
    if (!find(j, "value")) ctx.fail("the field's expected \"value\"");
    e.value = j.at("value");
    if (find(j, "approx")) e.approx = number(ctx, j, "approx", 0, 1e30);
  } else if (kind == "text") {
    onlyKeys(ctx, j, {"text", "value", "contains", "not"});
    e.kind = Expectation::Kind::Text;
    e.subject = string(ctx, j, "text");
    if (!find(j, "value")) ctx.fail("the text's expected \"value\"");
    e.value = string(ctx, j, "value", true);
    if (find(j, "contains")) e.contains = boolean(ctx, j, "contains");
  } else {
    onlyKeys(ctx, j, {"noErrors", "not"});
    e.kind = Expectation::Kind::NoErrors;
    if (!boolean(ctx, j, "noErrors")) {
      LoadContext::Scope s(ctx, "noErrors");
      ctx.fail("true (to ask for errors, write \"not\": true)");
    }
  }
  return e;
}

InputAction parseInput(LoadContext& ctx, const Json& j) {
  requireObject(ctx, j, "an input such as {\"key\": \"space\", \"frames\": 3}");
  InputAction in;
  std::string control = oneOf(ctx, j,
                              {"key", "button", "mouseButton", "touchButton", "axis", "stick", "look", "mouseDelta",
                               "scroll", "mousePosition", "releaseAll"},
                              "input control");
  auto framesOf = [&] { return static_cast<int>(integer(ctx, j, "frames", 1, 1 << 24)); };
  if (control == "key" || control == "button" || control == "mouseButton" || control == "touchButton") {
    onlyKeys(ctx, j, {"key", "button", "mouseButton", "touchButton", "frames", "release"});
    if (control == "key") {
      in.control = InputAction::Control::Key;
      in.name = string(ctx, j, "key");
      if (keyFromName(in.name) == Key::None) {
        LoadContext::Scope s(ctx, "key");
        ctx.failFound("a key name such as \"space\", \"a\", \"left shift\" or \"f1\"", j.at("key"));
      }
    } else if (control == "button") {
      in.control = InputAction::Control::Button;
      in.name = string(ctx, j, "button");
    } else if (control == "touchButton") {
      in.control = InputAction::Control::TouchButton;
      in.name = string(ctx, j, "touchButton");
    } else {
      in.control = InputAction::Control::MouseButton;
      in.mouseButton = static_cast<int>(integer(ctx, j, "mouseButton", 0, 2));
    }
    bool release = find(j, "release") && boolean(ctx, j, "release");
    if (find(j, "frames")) {
      if (release) {
        LoadContext::Scope s(ctx, "release");
        ctx.fail("either \"frames\" (hold) or \"release\", not both");
      }
      in.mode = InputAction::Mode::Hold;
      in.frames = framesOf();
    } else {
      in.mode = release ? InputAction::Mode::Release : InputAction::Mode::Press;
    }
  } else if (control == "axis") {
    onlyKeys(ctx, j, {"axis", "value", "delta", "frames"});
    in.control = InputAction::Control::Axis;
    in.name = string(ctx, j, "axis");
    std::string how = oneOf(ctx, j, {"value", "delta"}, "axis change");
    in.value = static_cast<float>(number(ctx, j, how, -1e6, 1e6));
    if (how == "delta") {
      in.mode = InputAction::Mode::Delta;
      if (find(j, "frames")) {
        LoadContext::Scope s(ctx, "frames");
        ctx.fail("no \"frames\" with a delta (a delta counts for one frame)");
      }
    } else if (find(j, "frames")) {
      in.mode = InputAction::Mode::Hold;
      in.frames = framesOf();
    } else {
      in.mode = InputAction::Mode::Set;
    }
  } else if (control == "stick") {
    onlyKeys(ctx, j, {"stick", "value", "frames"});
    in.control = InputAction::Control::Stick;
    in.name = string(ctx, j, "stick");
    if (!find(j, "value")) ctx.fail("the stick's \"value\" [x, y]");
    in.vec = pair(ctx, j, "value");
    if (find(j, "frames")) {
      in.mode = InputAction::Mode::Hold;
      in.frames = framesOf();
    } else {
      in.mode = InputAction::Mode::Set;
    }
  } else if (control == "look" || control == "mouseDelta" || control == "mousePosition") {
    onlyKeys(ctx, j, {"look", "mouseDelta", "mousePosition"});
    in.control = control == "look" ? InputAction::Control::Look
                 : control == "mouseDelta" ? InputAction::Control::MouseDelta
                                           : InputAction::Control::MousePosition;
    in.vec = pair(ctx, j, control);
    in.mode = control == "mousePosition" ? InputAction::Mode::Set : InputAction::Mode::Delta;
  } else if (control == "scroll") {
    onlyKeys(ctx, j, {"scroll"});
    in.control = InputAction::Control::Scroll;
    in.mode = InputAction::Mode::Delta;
    in.value = static_cast<float>(number(ctx, j, "scroll", -1e6, 1e6));
  } else {
    onlyKeys(ctx, j, {"releaseAll"});
    in.control = InputAction::Control::ReleaseAll;
    if (!boolean(ctx, j, "releaseAll")) {
      LoadContext::Scope s(ctx, "releaseAll");
      ctx.fail("true");
    }
  }
  return in;
}

bool argFitsMethod(ArgKind want, ArgKind given) {
  return want == given || (want == ArgKind::Float && given == ArgKind::Int);
}

Step parseStep(LoadContext& ctx, const Json& j, size_t index) {
  requireObject(ctx, j, "a step such as {\"wait\": {\"seconds\": 1}}");
  Step st;
  st.index = index;
  st.json = j;
  st.text = oneLine(j);
  onlyKeys(ctx, j, {"wait", "call", "click", "input", "set", "expect", "note", "screenshot"});
  std::string kind = oneOf(ctx, j, {"wait", "call", "click", "input", "set", "expect", "screenshot"}, "step kind");
  if (find(j, "note")) string(ctx, j, "note", true);
  LoadContext::Scope s(ctx, kind);
  const Json& body = j.at(kind);

  if (kind == "wait") {
    requireObject(ctx, body, "a wait such as {\"seconds\": 1}");
    std::string how = oneOf(ctx, body, {"seconds", "frames", "untilScene", "until"}, "wait");
    if (how == "seconds" || how == "frames") {
      onlyKeys(ctx, body, {"seconds", "frames"});
    } else {
      onlyKeys(ctx, body, {"untilScene", "until", "timeout"});
      if (find(body, "timeout")) st.timeout = number(ctx, body, "timeout", 0, 1e6);
    }
    if (how == "seconds") {
      st.kind = Step::Kind::WaitSeconds;
      st.seconds = number(ctx, body, "seconds", 0, 1e6);
    } else if (how == "frames") {
      st.kind = Step::Kind::WaitFrames;
      st.frames = integer(ctx, body, "frames", 0, 100000000);
    } else if (how == "untilScene") {
      st.kind = Step::Kind::WaitScene;
      st.scene = static_cast<int>(integer(ctx, body, "untilScene", 0, 1 << 20));
    } else {
      st.kind = Step::Kind::WaitUntil;
      LoadContext::Scope u(ctx, "until");
      st.expect = parseExpectation(ctx, body.at("until"));
    }
  } else if (kind == "call") {
    requireObject(ctx, body, "a call such as {\"type\": \"DemoRotator\", \"method\": \"Reverse\"}");
    onlyKeys(ctx, body, {"type", "method", "arg", "object"});
    st.kind = Step::Kind::Call;
    const TypeInfo& t = componentType(ctx, body);
    st.componentType = t.name;
    st.member = string(ctx, body, "method");
    const MethodInfo* m = t.method(st.member);
    if (!m) {
      LoadContext::Scope ms(ctx, "method");
      ctx.fail("a method of " + t.name + " callable by name (no method \"" + st.member + "\")");
    }
    Arg a;
    if (const Json* arg = find(body, "arg")) {
      LoadContext::Scope as(ctx, "arg");
      bool floatOk = !arg->is_number_float() || std::fabs(arg->get<double>()) <= std::numeric_limits<float>::max();
      if (!floatOk || !Arg::fromJson(*arg, a))
        ctx.failFound("an argument: a number within 32-bit range, a string, a bool or null", *arg);
      st.arg = *arg;
    }
    if (!argFitsMethod(m->arg, a.kind)) {
      LoadContext::Scope as(ctx, "arg");
      ctx.fail(std::string(argKindName(m->arg)) + " for " + t.name + "." + st.member + " (given " +
               argKindName(a.kind) + ")");
    }
    if (find(body, "object")) st.object = string(ctx, body, "object");
  } else if (kind == "click") {
    st.kind = Step::Kind::Click;
    if (body.is_string()) {
      if (body.get<std::string>().empty()) ctx.failFound("an object's name path", body);
      st.object = body.get<std::string>();
    } else {
      requireObject(ctx, body, "an object's name path, or {\"object\": PATH, \"taken\": true}");
      onlyKeys(ctx, body, {"object", "taken"});
      if (!find(body, "object")) ctx.fail("the \"object\" to click");
      st.object = string(ctx, body, "object");
      if (find(body, "taken")) st.taken = boolean(ctx, body, "taken");
    }
  } else if (kind == "input") {
    st.kind = Step::Kind::Input;
    st.input = parseInput(ctx, body);
  } else if (kind == "set") {
    requireObject(ctx, body, "a set such as {\"type\": \"DemoRotator\", \"field\": \"useUnscaledTime\", \"value\": true}");
    onlyKeys(ctx, body, {"type", "field", "value", "object"});
    st.kind = Step::Kind::Set;
    const TypeInfo& t = componentType(ctx, body);
    st.componentType = t.name;
    st.member = fieldOf(ctx, body, "field", t);
    if (!find(body, "value")) ctx.fail("the field's new \"value\"");
    st.arg = body.at("value");
    if (find(body, "object")) st.object = string(ctx, body, "object");
  } else if (kind == "screenshot") {
    st.kind = Step::Kind::Screenshot;
    st.object = body.is_string() ? body.get<std::string>() : std::string();
    // A bare file name: a scenario never says where on the disk the window writes.
    bool plain = st.object.size() > 4 && st.object.size() <= 100 && st.object.ends_with(".png") && st.object[0] != '.' &&
                 std::all_of(st.object.begin(), st.object.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
                 });
    if (!plain) ctx.failFound("a file name such as \"menu.png\" (letters, digits, _ - . only)", body);
  } else {
    st.kind = Step::Kind::Expect;
    st.expect = parseExpectation(ctx, body);
  }
  return st;
}

// ---------------------------------------------------------------------------------------------
// Checking

struct Outcome {
  bool ok = true;
  bool interrupted = false;
  bool subjectMissing = false;  // the thing to check is not there: a failure even under "not"
  std::string expected;
  std::string found;
  static Outcome pass() { return {}; }
  static Outcome fail(std::string expected, std::string found) {
    Outcome o;
    o.ok = false;
    o.expected = std::move(expected);
    o.found = std::move(found);
    return o;
  }
};

std::string inQuotes(std::string_view s) { return "\"" + Transcript::escape(s) + "\""; }

bool numbersMatch(double a, double b, std::optional<double> approx) {
  if (approx) return std::fabs(a - b) <= *approx;
  // Most fields are 32-bit floats: 0.1 in a scenario must match the float 0.1 read back.
  return a == b || static_cast<float>(a) == static_cast<float>(b);
}

bool jsonMatches(const Json& want, const Json& got, std::optional<double> approx) {
  if (want.is_number() && got.is_number()) return numbersMatch(want.get<double>(), got.get<double>(), approx);
  if (want.is_array() && got.is_array()) {
    if (want.size() != got.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
      if (!jsonMatches(want[i], got[i], approx)) return false;
    return true;
  }
  if (want.is_object() && got.is_object()) {
    if (want.size() != got.size()) return false;
    for (auto it = want.begin(); it != want.end(); ++it) {
      auto g = got.find(it.key());
      if (g == got.end() || !jsonMatches(*it, *g, approx)) return false;
    }
    return true;
  }
  return want == got;
}

std::string describePref(const Prefs::Entry& e) {
  switch (e.type) {
    case Prefs::Type::Int: return "int " + std::to_string(e.i);
    case Prefs::Type::Float: return "float " + formatFloat(e.f);
    case Prefs::Type::String: return "string " + inQuotes(e.s);
  }
  return "?";
}

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

class Runner {
 public:
  Runner(Session& s, double limit) : s_(s), limit_(limit) {}

  Outcome check(const Expectation& e) {
    Outcome o = checkPlain(e);
    if (!e.negate) return o;
    if (o.ok) return Outcome::fail("not " + o.expected, o.found);
    if (o.subjectMissing) return o;
    return Outcome::pass();
  }

  Outcome execute(const Step& st) {
    Engine& e = s_.engine();
    switch (st.kind) {
      case Step::Kind::WaitSeconds: {
        const double target = e.time().time + st.seconds;
        // Half a frame of slack: frame times are 32-bit floats, so 0.7 s may add up to 0.69999.
        while (e.time().time < target - 0.5 * s_.options().dt * e.time().timeScale) {
          Outcome o = advance();
          if (!o.ok) return o;
        }
        return Outcome::pass();
      }
      case Step::Kind::WaitFrames:
        for (long long i = 0; i < st.frames; ++i) {
          Outcome o = advance();
          if (!o.ok) return o;
        }
        return Outcome::pass();
      case Step::Kind::WaitScene:
      case Step::Kind::WaitUntil: {
        Expectation sceneCheck;
        sceneCheck.kind = Expectation::Kind::Scene;
        sceneCheck.scene = st.scene;
        const Expectation& cond = st.kind == Step::Kind::WaitScene ? sceneCheck : st.expect;
        const double deadline = s_.now() + st.timeout;
        while (true) {
          Outcome o = check(cond);
          if (o.ok) return o;
          if (s_.now() + 0.5 * s_.options().dt > deadline)
            return Outcome::fail(o.expected + " within " + Transcript::seconds(st.timeout) + " s", o.found);
          Outcome a = advance();
          if (!a.ok) return a;
        }
      }
      case Step::Kind::Call: {
        Component* c = target(st.componentType, st.object);
        if (!c) return missing(st.componentType, st.object);
        Arg a;
        Arg::fromJson(st.arg, a);
        if (!callMethod(*c, st.member, a)) return Outcome::fail("a call of " + st.componentType + "." + st.member, "the call was refused (see the log)");
        return Outcome::pass();
      }
      case Step::Kind::Set: {
        Component* c = target(st.componentType, st.object);
        if (!c) return missing(st.componentType, st.object);
        std::string why;
        if (!setField(*c, st.member, st.arg, &why))
          return Outcome::fail(st.componentType + "." + st.member + " set to " + oneLine(st.arg), why);
        return Outcome::pass();
      }
      case Step::Kind::Click: {
        bool taken = false;
        if (!s_.clickObject(st.object, taken)) return Outcome::fail("an object at " + inQuotes(st.object), "nothing there");
        if (st.taken && *st.taken != taken)
          return Outcome::fail(std::string("the press ") + (*st.taken ? "taken" : "ignored"),
                               std::string("it was ") + (taken ? "taken" : "ignored"));
        return Outcome::pass();
      }
      case Step::Kind::Input:
        return applyInput(st.input);
      case Step::Kind::Expect:
        return check(st.expect);
      case Step::Kind::Screenshot:
        for (RunObserver* o : s_.observers())
          if (std::string why = o->screenshot(s_, st.object); !why.empty())
            return Outcome::fail("the screenshot " + inQuotes(st.object) + " written", why);
        return Outcome::pass();
    }
    return Outcome::pass();
  }

 private:
  // One frame, unless the run cannot go on.
  Outcome advance() {
    if (s_.interrupted()) {
      Outcome o = Outcome::fail("the run to go on", "interrupted");
      o.interrupted = true;
      return o;
    }
    if (s_.quitRequested()) return Outcome::fail("the game still running", "it quit at t=" + Transcript::seconds(quitAt()));
    if (s_.now() + 0.5 * s_.options().dt > limit_)
      return Outcome::fail("the scenario done within " + Transcript::seconds(limit_) + " s (--seconds)",
                           "the limit was reached at t=" + Transcript::seconds(s_.now()));
    s_.frame();
    if (s_.quitRequested() && !quitAt_) quitAt_ = s_.now();
    return Outcome::pass();
  }
  double quitAt() const { return quitAt_.value_or(s_.now()); }

  Component* target(const std::string& type, const std::string& object) {
    Engine& e = s_.engine();
    if (object.empty()) return e.findObjectOfTypeName(type);
    SceneObject* o = findObject(e, object, false);
    const TypeInfo* t = Types::find(type);
    return o && t ? findComponentOfType(*o, *t) : nullptr;
  }
  Outcome missing(const std::string& type, const std::string& object) {
    if (object.empty()) return Outcome::fail("an active " + type, "none");
    if (!findObject(s_.engine(), object, false)) return Outcome::fail("an active object at " + inQuotes(object), "none");
    return Outcome::fail("a " + type + " on " + inQuotes(object), "none");
  }

  Outcome checkPlain(const Expectation& e) {
    Engine& en = s_.engine();
    switch (e.kind) {
      case Expectation::Kind::Log: {
        std::string what = (e.count ? std::to_string(*e.count) + " log line(s) " : std::string("a log line ")) +
                           (e.contains ? "containing " : "") + inQuotes(e.subject) +
                           (e.level ? std::string(" at level ") + levelName(*e.level) : "");
        const auto& lines = s_.logLines();
        int hits = 0;
        const SeenLogLine* first = nullptr;
        for (const SeenLogLine& l : lines) {
          if (e.level && l.level != *e.level) continue;
          bool hit = e.contains ? l.text.find(e.subject) != std::string::npos : l.text == e.subject;
          if (!hit) continue;
          ++hits;
          if (!first) first = &l;
        }
        if (e.count || first) {
          bool ok = e.count ? hits == *e.count : true;
          Outcome o = ok ? Outcome::pass() : Outcome::fail("", "");
          o.expected = what;
          o.found = std::to_string(hits) + " such line(s)" +
                    (first ? ", the first at t=" + Transcript::seconds(first->t) + " " + inQuotes(first->text) : "");
          return o;
        }
        std::string found = "no such line among " + std::to_string(lines.size());
        if (!lines.empty()) {
          found += "; the last: ";
          size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
          for (size_t i = from; i < lines.size(); ++i) found += (i > from ? ", " : "") + inQuotes(lines[i].text);
        }
        return Outcome::fail(what, found);
      }
      case Expectation::Kind::Scene: {
        int active = en.scenes().activeSceneIndex();
        std::string found = active < 0 ? "no active scene" : "active scene " + std::to_string(active);
        if (const SceneInfo* i = active >= 0 ? en.scenes().info(active) : nullptr) found += " (" + i->name + ")";
        Outcome o = active == e.scene ? Outcome::pass() : Outcome::fail("", found);
        o.expected = "active scene " + std::to_string(e.scene);
        o.found = found;
        return o;
      }
      case Expectation::Kind::Pref: {
        std::string what = "key " + inQuotes(e.subject);
        if (e.prefType) what += std::string(" of type ") + toString(*e.prefType);
        if (e.value) {
          what += " = " + (e.value->is_string() ? inQuotes(e.value->get<std::string>()) : oneLine(*e.value));
          if (e.approx) what += " (within " + formatFloat(static_cast<float>(*e.approx)) + ")";
        }
        std::optional<Prefs::Entry> entry;
        for (const Prefs::Entry& x : en.prefs().entries())
          if (x.key == e.subject) entry = x;
        if (!entry) return Outcome::fail(what, "no such key");
        std::string found = "key " + inQuotes(entry->key) + " = " + describePref(*entry);
        bool ok = !e.prefType || entry->type == *e.prefType;
        if (ok && e.value) {
          switch (entry->type) {
            case Prefs::Type::Int: ok = e.value->get<int64_t>() == entry->i; break;
            case Prefs::Type::Float: ok = numbersMatch(e.value->get<double>(), entry->f, e.approx); break;
            case Prefs::Type::String: ok = e.value->get<std::string>() == entry->s; break;
          }
        }
        Outcome o = ok ? Outcome::pass() : Outcome::fail("", "");
        o.expected = what;
        o.found = found;
        return o;
      }
      case Expectation::Kind::Field: {
        std::string what = e.componentType + "." + e.subject + " = " + oneLine(*e.value);
        if (e.approx) what += " (within " + oneLine(Json(*e.approx)) + ")";
        if (!e.object.empty()) what += " on " + inQuotes(e.object);
        Component* c = target(e.componentType, e.object);
        if (!c) {
          Outcome o = missing(e.componentType, e.object);
          o.expected = what;
          return negateProof(o);
        }
        Json got;
        if (!getField(*c, e.subject, got)) return negateProof(Outcome::fail(what, "the field cannot be read"));
        Outcome o = jsonMatches(*e.value, got, e.approx) ? Outcome::pass() : Outcome::fail("", "");
        o.expected = what;
        o.found = e.componentType + "." + e.subject + " = " + oneLine(got);
        return o;
      }
      case Expectation::Kind::Text: {
        std::string want = e.value->get<std::string>();
        std::string what = "text " + std::string(e.contains ? "containing " : "") + inQuotes(want) + " at " + inQuotes(e.subject);
        SceneObject* o = findObject(en, e.subject, true);
        if (!o) return negateProof(Outcome::fail(what, "no object there"));
        Text* t = o->getComponent<Text>();
        if (!t) return negateProof(Outcome::fail(what, "the object has no Text"));
        bool ok = e.contains ? t->text.find(want) != std::string::npos : t->text == want;
        Outcome r = ok ? Outcome::pass() : Outcome::fail("", "");
        r.expected = what;
        r.found = "text " + inQuotes(t->text);
        return r;
      }
      case Expectation::Kind::NoErrors: {
        for (const SeenLogLine& l : s_.logLines())
          if (l.level == LogLevel::Error) {
            Outcome o = Outcome::fail("no error in the log", "t=" + Transcript::seconds(l.t) + " error " + inQuotes(l.text));
            return o;
          }
        Outcome o = Outcome::pass();
        o.expected = "no error in the log";
        o.found = "none";
        return o;
      }
    }
    return Outcome::pass();
  }

  // A missing component or object is never what a negated check meant: it stays a failure.
  static Outcome negateProof(Outcome o) {
    o.subjectMissing = true;
    return o;
  }

  Outcome applyInput(const InputAction& in) {
    Input* input = Input::get();
    if (!input) return Outcome::fail("the input system", "no input system in this engine");
    using C = InputAction::Control;
    using M = InputAction::Mode;
    switch (in.control) {
      case C::Key: {
        Key k = keyFromName(in.name);
        if (in.mode == M::Hold) input->holdKey(k, in.frames);
        else if (in.mode == M::Release) input->releaseKey(k);
        else input->pressKey(k);
        break;
      }
      case C::Button:
        if (in.mode == M::Hold) input->holdButton(in.name, in.frames);
        else if (in.mode == M::Release) input->releaseButton(in.name);
        else input->pressButton(in.name);
        break;
      case C::MouseButton:
        if (in.mode == M::Hold) input->holdMouseButton(in.mouseButton, in.frames);
        else if (in.mode == M::Release) input->releaseMouseButton(in.mouseButton);
        else input->pressMouseButton(in.mouseButton);
        break;
      case C::TouchButton:
        if (in.mode == M::Hold) input->holdTouchButton(in.name, in.frames);
        else if (in.mode == M::Release) input->releaseTouchButton(in.name);
        else input->pressTouchButton(in.name);
        break;
      case C::Axis:
        if (in.mode == M::Hold) input->holdAxis(in.name, in.value, in.frames);
        else if (in.mode == M::Delta) input->addAxisDelta(in.name, in.value);
        else input->setAxis(in.name, in.value);
        break;
      case C::Stick:
        if (in.mode == M::Hold) input->holdStick(in.name, in.vec, in.frames);
        else input->setStick(in.name, in.vec);
        break;
      case C::Look: input->addLook(in.vec); break;
      case C::MouseDelta: input->addMouseDelta(in.vec); break;
      case C::Scroll: input->addScroll(in.value); break;
      case C::MousePosition: input->setMousePosition(in.vec); break;
      case C::ReleaseAll: input->releaseAll(); break;
    }
    return Outcome::pass();
  }

  Session& s_;
  double limit_;
  std::optional<double> quitAt_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

Scenario parseScenario(const std::string& file, const Json& doc) {
  LoadContext ctx;
  ctx.file = file;
  Scenario sc;
  sc.file = file;
  requireObject(ctx, doc, "a scenario object {\"steps\": [...]}");
  onlyKeys(ctx, doc, {"description", "content", "options", "steps"});
  if (find(doc, "description")) string(ctx, doc, "description", true);
  if (find(doc, "content")) {
    std::string dir = string(ctx, doc, "content");
    std::filesystem::path p(dir);
    if (p.is_relative()) p = std::filesystem::path(file).parent_path() / p;
    sc.contentDir = p.lexically_normal().string();
  }
  if (const Json* opts = find(doc, "options")) {
    LoadContext::Scope s(ctx, "options");
    requireObject(ctx, *opts, "an object of run options");
    for (auto it = opts->begin(); it != opts->end(); ++it) {
      LoadContext::Scope k(ctx, it.key());
      if (it.key() == "prefs") {
        requireObject(ctx, *it, "an object of keys {\"Coins\": [\"int\", 500]}");
        for (auto p = it->begin(); p != it->end(); ++p) {
          LoadContext::Scope ps(ctx, p.key());
          const Json& v = *p;
          if (!v.is_array() || v.size() != 2 || !v[0].is_string()) ctx.failFound("a [type, value] pair such as [\"int\", 500]", v);
          std::optional<Prefs::Type> type = prefTypeFromName(v[0].get<std::string>());
          if (!type) {
            LoadContext::Scope ts(ctx, 0);
            ctx.failFound("int, float or string", v[0]);
          }
          {
            LoadContext::Scope vs(ctx, 1);
            checkPrefValue(ctx, *type, v[1]);
          }
          Prefs::Entry e;
          e.key = p.key();
          e.type = *type;
          if (*type == Prefs::Type::Int) e.i = static_cast<int>(v[1].get<int64_t>());
          else if (*type == Prefs::Type::Float) e.f = v[1].get<float>();
          else e.s = v[1].get<std::string>();
          sc.prefs.push_back(std::move(e));
        }
        continue;
      }
      const OptionSpec* spec = OptionTable::instance().byKey(it.key());
      if (!spec) {
        std::string known;
        for (auto& o : OptionTable::instance().all())
          if (!o.key.empty()) known += (known.empty() ? "" : ", ") + o.key;
        ctx.fail("a run option: prefs, " + known + " (found \"" + it.key() + "\")");
      }
      RunOptions scratch;
      std::string why = spec->apply(scratch, *it);
      if (!why.empty()) ctx.fail(why.starts_with("expected ") ? why.substr(9) : why);
      sc.options.push_back({spec, *it});
    }
  }
  const Json* steps = find(doc, "steps");
  if (!steps) ctx.fail("a \"steps\" list");
  LoadContext::Scope s(ctx, "steps");
  if (!steps->is_array() || steps->empty()) ctx.failFound("a non-empty list of steps", *steps);
  for (size_t i = 0; i < steps->size(); ++i) {
    LoadContext::Scope is(ctx, i);
    sc.steps.push_back(parseStep(ctx, (*steps)[i], i));
  }
  return sc;
}

Scenario loadScenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LoadError(path, "/", "expected a readable scenario file (" + std::string(std::strerror(errno)) + ")");
  std::stringstream text;
  text << in.rdbuf();
  Json doc;
  try {
    doc = Json::parse(text.str());
  } catch (const Json::exception& e) {
    std::string what = e.what();
    if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    throw LoadError(path, "/", "expected valid JSON (" + what + ")");
  }
  Scenario sc = parseScenario(path, doc);
  // Shown as written: the parsed form sorts keys, which reads oddly in a failure message.
  auto ordered = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (ordered.is_object() && ordered.contains("steps") && ordered["steps"].is_array() &&
      ordered["steps"].size() == sc.steps.size())
    for (size_t i = 0; i < sc.steps.size(); ++i) sc.steps[i].text = oneLine(ordered["steps"][i]);
  return sc;
}

int runScenario(const Scenario& sc, const std::vector<GivenOption>& commandLine, std::ostream& out,
                std::ostream& err, const std::vector<RunObserver*>& observers) {
  RunOptions opts;
  if (!sc.contentDir.empty()) opts.contentDir = sc.contentDir;
  std::string error;
  if (!applyOptions(sc.options, opts, error) || !applyOptions(commandLine, opts, error)) {
    err << "fireline run: " << error << "\n";
    return 2;
  }
  const double limit = opts.seconds.value_or(600.0);

  Session session(opts, out, err);
  for (RunObserver* o : observers) session.addObserver(o);
  if (!session.start(sc.prefs)) return 2;
  Runner runner(session, limit);
  for (const Step& st : sc.steps) {
    session.transcript().line("step", std::to_string(st.index) + " " + st.text);
    Outcome o = runner.execute(st);
    if (o.ok) continue;
    if (o.interrupted) {
      session.finish("interrupted");
      return 130;
    }
    session.transcript().line("fail", "step " + std::to_string(st.index));
    err << "fireline run: " << sc.file << ": step " << st.index << " failed: " << st.text << "\n"
        << "  expected: " << o.expected << "\n"
        << "  found:    " << o.found << "\n";
    if (!session.options().log) {
      const auto& lines = session.logLines();
      size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
      if (from < lines.size()) err << "  last log lines:\n";
      for (size_t i = from; i < lines.size(); ++i)
        err << "    t=" << Transcript::seconds(lines[i].t) << " " << Transcript::escape(lines[i].text) << "\n";
    }
    session.finish("failed");
    return 1;
  }
  session.finish("ok");
  return 0;
}

int runScenarioCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl;
  std::string error;
  if (!parseCommandLine(args, true, cl, error)) {
    err << "fireline run: " << error << "\n";
    OptionTable::instance().usage(err);
    return 2;
  }
  if (cl.scenario.empty()) {
    err << "fireline run: --scenario FILE.json is needed\n";
    OptionTable::instance().usage(err);
    return 2;
  }
  Scenario sc;
  try {
    sc = loadScenario(cl.scenario);
  } catch (const LoadError& e) {
    err << "fireline run: " << e.what() << "\n";
    return 2;
  }
  return runScenario(sc, cl.options, out, err);
}

}  // namespace fl::app
