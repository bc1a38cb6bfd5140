/*
 * Turns option words and JSON values into checked fields of RunOptions. A single table, built on
 * first use, pairs each flag with a function that reads a value, checks it and stores it, or
 * returns the reason for refusing it. Parsing the command line looks words up in that table and
 * tries each value on a throwaway RunOptions, then keeps the pairs. A separate later pass writes
 * them to the real options, so values from elsewhere can be applied in between. An empty reason
 * string means success throughout.
 */
#include "options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

namespace fl::app {

namespace {

// Stream formatting keeps six significant digits, so a limit of 1e6 appears in messages as
// "1e+06".
std::string fmt(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Only a complete number is a number: "10s", " 5" and "0x10" are refused rather than half-read.
template <class T>
bool parseWhole(const std::string& s, T& out, bool& outOfRange) {
  // Callers get two kinds of failure: text that is no number, and a number too large or small for
  // T. `out` may already hold a partial value on failure ("10s" leaves 10), so callers pass a
  // local.
  outOfRange = false;
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec == std::errc::result_out_of_range) {
    outOfRange = true;
    return false;
  }
  // from_chars stops quietly at the first character it can't use: for "0x10" it reads 0 and leaves
  // `end` at the x. Comparing `end` with the end of the text is what refuses such words.
  return ec == std::errc() && end == s.data() + s.size();
}

// Command-line words need not be UTF-8; they are shown with the bad bytes replaced.
std::string describe(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The returned spec's `apply` owns copies of the limits and the setter, since it runs long after
// this call returns. The setter is reached only with an accepted value, so a refusal leaves the
// options as they were.
OptionSpec numberOption(std::string flag, std::string key, std::string valueName, std::string help, double min,
                        double max, std::function<void(RunOptions&, double)> set) {
  OptionSpec s{std::move(flag), std::move(key), std::move(valueName), std::move(help), nullptr};
  s.apply = [min, max, set = std::move(set)](RunOptions& o, const Json& v) -> std::string {
    double d = 0;
    std::string err = readNumber(v, min, max, d);
    if (!err.empty()) return err;
    set(o, d);
    return {};
  };
  return s;
}

OptionSpec intOption(std::string flag, std::string key, std::string valueName, std::string help, long long min,
                     long long max, std::function<void(RunOptions&, long long)> set) {
  OptionSpec s{std::move(flag), std::move(key), std::move(valueName), std::move(help), nullptr};
  s.apply = [min, max, set = std::move(set)](RunOptions& o, const Json& v) -> std::string {
    long long n = 0;
    std::string err = readInt(v, min, max, n);
    if (!err.empty()) return err;
    set(o, n);
    return {};
  };
  return s;
}

OptionSpec switchOption(std::string flag, std::string key, std::string help, std::function<void(RunOptions&, bool)> set) {
  OptionSpec s{std::move(flag), std::move(key), "", std::move(help), nullptr};
  s.apply = [set = std::move(set)](RunOptions& o, const Json& v) -> std::string {
    bool b = false;
    std::string err = readBool(v, b);
    if (!err.empty()) return err;
    set(o, b);
    return {};
  };
  return s;
}

// Path options get an empty key, which keeps them out of lookups by key.
OptionSpec pathOption(std::string flag, std::string valueName, std::string help,
                      std::function<void(RunOptions&, std::string)> set) {
  OptionSpec s{std::move(flag), "", std::move(valueName), std::move(help), nullptr};
  s.apply = [set = std::move(set)](RunOptions& o, const Json& v) -> std::string {
    std::string p;
    std::string err = readString(v, p);
    // `--prefs=` arrives here as an empty string, not as a missing value, so it has to be refused
    // here.
    if (err.empty() && p.empty()) err = "expected a path, found an empty one";
    // C file calls end a path at the first NUL and would open a shorter path than the one given.
    if (err.empty() && p.find('\0') != std::string::npos) err = "expected a path without NUL characters";
    if (!err.empty()) return err;
    set(o, std::move(p));
    return {};
  };
  return s;
}

}  // namespace

std::string readNumber(const Json& v, double min, double max, double& out) {
  std::string range = "a number from " + fmt(min) + " to " + fmt(max);
  double d = 0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    bool outOfRange = false;
    if (!parseWhole(v.get<std::string>(), d, outOfRange))
      return "expected " + range + ", found " + describe(v) + (outOfRange ? " (out of range)" : "");
  } else {
    return "expected " + range + ", found " + describe(v);
  }
  // Text such as "nan" or "inf" parses as a double, and NaN compares false with both limits, so
  // the range test alone would let it through.
  if (!std::isfinite(d) || d < min || d > max) return "expected " + range + ", found " + describe(v);
  // Written only after every check, so on refusal the caller's value is unchanged.
  out = d;
  return {};
}

std::string readFrameTime(const Json& v, float& out) {
  double d = 0;
  std::string err = readNumber(v, kMinFrameTime, kMaxFrameTime, d);
  if (!err.empty()) return err;
  // The frame time is a float in the engine: checked again as the float it becomes, so no value
  // inside the range in a double turns into one outside it (1e-50 would be a frame of 0 s).
  const float f = static_cast<float>(d);
  // The limits are cast to float too, so the value is compared at the precision it will be stored
  // in.
  if (!(f >= static_cast<float>(kMinFrameTime) && f <= static_cast<float>(kMaxFrameTime)))
    return "expected a number from " + fmt(kMinFrameTime) + " to " + fmt(kMaxFrameTime) + ", found " + describe(v);
  out = f;
  return {};
}

// A JSON number with a fraction part, even 3.0, is refused, as is the string "1e3", where reading
// stops at the e.
std::string readInt(const Json& v, long long min, long long max, long long& out) {
  std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  long long n = 0;
  if (v.is_number_integer()) {
    // Converting an unsigned value above the long long maximum would wrap: 18446744073709551615
    // would become -1 and could pass a range that admits negatives.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<long long>::max()))
      return "expected " + range + ", found " + describe(v);
    n = v.get<long long>();
  } else if (v.is_string()) {
    bool outOfRange = false;
    if (!parseWhole(v.get<std::string>(), n, outOfRange)) return "expected " + range + ", found " + describe(v);
  } else {
    return "expected " + range + ", found " + describe(v);
  }
  if (n < min || n > max) return "expected " + range + ", found " + describe(v);
  out = n;
  return {};
}

// The string "true" is refused. Switches on the command line work because parseCommandLine hands
// over a JSON true, not text.
std::string readBool(const Json& v, bool& out) {
  if (!v.is_boolean()) return "expected true or false, found " + describe(v);
  out = v.get<bool>();
  return {};
}

std::string readString(const Json& v, std::string& out) {
  if (!v.is_string()) return "expected a string, found " + describe(v);
  out = v.get<std::string>();
  return {};
}

// A function-local static is built on the first call, so registrations from static initialisers in
// other files find a complete table whatever order those files are initialised in.
OptionTable& OptionTable::instance() {
  static OptionTable table;
  return table;
}

// The order of the add calls is the order of the usage text. Built-in options go in before any
// registered one, which is what lets a registration replace them.
OptionTable::OptionTable() {
  {
    OptionSpec s{"--dt", "dt", "SECONDS",
                 "fixed frame time, " + fmt(kMinFrameTime) + " to " + fmt(kMaxFrameTime) + " (default 1/60)", nullptr};
    s.apply = [](RunOptions& o, const Json& v) -> std::string {
      float dt = 0;
      std::string err = readFrameTime(v, dt);
      if (!err.empty()) return err;
      o.dt = dt;
      return {};
    };
    add(std::move(s));
  }
  add(numberOption("--seconds", "seconds", "SECONDS",
                   "autoplay: seconds to play (default 120, or what the bot needs: 60 + 480 per campaign level); "
                   "run: the longest a scenario may take (default 600)", 0,
                   1e6, [](RunOptions& o, double d) { o.seconds = d; }));
  {
    // The seed has its own reader because readInt stops at the long long maximum, while a seed may
    // use all 64 bits.
    OptionSpec s{"--seed", "seed", "N", "seed of the game's random generator (default 1)", nullptr};
    s.apply = [](RunOptions& o, const Json& v) -> std::string {
      uint64_t n = 0;
      bool outOfRange = false;
      // Unsigned JSON is tested first so that values above the long long maximum are read intact.
      // A negative JSON integer fails both number tests, is no string either, and is refused.
      if (v.is_number_unsigned()) n = v.get<uint64_t>();
      else if (v.is_number_integer() && v.get<long long>() >= 0) n = static_cast<uint64_t>(v.get<long long>());
      else if (!v.is_string() || !parseWhole(v.get<std::string>(), n, outOfRange))
        return "expected a whole number from 0 to 18446744073709551615, found " + describe(v);
      o.seed = n;
      return {};
    };
    add(std::move(s));
  }
  // The upper limit, 1 << 20 or 1048576, fits an int, so the narrowing cast can't lose anything.
  add(intOption("--memory-mb", "memoryMb", "MB", "the device's memory (default 4096)", 1, 1 << 20,
                [](RunOptions& o, long long n) { o.memoryMb = static_cast<int>(n); }));
  add(switchOption("--offline", "offline", "the device has no internet connection",
                   [](RunOptions& o, bool b) { o.offline = b; }));
  add(pathOption("--prefs", "PATH", "preference store file (kept; default: a temporary store removed at exit)",
                 [](RunOptions& o, std::string p) { o.prefsPath = std::move(p); }));
  add(pathOption("--events", "PATH", "analytics event store file (kept; default: temporary)",
                 [](RunOptions& o, std::string p) { o.eventsPath = std::move(p); }));
  add(pathOption("--content", "DIR", "content folder holding scenes/build.json (default: the game's)",
                 [](RunOptions& o, std::string p) { o.contentDir = std::move(p); }));
  add(switchOption("--log", "log", "print the engine log in the transcript", [](RunOptions& o, bool b) { o.log = b; }));
  add(switchOption("--dump-prefs", "dumpPrefs", "print the stored keys at the end",
                   [](RunOptions& o, bool b) { o.dumpPrefs = b; }));
  {
    OptionSpec s = switchOption("--realtime", "", "keep pace with the wall clock (the transcript is the same)",
                                [](RunOptions& o, bool b) { o.realtime = b; });
    add(std::move(s));
  }
  {
    OptionSpec s{"--campaign", "campaign", "NAME", "campaign for the bot: classic, snow or market", nullptr};
    s.apply = [](RunOptions& o, const Json& v) -> std::string {
      std::string name;
      // A value that isn't a string leaves `name` empty and is refused by the comparison below.
      // "Snow" is stored as "snow".
      if (v.is_string()) {
        name = v.get<std::string>();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      if (name != "classic" && name != "snow" && name != "market")
        return "expected classic, snow or market, found " + describe(v);
      o.campaign = name;
      return {};
    };
    add(std::move(s));
  }
  add(intOption("--level", "level", "N", "level for the bot (0-based)", 0, 999,
                [](RunOptions& o, long long n) { o.level = static_cast<int>(n); }));
  add(intOption("--arena", "arena", "N",
                "team-match arena for the bot, as the menu stores it: 1 random, 2 pool, 3 urban, 4 park, 5 hangar, "
                "6 winter",
                1, 6,
                [](RunOptions& o, long long n) { o.arena = static_cast<int>(n); }));
}

// Replacing keeps the option's place in the list. Appending may move the whole vector and
// invalidate pointers from byFlag and byKey, which GivenOption holds, so options must be added
// before parsing starts.
void OptionTable::add(OptionSpec spec) {
  for (auto& s : specs_)
    if (s.flag == spec.flag) {
      s = std::move(spec);  // the game may replace a built-in option's meaning
      return;
    }
  specs_.push_back(std::move(spec));
}

const OptionSpec* OptionTable::byFlag(std::string_view flag) const {
  for (auto& s : specs_)
    if (s.flag == flag) return &s;
  return nullptr;
}

// Specs with an empty key are skipped, so an empty key in the input can't match a
// command-line-only option.
const OptionSpec* OptionTable::byKey(std::string_view key) const {
  for (auto& s : specs_)
    if (!s.key.empty() && s.key == key) return &s;
  return nullptr;
}

void OptionTable::usage(std::ostream& out) const {
  out << "usage: fireline autoplay [options]\n"
         "       fireline run --scenario FILE.json [options]\n"
         "       fireline prefs --prefs PATH list | get KEY | set KEY int|float|string VALUE | delete KEY\n"
         "       fireline events --db PATH\n"
         "options:\n";
  for (auto& s : specs_) {
    std::string left = s.flag + (s.valueName.empty() ? "" : " " + s.valueName);
    out << "  " << std::left << std::setw(20) << left << " " << s.help << "\n";
  }
}

bool parseCommandLine(const std::vector<std::string>& args, bool allowScenario, CommandLine& out,
                      std::string& error) {
  const OptionTable& table = OptionTable::instance();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!word.starts_with("--") || word.size() == 2) {
      error = "unexpected argument \"" + word + "\"";
      return false;
    }
    size_t eq = word.find('=');
    // Only the first '=' splits the word, so a value may contain more of them. Without one, `eq`
    // is npos and substr returns the whole word.
    std::string flag = word.substr(0, eq);
    std::optional<std::string> inlineValue;
    if (eq != std::string::npos) inlineValue = word.substr(eq + 1);

    if (flag == "--scenario") {
      if (!allowScenario) {
        error = "--scenario belongs to \"fireline run\"";
        return false;
      }
      if (!inlineValue && i + 1 >= args.size()) {
        error = "--scenario needs a file";
        return false;
      }
      out.scenario = inlineValue ? *inlineValue : args[++i];
      if (out.scenario.empty()) {
        error = "--scenario needs a file";
        return false;
      }
      continue;
    }
    const OptionSpec* spec = table.byFlag(flag);
    if (!spec) {
      error = "unknown option " + flag;
      return false;
    }
    Json value;
    // An empty valueName marks a switch: `--offline=true` is an error, and the word after
    // `--offline` is read as an option of its own.
    if (spec->valueName.empty()) {
      if (inlineValue) {
        error = flag + " takes no value";
        return false;
      }
      value = true;
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even if it begins with "--", and advancing `i` keeps
      // the loop from reading it again as an option.
      value = args[++i];
    } else {
      error = flag + " needs a value (" + spec->valueName + ")";
      return false;
    }
    // Checked now so that a bad value is reported before anything runs.
    RunOptions scratch;
    std::string why = spec->apply(scratch, value);
    if (!why.empty()) {
      error = flag + ": " + why;
      return false;
    }
    out.options.push_back({spec, std::move(value)});
  }
  return true;
}

// Later entries overwrite earlier ones, so `--seed 1 --seed 2` ends with 2. On a refusal, the
// options applied before it stay changed in `opts`.
bool applyOptions(const std::vector<GivenOption>& given, RunOptions& opts, std::string& error) {
  for (auto& g : given) {
    std::string why = g.spec->apply(opts, g.value);
    if (!why.empty()) {
      error = g.spec->flag + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace fl::app
