#pragma once
// What the missions' set pieces tell the outside world: a vehicle shot down, a cutscene starting,
// skipped or ending, the kill camera starting and ending. Nobody listens in a normal game; the
// headless driver installs a sink and prints the lines in its transcript, and tests install one to
// read what happened. The text is only built while a sink is installed.
#include <functional>
#include <string_view>

namespace fl {

struct StoryReport {
  // kind is "vehicle", "cutscene" or "killcam"; detail is the rest of the line.
  using Sink = std::function<void(std::string_view kind, std::string_view detail)>;
  static inline Sink sink;

  // "vehicle <name> down"
  static void vehicleDown(std::string_view name);
  // "cutscene <name> start|skip|end"
  static void cutscene(std::string_view name, std::string_view phase);
  // "killcam start|end"
  static void killcam(std::string_view phase);
};

}  // namespace fl
