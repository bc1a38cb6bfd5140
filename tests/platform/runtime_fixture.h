#pragma once
// Scripts that record their lifecycle calls, shared by the runtime tests.
#include <string>
#include <vector>

#include "platform/engine.h"

namespace fl {

// Every call lands in one journal, as "<label>.<call>", so a test reads the order across objects.
inline std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

class Recorder : public Script {
  FL_OBJECT(Recorder, Script)
 public:
  std::string label = "r";
  Ref<SceneObject> peer;
  int frames = 0;
  int hits = 0;
  void note(const char* what) { journal().push_back(label + "." + what); }
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onFirstFrame() override { note("first"); }
  void onFrame() override {
    ++frames;
    if (frames == 1) note("frame");
  }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }
  void Hit() { ++hits; note("hit"); }
  void HitWith(int n) { hits += n; }
};

// A script with no per-frame calls at all.
class Quiet : public Script {
  FL_OBJECT(Quiet, Script)
};

inline Engine::Options fixtureOptions() {
  Engine::Options o;
  o.contentDir = FIRELINE_FIXTURES_DIR;
  return o;
}

}  // namespace fl
