#pragma once
// What a team match tells the outside world, one line each: every point ("score blue <n> red
// <n>"), every respawn ("respawn <name> <spawn index>"), every badge shown ("badge <index>") and
// every cue played ("cue <name>"). Nobody listens in a normal game; the headless driver installs
// a sink and prints the lines in its transcript.
#include <functional>
#include <string>
#include <string_view>

namespace fl {

struct MatchReport {
  using Sink = std::function<void(std::string_view kind, std::string_view detail)>;
  static inline Sink sink;

  static void score(int blue, int red) {
    if (sink) sink("score", "blue " + std::to_string(blue) + " red " + std::to_string(red));
  }
  static void respawn(std::string_view name, int spawnIndex) {
    if (sink) sink("respawn", std::string(name) + " " + std::to_string(spawnIndex));
  }
  static void badge(int index) {
    if (sink) sink("badge", std::to_string(index));
  }
  static void cue(std::string_view name) {
    if (sink) sink("cue", name);
  }
};

}  // namespace fl
