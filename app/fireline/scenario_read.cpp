// Reading a scenario file: the document, its options and preset keys, and its steps.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "scenario_read.h"
#include "scenario_text.h"

namespace fl::app {

using namespace read;

namespace {

// An integer literal may go to a float method, so 90 works where 90.0 is meant. The reverse is
// refused, and other kinds must be equal.
bool argFitsMethod(ArgKind want, ArgKind given) {
  return want == given || (want == ArgKind::Float && given == ArgKind::Int);
}

// Reads the four forms of wait. The two open-ended ones may carry a timeout; the two fixed ones
// refuse it as an unknown key.
void readWait(LoadContext& ctx, const Json& body, Step& st) {
  requireObject(ctx, body, "a wait such as {\"seconds\": 1}");
  // oneOf refuses a body naming two forms, so the wider key lists below can't let seconds and
  // frames through together.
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
    // The upper bound of 1048576 fits an int, so the cast loses nothing.
    st.scene = static_cast<int>(integer(ctx, body, "untilScene", 0, 1 << 20));
  } else {
    st.kind = Step::Kind::WaitUntil;
    // Adds "until" to the path, so a fault inside the expectation is reported where it stands in
    // the file.
    LoadContext::Scope u(ctx, "until");
    st.expect = expectation(ctx, need(ctx, body, "until"));
  }
}

// Type, method and argument are checked against the registered types while reading, so a misspelt
// call fails before the scenario runs. The type comes first because the method is looked up in it.
void readCall(LoadContext& ctx, const Json& body, Step& st) {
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
  // With no "arg" this stays a default Arg and still goes through the kind check below, so leaving
  // out an argument the method needs is a fault too.
  Arg a;
  if (const Json* arg = find(body, "arg")) {
    LoadContext::Scope as(ctx, "arg");
    // A double such as 1e39 is beyond the largest 32-bit float, about 3.4e38, and is refused
    // before it is converted. Integers skip this test and are left to Arg::fromJson.
    bool floatOk = !arg->is_number_float() || std::fabs(arg->get<double>()) <= std::numeric_limits<float>::max();
    if (!floatOk || !Arg::fromJson(*arg, a))
      ctx.failFound("an argument: a number within 32-bit range, a string, a bool or null", *arg);
    // The step keeps the JSON value; the converted Arg serves the check alone.
    st.arg = *arg;
  }
  if (!argFitsMethod(m->arg, a.kind)) {
    LoadContext::Scope as(ctx, "arg");
    ctx.fail(std::string(argKindName(m->arg)) + " for " + t.name + "." + st.member + " (given " +
             argKindName(a.kind) + ")");
  }
  if (find(body, "object")) st.object = string(ctx, body, "object");
}

// A bare string is the short form and leaves `taken` at its default. It gets its own test for
// emptiness, which string() makes for the object form.
void readClick(LoadContext& ctx, const Json& body, Step& st) {
  st.kind = Step::Kind::Click;
  if (body.is_string()) {
    if (body.get_ref<const std::string&>().empty()) ctx.failFound("an object's name path", body);
    st.object = body.get<std::string>();
    return;
  }
  requireObject(ctx, body, "an object's name path, or {\"object\": PATH, \"taken\": true}");
  onlyKeys(ctx, body, {"object", "taken"});
  st.object = string(ctx, body, "object");
  if (find(body, "taken")) st.taken = boolean(ctx, body, "taken");
}

void readSet(LoadContext& ctx, const Json& body, Step& st) {
  requireObject(ctx, body, "a set such as {\"type\": \"DemoRotator\", \"field\": \"useUnscaledTime\", \"value\": true}");
  // Must come before onlyKeys: the run's settings use other keys, which the list below would
  // refuse.
  if (runSetting(ctx, body, st)) return;
  onlyKeys(ctx, body, {"type", "field", "value", "object"});
  st.kind = Step::Kind::Set;
  const TypeInfo& t = componentType(ctx, body);
  st.componentType = t.name;
  st.member = fieldOf(ctx, body, "field", t);
  // The value is kept as written; nothing here compares it with the field's type.
  st.arg = need(ctx, body, "value");
  if (find(body, "object")) st.object = string(ctx, body, "object");
}

void readScreenshot(LoadContext& ctx, const Json& body, Step& st) {
  st.kind = Step::Kind::Screenshot;
  // A body that isn't a string becomes an empty name, which fails the length test below and ends
  // in the same fault.
  st.object = body.is_string() ? body.get<std::string>() : std::string();
  // A bare file name: a scenario never says where on the disk the window writes.
  bool plain = st.object.size() > 4 && st.object.size() <= 100 && st.object.ends_with(".png") && st.object[0] != '.' &&
               std::all_of(st.object.begin(), st.object.end(), [](char c) {
                 // The ranges are spelt out so the result doesn't depend on the locale. Slashes,
                 // backslashes and colons fall outside them, so the name can't hold a folder or a
                 // drive.
                 return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
               });
  if (!plain) ctx.failFound("a file name such as \"menu.png\" (letters, digits, _ - . only)", body);
}

Step readStep(LoadContext& ctx, const Json& j, size_t index) {
  requireObject(ctx, j, "a step such as {\"wait\": {\"seconds\": 1}}");
  Step st;
  st.index = index;
  onlyKeys(ctx, j, {"wait", "call", "click", "input", "set", "expect", "note", "screenshot", "ads"});
  // "note" is allowed above but isn't in this list, so a step holding nothing but a note is a
  // fault.
  std::string kind = oneOf(ctx, j, {"wait", "call", "click", "input", "set", "expect", "screenshot", "ads"}, "step kind");
  // The text is checked and dropped; it may be empty but must be a string.
  if (find(j, "note")) string(ctx, j, "note", true);
  const Json& body = need(ctx, j, kind);
  // From here faults carry the kind in their path, while those above are reported at the step
  // itself.
  LoadContext::Scope s(ctx, kind);
  if (kind == "wait") {
    readWait(ctx, body, st);
  } else if (kind == "call") {
    readCall(ctx, body, st);
  } else if (kind == "click") {
    readClick(ctx, body, st);
  } else if (kind == "input") {
    st.kind = Step::Kind::Input;
    st.input = input(ctx, body);
  } else if (kind == "set") {
    readSet(ctx, body, st);
  } else if (kind == "ads") {
    adConditions(ctx, body, st);
  } else if (kind == "screenshot") {
    readScreenshot(ctx, body, st);
  } else {
    // "expect" is the one kind left, since oneOf has refused everything outside its list. A kind
    // added there needs a branch above, or it would be read as an expectation.
    st.kind = Step::Kind::Expect;
    st.expect = expectation(ctx, body);
  }
  return st;
}

// Turns one pair into a stored entry: ["int", 500] under "Coins" gives key Coins, type Int and i =
// 500, with the other value members left at their defaults.
Prefs::Entry readPreset(LoadContext& ctx, const std::string& key, const Json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_string()) ctx.failFound("a [type, value] pair such as [\"int\", 500]", v);
  std::optional<Prefs::Type> type = prefType(v[0].get_ref<const std::string&>());
  if (!type) {
    LoadContext::Scope ts(ctx, 0);
    ctx.failFound("int, float or string", v[0]);
  }
  {
    // Checks the value against its type before the conversions below, which rely on it: the int
    // case narrows from 64 bits. The scope makes a fault point at element 1 of the pair.
    LoadContext::Scope vs(ctx, 1);
    prefValue(ctx, *type, v[1]);
  }
  Prefs::Entry e;
  e.key = key;
  e.type = *type;
  if (*type == Prefs::Type::Int) e.i = static_cast<int>(v[1].get<int64_t>());
  else if (*type == Prefs::Type::Float) e.f = static_cast<float>(v[1].get<double>());
  else e.s = v[1].get<std::string>();
  return e;
}

// "prefs" is handled here; other keys must be known to the option table, which also judges their
// values.
void readOptions(LoadContext& ctx, const Json& opts, Scenario& sc) {
  requireObject(ctx, opts, "an object of run options");
  for (auto it = opts.begin(); it != opts.end(); ++it) {
    LoadContext::Scope k(ctx, it.key());
    if (it.key() == "prefs") {
      requireObject(ctx, *it, "an object of keys {\"Coins\": [\"int\", 500]}");
      sc.prefs.reserve(it->size());
      for (auto p = it->begin(); p != it->end(); ++p) {
        LoadContext::Scope ps(ctx, p.key());
        sc.prefs.push_back(readPreset(ctx, p.key(), *p));
      }
      continue;
    }
    const OptionSpec* spec = OptionTable::instance().byKey(it.key());
    if (!spec) {
      std::string known;
      // Options without a key can't be written in a scenario, so they are left out of the
      // suggestions.
      for (auto& o : OptionTable::instance().all())
        if (!o.key.empty()) known += (known.empty() ? "" : ", ") + o.key;
      ctx.fail("a run option: prefs, " + known + " (found \"" + it.key() + "\")");
    }
    // The option is applied to a throwaway RunOptions just to learn whether the value is
    // acceptable. What the scenario keeps is the option and its JSON value, not the result.
    RunOptions scratch;
    std::string why = spec->apply(scratch, *it);
    // The fail calls here pass just the wanted thing, so a leading "expected " is cut: "expected a
    // number" is passed on as "a number".
    if (!why.empty()) ctx.fail(why.starts_with("expected ") ? why.substr(9) : why);
    sc.options.push_back({spec, *it});
  }
}

}  // namespace

// Builds the scenario from a parsed document. The first fault throws, so a caller never gets a
// half-read scenario.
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
    // A JSON string can hold a NUL through an escape, and system calls would take the path as
    // ending there.
    if (dir.find('\0') != std::string::npos) {
      LoadContext::Scope s(ctx, "content");
      ctx.fail("a folder path without NUL characters");
    }
    std::filesystem::path p(dir);
    // A relative folder is taken from the scenario file's own folder, not the working directory:
    // "../data" in tests/a.json becomes "data" once normalised.
    if (p.is_relative()) p = std::filesystem::path(file).parent_path() / p;
    sc.contentDir = p.lexically_normal().string();
  }
  if (const Json* opts = find(doc, "options")) {
    LoadContext::Scope s(ctx, "options");
    readOptions(ctx, *opts, sc);
  }
  // Looked up before the scope below opens, so a document without steps is reported at its root
  // and not at a path that doesn't exist.
  const Json& steps = need(ctx, doc, "steps");
  LoadContext::Scope s(ctx, "steps");
  if (!steps.is_array() || steps.empty()) ctx.failFound("a non-empty list of steps", steps);
  sc.steps.reserve(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    LoadContext::Scope is(ctx, i);
    sc.steps.push_back(readStep(ctx, steps[i], i));
    // A stand-by text with sorted keys, which parseScenarioText replaces with the wording of the
    // file when it can.
    sc.steps.back().text = oneLine(steps[i]);
  }
  return sc;
}

Scenario parseScenarioText(const std::string& file, std::string_view text) {
  Json doc;
  JsonTextFault fault;
  // The depth limit is applied while parsing, which bounds the recursion of later work on the
  // values, such as jsonMatches.
  if (!parseJsonText(text, kMaxDocumentDepth, doc, fault)) {
    // The parser's message names the line and column of a syntax error.
    bool syntax = fault.where.starts_with("byte ");
    std::string what = fault.what;
    if (auto p = what.find("] "); syntax && p != std::string::npos) what = "expected valid JSON (" + what.substr(p + 2);
    // A syntax fault is located by byte, which isn't a JSON path, so it is reported at the root.
    throw LoadError(file, syntax ? "/" : fault.where, what);
  }
  Scenario sc = parseScenario(file, doc);
  // Shown as written: the parsed document sorts keys, which reads oddly in a failure message.
  std::vector<std::string> written = stepTextsAsWritten(text);
  // The texts are paired by position, so they are used only when both readings found the same
  // number of steps. Otherwise the one-line texts stay.
  if (written.size() == sc.steps.size())
    for (size_t i = 0; i < sc.steps.size(); ++i) sc.steps[i].text = std::move(written[i]);
  return sc;
}

// Opened as binary so the text reaches the parser byte for byte, with line endings unchanged and
// byte positions matching the file.
Scenario loadScenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LoadError(path, "/", "expected a readable scenario file (" + std::string(std::strerror(errno)) + ")");
  std::error_code ec;
  // Asked before reading, so an oversized file is refused without being loaded into memory.
  // Shifting by 20 turns bytes into MiB for the message.
  if (auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxScenarioBytes)
    throw LoadError(path, "/", "expected a scenario file of at most " + std::to_string(kMaxScenarioBytes >> 20) + " MiB");
  std::stringstream text;
  text << in.rdbuf();
  return parseScenarioText(path, text.str());
}

}  // namespace fl::app
