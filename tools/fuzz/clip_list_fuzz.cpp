// Fuzz target for the clip list (audio/clips.json): any bytes give clip lengths or a logged error,
// never a crash, a hang or a leak; a length read back is never negative or not a number.
#include <cmath>

#include "data_file.h"
#include "platform/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fl;
  Engine& e = fuzz::engine();
  fuzz::writeInput("audio/clips.json", data, size);
  AudioSystem reader(e);
  for (const char* clip : {"shot", "reload", ""}) {
    float length = reader.clipLength(clip);
    if (!(length >= 0) || !std::isfinite(length)) __builtin_trap();
  }
  return 0;
}
