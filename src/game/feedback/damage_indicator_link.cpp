// The damage events that say where a blow came from reach the HUD's damage indicator: whenever an
// indicator comes alive, the event hub is made sure to have the one listener that forwards to it.
#include "game/weapons/damage_events.h"
#include "packages/damageindicator/damage_indicator.h"

namespace fl {
namespace {

struct ForwardToIndicator {
  void operator()(const bl_IndicatorInfo& info) const {
    if (DamageIndicator* hud = DamageIndicator::instance.get())
      hud->NewEntry(info.Direction, info.Sender.get(), info.TimeToShow, info.Color);
  }
};

const bool indicatorListens = [] {
  DamageIndicator::enableHook() = [](DamageIndicator&) {
    auto& listeners = bl_DamageDelegate::OnIndicator.listeners;
    for (const auto& fn : listeners)
      if (fn.target<ForwardToIndicator>()) return;
    bl_DamageDelegate::OnIndicator.add(ForwardToIndicator{});
  };
  return true;
}();

}  // namespace
}  // namespace fl
