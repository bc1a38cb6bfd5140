// Fuzz target for scenario files: any bytes give a scenario or an error naming the file and a
// JSON path, through the same reader as `fireline run`; never a crash, a hang or a leak.
#include <string>
#include <string_view>

#include "platform/reflect.h"
#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    fl::app::Scenario sc = fl::app::parseScenarioText("fuzz.json", text);
    if (sc.steps.empty()) __builtin_trap();  // a scenario always has steps
    for (const auto& st : sc.steps)
      if (st.text.empty()) __builtin_trap();
  } catch (const fl::LoadError& e) {
    if (std::string_view(e.what()).rfind("fuzz.json: ", 0) != 0) __builtin_trap();
  }
  return 0;
}
