#pragma once
// Sub-commands of the headless driver that work on stored files rather than running the game.
#include <string>
#include <vector>

namespace fl::app {

// fireline prefs --prefs PATH [list|get KEY|set KEY TYPE VALUE|delete KEY]
int runPrefsTool(const std::vector<std::string>& args);

// fireline events --db PATH
int runEventsTool(const std::vector<std::string>& args);

}  // namespace fl::app
