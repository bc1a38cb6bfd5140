#pragma once
// The transcript of a headless run: one line per notable thing,
//
//   t=<seconds, 3 decimals> <kind> <detail>
//
// where t is the engine's unscaled time since start (it advances by the fixed frame time, so two
// runs with the same options print the same lines). Kinds: scene (a scene was loaded:
// "<index> <name>"), log (an engine log line, with --log), click, step and fail (scenarios), quit,
// end, pref (with --dump-prefs: "<key> <type> <value>"), and whatever a bot adds. A detail never
// spans lines: control characters and backslashes are escaped.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fl::app {

class Transcript {
 public:
  explicit Transcript(std::ostream& out) : out_(out) {}

  // Where t comes from; without a clock every line reads t=0.000.
  void setClock(std::function<double()> now) { now_ = std::move(now); }
  double now() const { return now_ ? now_() : 0.0; }

  void line(std::string_view kind, std::string_view detail);

  // Listeners told of every line as printed (the run's digest, a recorder): kind, detail as given,
  // and the printed text without its newline. Returns an id for removeTap.
  using Tap = std::function<void(std::string_view kind, std::string_view detail, std::string_view text)>;
  int addTap(Tap tap);
  void removeTap(int id);

  // The detail as it is printed: "\n" for a newline, "\\" for a backslash, "\xNN" for other
  // control bytes. Other bytes (UTF-8 text) are left as they are.
  static std::string escape(std::string_view text);
  // Seconds with exactly three decimals ("1.250"); -0 prints as 0.000.
  static std::string seconds(double t);

 private:
  std::ostream& out_;
  std::function<double()> now_;
  std::vector<std::pair<int, Tap>> taps_;
  int nextTap_ = 0;
};

}  // namespace fl::app
