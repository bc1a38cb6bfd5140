#pragma once
// The HUD's radar: a panel with the view's heading up, on which every target within range of the
// view shows as a blip.
//
// `HudNavigation` sits on the radar panel (the newest enabled one is the single instance). Its
// children named in `blips` are the blip images, a fixed set moved and shown as targets come and
// go (more targets than blips: the nearest are shown). A target within `radarRadius` world units
// of the view sits at its true bearing and distance scaled to the panel's `radarSize`; one farther
// out but within `maxRadius` sits on the rim at its bearing; beyond that it is not shown. The
// count of targets shown goes into `countText` as "敌人 N" when that text is given.
//
// What counts as a target is the game's to say: `targetHook` (a single slot, empty by default:
// nothing is a target) is asked about each active object. The panel refreshes `refreshRate` times
// a second of real time, not every frame.
#include <functional>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class HudNavigation : public Script {
  FL_OBJECT(HudNavigation, Script)
 public:
  static Ref<HudNavigation> instance;
  // True for a live target, asked of every active object on each refresh.
  using TargetHook = std::function<bool(const SceneObject&)>;
  static TargetHook& targetHook();

  float radarRadius = 60;  // world units from the view to the panel's rim
  float maxRadius = 120;   // beyond the rim up to this, a target is pinned to the rim
  float radarSize = 50;    // the panel's radius in canvas units
  float refreshRate = 10;  // refreshes a second
  std::vector<Ref<SceneObject>> blips;
  Ref<Text> countText;

  void onEnable() override;
  void onFrame() override;

  // Look again now: the blips and the count follow the targets about the main camera.
  void refresh();
  int shown() const { return shown_; }
  // Where a target at this offset from the view (world x and z, view yaw in degrees) is drawn, in
  // canvas units from the panel's centre; false beyond `maxRadius`.
  bool place(float dx, float dz, float yawDegrees, Vec2& at) const;

 private:
  struct Seen {
    float distance;
    Vec2 at;
  };
  std::vector<Seen> seen_;  // kept between refreshes, so a steady frame allocates nothing
  int shown_ = -1;
  double nextRefresh_ = 0;
};

}  // namespace fl
