/*
 * Turns a request to shoot into at most one cast, and what the cast meets into damage on a hit box
 * or a call of the hook. Fire asks ready() first, and the fields it then writes (the count of
 * bullets, the time of the next shot) are what ready() reads at the next call. Reload only starts
 * a timer; onFrame ends it and refills the magazine.
 */
#include "packages/tacticalai/soldier_gun.h"

#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_health.h"
#include "packages/tacticalai/tactical_casts.h"

namespace fl {

std::function<void(SoldierGun&, const Hit&, float)> SoldierGun::otherHitHook;

FL_REGISTER(SoldierGun) {
  r.field("damage", &SoldierGun::damage);
  r.field("fireInterval", &SoldierGun::fireInterval);
  r.field("magazineSize", &SoldierGun::magazineSize);
  r.field("reloadTime", &SoldierGun::reloadTime);
  r.field("range", &SoldierGun::range);
  r.field("hitMask", &SoldierGun::hitMask);
  r.field("muzzle", &SoldierGun::muzzle);
  r.field("bulletsLeft", &SoldierGun::bulletsLeft, FieldRuntime);
  r.field("reloading", &SoldierGun::reloading, FieldRuntime);
  r.field("shotsFired", &SoldierGun::shotsFired, FieldRuntime);
  r.field("hitsLanded", &SoldierGun::hitsLanded, FieldRuntime);
  r.method("SwitchOn", &SoldierGun::SwitchOn);
  r.method("SwitchOff", &SoldierGun::SwitchOff);
  r.method("Reload", &SoldierGun::Reload);
}

void SoldierGun::onCreate() {
  if (bulletsLeft < 0) bulletsLeft = magazineSize;
  owner_ = getComponentInParent<TacticalTarget>();
}

void SoldierGun::onFrame() {
  if (reloading && Time::time() >= reloadDoneAt) {
    reloading = false;
    bulletsLeft = magazineSize;
  }
}

bool SoldierGun::ready() const {
  return isActiveAndEnabled() && !reloading && bulletsLeft > 0 && Time::time() >= nextShotAt;
}

void SoldierGun::Reload() {
  // A second call during a reload does not restart its timer.
  if (reloading || bulletsLeft >= magazineSize) return;
  reloading = true;
  reloadDoneAt = Time::time() + reloadTime;
}

bool SoldierGun::Fire(const Vec3& origin, const Vec3& direction) {
  if (!ready()) return false;
  ++shotsFired;
  --bulletsLeft;
  // With the default 0.15, a shot at 10.00 s holds the next one back until 10.15 s.
  nextShotAt = Time::time() + fireInterval;
  Hit hit;
  const Vec3 end = origin + glm::normalize(direction) * range;
  if (tactical::linecast(origin, end, hit, static_cast<uint32_t>(hitMask))) {
    SceneObject* obj = hit.gameObject();
    HitBox* box = obj ? obj->getComponent<HitBox>() : nullptr;
    if (box) {
      SoldierHealth* victim = box->health.get();
      TacticalTarget* side = victim ? victim->getComponent<TacticalTarget>() : nullptr;
      TacticalTarget* mine = owner_.get();
      // Both sides must be known for a shot to count as friendly; without a team on either one,
      // the box is damaged.
      const bool friendly = side && mine && side->team == mine->team;
      // The second test spares the shooter's own body even when it has no team.
      if (!friendly && victim != getComponentInParent<SoldierHealth>()) {
        box->Damage(damage);
        ++hitsLanded;
      }
    } else if (otherHitHook) {
      otherHitHook(*this, hit, damage);
    }
  }
  if (bulletsLeft <= 0) Reload();
  return true;
}

}  // namespace fl
