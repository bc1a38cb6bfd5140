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
//   {"set": {"classData": "GameManager.isNext", "value": true}}   registered class-wide data
//                                (platform/class_data.h), also while no object of its class lives
//   {"set": {"timeScale": 0.5}}                     0 to 100
//   {"set": {"loadProgress": 0.95}}                 what asynchronous scene loads report while they
//                                wait, now and later (0 to 1; null: their own progress again)
//   {"set": {"online": false}}                      the connection lost (the device unreachable, both
//                                ad networks offline: later requests fail); true regains it
//   {"ads": ADS}                                    an ad network's conditions from now on
//   {"expect": EXPECTATION}
//   {"screenshot": "menu.png"}   the window writes the frame as drawn (a plain file name ending in
//                                .png, put in the window's screenshot folder); headless runs skip it
// "type" names the first active component of that type ("object": a name path picks the object);
// fields are read and written by name through the reflection, methods called by name.
//
// ADS, for requests made from then on; "network" is "mobile" or "second", "unit" a unit or
// placement identifier (without it: the network's default and every unit given earlier), and any
// of the rest:
//   {"network": "second", "unit": "rewardedVideo", "fill": 0,   chance that a load fills, 0 to 1
//    "loadFailure": "no fill",   every load fails: "no fill", "network error", "internal",
//                                "invalid request"; null: loads fill by "fill" again
//    "showFailure": true,        every show of a loaded ad fails
//    "skipped": true,            the viewer closes early (a rewarded video pays nothing)
//    "viewTime": 1, "latency": 0.5,   seconds watched before closing; seconds a load takes
//    "initFailure": "servers down"}   second network only: its initialisation fails (null: it does not)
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
//   {"absent": "Canvas/Panel/Secret"}              no object at the path, shown or hidden
//   {"absent": "Spinner", "type": "DemoRotator"}   the object is there without such a component
//   {"absent": true, "type": "DemoRotator"}        no active component of the type anywhere
//   {"hidden": "Canvas/Panel/Secret"}              the object is there and not active in the
//                                                  hierarchy ("not": there and shown)
//   {"event": "Main_menu", "count": 1}     this run's analytics events as the transcript prints them
//                                          (without "count": at least one)
//   {"events": ["Main_menu", "Classic_Mode_Select"], "exactly": false}   these in this order, others
//                                          between them allowed ("exactly": these alone)
//   {"ad": "mobile show interstitial", "contains": true, "count": 1}   this run's "ad" lines (each
//                                          network request, show, hide, destroy and payout), as printed
//   {"position": "Spinner", "value": [0, 1, 5], "approx": 0.001, "local": false}   world (or local)
//                                          position; approx defaults to 0.001
//   {"rotation": "Spinner", "value": [0, 90, 0], "approx": 0.01}   Euler degrees, compared as
//                                          orientations: the angle between them at most approx degrees
//   {"rect": "Canvas/Panel/Start", "value": [390, 145, 180, 50], "approx": 0.01}   the laid-out
//                                          rectangle in its canvas's units: left, bottom, width, height
//   {"timeScale": 1, "approx": 0}
//   {"quality": {"level": 0, "name": "Low", "shadows": false, "pixelLightCount": 0,
//                "masterTextureLimit": 1}}                   the keys given must match
//   {"mixer": "MainMenu", "parameter": "MusicExpose", "value": 0, "approx": 0.01}   an exposed
//                                          parameter of a mixer (content/audio/mixers/NAME.json)
//   {"cursor": {"visible": false, "lockState": "locked"}}   the system pointer ("none", "locked",
//                                          "confined"), and the touch controls' own pointer
//                                          ("controlsVisible", "controlsLocked"); the keys given must match
//   {"invoking": "LoadNext", "type": "DemoDirector", "object": "Director"}   a delayed call pending
//   {"sequence": "Countdown", "type": "DemoCountdown", "count": 1}   running sequences of that name
//                                          (without "count": at least one)
//   {"classData": "NewMainMenu.snowMode", "value": true}   registered class-wide data, as JSON (a
//                                          single instance: null or its object's name path)
// A subject that is not there to be checked (no such object or component, an unknown mixer or
// parameter) fails even under "not"; "absent" is the way to ask that something is not there.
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
  enum class Kind {
    Log, Scene, Pref, Field, Text, NoErrors,
    Absent, Hidden, Event, Events, Ad,
    Position, Rotation, Rect, TimeScale, Quality, Mixer, Cursor, Invoking, Sequence, ClassData,
  };
  Kind kind = Kind::Log;
  bool negate = false;
  // log and ad text, pref key, field name, object path (text, absent, hidden, position, rotation,
  // rect), event name, mixer name, method or sequence name, class data name
  std::string subject;
  bool contains = false;
  std::optional<LogLevel> level;
  std::optional<int> count;  // log, event, ad, sequence: exactly this many
  int scene = -1;
  std::optional<Prefs::Type> prefType;
  std::string componentType;  // field, absent, invoking, sequence
  std::string object;         // field, invoking, sequence: optional object path
  std::string parameter;      // mixer
  std::optional<Json> value;  // quality and cursor: the object of keys to match
  std::optional<double> approx;
  std::vector<std::string> names;  // events
  bool exactly = false;            // events
  bool local = false;              // position, rotation
};

// An ad network's conditions (ADS above); unset members stay as they are.
struct AdConditions {
  bool second = false;  // the second network, else the mobile one
  std::string unit;     // empty: the default and every unit given earlier
  std::optional<double> fill, latency, viewTime;
  std::optional<bool> showFailure, skipped;
  bool setLoadFailure = false;
  std::string loadFailure;  // empty: none
  bool setInitFailure = false;
  std::optional<std::string> initFailure;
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
  enum class Kind {
    WaitSeconds, WaitFrames, WaitScene, WaitUntil, Call, Click, Input, Set, Expect, Screenshot,
    SetClassData, SetTimeScale, SetLoadProgress, SetOnline, Ads,
  };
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
  std::optional<float> amount;  // time scale; load progress (none: clear it)
  bool online = true;
  AdConditions ads;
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
