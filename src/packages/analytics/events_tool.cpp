// fireline events --db PATH: lists a stored event table for people, one event a line.
#include <cstdio>
#include <string>
#include <vector>

#include "packages/analytics/analytics.h"

namespace fl::analytics {

namespace {

constexpr const char* kUsage = "usage: fireline events --db PATH";

// Names are stored exactly as the game sent them; printing them raw would let a stray newline
// split a line in two, or a control sequence reach the terminal.
std::string printable(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace

int eventsToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  size_t i = 0;
  if (i < args.size() && args[i] == "events") ++i;  // tolerate the sub-command's own name
  std::string path;
  bool havePath = false;
  for (; i < args.size(); ++i) {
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
  auto events = readEvents(path, error);
  if (!events) {
    err << "fireline events: " << error << "\n";
    return 2;
  }
  for (const Event& e : *events) {
    char time[64];
    std::snprintf(time, sizeof time, "%.3f", e.frameTime);
    out << time << '\t' << printable(e.name) << '\n';
  }
  out.flush();
  return 0;
}

}  // namespace fl::analytics
