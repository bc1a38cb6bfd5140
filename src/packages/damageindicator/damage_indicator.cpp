/*
 * Turns blows into short-lived child objects of the HUD indicator and works out the bearing each
 * one points at. NewEntry looks through the live children, refreshes or creates an item and stamps
 * it with the game time. From then on the item's own onFrame derives its alpha from that stamp and
 * destroys the object when its time is up. The children are the only lasting record: items()
 * rebuilds its list from the transform on each call, so an item that goes needs no unregistering.
 */
#include "packages/damageindicator/damage_indicator.h"

#include <algorithm>
#include <cmath>

namespace fl {

Ref<DamageIndicator> DamageIndicator::instance;

FL_REGISTER(DamageIndicatorItem) {
  r.field("direction", &DamageIndicatorItem::direction);
  r.field("sender", &DamageIndicatorItem::sender);
  r.field("color", &DamageIndicatorItem::color);
  r.field("timeToShow", &DamageIndicatorItem::timeToShow);
  r.field("shownAt", &DamageIndicatorItem::shownAt);
}

FL_REGISTER(DamageIndicator) {
  r.field("timeToShow", &DamageIndicator::timeToShow);
  r.field("maxItems", &DamageIndicator::maxItems);
  r.method("Clear", &DamageIndicator::Clear);
}

void DamageIndicatorItem::onFrame() {
  if (destroyedSoon_) return;
  const float age = static_cast<float>(Time::time()) - shownAt;
  // Half way through, at age 3.5 of 7, alpha is 0.5. A timeToShow of 0 skips the division and the
  // item goes on its first frame.
  alpha = timeToShow > 0 ? std::clamp(1.0f - age / timeToShow, 0.0f, 1.0f) : 0.0f;
  if (age >= timeToShow) {
    destroyedSoon_ = true;
    destroy(&gameObject());
  }
}

Vec3 DamageIndicatorItem::source() const {
  if (SceneObject* s = sender.get()) return s->transform().position();
  return direction;
}

float DamageIndicatorItem::screenAngle(const Transform& view) const {
  // Flattened onto the ground plane: up on the screen is straight ahead.
  Vec3 to = source() - view.position();
  Vec3 fwd = view.forward();
  to.y = 0;
  fwd.y = 0;
  // Flattening leaves nothing to normalize when the attacker is straight above or below, or the
  // view points straight up or down; such cases read as straight ahead.
  if (glm::length(to) < 1e-5f || glm::length(fwd) < 1e-5f) return 0;
  return signedAngle(glm::normalize(fwd), glm::normalize(to), up);
}

DamageIndicator::Hook& DamageIndicator::enableHook() {
  static Hook hook;
  return hook;
}

void DamageIndicator::onEnable() {
  instance = this;
  if (Hook& h = enableHook()) h(*this);
}

void DamageIndicator::onDisable() {
  // A newer indicator may have taken the slot in its onEnable, and disabling an older one must not
  // empty it.
  if (instance.get() == this) instance.reset();
}

std::vector<DamageIndicatorItem*> DamageIndicator::items() const {
  std::vector<DamageIndicatorItem*> out;
  items(out);
  return out;
}

void DamageIndicator::items(std::vector<DamageIndicatorItem*>& out) const {
  out.clear();
  for (Transform* ch : transform().children()) {
    SceneObject& o = ch->gameObject();
    // A destroyed child is left out so that NewEntry neither refreshes it nor counts it against
    // maxItems.
    if (o.destroyed()) continue;
    if (auto* item = o.getComponent<DamageIndicatorItem>()) out.push_back(item);
  }
  // NewEntry relies on this order: it takes the front as the oldest.
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->shownAt < b->shownAt; });
}

DamageIndicatorItem* DamageIndicator::NewEntry(const Vec3& position, SceneObject* sender, float showFor,
                                              const Color& color) {
  const float now = static_cast<float>(Time::time());
  std::vector<DamageIndicatorItem*>& live = live_;
  items(live);
  DamageIndicatorItem* item = nullptr;
  // Blows without a sender skip the search, so each gets an item of its own.
  if (sender)
    for (DamageIndicatorItem* i : live)
      if (i->sender.get() == sender) item = i;
  if (!item) {
    // A maxItems of 0 or less means no limit; with 8, a ninth attacker pushes out the front item.
    if (maxItems > 0 && static_cast<int>(live.size()) >= maxItems) destroy(&live.front()->gameObject());
    SceneObject& o = engine().createObject("DamageIndicator", &transform());
    o.setLayer(gameObject().layer());
    item = &o.addComponent<DamageIndicatorItem>();
  }
  item->direction = position;
  item->sender = sender;
  item->color = color;
  item->timeToShow = showFor > 0 ? showFor : timeToShow;
  item->shownAt = now;
  item->alpha = 1;
  return item;
}

void DamageIndicator::Clear() {
  for (DamageIndicatorItem* i : items()) destroy(&i->gameObject());
}

}  // namespace fl
