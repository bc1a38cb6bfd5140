#pragma once
// What the player's weapons tell the outside world about a fight: every hit, every kill and every
// reload, as one line each. Nobody listens in a normal game; the headless driver installs a sink
// and prints the lines in its transcript. The text is only built while a sink is installed, so a
// steady frame of firing costs nothing here.
#include <functional>
#include <string>
#include <string_view>

namespace fl {

struct CombatReport {
  // kind is "hit", "kill" or "reload"; detail is the rest of the line.
  using Sink = std::function<void(std::string_view kind, std::string_view detail)>;
  static inline Sink sink;

  // "hit <layer> <tag> <damage>"
  static void hit(int layer, std::string_view tag, float damage);
  // "kill <object name> headshot=0|1"
  static void kill(std::string_view objectName, bool headShot);
  // "reload <weapon name>"
  static void reload(std::string_view weaponName);
};

}  // namespace fl
