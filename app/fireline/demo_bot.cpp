// The bot of the built-in demo: it watches the demo's countdown label as a player would and
// presses the interface. On "1" it tries the hidden button (a press a player cannot make, so it is
// ignored), on the go text it presses Start, which moves the demo on before its own delayed call.
#include "driver.h"
#include "platform/ui.h"

namespace fl::app {

namespace {

class DemoBot : public Bot {
 public:
  void frame(Session& s) override {
    if (pressedStart_ || s.engine().scenes().activeSceneIndex() != 0) return;
    SceneObject* label = findObject(s.engine(), "Canvas/Panel/Countdown", false);
    Text* text = label ? label->getComponent<Text>() : nullptr;
    if (!text) return;
    bool taken = false;
    if (text->text == "1" && !triedSecret_) {
      triedSecret_ = s.clickObject("Canvas/Panel/Secret", taken);
    } else if (text->text == "Go!") {
      pressedStart_ = s.clickObject("Canvas/Panel/Start", taken);
    }
  }

 private:
  bool triedSecret_ = false;
  bool pressedStart_ = false;
};

}  // namespace

std::unique_ptr<Bot> makeDemoBot(const RunOptions&) { return std::make_unique<DemoBot>(); }

}  // namespace fl::app
