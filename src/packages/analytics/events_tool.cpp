// fireline events --db PATH: lists a stored event table for people, one event a line.
#include <cstdio>
#include <string>
#include <vector>

#include "packages/analytics/analytics.h"
#include "platform/printable.h"

namespace fl::analytics {

namespace {

constexpr const char* kUsage = "usage: fireline events --db PATH";

}  // namespace

int eventsToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  size_t i = 0;
  if (i < args.size() && args[i] == "events") ++i;  // tolerate the sub-command's own name
  std::string path;
  bool havePath = false;
  for (; i < args.size(); ++i) {
    // A second --db fails the !havePath test and falls to the error branch, so `--db a --db b`
    // exits with 2 instead of letting the last path win.
    if (args[i] == "--db" && !havePath) {
      if (i + 1 == args.size()) {
        err << "fireline events: --db needs a path\n" << kUsage << "\n";
        return 2;
      }
      path = args[++i];
      havePath = true;
    } else {
      err << "fireline events: unexpected argument '" << args[i] << "'\n" << kUsage << "\n";
      return 2;
    }
  }
  if (!havePath || path.empty()) {
    err << kUsage << "\n";
    return 2;
  }
  std::string error;
  // A store without events still yields an engaged optional holding an empty vector: nothing is
  // printed and the exit code is 0.
  auto events = readEvents(path, error);
  if (!events) {
    err << "fireline events: " << error << "\n";
    return 2;
  }
  for (const Event& e : *events) {
    char time[64];
    // 1.5 prints as "1.500". snprintf stops at 63 characters plus the terminator, so an enormous
    // time is cut short and cannot overrun the buffer.
    std::snprintf(time, sizeof time, "%.3f", e.frameTime);
    out << time << '\t' << fl::printable(e.name) << '\n';
  }
  out.flush();
  return 0;
}

}  // namespace fl::analytics
