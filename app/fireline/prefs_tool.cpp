/*
 * Hands the arguments and the standard output streams to the prefs tool.
 */
#include <iostream>

#include "tools.h"
#include "platform/prefs.h"

namespace fl::app {

int runPrefsTool(const std::vector<std::string>& args) {
  return fl::prefsToolMain(args, std::cout, std::cerr);
}

}  // namespace fl::app
