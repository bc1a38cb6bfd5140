// Fuzz target for animation controller files: any bytes give a controller or an error naming the
// file, never a crash, a hang or a leak. A controller that loads is played for a few frames with
// every parameter raised, so a fuzzed state machine also gets to run.
#include <string>

#include "data_file.h"
#include "platform/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fl;
  Engine& e = fuzz::engine();
  fuzz::writeInput("animation/Fuzzed.json", data, size);
  AnimationSystem reader(e);
  std::string error;
  AnimatorControllerPtr c = reader.controller("Fuzzed", &error);
  if (!c) {
    if (error.rfind(fuzz::contentDir() + "/animation/Fuzzed.json: ", 0) != 0) __builtin_trap();
    return 0;
  }
  SceneObject& o = e.createObject("Animated");
  Animator& a = o.addComponent<Animator>();
  a.setController(c);
  for (const auto& p : c->parameters()) {
    a.setTrigger(p.name);
    a.setBool(p.name, true);
    a.setInteger(p.name, 2);
    a.setFloat(p.name, 0.5f);
  }
  for (int i = 0; i < 4; ++i) e.tick(0.25f);
  e.destroy(o);
  e.tick(1.0f / 60);
  return 0;
}
