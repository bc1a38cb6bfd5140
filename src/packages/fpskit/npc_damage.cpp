/*
 * Takes the blows dealt to a soldier, subtracts them from its hit points and carries out its death
 * once. ApplyDamage stores each accepted blow in lastBlow before it tests for death, because Die
 * takes the push on the limp body from there. ApplyCustomDamage goes the same way, while a direct
 * call to Die skips the kill hook. The ragdoll bodies are kinematic from creation until Die
 * releases them.
 */
#include "packages/fpskit/npc_damage.h"

#include <cmath>

#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/sound_at.h"

namespace fl {

std::function<void(NpcDamage&)> NpcDamage::killHook;

FL_REGISTER(NpcDamage) {
  r.field("hitPoints", &NpcDamage::hitPoints);
  r.field("customDamage", &NpcDamage::customDamage);
  r.field("removeBody", &NpcDamage::removeBody);
  r.field("bodyRemoveTime", &NpcDamage::bodyRemoveTime);
  r.field("deathPushForce", &NpcDamage::deathPushForce);
  r.field("dieSnd", &NpcDamage::dieSnd);
  r.field("ragdollBodies", &NpcDamage::ragdollBodies);
  r.field("ai", &NpcDamage::ai);
  r.field("ragdoll", &NpcDamage::ragdoll, FieldRuntime);
  r.field("dead", &NpcDamage::dead, FieldRuntime);
  r.field("counted", &NpcDamage::counted, FieldRuntime);
  r.field("blows", &NpcDamage::blows, FieldRuntime);
  r.method("Die", &NpcDamage::Die);
}

void NpcDamage::onCreate() {
  if (!ai) ai = getComponentInParent<NpcAi>();
  // A living soldier's parts follow its animation; they fall only when it dies.
  for (auto& b : ragdollBodies)
    if (Rigidbody* rb = b.get()) rb->setIsKinematic(true);
}

void NpcDamage::ApplyDamage(float damage, const Vec3& attackDir, const Vec3& attackerPos, Transform* attacker,
                            bool isPlayer, bool isExplosion, Rigidbody* hitBody, float bodyForce) {
  // A dead soldier takes nothing more, so every kill is counted once.
  if (dead || hitPoints <= 0 || !std::isfinite(damage)) return;
  hitPoints -= damage;
  ++blows;
  lastBlow.damage = damage;
  lastBlow.direction = attackDir;
  lastBlow.attackerPos = attackerPos;
  lastBlow.attacker = attacker;
  lastBlow.fromPlayer = isPlayer;
  lastBlow.explosion = isExplosion;
  lastBlow.hitBody = hitBody;
  lastBlow.bodyForce = bodyForce;
  if (hitPoints > 0) return;
  // The hook runs while dead is still false and hitPoints is already 0 or less. Damage dealt again
  // from inside it is refused by the hit point test, and if it calls Die itself, the call below
  // returns at once.
  if (killHook) killHook(*this);
  Die();
}

void NpcDamage::ApplyCustomDamage(float bodyForce, Rigidbody* hitBody) {
  ApplyDamage(customDamage, Vec3(0), transform().position(), nullptr, false, false, hitBody, bodyForce);
}

void NpcDamage::Die() {
  if (dead) return;
  dead = true;
  // Matters for a direct call on a living soldier; after a killing blow the value is already 0 or
  // negative and stays as it is.
  if (hitPoints > 0) hitPoints = 0;
  if (NpcAi* a = ai.get()) a->setEnabled(false);
  if (dieSnd) playClipAt(dieSnd, transform().position(), 1);
  // The body goes limp: its part bodies fall, the one that was hit pushed along the blow.
  ragdoll = true;
  // The bodies must stop being kinematic before the push below, since a kinematic body does not
  // react to forces.
  for (auto& b : ragdollBodies)
    if (Rigidbody* rb = b.get()) rb->setIsKinematic(false);
  // With no blow recorded, or one that named no body, the soldier falls without a push. A direct
  // call to Die uses the last blow that landed, if there was one.
  if (Rigidbody* hit = lastBlow.hitBody.get()) {
    Vec3 dir = normalizeSafe(lastBlow.direction);
    hit->addForce(dir * (deathPushForce + lastBlow.bodyForce), ForceMode::Impulse);
  }
  if (removeBody) {
    // The mind may sit on a parent of this receiver, so its object is the one removed; without a
    // mind only the receiver's own object goes.
    SceneObject& root = ai ? ai->gameObject() : gameObject();
    Engine::current().destroy(root, bodyRemoveTime);
  }
}

}  // namespace fl
