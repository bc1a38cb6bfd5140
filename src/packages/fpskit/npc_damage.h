#pragma once
// A soldier's damage receiver (the soldier's mind, NpcAi, is in npc_ai.h).
//
// NpcDamage holds the soldier's hit points. Damage arrives with the direction, the attacker's
// position and placement, whether the player dealt it, whether an explosion did, and the body
// part hit with the push it gets. The blow that takes the hit points to 0 or below runs the kill
// hook, then the receiver's own death (the AI is switched off, the body goes limp and is removed
// later); a soldier with no hit points left ignores further damage, so each soldier dies once.
//
// Hook point (single slot, empty by default):
//   killHook  runs on the killing blow, before the soldier's own death handling; the game counts
//             the kill there. `counted` is free for the hook to mark a soldier it has counted.
#include <functional>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class NpcAi;
class WeaponInventory;

// The last blow a soldier took.
struct DamageBlow {
  float damage = 0;
  Vec3 direction{0};
  Vec3 attackerPos{0};
  Ref<Transform> attacker;
  bool fromPlayer = false;
  bool explosion = false;
  Ref<Rigidbody> hitBody;
  float bodyForce = 0;
};

class NpcDamage : public Script {
  FL_OBJECT(NpcDamage, Script)
 public:
  static std::function<void(NpcDamage&)> killHook;

  // ---- editor
  float hitPoints = 100;
  float customDamage = 100;        // what a custom-damage call deals
  bool removeBody = true;
  float bodyRemoveTime = 12;       // seconds after death
  float deathPushForce = 3;        // push of the killing blow on the limp body
  AudioClip dieSnd;
  std::vector<Ref<Rigidbody>> ragdollBodies;  // body-part bodies: kinematic while alive
  Ref<NpcAi> ai;                   // found on this object or a parent when left empty

  // ---- run-time
  bool ragdoll = false;            // the body has gone limp
  bool dead = false;
  bool counted = false;            // for the kill hook
  int blows = 0;                   // damage calls that landed
  DamageBlow lastBlow;

  void onCreate() override;

  void ApplyDamage(float damage, const Vec3& attackDir, const Vec3& attackerPos, Transform* attacker,
                   bool isPlayer, bool isExplosion, Rigidbody* hitBody = nullptr, float bodyForce = 0);
  // Deals customDamage from nowhere (scripted deaths).
  void ApplyCustomDamage(float bodyForce, Rigidbody* hitBody);
  void Die();
};

}  // namespace fl
