#pragma once
// A campaign soldier's body part: each body-part collider carries one. It forwards damage to the
// soldier's damage receiver, scaled by the part's multiplier for the player's hits, and scores a
// head shot when the player's hit on a head part kills from close enough and not by an explosion.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class NpcAi;
class NpcDamage;

class LocationDamage : public Script {
  FL_OBJECT(LocationDamage, Script)
 public:
  Ref<NpcAi> AIComponent;  // the soldier this part belongs to; enabled while it lives
  float damageMultiplier = 1;
  float damageForce = 2.75f;
  AudioClip headShot;  // set on head parts only
  bool headShotState = false;  // a head shot was scored on this part since it was enabled
  float sloMoKillChance = 0;   // chance that a head shot on the last enemy starts bullet time
  float sloMoTime = 0.9f;
  Ref<Rigidbody> thisRigidBody;
  Ref<Transform> myTransform;

  static constexpr float HeadShotRange = 15;
  static constexpr int HeadShotXP = 300;

  void onEnable() override;
  void onCollisionEnter(const Collision& c) override;

  void ApplyDamage(float damage, const Vec3& attackDir, const Vec3& attackerPos, Transform* attacker, bool isPlayer,
                   bool isExplosion);
  void CustomApplyDamage();
  void HeadShotOff();

  // The soldier's receiver, when the part knows its soldier.
  NpcDamage* receiver() const;
  // The soldier is alive and active.
  bool aiEnabled() const;
};

}  // namespace fl
