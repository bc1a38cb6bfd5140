#pragma once
// Scenarios: a list of timed steps and checks played against a headless run
// (`fireline run --scenario FILE.json`).
//
//   {"description": "what this scenario shows",
//    "content": "fixture",        optional: another content folder, relative to this file
//    "options": {"seed": 3, "memoryMb": 1024, "offline": true, "dt": 0.02,
//                "prefs": {"Coins": ["int", 500], "Name": ["string", "Ann"]}},
//    "steps": [STEP, ...]}
//
// A step is an object with one kind key (and an optional "note"):
//   {"wait": {"seconds": 2}}                       game time (stands still while the time scale is 0)
//   {"wait": {"frames": 3}}
//   {"wait": {"untilScene": 1, "timeout": 10}}     the active scene; timeout in real seconds (default 30)
//   {"wait": {"until": EXPECTATION, "timeout": 5}} polled before each frame and after it
//   {"call": {"type": "DemoRotator", "method": "SetSpeed", "arg": 45, "object": "Spinner"}}
//   {"click": "Canvas/Panel/Start"}  or  {"click": {"object": "Canvas/Panel/Secret", "taken": false}}
//   {"input": INPUT}                                applied at the next frame; does not advance time
//   {"set": {"type": "DemoRotator", "field": "degreesPerSecond", "value": [0, 45, 0]}}
//   {"expect": EXPECTATION}
//   {"screenshot": "menu.png"}   the window writes the frame as drawn (a plain file name ending in
//                                .png, put in the window's screenshot folder); headless runs skip it
// "type" names the first active component of that type ("object": a name path picks the object);
// fields are read and written by name through the reflection, methods called by name.
//
// INPUT, one control per step:
//   {"key": "space"} press (held until released) | {"key": "space", "frames": 3} hold |
//   {"key": "space", "release": true}; likewise "button": "Jump", "mouseButton": 0,
//   "touchButton": "Fire"; {"axis": "Horizontal", "value": 1, "frames": 10?} or
//   {"axis": "Mouse X", "delta": 4}; {"stick": "Move", "value": [0, 1], "frames": 30?};
//   {"look": [5, 0]}, {"mouseDelta": [3, -1]}, {"scroll": 1}, {"mousePosition": [200, 300]},
//   {"releaseAll": true}.
//
// EXPECTATION, one subject, optionally "not": true to require the opposite:
//   {"log": "Visit 1"}  {"log": "Countdown", "contains": true, "level": "info"}   any line so far
//   {"log": "Loading scene 1", "count": 1}                     exactly that many lines so far
//   {"scene": 1}                                                                  the active scene
//   {"pref": "DemoVisits", "type": "int", "value": 2}  ("type" alone: the key exists with that
//      type; "value" alone: the type follows the JSON value; "approx" for floats)
//   {"field": "degreesTurned", "type": "DemoRotator", "value": 180, "approx": 0.5, "object": "Spinner"}
//      compared as JSON; numbers match when equal as doubles or as 32-bit floats, or within approx
//   {"text": "Canvas/Panel/Countdown", "value": "Go!", "contains": false}
//   {"noErrors": true}                                  no error line in the engine log so far
//
// A failed step prints the step (index and JSON), what was expected and what was found, and the
// run exits 1. A bad scenario file is refused before anything runs, naming the file and the JSON
// path of the fault, and the run exits 2.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/prefs.h"

namespace fl::app {

struct Expectation {
  enum class Kind { Log, Scene, Pref, Field, Text, NoErrors };
  Kind kind = Kind::Log;
  bool negate = false;
  std::string subject;  // log text, pref key, field name, text object path
  bool contains = false;
  std::optional<LogLevel> level;
  std::optional<int> count;  // log: exactly this many matching lines
  int scene = -1;
  std::optional<Prefs::Type> prefType;
  std::string componentType;  // field
  std::string object;         // field: optional object path
  std::optional<Json> value;
  std::optional<double> approx;
};

struct InputAction {
  enum class Control { Key, Button, MouseButton, TouchButton, Axis, Stick, Look, MouseDelta, Scroll, MousePosition, ReleaseAll };
  enum class Mode { Press, Hold, Release, Set, Delta };
  Control control = Control::Key;
  Mode mode = Mode::Press;
  std::string name;  // key name, button, axis, stick, touch button
  int mouseButton = 0;
  int frames = 0;
  float value = 0;
  Vec2 vec{0, 0};
};

struct Step {
  enum class Kind { WaitSeconds, WaitFrames, WaitScene, WaitUntil, Call, Click, Input, Set, Expect, Screenshot };
  Kind kind = Kind::Expect;
  size_t index = 0;
  std::string text;  // the step as written (keys in the file's order), for the transcript and messages
  double seconds = 0;
  long long frames = 0;
  int scene = -1;
  double timeout = 30;
  Expectation expect;
  // call / set / click
  std::string componentType;
  std::string object;   // call / set / click; screenshot: the file name
  std::string member;  // method or field
  Json arg;            // call: argument (null: none); set: value
  std::optional<bool> taken;
  InputAction input;
};

struct Scenario {
  std::string file;
  std::string contentDir;  // resolved against the file's folder; empty: the game's content
  std::vector<GivenOption> options;
  std::vector<Prefs::Entry> prefs;
  std::vector<Step> steps;
};

// Reads and checks a scenario file. Throws fl::LoadError naming the file and the JSON path.
constexpr size_t kMaxScenarioBytes = size_t{64} << 20;
Scenario loadScenario(const std::string& path);
// The same for the file's text (nested at most kMaxDocumentDepth deep) and for a parsed document.
Scenario parseScenarioText(const std::string& file, std::string_view text);
Scenario parseScenario(const std::string& file, const Json& doc);

// Plays a scenario with the given options (scenario options first, then the command line's).
// Returns the exit status.
// `observers` follow the run (the window that shows it and takes its screenshots).
class RunObserver;
int runScenario(const Scenario& scenario, const std::vector<GivenOption>& commandLine, std::ostream& out,
                std::ostream& err, const std::vector<RunObserver*>& observers = {});

// fireline run --scenario FILE.json [options]
int runScenarioCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fl::app
