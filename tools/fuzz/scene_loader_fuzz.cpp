// Fuzz target for the scene and template loader: any bytes must give a scene, or an error naming
// the file, the JSON path and what was expected, never a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "platform/log.h"

namespace {
fl::Engine& engine() {
  static fl::Engine* e = [] {
    fl::Engine::Options o;
    o.loadBuildTable = false;
    o.contentDir = FIRELINE_FUZZ_CONTENT_DIR;
    return new fl::Engine(o);
  }();
  return *e;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fl::Engine& e = engine();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // As a scene file.
  fl::LoadResult r = e.scenes().loader().loadSceneText("fuzz.json", text, 0);
  if (!r.ok && r.error.rfind("fuzz.json: ", 0) != 0) __builtin_trap();  // every error names the file
  // As a template: copied into the scene and copied again from the live copy.
  fl::Json tree = fl::Json::parse(text.begin(), text.end(), nullptr, false);
  if (!tree.is_discarded() && tree.is_object()) {
    const fl::Template* t = e.scenes().templates().add("Fuzzed", tree);
    if (fl::SceneObject* o = e.scenes().loader().instantiate(*t)) {
      e.scenes().loader().clone(*o);
      (void)e.scenes().loader().save(*o);
    }
  }
  // Let whatever was built live one frame, then clear the scene.
  e.tick(1.0f / 60);
  for (fl::SceneObject* o : std::vector<fl::SceneObject*>(e.objects()))
    if (!o->transform().parent()) e.destroy(*o);
  e.tick(1.0f / 60);
  return 0;
}
