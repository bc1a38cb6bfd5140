// fireline replay FILE: reads a recorded run, checks that this build and content can play it, and
// plays it headless frame by frame with the recorded frame times and input (replay.h).
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/input.h"
#include "platform/ui.h"
#include "replay.h"

namespace fl::app {

namespace {

// One recorded event. Which fields count depends on kind: a Say keeps its transcript kind in path
// and its detail in text. When taken is empty, replayEvent does not compare how a click went.
struct Event {
  enum class Kind { Input, Click, Drag, Type, EndEdit, Say };
  Kind kind = Kind::Input;
  InputInjection input;
  std::string path;  // press target; say: kind
  std::string text;  // type; say: detail
  float value = 0;
  std::optional<bool> taken;
};

struct Frame {
  float dt = 0;
  std::vector<Event> events;
};

// What readRecording has checked and runReplayCommand plays. The defaults fit a recording without
// an end line: it finishes as "replay ended", and the empty digest turns the final comparison off.
struct Recording {
  std::string contentDir;
  std::vector<GivenOption> options;
  std::vector<Prefs::Entry> prefs;
  std::vector<Frame> frames;
  std::vector<Event> after;
  std::string how = "replay ended";
  bool closed = false;
  std::string digest;  // empty: the recording has no end line
};

// A fault in the file: which line and what is wrong.
struct Refusal {
  std::string why;
};

// Reports a fault by throwing, so the nested readers need no error returns; runReplayCommand
// catches it before a session exists. The checks rely on it not returning: need, for one,
// dereferences its iterator right after.
[[noreturn]] void refuse(size_t lineNo, const std::string& why) {
  throw Refusal{"line " + std::to_string(lineNo) + ": " + why};
}

// Returns a reference into j, so j must outlive its use.
const Json& need(const Json& j, const char* key, size_t n) {
  auto it = j.find(key);
  if (it == j.end()) refuse(n, std::string("no \"") + key + "\"");
  return *it;
}
std::string str(const Json& j, size_t n, const char* what) {
  if (!j.is_string()) refuse(n, std::string(what) + ": expected a string");
  return j.get<std::string>();
}
// Both bounds are allowed. The range is checked here because callers cast the result to int, float
// or an enum, where a value too large for the type would be undefined.
double num(const Json& j, size_t n, const char* what, double lo, double hi) {
  if (!j.is_number() || !std::isfinite(j.get<double>()) || j.get<double>() < lo || j.get<double>() > hi)
    refuse(n, std::string(what) + ": expected a number from " + formatFloat(static_cast<float>(lo)) + " to " +
                  formatFloat(static_cast<float>(hi)));
  return j.get<double>();
}

// The keys are tried in a fixed order, "in" first and "say" last, and the first one present
// decides the kind. n is the line number used in a refusal.
Event readEvent(const Json& e, size_t n) {
  if (!e.is_object() || e.size() == 0) refuse(n, "an event must be an object");
  Event ev;
  if (auto it = e.find("in"); it != e.end()) {
    const Json& a = *it;
    if (!a.is_array() || a.size() != 8) refuse(n, "an input event is [op, key, name, button, frames, value, x, y]");
    // An op above ReleaseAll, or below it a key not under Key::Count, is refused before the cast
    // to the enum.
    ev.input.op = static_cast<InputInjection::Op>(static_cast<int>(num(a[0], n, "op", 0, static_cast<int>(InputInjection::Op::ReleaseAll))));
    ev.input.key = static_cast<Key>(static_cast<int>(num(a[1], n, "key", 0, static_cast<int>(Key::Count) - 1)));
    ev.input.name = str(a[2], n, "name");
    if (ev.input.name.size() > 200) refuse(n, "name: longer than 200 bytes");
    ev.input.mouseButton = static_cast<int>(num(a[3], n, "button", -1, 8));
    ev.input.frames = static_cast<int>(num(a[4], n, "frames", 0, 1e7));
    ev.input.value = static_cast<float>(num(a[5], n, "value", -1e30, 1e30));
    ev.input.vec = Vec2(static_cast<float>(num(a[6], n, "x", -1e30, 1e30)), static_cast<float>(num(a[7], n, "y", -1e30, 1e30)));
    return ev;
  }
  // Called once contains has found the key, as at would throw an exception that is not a Refusal.
  auto path = [&](const char* key) { return str(e.at(key), n, key); };
  if (e.contains("click")) {
    ev.kind = Event::Kind::Click;
    ev.path = path("click");
    if (e.contains("taken")) {
      if (!e["taken"].is_boolean()) refuse(n, "taken: expected true or false");
      ev.taken = e["taken"].get<bool>();
    }
  } else if (e.contains("drag")) {
    ev.kind = Event::Kind::Drag;
    ev.path = path("drag");
    ev.value = static_cast<float>(num(need(e, "value", n), n, "value", -1e30, 1e30));
  } else if (e.contains("type")) {
    ev.kind = Event::Kind::Type;
    ev.path = path("type");
    ev.text = str(need(e, "text", n), n, "text");
  } else if (e.contains("endEdit")) {
    ev.kind = Event::Kind::EndEdit;
    ev.path = path("endEdit");
  } else if (e.contains("say")) {
    const Json& s = e["say"];
    if (!s.is_array() || s.size() != 2) refuse(n, "say: expected [kind, detail]");
    ev.kind = Event::Kind::Say;
    ev.path = str(s[0], n, "say");
    ev.text = str(s[1], n, "say");
  } else {
    refuse(n, "an event: in, click, drag, type, endEdit or say");
  }
  return ev;
}

std::vector<Event> readEvents(const Json& j, const char* key, size_t n) {
  const Json& list = need(j, key, n);
  if (!list.is_array()) refuse(n, std::string(key) + ": expected a list of events");
  std::vector<Event> out;
  for (const Json& e : list) out.push_back(readEvent(e, n));
  return out;
}

// Expects the header, then frames, then at most one end line, with header and ended as the state.
// A file that stops after a whole line is accepted with an empty digest, while a line cut in half
// usually fails to parse and is refused.
Recording readRecording(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Refusal{std::string("cannot be read (") + std::strerror(errno) + ")"};
  Recording r;
  std::string text;
  size_t n = 0;
  bool header = false, ended = false;
  while (std::getline(in, text)) {
    ++n;
    if (ended) refuse(n, "more after the end line");
    Json j = Json::parse(text, nullptr, false);
    // With exceptions off, parse returns a discarded value for bad text. Before the header that
    // means some other kind of file, after it a damaged replay.
    if (j.is_discarded() || !j.is_object()) refuse(n, header ? "not a JSON object (the file is damaged)" : "not a replay file");
    if (!header) {
      if (!j.contains("fireline replay")) refuse(n, "not a replay file");
      if (j["fireline replay"] != kReplayFormat) refuse(n, "a replay of another format (" + j["fireline replay"].dump() + ")");
      // Build and content are compared before the options and stored keys are read, so a mismatch
      // is named as such and not as, say, an unknown option.
      std::string build = str(need(j, "build", n), n, "build");
      if (build != buildId())
        throw Refusal{"recorded by another build of fireline (build " + build + "; this is " + buildId() +
                      "): it would not play the same"};
      r.contentDir = str(need(j, "contentDir", n), n, "contentDir");
      std::string dir = r.contentDir.empty() ? std::string(FIRELINE_CONTENT_DIR) : r.contentDir;
      std::string recorded = str(need(j, "content", n), n, "content"), now = contentDigest(dir);
      if (recorded != now)
        throw Refusal{"recorded with other content (content " + recorded + "; " + dir + " is " + now + ")"};
      const Json& opts = need(j, "options", n);
      if (!opts.is_array()) refuse(n, "options: expected a list");
      for (const Json& o : opts) {
        if (!o.is_array() || o.size() != 2 || !o[0].is_string()) refuse(n, "options: expected [flag, value] pairs");
        // The flag is looked up here; its value is judged later by applyOptions.
        const OptionSpec* spec = OptionTable::instance().byFlag(o[0].get<std::string>());
        if (!spec) refuse(n, "options: no option " + o[0].get<std::string>() + " in this build");
        r.options.push_back({spec, o[1]});
      }
      const Json& prefs = need(j, "prefs", n);
      if (!prefs.is_array()) refuse(n, "prefs: expected a list");
      for (const Json& p : prefs) {
        if (!p.is_array() || p.size() != 3 || !p[0].is_string() || !p[1].is_string()) refuse(n, "prefs: expected [key, type, value]");
        Prefs::Entry e;
        e.key = p[0].get<std::string>();
        std::string type = p[1].get<std::string>();
        // The range is tested on the 64-bit value, so 2147483648 is refused instead of being
        // changed by the cast to int. In the float branch a whole number passes too, as is_number
        // also accepts integers.
        if (type == "int" && p[2].is_number_integer() && p[2].get<int64_t>() >= INT32_MIN && p[2].get<int64_t>() <= INT32_MAX) {
          e.type = Prefs::Type::Int;
          e.i = static_cast<int>(p[2].get<int64_t>());
        } else if (type == "float" && p[2].is_number()) {
          e.type = Prefs::Type::Float;
          e.f = p[2].get<float>();
        } else if (type == "string" && p[2].is_string()) {
          e.type = Prefs::Type::String;
          e.s = p[2].get<std::string>();
        } else {
          refuse(n, "prefs: a stored key of type int, float or string with a value of that type");
        }
        r.prefs.push_back(std::move(e));
      }
      header = true;
      continue;
    }
    if (j.contains("end")) {
      r.how = str(j["end"], n, "end");
      if (j.contains("closed")) r.closed = j["closed"].is_boolean() && j["closed"].get<bool>();
      r.after = readEvents(j, "after", n);
      r.digest = str(need(j, "digest", n), n, "digest");
      // Catches whole lines lost from the file: 99 frame lines with "frames" at 100 are refused,
      // though the remaining lines parse.
      if (static_cast<double>(r.frames.size()) != num(need(j, "frames", n), n, "frames", 0, 1e12))
        refuse(n, "the end line counts another number of frames than the file holds (the file is damaged)");
      ended = true;
      continue;
    }
    Frame f;
    // The recorder widened a float to double, so the cast back gives the same dt. Times outside 0
    // to 1 are refused.
    f.dt = static_cast<float>(num(need(j, "dt", n), n, "dt", 0, 1));
    f.events = readEvents(j, "in", n);
    r.frames.push_back(std::move(f));
  }
  if (!header) throw Refusal{"empty: not a replay file"};
  return r;
}

// Makes one recorded event again. Returns why the run went another way, or "".
std::string replayEvent(Session& s, const Event& e) {
  // Input and Say events report no drift here; a different effect shows later, in a press or in
  // the digest.
  if (e.kind == Event::Kind::Input) {
    if (Input* in = Input::get()) in->inject(e.input);
    return {};
  }
  if (e.kind == Event::Kind::Say) {
    s.transcript().line(e.path, e.text);
    return {};
  }
  if (e.kind == Event::Kind::Click) {
    bool taken = false;
    if (!s.clickObject(e.path, taken)) return "there is no " + e.path + " to press";
    // Compared when the recording has the value. Recorded as taken but ignored now means the run
    // has already left its course, even though the object exists.
    if (e.taken && *e.taken != taken)
      return "the press on " + e.path + " was " + (taken ? "taken" : "ignored") + ", in the recording " +
             (*e.taken ? "taken" : "ignored");
    return {};
  }
  // These three presses give back no outcome to compare, so a missing object is the one drift they
  // can report.
  SceneObject* o = findObject(s.engine(), e.path, true);
  if (!o) return "there is no " + e.path + " to press";
  if (e.kind == Event::Kind::Drag) ui::drag(*o, e.value);
  else if (e.kind == Event::Kind::Type) ui::type(*o, e.text);
  else ui::endEdit(*o);
  return {};
}

}  // namespace

// Returns 2 when the file, its options or the start is refused, 130 when interrupted, 1 when the
// replay drifts or its digest differs, and otherwise 0.
int runReplayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1 || args[0].starts_with("--")) {
    err << "fireline replay: usage: fireline replay FILE (the run's options come from the file)\n";
    return 2;
  }
  const std::string& file = args[0];
  Recording rec;
  try {
    rec = readRecording(file);
  } catch (const Refusal& r) {
    err << "fireline replay: " << file << ": " << r.why << "\n";
    return 2;
  }
  RunOptions opts;
  std::string error;
  if (!applyOptions(rec.options, opts, error)) {
    err << "fireline replay: " << file << ": the recorded options are refused: " << error << "\n";
    return 2;
  }
  // The recorder leaves --content out of the options, so the folder comes from the header, whose
  // content digest readRecording has compared.
  opts.contentDir = rec.contentDir;

  Session session(opts, out, err);
  // Declared after session and so destroyed first: its destructor may still have to take its tap
  // off the session's transcript.
  RunDigest digest;
  session.addObserver(&digest);
  if (!session.start(rec.prefs)) return 2;
  std::string drift;
  size_t frameNo = 0;
  for (const Frame& f : rec.frames) {
    ++frameNo;
    for (const Event& e : f.events)
      if (drift = replayEvent(session, e); !drift.empty()) break;
    // The break above leaves the inner loop alone, so the drift is tested again before the frame
    // runs. frameNo then names the frame whose events failed.
    if (!drift.empty() || session.interrupted()) break;
    session.frame(f.dt);
  }
  // Events made after the last frame; a drift here is reported under that frame's number.
  if (drift.empty())
    for (const Event& e : rec.after)
      if (drift = replayEvent(session, e); !drift.empty()) break;
  // Closing the window quits the engine after the last frame, so the replay does the same before
  // it finishes.
  if (drift.empty() && rec.closed) session.engine().quit();
  bool interrupted = session.interrupted();
  // The recorded ending is passed on because how came from the recording's end line. Finishing
  // also fills digest.hex() for the line below.
  session.finish(interrupted ? "interrupted" : drift.empty() ? rec.how : "drifted");
  out << "replay digest " << digest.hex() << "\n";
  // A run stopped early would differ for that reason alone, so it returns before drift and digest
  // are judged.
  if (interrupted) return 130;
  if (!drift.empty()) {
    err << "fireline replay: " << file << ": frame " << frameNo << ": the replay went another way: " << drift << "\n";
    return 1;
  }
  // Catches what the presses did not notice, such as another transcript line or another stored
  // value.
  if (!rec.digest.empty() && rec.digest != digest.hex()) {
    err << "fireline replay: " << file << ": the replay's digest " << digest.hex() << " differs from the recorded "
        << rec.digest << "\n";
    return 1;
  }
  // With no digest to compare, playing through without drift counts as success, and this notice
  // tells the user that the check was partial.
  if (rec.digest.empty()) err << "fireline replay: " << file << ": the recording has no end line (the run was cut short)\n";
  return 0;
}

}  // namespace fl::app
