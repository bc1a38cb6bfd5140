/*
 * Runs the analytics package's events tool on the process's standard streams.
 */
#include <iostream>

#include "tools.h"
#include "packages/analytics/analytics.h"

namespace fl::app {

// main returns this result unchanged as the exit status.
int runEventsTool(const std::vector<std::string>& args) {
  return fl::analytics::eventsToolMain(args, std::cout, std::cerr);
}

}  // namespace fl::app
