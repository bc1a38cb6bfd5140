#pragma once
// A demonstration script that greets the engine log when its scene comes alive, and can report what
// the driver told the game about the device (memory, network) and a draw of the seeded generator,
// so a run's settings can be seen in its log.
#include <string>

#include "platform/engine.h"

namespace fl {

class DemoGreeter : public Script {
  FL_OBJECT(DemoGreeter, Script)
 public:
  std::string greeting = "Hello from fireline";
  bool reportDevice = false;

  // First frame rather than creation: by then the driver has announced the scene, so the greeting
  // follows the scene line in a transcript.
  void onFirstFrame() override;
  void Greet();
  void Say(std::string text);
};

}  // namespace fl
