/*
 * Logs the greeting on the first frame, then the device's memory, network state and a random draw
 * if reportDevice is set.
 */
#include "game/demo/greeter.h"

#include "platform/log.h"

namespace fl {

FL_REGISTER(DemoGreeter) {
  r.field("greeting", &DemoGreeter::greeting);
  r.field("reportDevice", &DemoGreeter::reportDevice);
  r.method("Greet", &DemoGreeter::Greet);
  r.method("Say", &DemoGreeter::Say);
}

void DemoGreeter::onFirstFrame() {
  Greet();
  if (!reportDevice) return;
  Device& d = device();
  Log::info("Device memory " + std::to_string(d.systemMemoryMB) + " MB, " +
            (d.internetReachable() ? "online" : "offline"));
  // This draws from the device's shared generator, so switching the report on changes what later
  // draws return.
  Log::info("Lucky number " + std::to_string(d.random.range(1, 100)));
}

void DemoGreeter::Greet() { Log::info(greeting); }

void DemoGreeter::Say(std::string text) { Log::info(text); }

}  // namespace fl
