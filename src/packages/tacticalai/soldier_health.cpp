#include "packages/tacticalai/soldier_health.h"

namespace fl {

FL_REGISTER(SoldierHealth) {
  r.field("health", &SoldierHealth::health);
  r.field("headShot", &SoldierHealth::headShot, FieldRuntime);
  r.field("hitByPlayer", &SoldierHealth::hitByPlayer, FieldRuntime);
}

FL_REGISTER(HitBox) {
  r.field("damageMultiplier", &HitBox::damageMultiplier);
  r.field("health", &HitBox::health);
  r.method("Damage", &HitBox::Damage);
}

void HitBox::onCreate() {
  if (!health) health = getComponentInParent<SoldierHealth>();
}

void HitBox::Damage(float amount) {
  if (SoldierHealth* h = health.get()) h->health -= amount * damageMultiplier;
}

}  // namespace fl
