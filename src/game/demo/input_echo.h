#pragma once
// A utility script that writes the input it sees to the engine log, one line per change: buttons
// and keys going down and up, axis values, touch sticks and buttons, look-pad drags. Handy for
// checking what a driver or a device really delivers, frame by frame.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"

namespace fl {

class DemoInputEcho : public Script {
  FL_OBJECT(DemoInputEcho, Script)
 public:
  std::vector<std::string> buttons{"Jump", "Fire1"};
  std::vector<std::string> axes{"Horizontal", "Vertical"};
  std::vector<std::string> keys;          // key names: "space", "e", "left shift", ...
  std::vector<int> mouseButtons;          // 0 left, 1 right, 2 middle
  std::vector<std::string> touchButtons;  // on-screen buttons: "Fire", "Jump", ...
  std::vector<std::string> sticks;        // on-screen sticks: "Move", ...
  bool look = false;                      // the look pad's drag

  void onFrame() override;

 private:
  std::unordered_map<std::string, float> axisSeen_;
  std::unordered_map<std::string, Vec2> stickSeen_;
};

}  // namespace fl
