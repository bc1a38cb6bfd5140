/*
 * Passes damage and death on to the hub's listeners while counting an object's health down.
 */
#include "game/weapons/damage_events.h"

namespace fl {

FL_REGISTER(bl_DamageCallback) {
  r.field("Health", &bl_DamageCallback::Health);
  r.field("isDie", &bl_DamageCallback::isDie);
  r.method("Die", &bl_DamageCallback::Die);
}

void bl_DamageDelegate::Indicate(SceneObject& attacker) {
  bl_IndicatorInfo info(attacker.transform().position());
  info.Sender = &attacker;
  NewEntry(info);
}

// Damage listeners run before death listeners. With 30 health and 50 damage they run while Health
// is -20; it becomes 0 before OnDie.
void bl_DamageCallback::OnDamage(const bl_DamageInfo& info) {
  if (isDie) return;
  Health -= info.Damage;
  bl_DamageDelegate::OnDamage(info);
  if (Health <= 0) {
    isDie = true;
    Health = 0;
    bl_DamageDelegate::OnDie();
  }
}

void bl_DamageCallback::Die() {
  isDie = true;
  Health = 0;
  bl_DamageDelegate::OnDie();
}

}  // namespace fl
