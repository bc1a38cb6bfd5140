/*
 * The first frame starts a sequence that shows one number per interval and ends on the go text.
 */
#include "game/demo/countdown.h"

#include "platform/log.h"

namespace fl {

FL_REGISTER(DemoCountdown) {
  r.field("from", &DemoCountdown::from);
  r.field("interval", &DemoCountdown::interval);
  r.field("goText", &DemoCountdown::goText);
  r.field("label", &DemoCountdown::label);
  r.method("Countdown", &DemoCountdown::Countdown);
}

void DemoCountdown::onFirstFrame() { startSequence("Countdown", Countdown()); }

Sequence DemoCountdown::Countdown() {
  // With from at 3 it shows 3, 2 and 1, waiting after each; zero or less goes straight to the go
  // text.
  for (int i = from; i > 0; --i) {
    show(std::to_string(i));
    co_await wait(interval);
  }
  show(goText);
}

void DemoCountdown::show(const std::string& text) {
  if (Text* t = label.get()) t->text = text;
  Log::info("Countdown " + text);
}

}  // namespace fl
