#pragma once
// A demonstration of a timed sequence: counts down on a label and in the log, one step per
// interval of game time, then shows its go text.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class DemoCountdown : public Script {
  FL_OBJECT(DemoCountdown, Script)
 public:
  int from = 3;
  float interval = 1;
  std::string goText = "Go!";
  Ref<Text> label;  // optional

  void onFirstFrame() override;
  // The sequence itself; calling it by name starts another count beside any running one.
  Sequence Countdown();

 private:
  void show(const std::string& text);
};

}  // namespace fl
