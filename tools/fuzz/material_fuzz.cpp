// Fuzz target for material files: any bytes give a material or an error naming the file, never a
// crash, a hang or a leak. A material that loads is copied and its colour read.
#include <string>

#include "data_file.h"
#include "platform/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fl;
  Engine& e = fuzz::engine();
  fuzz::writeInput("materials/Fuzzed.json", data, size);
  RenderSystem reader(e);
  std::string error;
  Material m = reader.material("Fuzzed", &error);
  if (!m) {
    if (error.rfind(fuzz::contentDir() + "/materials/Fuzzed.json: ", 0) != 0) __builtin_trap();
    return 0;
  }
  Material copy = m.clone();
  (void)copy.color();
  (void)copy.getFloat("_Shine");
  return 0;
}
