/*
 * Draws nearby targets as blips on a radar panel that turns with the main camera. onFrame limits
 * how often refresh runs; refresh collects the targets that place accepts, sorts them by distance
 * and hands them to the blips in that order. Without a camera or a target hook the list stays
 * empty, which hides the blips and brings the count to 0.
 */
#include "packages/hudnav/hud_navigation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/class_data.h"
#include "platform/render.h"

namespace fl {

Ref<HudNavigation> HudNavigation::instance;

HudNavigation::TargetHook& HudNavigation::targetHook() {
  static TargetHook hook;
  return hook;
}

FL_CLASS_DATA(HudNavigation) { d.value("instance", &HudNavigation::instance); }

FL_REGISTER(HudNavigation) {
  r.field("radarRadius", &HudNavigation::radarRadius);
  r.field("maxRadius", &HudNavigation::maxRadius);
  r.field("radarSize", &HudNavigation::radarSize);
  r.field("refreshRate", &HudNavigation::refreshRate);
  r.field("blips", &HudNavigation::blips);
  r.field("countText", &HudNavigation::countText);
  r.method("refresh", &HudNavigation::refresh);
}

void HudNavigation::onEnable() {
  instance = this;
  seen_.reserve(64);
  nextRefresh_ = 0;
}

void HudNavigation::onFrame() {
  const double now = Time::realtimeSinceStartup();
  if (now < nextRefresh_) return;
  // A refreshRate of zero or less refreshes on every frame.
  nextRefresh_ = now + (refreshRate > 0 ? 1.0 / refreshRate : 0.0);
  refresh();
}

// With yaw 90 a target at dx 10, dz 0 turns into (0, 10), straight ahead. At the default sizes one
// 30 units ahead is drawn at 25, and one 90 ahead is pulled in to the rim at 50.
bool HudNavigation::place(float dx, float dz, float yawDegrees, Vec2& at) const {
  const float d = std::sqrt(dx * dx + dz * dz);
  const float rim = std::max(radarRadius, 0.001f);
  if (d > std::max(maxRadius, radarRadius)) return false;
  const float yaw = glm::radians(yawDegrees);
  // Into the view's frame: its right along x, its heading up the panel.
  Vec2 v(dx * std::cos(yaw) - dz * std::sin(yaw), dx * std::sin(yaw) + dz * std::cos(yaw));
  if (d > rim) v *= rim / d;
  at = v * (radarSize / rim);
  return true;
}

void HudNavigation::refresh() {
  seen_.clear();
  Camera* view = Camera::main();
  const TargetHook& isTarget = targetHook();
  if (view && isTarget) {
    const Transform& t = view->transform();
    const Vec3 me = t.position();
    const Vec3 f = t.forward();
    const float yaw = glm::degrees(std::atan2(f.x, f.z));
    for (SceneObject* o : engine().objects()) {
      if (!o || o->destroyed() || !o->activeInHierarchy() || !isTarget(*o)) continue;
      const Vec3 p = o->transform().position();
      Vec2 at;
      if (!place(p.x - me.x, p.z - me.z, yaw, at)) continue;
      // Stopping at capacity keeps push_back from reallocating.
      if (seen_.size() == seen_.capacity()) break;  // a full list shows the first it met
      seen_.push_back({glm::distance(Vec2(p.x, p.z), Vec2(me.x, me.z)), at});
    }
  }
  std::sort(seen_.begin(), seen_.end(), [](const Seen& a, const Seen& b) { return a.distance < b.distance; });
  for (size_t i = 0; i < blips.size(); ++i) {
    SceneObject* b = blips[i].get();
    if (!b) continue;
    const bool on = i < seen_.size();
    if (on) b->transform().setLocalPosition(Vec3(seen_[i].at, 0));
    if (b->activeSelf() != on) b->setActive(on);
  }
  const int count = static_cast<int>(seen_.size());
  // shown_ starts at -1, so the first refresh writes the text even for a count of 0.
  if (count != shown_) {
    shown_ = count;
    if (Text* c = countText.get()) c->text = "敌人 " + std::to_string(count);
  }
}

}  // namespace fl
