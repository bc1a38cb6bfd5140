// Fuzz target for audio mixer files: any bytes give a mixer or an error naming the file, never a
// crash, a hang or a leak. A mixer that loads has each exposed parameter set and read back.
#include <string>

#include "data_file.h"
#include "platform/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fl;
  Engine& e = fuzz::engine();
  fuzz::writeInput("audio/mixers/Fuzzed.json", data, size);
  AudioSystem reader(e);
  std::string error;
  AudioMixer m = reader.mixer("Fuzzed", &error);
  if (!m) {
    if (error.rfind(fuzz::contentDir() + "/audio/mixers/Fuzzed.json: ", 0) != 0) __builtin_trap();
    return 0;
  }
  for (const std::string& name : m.exposedNames()) {
    if (!m.setFloat(name, -20)) __builtin_trap();  // an exposed name is always settable
    float v = 0;
    if (!m.getFloat(name, v) || v != -20) __builtin_trap();
    m.clearFloat(name);
  }
  (void)m.groupGain("Master");
  return 0;
}
