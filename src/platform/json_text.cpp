// Reading JSON text with a bound on its nesting. The parser itself keeps its own stack, but a
// document it hands over is copied, compared and written recursively, one call per level: a file
// of a hundred thousand nested brackets would take the program down long after it was read. So
// the depth is checked while the text is read, and the path of the first container too deep is
// reported the way every other fault in a data file is.
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace fl {

namespace {

struct TooDeep {};

std::string pointerStep(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Where the reader is: one entry per open container, with the key or index of the value being
// read inside it.
class DepthGuard {
 public:
  explicit DepthGuard(int maxDepth) : maxDepth_(maxDepth) {}

  bool event(Json::parse_event_t ev, const Json& parsed) {
    using E = Json::parse_event_t;
    switch (ev) {
      case E::object_start:
      case E::array_start:
        if (static_cast<int>(open_.size()) >= maxDepth_) {
          tooDeepAt_ = path();
          throw TooDeep{};
        }
        open_.push_back({ev == E::array_start, 0, {}});
        break;
      case E::key:
        if (!open_.empty()) open_.back().key = parsed.get<std::string>();
        break;
      case E::object_end:
      case E::array_end:
        if (!open_.empty()) open_.pop_back();
        nextElement();
        break;
      case E::value:
        nextElement();
        break;
    }
    return true;
  }
  const std::string& tooDeepAt() const { return tooDeepAt_; }

 private:
  struct Open {
    bool array;
    size_t index;
    std::string key;
  };
  void nextElement() {
    if (!open_.empty() && open_.back().array) ++open_.back().index;
  }
  std::string path() const {
    std::string p;
    for (const Open& o : open_) {
      p += '/';
      p += o.array ? std::to_string(o.index) : pointerStep(o.key);
    }
    return p.empty() ? "/" : p;
  }

  int maxDepth_;
  std::vector<Open> open_;
  std::string tooDeepAt_;
};

}  // namespace

bool parseJsonText(std::string_view text, int maxDepth, Json& out, JsonTextFault& fault) {
  DepthGuard guard(maxDepth);
  try {
    out = Json::parse(text.begin(), text.end(),
                      [&guard](int, Json::parse_event_t ev, Json& parsed) { return guard.event(ev, parsed); });
    return true;
  } catch (const TooDeep&) {
    fault.where = guard.tooDeepAt();
    fault.what = "expected at most " + std::to_string(maxDepth) + " levels of nested lists and objects";
  } catch (const Json::exception& e) {
    // A number too large for a double throws out_of_range rather than parse_error.
    auto* pe = dynamic_cast<const Json::parse_error*>(&e);
    fault.where = "byte " + std::to_string(pe ? pe->byte : 0);
    fault.what = std::string("expected valid JSON (") + e.what() + ")";
  }
  out = Json();
  return false;
}

}  // namespace fl
