/*
 * Takes damage from hit boxes or direct callers, lowers the health and, once, carries out the
 * death. HitBox::Damage scales the amount and passes it to SoldierHealth::Damage, which runs the
 * damage hook and then Die. Both hooks run in the middle of this path and may change or remove the
 * soldier, so the state is looked at again after each.
 */
#include "packages/tacticalai/soldier_health.h"

#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_gun.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace fl {

std::function<void(SoldierHealth&, float)> SoldierHealth::damageHook;
std::function<void(SoldierHealth&)> SoldierHealth::deathHook;

FL_REGISTER(SoldierHealth) {
  r.field("health", &SoldierHealth::health);
  r.field("isEnemy", &SoldierHealth::isEnemy);
  r.field("soldierIndex", &SoldierHealth::soldierIndex);
  r.field("gunObject", &SoldierHealth::gunObject);
  r.field("weaponPickups", &SoldierHealth::weaponPickups);
  r.field("weaponIndex", &SoldierHealth::weaponIndex);
  r.field("headShot", &SoldierHealth::headShot, FieldRuntime);
  r.field("hitByPlayer", &SoldierHealth::hitByPlayer, FieldRuntime);
  r.field("damageBlocked", &SoldierHealth::damageBlocked, FieldRuntime);
  r.field("deathHandled", &SoldierHealth::deathHandled, FieldRuntime);
  r.field("dead", &SoldierHealth::dead, FieldRuntime);
  r.method("Damage", &SoldierHealth::Damage);
}

void SoldierHealth::Damage(float amount) {
  if (dead || damageBlocked) return;
  health -= amount;
  if (damageHook) damageHook(*this, amount);
  // Health is read again after the hook, so a hook that lifts it above 0 also calls off the death.
  if (health > 0 || dead) return;  // the hook may have killed the soldier itself
  Die();
}

void SoldierHealth::Die() {
  // Set before the hook runs: damage dealt from inside the hook then returns at once and cannot
  // start a second death.
  dead = true;
  ++deathNotices;
  Ref<SoldierHealth> self(this);
  if (deathHook) deathHook(*this);
  if (!self) return;  // the hook removed the soldier
  // The soldier's own death: it stops thinking and walking, its body no longer takes shots, and
  // it tips over where it stands (the body stays in the scene).
  SceneObject& obj = gameObject();
  if (SoldierBrain* brain = obj.getComponent<SoldierBrain>()) brain->setEnabled(false);
  if (NavMeshAgent* agent = obj.getComponent<NavMeshAgent>()) agent->setEnabled(false);
  for (HitBox* box : obj.getComponentsInChildren<HitBox>(true))
    for (Collider* c : box->gameObject().getComponents<Collider>()) c->setEnabled(false);
  obj.transform().rotate(Vec3(-90, 0, 0), Space::Self);
}

FL_REGISTER(HitBox) {
  r.field("damageMultiplier", &HitBox::damageMultiplier);
  r.field("health", &HitBox::health);
  r.method("Damage", &HitBox::Damage);
}

void HitBox::onCreate() {
  // A link that is already set wins over the search.
  if (!health) health = getComponentInParent<SoldierHealth>();
}

void HitBox::Damage(float amount) {
  // A shot of 4 on a box with multiplier 2 takes 8 off the health.
  if (SoldierHealth* h = health.get()) h->Damage(amount * damageMultiplier);
}

}  // namespace fl
