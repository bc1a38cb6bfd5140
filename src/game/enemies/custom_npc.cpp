/*
 * While doneShooting is clear, onFrame calls Fire every frame, and the shooting flag with
 * shootStartTime thins those calls to one shot per fireRate. OneShot casts the ray, pushes and
 * damages the first thing struck that is not the rifleman's own, plays the sound and counts the
 * shot. It also raises mFlashState, which onLateFrame uses up to light the muzzle flash. When the
 * count reaches the burst's length, onFrame resets it and goes idle.
 */
#include "game/enemies/custom_npc.h"

#include "game/enemies/enemy_links.h"
#include "game/weapons/damage_events.h"
#include "game/weapons/location_damage.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/props.h"

namespace fl {

FL_REGISTER(CustomNPC) {
  r.field("targetPos", &CustomNPC::targetPos);
  r.field("fireRate", &CustomNPC::fireRate);
  r.field("burstShots", &CustomNPC::burstShots);
  r.field("randomShots", &CustomNPC::randomShots);
  r.field("damage", &CustomNPC::damage);
  r.field("force", &CustomNPC::force);
  r.field("range", &CustomNPC::range);
  r.field("fireFxRandPitch", &CustomNPC::fireFxRandPitch);
  r.field("firesnd", &CustomNPC::firesnd);
  r.field("muzzleFlash", &CustomNPC::muzzleFlash);
  r.field("isMeleeAttack", &CustomNPC::isMeleeAttack);
  r.field("doneShooting", &CustomNPC::doneShooting);
  r.field("reloading", &CustomNPC::reloading);
  r.field("shotsFired", &CustomNPC::shotsFired, FieldRuntime);
  r.field("randShotsAmt", &CustomNPC::randShotsAmt, FieldRuntime);
  r.field("randBurstState", &CustomNPC::randBurstState, FieldRuntime);
  r.field("shooting", &CustomNPC::shooting, FieldRuntime);
  r.field("mFlashState", &CustomNPC::mFlashState, FieldRuntime);
  r.field("shootStartTime", &CustomNPC::shootStartTime, FieldRuntime);
  r.field("rayOrigin", &CustomNPC::rayOrigin, FieldRuntime);
  r.field("targetDir", &CustomNPC::targetDir, FieldRuntime);
  r.field("hitObject", &CustomNPC::hitObject, FieldRuntime);
  r.field("damageAmt", &CustomNPC::damageAmt, FieldRuntime);
  r.field("playerObj", &CustomNPC::playerObj, FieldRuntime);
  r.field("FPSWalker", &CustomNPC::FPSWalker, FieldRuntime);
  r.field("aSource", &CustomNPC::aSource, FieldRuntime);
  r.method("Fire", &CustomNPC::Fire);
}

void CustomNPC::onEnable() {
  playerObj = enemy_links::playerController();
  if (PlayerController* p = playerObj.get()) FPSWalker = p->movement;
  aSource = getComponent<AudioSource>();
  // Two intervals before time zero, so that even at time 0 neither the shot interval nor the flash
  // time seems to be running.
  shootStartTime = -2 * fireRate;
}

void CustomNPC::onFrame() {
  const float now = static_cast<float>(Time::time());
  if (now > shootStartTime + fireRate) shooting = false;
  // With burstShots at 3 and randShotsAmt at 2, the burst ends after five shots. Resetting
  // randBurstState here makes the next burst draw its own extra.
  if (doneShooting || shotsFired >= burstShots + randShotsAmt) {
    shotsFired = 0;
    doneShooting = true;
    randBurstState = false;
    return;
  }
  Fire();
  if (!randBurstState) {
    // Drawn once, right after the burst's first call to Fire, and then held; a fresh draw every
    // frame would keep moving the end of the burst.
    randShotsAmt = device().random.range(0, randomShots);
    randBurstState = true;
  }
}

void CustomNPC::Fire() {
  const float now = static_cast<float>(Time::time());
  // Reloading pauses a burst without ending it, since shotsFired is left as it is.
  if (reloading) {
    shooting = false;
  } else if (shooting) {
    // onFrame has already cleared the flag when the time is strictly past the interval, so from
    // there this catches the exact boundary.
    if (now - shootStartTime >= fireRate) shooting = false;  // the next frame fires
  } else {
    OneShot();
    shootStartTime = now;
    shooting = true;
    // A direct call to Fire while idle clears this too, and onFrame then carries on with the rest
    // of the burst.
    doneShooting = false;
  }
}

bool CustomNPC::ownCollider(const Hit& h) const {
  Transform* t = h.transform();
  Collider* c = h.collider.get();
  // The rifleman and what hangs below him: not the group he stands in, whose other members (a
  // level's props and soldiers) are fair targets.
  const Transform& mine = transform();
  // Either transform is enough: the one the hit reports or the one its collider sits on.
  return (t && t->isChildOf(mine)) || (c && c->transform().isChildOf(mine));
}

void CustomNPC::OneShot() {
  // The player may come alive after the rifleman did.
  if (!playerObj) playerObj = enemy_links::playerController();
  rayOrigin = transform().position();
  targetDir = normalizeSafe(targetPos - rayOrigin);
  // The search below takes the first foreign hit as the nearest, so it depends on this list being
  // ordered by distance. struck points into the list, which must not change until the damage is
  // done.
  hits = Physics::raycastAll(rayOrigin, targetDir, range);
  hitObject = false;
  const Hit* struck = nullptr;
  for (const Hit& h : hits)
    if (!ownCollider(h)) {
      struck = &h;
      break;
    }
  if (struck) {
    hitObject = true;
    // With a fixed step of 0.02 s the divisor is 2, so a force of 20 pushes with 10.
    if (Rigidbody* body = struck->rigidbody.get())
      body->addForceAtPosition(targetDir * (force / (Time::fixedDeltaTime() * 100)), struck->point);
    if (struck->collider) damageStruck(*struck);
  }
  // A source at volume 0 gets no shot, which also keeps the division by the volume from dividing
  // by zero.
  if (AudioSource* src = aSource.get()) {
    src->setClip(firesnd);
    src->setPitch(device().random.range(fireFxRandPitch, 1.0f));
    // Whatever the source's own volume, the shot plays at 0.8.
    if (src->volume() > 0) src->playOneShot(firesnd, ShotVolume / src->volume());
  }
  ++shotsFired;
  mFlashState = true;
  // If OneShot is called on a disabled script, this switches it on so that onLateFrame can show
  // and hide the flash.
  setEnabled(true);
}

// Makes one damage draw, 10 to 20 by default, and lets the struck object's layer choose who
// receives it. Objects on layers not listed may have been pushed by the shot but take no damage.
void CustomNPC::damageStruck(const Hit& h) {
  SceneObject* obj = h.gameObject();
  if (!obj) return;
  damageAmt = device().random.range(damage, 2 * damage);
  Transform& me = transform();
  switch (obj->layer()) {
    case Layers::Default:
      if (FallingFruit* f = obj->getComponent<FallingFruit>()) f->ApplyDamage(damageAmt);
      // The chain gives the hit to at most one of these three, a breakable prop first; falling
      // fruit is tested on its own.
      if (BreakableProp* b = obj->getComponent<BreakableProp>()) b->ApplyDamage(damageAmt);
      else if (ExplosiveProp* e = obj->getComponent<ExplosiveProp>()) e->ApplyDamage(damageAmt);
      else if (MineProp* m = obj->getComponent<MineProp>()) m->ApplyDamage(damageAmt);
      break;
    case Layers::Player:
      // The damage goes to the remembered player controller, not to a component looked up on the
      // struck object.
      if (PlayerController* p = playerObj.get()) p->ApplyDamage(damageAmt, &me, isMeleeAttack);
      bl_DamageDelegate::Indicate(gameObject());
      break;
    case Layers::PlayerLean:
      if (PlayerController* p = playerObj.get()) p->ApplyDamage(damageAmt, &me, isMeleeAttack);
      break;
    case Layers::BodyPart:
      // The two lookups are independent, so a body part carrying both components passes the hit to
      // both.
      if (NpcDamage* npc = obj->getComponent<NpcDamage>())
        npc->ApplyDamage(damageAmt, zero3, me.position(), &me, false, false, nullptr, 0);
      if (LocationDamage* part = obj->getComponent<LocationDamage>())
        part->ApplyDamage(damageAmt, zero3, me.position(), &me, false, false);
      break;
    default:
      break;
  }
}

void CustomNPC::onLateFrame() {
  Renderer* flash = muzzleFlash.get();
  const float now = static_cast<float>(Time::time());
  // At the default fireRate the flash lasts about 0.032 s. The late frame right after a shot sees
  // a difference of 0, lights it and clears mFlashState; the first one past that time puts it out.
  if (now - shootStartTime < FlashShare * fireRate) {
    if (mFlashState) {
      if (flash) flash->setEnabled(true);
      mFlashState = false;
    }
  } else if (!mFlashState && flash) {
    flash->setEnabled(false);
  }
}

}  // namespace fl
