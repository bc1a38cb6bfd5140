/*
 * Sweeps a slider up and back to zero while a flag is up, mirrors it on a scroll bar, and snaps it
 * to a whole number when a timer runs out. StartSLider raises the flag and books StopSlider;
 * onFrame moves the slider in between. Without the slider found in onFirstFrame nothing moves.
 */
#include "game/menu/lottery_slider.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace fl {

FL_REGISTER(LotterySlider) {
  r.field("slider", &LotterySlider::slider);
  r.field("startSlider", &LotterySlider::startSlider);
  r.field("scrollBar", &LotterySlider::scrollBar);
  r.field("ContentBoxes", &LotterySlider::ContentBoxes);
  r.field("scrollSpeed", &LotterySlider::scrollSpeed);
  r.field("Gunindex", &LotterySlider::Gunindex);
  r.method("StartSLider", &LotterySlider::StartSLider);
  r.method("StopSlider", &LotterySlider::StopSlider);
}

void LotterySlider::onFirstFrame() {
  slider = gameObject().getComponent<Slider>();
  if (Slider* s = slider.get()) {
    s->setMinValue(0);
    s->setMaxValue(static_cast<float>(ContentBoxes.size()));
  }
}

void LotterySlider::StartSLider() {
  startSlider = true;
  // The upper bound of the draw is exclusive, so the + 1 lets 14 come up.
  invoke("StopSlider", static_cast<double>(device().random.range(MinRun, MaxRun + 1)));
}

void LotterySlider::onFrame() {
  Slider* s = slider.get();
  if (!startSlider || !s) return;
  const float max = s->maxValue();
  s->setValue(std::min(max, s->value() + scrollSpeed * Time::deltaTime()));
  if (Scrollbar* b = scrollBar.get(); b && max > 0) b->setValue(s->value() / max);
  if (s->value() > max - 0.01f) s->setValue(0);
  const float v = s->value();
  // With 12 boxes the limit is 5: a value of 3.4 gives 3 + 2 = 5, and from 5 upward the result is
  // 2.
  Gunindex = v >= (max - 2) * 0.5f ? 2 : static_cast<int>(v) + 2;
  Log::info("Gunindex_" + std::to_string(Gunindex));
}

void LotterySlider::StopSlider() {
  startSlider = false;
  Slider* s = slider.get();
  if (!s) return;
  if (Scrollbar* b = scrollBar.get(); b && s->maxValue() > 0) b->setValue(s->value() / s->maxValue());
  s->setValue(std::round(s->value()));
  Log::info("Last_Gunindex_" + std::to_string(static_cast<int>(s->value())));
}

}  // namespace fl
