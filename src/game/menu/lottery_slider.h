#pragma once
// A slider that runs beside a lottery as an indicator: it sweeps from 0 to the number of prize
// boxes and round again until 10 to 14 s after its start, then snaps to a whole box.
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class LotterySlider : public Script {
  FL_OBJECT(LotterySlider, Script)
 public:
  static constexpr int MinRun = 10, MaxRun = 14;  // whole seconds, both reachable

  Ref<Slider> slider;  // taken from its own object on the first frame
  bool startSlider = false;
  Ref<Scrollbar> scrollBar;
  std::vector<Ref<SceneObject>> ContentBoxes;  // their count is the slider's maximum
  float scrollSpeed = 1;
  int Gunindex = 0;

  void onFirstFrame() override;
  void onFrame() override;
  void StartSLider();
  void StopSlider();
};

}  // namespace fl
