#pragma once
// The run options of the headless driver and the table they are parsed from.
//
// One table serves the command line (`--memory-mb 1024`, `--memory-mb=1024`) and the "options"
// object of a scenario file (`"memoryMb": 1024`). Every value is checked before a run starts: a
// bad number is a usage error, never a crash or a silently clamped run. The game extends the table
// with its own options through OptionRegistration (their values land in RunOptions::extra).
//
// Precedence: built-in defaults, then the scenario file's options, then the command line.
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fl::app {

using Json = nlohmann::json;

// The fixed frame time's range, in seconds, checked in the float the engine ticks with: from a
// millisecond (a run of the default 600 s limit is at most 600,000 frames) to one second (fifty
// physics steps in a frame). Anything else, in a command line or a scenario file, is a usage error.
constexpr double kMinFrameTime = 0.001;
constexpr double kMaxFrameTime = 1.0;

struct RunOptions {
  float dt = 1.0f / 60.0f;  // fixed frame time, seconds, kMinFrameTime..kMaxFrameTime
  uint64_t seed = 1;
  int memoryMb = 4096;
  bool offline = false;
  // The preference store's file; empty: a temporary store under the run folder, removed at exit.
  std::string prefsPath;
  // The analytics event store's file; empty: a temporary one beside the temporary store.
  std::string eventsPath;
  // autoplay: how long to play; run: the longest a scenario may take (it fails beyond that).
  // Unset: the command's own default.
  std::optional<double> seconds;
  bool log = false;        // print the engine log in the transcript
  bool dumpPrefs = false;  // print the stored keys at the end
  bool realtime = false;   // sleep so that frames keep pace with the wall clock
  std::string contentDir;  // empty: the game's own content
  // What the game's bot plays. Empty / -1: the bot's own choice.
  std::string campaign;  // classic, snow or market
  int level = -1;
  int arena = -1;
  // Options added by the game, by their scenario key, as given.
  std::map<std::string, Json> extra;
};

struct OptionSpec {
  std::string flag;       // "--memory-mb"
  std::string key;        // "memoryMb" in a scenario file's options; empty: command line only
  std::string valueName;  // "MB" in the usage text; empty: a switch that takes no value
  std::string help;
  // Sets the option from a value: JSON text from the command line arrives as a string (true for a
  // switch), from a scenario file as the JSON value. Returns why the value is refused, or "".
  std::function<std::string(RunOptions&, const Json&)> apply;
};

class OptionTable {
 public:
  static OptionTable& instance();  // the built-in options plus every registered one

  void add(OptionSpec spec);
  const OptionSpec* byFlag(std::string_view flag) const;
  const OptionSpec* byKey(std::string_view key) const;
  const std::vector<OptionSpec>& all() const { return specs_; }
  void usage(std::ostream& out) const;

 private:
  OptionTable();
  std::vector<OptionSpec> specs_;
};

// The game adds an option from a static initialiser in its app/fireline file:
//   static fl::app::OptionRegistration reg({"--difficulty", "difficulty", "N", "...", apply});
struct OptionRegistration {
  explicit OptionRegistration(OptionSpec spec) { OptionTable::instance().add(std::move(spec)); }
};

// One option as given on the command line, checked but not yet applied (scenario options go first).
struct GivenOption {
  const OptionSpec* spec;
  Json value;
};

struct CommandLine {
  std::vector<GivenOption> options;
  std::string scenario;  // run --scenario FILE
};

// Parses the words after the sub-command. `allowScenario`: whether --scenario belongs here.
// Returns false with a message (no usage text) when a word is not an option, an option is
// unknown, a value is missing or refused.
bool parseCommandLine(const std::vector<std::string>& args, bool allowScenario, CommandLine& out,
                      std::string& error);
// Applies the given options in order. Returns false with a message for a refused value.
bool applyOptions(const std::vector<GivenOption>& given, RunOptions& opts, std::string& error);

// Value checks shared by the table and the game's options: each accepts a JSON number or a string
// holding exactly one number, and refuses anything out of [min, max], NaN or infinite.
std::string readNumber(const Json& v, double min, double max, double& out);
std::string readInt(const Json& v, long long min, long long max, long long& out);
// A frame time: a number from kMinFrameTime to kMaxFrameTime, still within it as a float.
std::string readFrameTime(const Json& v, float& out);
std::string readBool(const Json& v, bool& out);
std::string readString(const Json& v, std::string& out);

}  // namespace fl::app
