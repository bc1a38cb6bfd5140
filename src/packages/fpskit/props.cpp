/*
 * Lets props react once to damage: a fruit drops, a breakable swaps to its pieces, and barrels and
 * mines explode. Each prop keeps a flag that is set before its effects begin and is not cleared
 * here, so further hits are ignored. Barrels and mines share blast(), which plays the effects and
 * passes the explosion settings on, and they destroy themselves afterwards.
 */
#include "packages/fpskit/props.h"

#include "packages/fpskit/explosion.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/sound_at.h"

namespace fl {

FL_REGISTER(FallingFruit) {
  r.field("body", &FallingFruit::body);
  r.field("fallen", &FallingFruit::fallen, FieldRuntime);
  r.method("ApplyDamage", &FallingFruit::ApplyDamage);
}

FL_REGISTER(BreakableProp) {
  r.field("hitPoints", &BreakableProp::hitPoints);
  r.field("brokenObject", &BreakableProp::brokenObject);
  r.field("pieceForce", &BreakableProp::pieceForce);
  r.field("breakSnd", &BreakableProp::breakSnd);
  r.field("broken", &BreakableProp::broken, FieldRuntime);
  r.method("ApplyDamage", &BreakableProp::ApplyDamage);
}

FL_REGISTER(ExplosiveProp) {
  r.field("hitPoints", &ExplosiveProp::hitPoints);
  r.field("radius", &ExplosiveProp::radius);
  r.field("damage", &ExplosiveProp::damage);
  r.field("force", &ExplosiveProp::force);
  r.field("chainDelay", &ExplosiveProp::chainDelay);
  r.field("explosionEffect", &ExplosiveProp::explosionEffect);
  r.field("explosionSnd", &ExplosiveProp::explosionSnd);
  r.field("exploded", &ExplosiveProp::exploded, FieldRuntime);
  r.method("ApplyDamage", &ExplosiveProp::ApplyDamage);
  r.method("Explode", &ExplosiveProp::Explode);
}

FL_REGISTER(MineProp) {
  r.field("radius", &MineProp::radius);
  r.field("damage", &MineProp::damage);
  r.field("force", &MineProp::force);
  r.field("armDelay", &MineProp::armDelay);
  r.field("explosionEffect", &MineProp::explosionEffect);
  r.field("explosionSnd", &MineProp::explosionSnd);
  r.field("exploded", &MineProp::exploded, FieldRuntime);
  r.method("ApplyDamage", &MineProp::ApplyDamage);
  r.method("Explode", &MineProp::Explode);
}

void FallingFruit::onCreate() {
  // A body chosen in the editor is kept.
  if (!body) body = getComponent<Rigidbody>();
}

// The amount is ignored: the first call of any size drops the fruit.
void FallingFruit::ApplyDamage(float /*damage*/) {
  if (fallen) return;
  fallen = true;
  if (Rigidbody* b = body.get()) {
    b->setIsKinematic(false);
    b->setUseGravity(true);
    // A sleeping body is not simulated, so it could stay hanging after gravity is switched on.
    b->wakeUp();
  }
}

void BreakableProp::ApplyDamage(float damage) {
  if (broken) return;
  hitPoints -= damage;
  // With 50 hit points, a hit of 30 leaves 20 and a second one leaves -10, which breaks it.
  if (hitPoints > 0) return;
  broken = true;
  Vec3 at = transform().position();
  if (breakSnd) playClipAt(breakSnd, at, 1);
  if (brokenObject) {
    if (SceneObject* pieces = instantiate(brokenObject, at, transform().rotation())) {
      for (Rigidbody* rb : pieces->getComponentsInChildren<Rigidbody>()) {
        // The 0.2 lift tilts the push upwards and gives a piece exactly at the centre a direction:
        // its offset becomes (0, 0.2, 0), normalized to straight up. Distance does not change the
        // strength, which stays pieceForce.
        Vec3 dir = normalizeSafe(rb->transform().position() - at + Vec3(0, 0.2f, 0));
        rb->addForce(dir * pieceForce, ForceMode::Impulse);
      }
    }
  }
  Engine::current().destroy(gameObject());
}

namespace {
// Leaves the prop itself alive, so the caller destroys it afterwards. The caller must set its own
// flag first, or a call back into the prop during explode(d) would start a second blast.
void blast(Script& self, float radius, float damage, float force, const Template& effect, const AudioClip& snd) {
  Vec3 at = self.transform().position();
  if (snd) playClipAt(snd, at, 1);
  if (effect) {
    if (SceneObject* fx = instantiate(effect, at, quatIdentity)) Engine::current().destroy(*fx, 3);
  }
  ExplosionDesc d;
  d.center = at;
  d.radius = radius;
  d.damage = damage;
  d.force = force;
  d.fromPlayer = true;  // set off by the player's shot (or by a blast the player started)
  d.source = &self.gameObject();
  if (PlayerController* pc = PlayerController::instance.get()) d.attacker = &pc->transform();
  explode(d);
}
}  // namespace

void ExplosiveProp::ApplyDamage(float damage) {
  if (exploded) return;
  hitPoints -= damage;
  if (hitPoints > 0) return;
  // Set already while the delay runs, so more hits cannot schedule another explosion.
  exploded = true;
  // A moment's delay lets a chain of barrels ripple instead of going off inside one another.
  if (chainDelay > 0 && isActiveAndEnabled()) invoke("Explode", chainDelay);
  else Explode();
}

void ExplosiveProp::Explode() {
  // Tests detonated_ rather than exploded, because ApplyDamage has already set exploded by the
  // time the delayed call arrives and the blast would never happen.
  if (detonated_) return;
  detonated_ = exploded = true;
  blast(*this, radius, damage, force, explosionEffect, explosionSnd);
  Engine::current().destroy(gameObject());
}

void MineProp::onTriggerEnter(Collider& other) {
  // The delay counts from the level's start, not from when the mine appeared; an entry before then
  // is dropped, not remembered.
  if (exploded || Time::timeSinceLevelLoad() < armDelay) return;
  SceneObject& o = other.gameObject();
  if (o.getComponentInParent<PlayerController>() || o.getComponentInParent<NpcDamage>()) Explode();
}

// A shot skips the arming delay, and its amount does not matter.
void MineProp::ApplyDamage(float /*damage*/) { Explode(); }

void MineProp::Explode() {
  if (exploded) return;
  exploded = true;
  blast(*this, radius, damage, force, explosionEffect, explosionSnd);
  Engine::current().destroy(gameObject());
}

}  // namespace fl
