/*
 * Passes each hit on a body part to the soldier's NpcDamage, and for the player's hits compares
 * hitPoints before and after the call to learn whether this hit was the kill. A kill goes to
 * CombatReport; a head shot goes on to the sound, bullet time, the score and a delayed call that
 * hides the image again. The collision handler works apart from this path. Both reach the soldier
 * through AIComponent, which may be unset.
 */
#include "game/weapons/location_damage.h"

#include "game/weapons/combat_report.h"
#include "game/weapons/weapon_links.h"
#include "platform/log.h"

namespace fl {

FL_REGISTER(LocationDamage) {
  r.field("AIComponent", &LocationDamage::AIComponent);
  r.field("damageMultiplier", &LocationDamage::damageMultiplier);
  r.field("damageForce", &LocationDamage::damageForce);
  r.field("headShot", &LocationDamage::headShot);
  r.field("headShotState", &LocationDamage::headShotState, FieldRuntime);
  r.field("sloMoKillChance", &LocationDamage::sloMoKillChance);
  r.field("sloMoTime", &LocationDamage::sloMoTime);
  r.field("thisRigidBody", &LocationDamage::thisRigidBody, FieldRuntime);
  r.method("CustomApplyDamage", &LocationDamage::CustomApplyDamage);
  // ApplyDamage() schedules this method by its string, so the name here and the one passed to
  // invoke() have to stay the same.
  r.method("HeadShotOff", &LocationDamage::HeadShotOff);
}

NpcDamage* LocationDamage::receiver() const {
  NpcAi* ai = AIComponent.get();
  return ai ? ai->characterDamage.get() : nullptr;
}

bool LocationDamage::aiEnabled() const {
  NpcAi* ai = AIComponent.get();
  return ai && ai->enabled();
}

void LocationDamage::onEnable() {
  myTransform = &transform();
  headShotState = false;  // a soldier used again can be head-shot again
  thisRigidBody = getComponent<Rigidbody>();
}

void LocationDamage::onCollisionEnter(const Collision& c) {
  if (!aiEnabled() || !c.collider) return;
  // A living soldier walks through the bodies of the dead instead of tripping over them.
  LocationDamage* other = c.collider->getComponent<LocationDamage>();
  // aiEnabled() is false for a part without an AI reference too, so such a part counts as dead
  // here.
  if (!other || other->aiEnabled()) return;
  if (Collider* mine = getComponent<Collider>()) Physics::ignoreCollision(*mine, *c.collider);
}

void LocationDamage::ApplyDamage(float damage, const Vec3& attackDir, const Vec3& attackerPos, Transform* attacker,
                                 bool isPlayer, bool isExplosion) {
  NpcDamage* npc = receiver();
  if (!npc) {
    Log::info(
        "<color=red>LocationDamage.cs:</color> NPC body part hit without reference to its main AI.cs script "
        "component, please set reference in inspector.");
    return;
  }
  // Hits from anyone but the player go through unscaled and end here: no multiplier, no kill
  // report, no score.
  if (!isPlayer) {
    npc->ApplyDamage(damage, attackDir, attackerPos, attacker, false, isExplosion, thisRigidBody.get(), damageForce);
    return;
  }
  // Has to be read before the damage goes in. Afterwards a fresh kill and a hit on a body already
  // at 0 would look the same.
  const bool wasAlive = npc->hitPoints > 0;
  npc->ApplyDamage(damage * damageMultiplier, attackDir, attackerPos, attacker, true, isExplosion, thisRigidBody.get(),
                   damageForce);
  const bool killed = wasAlive && npc->hitPoints <= 0;

  const Vec3 here = transform().position();
  // Only the hit that kills scores: a shot into a body that was already dead is no head shot.
  const bool head = headShot.valid() && !headShotState && killed && glm::distance(here, attackerPos) < HeadShotRange &&
                    !isExplosion;
  if (killed) CombatReport::kill(npc->gameObject().name, head);
  // A player hit that is no head shot also takes down an image still showing from an earlier one.
  if (!head) {
    links::showHeadShotImage(false);
    return;
  }
  AudioSource::PointOptions o;
  o.volume = 0.6f;
  o.spatialBlend = 0;
  o.pitch = 1;
  o.minDistance = 1;
  o.maxDistance = 500;
  AudioSource::playClipAtPoint(headShot, here, o);
  // The chance is compared with a draw from 0 to 1: 0.25 passes for draws up to 0.25, and 1 passes
  // for all of them.
  if (links::waveManagerExists() && links::lastEnemy() && sloMoKillChance >= device().random.range(0.0f, 1.0f)) {
    if (PlayerController* p = links::playerOf(*AIComponent)) p->StartBulletTime(sloMoTime);
  }
  headShotState = true;
  links::scoreHeadShot(HeadShotXP);
  invoke("HeadShotOff", 0.5);
}

void LocationDamage::CustomApplyDamage() {
  if (NpcDamage* npc = receiver()) npc->ApplyCustomDamage(0, nullptr);
}

void LocationDamage::HeadShotOff() { links::showHeadShotImage(false); }

}  // namespace fl
