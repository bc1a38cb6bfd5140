/*
 * Splits the gun between two engine steps: the physics step casts the ray, sets lineOfSight and
 * deals damage, while the frame step aims the object and launches the visible bullets. They meet
 * in damageAmnt, which Shoot() rolls and hurtPlayer() applies, and in lineOfSight, which lets the
 * frame step fire. In the delayed missions the damage goes through RayCastShoot(), which waits and
 * then looks at the newest stored hit.
 */
#include "game/weapons/raycast_system.h"

#include <cmath>

#include "game/enemies/drone.h"
#include "game/enemies/enemy_links.h"
#include "game/weapons/damage_events.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl {

FL_REGISTER(RaycastSystem) {
  r.field("rayDistance", &RaycastSystem::rayDistance);
  r.field("lineOfSight", &RaycastSystem::lineOfSight, FieldRuntime);
  r.field("damageAmnt", &RaycastSystem::damageAmnt, FieldRuntime);
  r.field("player", &RaycastSystem::player, FieldRuntime);
  r.field("nextActionTime", &RaycastSystem::nextActionTime, FieldRuntime);
  r.field("fireRate", &RaycastSystem::fireRate);
  r.field("nextTimeToFire", &RaycastSystem::nextTimeToFire);
  r.field("bulletProjectile", &RaycastSystem::bulletProjectile);
  r.field("fireDistance", &RaycastSystem::fireDistance);
  r.field("bulletSpeed", &RaycastSystem::bulletSpeed);
  r.field("damage", &RaycastSystem::damage);
  r.field("muzzleEffect", &RaycastSystem::muzzleEffect);
  r.field("waitOver", &RaycastSystem::waitOver);
  r.field("startTime", &RaycastSystem::startTime);
  r.method("Fire", &RaycastSystem::Fire);
  r.method("Shoot", &RaycastSystem::Shoot);
  r.method("RayCastShoot", &RaycastSystem::RayCastShoot);
}

void RaycastSystem::onFirstFrame() {
  player = enemy_links::player();
  if (SceneObject* m = muzzleEffect.get()) m->setActive(false);
}

void RaycastSystem::onFrame() {
  if (Transform* p = player.get()) transform().lookAt(p->position());
  if (!lineOfSight) return;
  const float now = static_cast<float>(Time::time());
  DroneController* drone = DroneController::instance.get();
  // Without a drone instance no bullet leaves, though the physics step still deals its damage.
  const bool farEnough = drone && std::fabs(drone->distance) >= fireDistance;
  // With the defaults the first bullet waits until more than 4 s after startTime. The spacing
  // between bullets comes from nextActionTime in Fire().
  if (now > nextTimeToFire && farEnough && now - startTime > waitOver) Fire();
}

bool RaycastSystem::delayedMission() const {
  const int level = enemy_links::storedClassicLevel();
  return level == 4 || level == 8;
}

void RaycastSystem::onPhysicsStep() {
  Hit h;
  if (!Physics::raycast(transform().position(), transform().forward(), h, rayDistance)) return;
  // Kept in the object because RayCastShoot() reads it after its wait, long after the local copy
  // is gone.
  hit = h;
  SceneObject* obj = h.gameObject();
  if (obj && obj->getComponent<PlayerController>()) {
    // Each physics step that meets the player starts its own sequence, so many waits can run side
    // by side.
    if (delayedMission()) startSequence("RayCastShoot", RayCastShoot());
    else hurtPlayer();
    lineOfSight = true;
  } else {
    lineOfSight = false;
  }
}

void RaycastSystem::hurtPlayer() {
  // The damage of the last bullet shown: nothing before the first.
  if (PlayerController* p = enemy_links::playerController()) p->ApplyDamage(damageAmnt, nullptr, false);
  bl_DamageDelegate::Indicate(gameObject());
}

Sequence RaycastSystem::RayCastShoot() {
  co_await wait(LateDamageSeconds);
  // This is the latest hit, not the one that started the wait: if the ray has struck something
  // else since, no damage lands.
  SceneObject* obj = hit.gameObject();
  if (obj && obj->getComponent<PlayerController>()) hurtPlayer();
}

void RaycastSystem::Fire() {
  const float now = static_cast<float>(Time::time());
  if (now > nextActionTime) {
    // At a fireRate of 2 the next shot is due 0.5 s later. Calls before that take the other
    // branch, which puts the muzzle effect out.
    nextActionTime = now + 1 / fireRate;
    Shoot();
    Log::info("Fired");
  } else if (SceneObject* m = muzzleEffect.get()) {
    m->setActive(false);
  }
}

void RaycastSystem::Shoot() {
  // A damage of 2 gives a roll between 2 and 4, kept until the next bullet.
  damageAmnt = device().random.range(damage, 2 * damage);
  Transform& me = transform();
  if (bulletProjectile.valid())
    if (SceneObject* bullet = instantiate(bulletProjectile, me.position(), me.rotation())) {
      if (Rigidbody* body = bullet->getComponent<Rigidbody>()) body->setVelocity(me.forward() * BulletSpeed);
      // One second at BulletSpeed covers 500 units, beyond the default rayDistance of 100.
      destroy(bullet, 1);
    }
  if (SceneObject* m = muzzleEffect.get()) m->setActive(true);
  Log::info("IsFire");
}

}  // namespace fl
