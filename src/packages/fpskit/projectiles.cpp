/*
 * Runs pooled shells, projectiles and grenades as timed sequences that end by handing the object
 * back to the pool. Shells and projectiles start when their Initialize method is called, so the
 * weapon's settings must be in place first; a grenade starts whenever it is enabled. Each start
 * first stops the sequence of the same name, because one left over from an earlier use would
 * return the object too soon. Flight and the collision callback work together through the flying
 * and struck flags.
 */
#include "packages/fpskit/projectiles.h"

#include "packages/fpskit/explosion.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/object_pool.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/props.h"
#include "packages/fpskit/sound_at.h"
#include "platform/render.h"

namespace fl {

FL_REGISTER(ShellCasing) {
  r.field("parentedTime", &ShellCasing::parentedTime);
  r.field("landSnd", &ShellCasing::landSnd);
  r.field("playerObj", &ShellCasing::playerObj, FieldRuntime);
  r.field("dzAiming", &ShellCasing::dzAiming, FieldRuntime);
  r.field("playerRigidbody", &ShellCasing::playerRigidbody, FieldRuntime);
  r.field("weapon", &ShellCasing::weapon, FieldRuntime);
  r.field("rigidbody", &ShellCasing::rigidbody, FieldRuntime);
  r.field("playerController", &ShellCasing::playerController, FieldRuntime);
  r.field("weaponObj", &ShellCasing::weaponObj, FieldRuntime);
  r.field("poolIndex", &ShellCasing::poolIndex, FieldRuntime);
  r.field("flying", &ShellCasing::flying, FieldRuntime);
  r.method("InitializeShell", &ShellCasing::InitializeShell);
}

FL_REGISTER(Projectile) {
  r.field("damage", &Projectile::damage);
  r.field("baseAddedDamage", &Projectile::baseAddedDamage);
  r.field("lifetime", &Projectile::lifetime);
  r.field("fromPlayer", &Projectile::fromPlayer);
  r.field("hitMask", &Projectile::hitMask);
  r.field("hitSnd", &Projectile::hitSnd);
  r.field("addedDamage", &Projectile::addedDamage, FieldRuntime);
  r.field("velocityFactor", &Projectile::velocityFactor, FieldRuntime);
  r.field("poolIndex", &Projectile::poolIndex, FieldRuntime);
  r.field("visibleDelay", &Projectile::visibleDelay, FieldRuntime);
  r.field("flying", &Projectile::flying, FieldRuntime);
  r.field("struck", &Projectile::struck, FieldRuntime);
  r.method("InitializeProjectile", &Projectile::InitializeProjectile);
}

FL_REGISTER(Grenade) {
  r.field("fuseTime", &Grenade::fuseTime);
  r.field("radius", &Grenade::radius);
  r.field("damage", &Grenade::damage);
  r.field("force", &Grenade::force);
  r.field("fromPlayer", &Grenade::fromPlayer);
  r.field("explosionEffect", &Grenade::explosionEffect);
  r.field("explosionSnd", &Grenade::explosionSnd);
  r.field("poolIndex", &Grenade::poolIndex, FieldRuntime);
  r.field("exploded", &Grenade::exploded, FieldRuntime);
  r.method("Explode", &Grenade::Explode);
}

namespace {
// Without a pool instance the object is only switched off, not destroyed.
void backToPool(SceneObject& obj) {
  if (ObjectPool* p = ObjectPool::instance.get()) p->ReturnToPool(obj);
  else obj.setActive(false);
}
}  // namespace

// ---- shells

void ShellCasing::InitializeShell() {
  if (!rigidbody) rigidbody = getComponent<Rigidbody>();
  // The defaults of WeaponHandling stay in force when weapon is empty or is not a KitWeapon.
  WeaponHandling h;
  if (Script* w = weapon.get())
    if (auto* kw = dynamic_cast<KitWeapon*>(w)) kw->readHandling(h);
  stopSequence("ShellLife");
  startSequence("ShellLife", ShellLife(h.shellRotateUp, h.shellRotateSide, h.shellDuration));
}

Sequence ShellCasing::ShellLife(float rotateUp, float rotateSide, float duration) {
  flying = true;
  ejectTime = Time::time();
  if (Rigidbody* b = rigidbody.get()) {
    Random& rnd = Engine::current().device().random;
    // Each axis draws its own value, scaled by 0.01: a rotateUp of 10 gives an impulse between
    // -0.1 and 0.1.
    b->addRelativeTorque(Vec3(rnd.range(-rotateUp, rotateUp), rnd.range(-rotateSide, rotateSide), 0) * 0.01f,
                         ForceMode::Impulse);
  }
  // Ride with the weapon for a moment so the ejection reads right while the view turns, then
  // fall in the world on its own.
  co_await wait(parentedTime);
  transform().setParent(nullptr, true);
  // The ride counts towards the duration: with duration 2 and parentedTime 0.06 this waits 1.94
  // seconds. A duration shorter than the ride gives 0 rather than a negative wait.
  co_await wait(duration > parentedTime ? duration - parentedTime : 0.0f);
  flying = false;
  backToPool(gameObject());
}

// ---- projectiles

void Projectile::InitializeProjectile() {
  struck = false;
  flying = true;
  launchTime = Time::time();
  struckObject.reset();
  if (Rigidbody* b = getComponent<Rigidbody>()) {
    // A strike leaves the body kinematic, so a reused projectile would not fly unless this is
    // undone.
    b->setIsKinematic(false);
    b->setUseGravity(true);
  }
  stopSequence("Flight");
  startSequence("Flight", Flight());
}

Sequence Projectile::Flight() {
  // Hidden for a moment so it does not fill the view as it leaves the camera.
  Renderer* r = getComponentInChildren<Renderer>(true);
  if (r && visibleDelay > 0) {
    r->setEnabled(false);
    co_await wait(visibleDelay);
  }
  // Also needed when there is no delay: an earlier flight stopped while hidden would have left the
  // renderer off.
  if (r) r->setEnabled(true);
  // Point along the flight while it flies.
  while (flying && !struck && Time::time() < launchTime + lifetime) {
    if (Rigidbody* b = getComponent<Rigidbody>()) {
      Vec3 v = b->velocity();
      // Below a speed of 0.1 (0.01 squared) the last facing is kept, since a velocity near zero
      // gives no usable direction.
      if (glm::length2(v) > 0.01f) transform().setRotation(lookRotation(v));
    }
    co_await nextFrame();
  }
  // A strike ends the loop early, and the projectile then stays for the rest of its lifetime: with
  // lifetime 10 and a strike after 2 seconds, about 8 more.
  double until = launchTime + lifetime;
  if (Time::time() < until) co_await wait(until - Time::time());
  flying = false;
  backToPool(gameObject());
}

void Projectile::onCollisionEnter(const Collision& c) {
  if (!flying || struck || !c.collider) return;
  SceneObject& other = *c.gameObject;
  // Touching the player returns before struck is set, so the flight goes on and a later hit still
  // counts.
  if (other.getComponentInParent<PlayerController>() && fromPlayer) return;
  struck = true;
  struckObject = &other;
  float dmg = damage + addedDamage;
  Vec3 dir = transform().forward();
  Vec3 from = transform().position();
  Transform* attacker = nullptr;
  if (PlayerController* pc = PlayerController::instance.get()) attacker = &pc->transform();
  // The first match takes the whole damage (60 plus an added 40 deals 100) and the rest are not
  // tried. A body part is looked for before the NpcDamage above it, so the part handles the hit
  // when there is one.
  if (BodyPartTarget* part = bodyPartOn(other)) part->ApplyDamage(dmg, dir, from, attacker, fromPlayer, false);
  else if (NpcDamage* npc = other.getComponentInParent<NpcDamage>())
    npc->ApplyDamage(dmg, dir, from, attacker, fromPlayer, false, c.rigidbody, 0);
  else if (auto* e = other.getComponent<ExplosiveProp>()) e->ApplyDamage(dmg);
  else if (auto* b = other.getComponent<BreakableProp>()) b->ApplyDamage(dmg);
  else if (auto* m = other.getComponent<MineProp>()) m->ApplyDamage(dmg);
  else if (auto* f = other.getComponent<FallingFruit>()) f->ApplyDamage(dmg);
  if (hitSnd) playClipAt(hitSnd, from, 1);
  // Stick where it struck.
  if (Rigidbody* b = getComponent<Rigidbody>()) {
    b->setVelocity(Vec3(0));
    b->setIsKinematic(true);
  }
}

// ---- grenades

void Grenade::onEnable() {
  // Without this reset a grenade reused from the pool would return from Explode at once.
  exploded = false;
  thrownTime = Time::time();
  stopSequence("Fuse");
  startSequence("Fuse", Fuse());
}

// Thrown at time 10 with fuseTime changed from 2 to 3.5, it explodes on the first frame at or
// after 13.5.
Sequence Grenade::Fuse() {
  // The fuse is read live: the weapon sets it right after the throw, once the grenade is out.
  while (Time::time() < thrownTime + fuseTime) co_await nextFrame();
  Explode();
}

void Grenade::Explode() {
  if (exploded) return;
  // Set before the blast, so a call that comes back here while explode(d) runs does nothing.
  exploded = true;
  Vec3 at = transform().position();
  if (explosionSnd) playClipAt(explosionSnd, at, 1);
  if (explosionEffect)
    if (SceneObject* fx = instantiate(explosionEffect, at, quatIdentity)) Engine::current().destroy(*fx, 3);
  ExplosionDesc d;
  d.center = at;
  d.radius = radius;
  d.damage = damage;
  d.force = force;
  d.fromPlayer = fromPlayer;
  d.source = &gameObject();
  if (PlayerController* pc = PlayerController::instance.get()) d.attacker = &pc->transform();
  explode(d);
  backToPool(gameObject());
}

}  // namespace fl
