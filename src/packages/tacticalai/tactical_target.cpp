/*
 * Keeps one list per type of the enabled targets and cover points, which all() hands out. Enabling
 * adds an entry and disabling removes it, and both also sweep out entries that have gone empty.
 * all() does not sweep, so its readers must test each handle.
 */
#include <algorithm>

#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_health.h"

namespace fl {

namespace {
// Class-wide lists of what is enabled. Handles, so an engine torn down without disable calls
// leaves entries that read empty instead of dangling.
template <class T>
std::vector<Ref<T>>& registry() {
  // One list exists per type T, built at the first use.
  static std::vector<Ref<T>> list = [] {
    std::vector<Ref<T>> l;
    l.reserve(64);
    return l;
  }();
  return list;
}
template <class T>
void enlist(T* t) {
  auto& l = registry<T>();
  std::erase_if(l, [](const Ref<T>& r) { return !r; });
  l.push_back(t);
}
template <class T>
void unlist(T* t) {
  auto& l = registry<T>();
  std::erase_if(l, [t](const Ref<T>& r) { return !r || r.get() == t; });
}
}  // namespace

FL_REGISTER(TacticalTarget) {
  r.field("team", &TacticalTarget::team);
  r.field("aimOffset", &TacticalTarget::aimOffset);
  r.field("down", &TacticalTarget::down, FieldRuntime);
}

void TacticalTarget::onCreate() { health_ = getComponent<SoldierHealth>(); }
void TacticalTarget::onEnable() { enlist(this); }
void TacticalTarget::onDisable() { unlist(this); }

bool TacticalTarget::alive() const {
  if (!isActiveAndEnabled()) return false;
  // With a SoldierHealth on the object its state decides and `down` is not looked at; `down`
  // serves targets without one.
  if (SoldierHealth* h = health_.get()) return h->alive();
  return !down;
}

Vec3 TacticalTarget::aimPoint() const { return transform().position() + aimOffset; }

const std::vector<Ref<TacticalTarget>>& TacticalTarget::all() { return registry<TacticalTarget>(); }

FL_REGISTER(CoverPoint) {
  r.field("height", &CoverPoint::height);
}

void CoverPoint::onEnable() { enlist(this); }
void CoverPoint::onDisable() {
  // A disabled point gives up its occupant, so it comes back free.
  occupant.reset();
  unlist(this);
}

const std::vector<Ref<CoverPoint>>& CoverPoint::all() { return registry<CoverPoint>(); }

}  // namespace fl
