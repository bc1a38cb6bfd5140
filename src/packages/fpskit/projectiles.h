#pragma once
// The scripts on pooled objects the weapons throw out: spent shells, arrows and other
// projectiles, and grenades. Each looks after its own lifetime and goes back to the object pool.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class PlayerController;

// A spent shell: ejected by the weapon with a push and a spin, it tumbles with the weapon for a
// moment, then falls on its own and goes back to the pool after the weapon's shell duration.
class ShellCasing : public Script {
  FL_OBJECT(ShellCasing, Script)
 public:
  // ---- given by the weapon before InitializeShell
  Ref<SceneObject> playerObj;
  bool dzAiming = false;
  Ref<Rigidbody> playerRigidbody;
  Ref<Script> weapon;           // the weapon that ejected it (a KitWeapon)
  Ref<Rigidbody> rigidbody;     // its own
  Ref<PlayerController> playerController;
  Ref<SceneObject> weaponObj;
  int poolIndex = 0;
  // ---- editor
  float parentedTime = 0.06f;   // seconds it rides with the weapon before falling on its own
  AudioClip landSnd;
  // ---- run-time
  bool flying = false;
  double ejectTime = -1;

  void InitializeShell();
  Sequence ShellLife(float rotateUp, float rotateSide, float duration);
};

// An arrow or other thrown projectile: flies as a rigid body, hurts what it strikes and sticks.
class Projectile : public Script {
  FL_OBJECT(Projectile, Script)
 public:
  float damage = 60;
  float addedDamage = 0;      // set by the weapon: the draw's extra damage
  float baseAddedDamage = 40; // extra damage of a full draw
  float velocityFactor = 1;
  int poolIndex = 0;
  float visibleDelay = 0;     // seconds before the renderer shows (keeps it out of the camera)
  float lifetime = 10;
  bool fromPlayer = true;
  uint32_t hitMask = LayerMask::defaultCast;
  AudioClip hitSnd;
  // ---- run-time
  bool flying = false;
  bool struck = false;
  double launchTime = -1;
  Ref<SceneObject> struckObject;

  void InitializeProjectile();
  void onCollisionEnter(const Collision& c) override;
  Sequence Flight();
};

// A grenade: explodes `fuseTime` seconds after it was thrown and damages what the radius reaches.
class Grenade : public Script {
  FL_OBJECT(Grenade, Script)
 public:
  float fuseTime = 2;          // set by the weapon right after the throw
  float radius = 7;
  float damage = 250;
  float force = 700;
  int poolIndex = 0;
  bool fromPlayer = true;
  Template explosionEffect;
  AudioClip explosionSnd;
  // ---- run-time
  double thrownTime = -1;
  bool exploded = false;

  void onEnable() override;
  Sequence Fuse();
  void Explode();
};

}  // namespace fl
