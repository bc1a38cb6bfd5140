#pragma once
// Props that answer to shots: a falling fruit, breakable objects, explosive barrels and mines.
// Each takes damage through ApplyDamage(amount); the weapons find them on the hit object.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

// A fruit hanging from a tree that falls when shot: its rigid body stops being kinematic.
class FallingFruit : public Script {
  FL_OBJECT(FallingFruit, Script)
 public:
  Ref<Rigidbody> body;  // found on this object when left empty
  bool fallen = false;  // run-time
  void onCreate() override;
  void ApplyDamage(float damage);
};

// An object that breaks after enough damage: it is replaced by its broken form (if any), whose
// rigid bodies are pushed apart, and disappears.
class BreakableProp : public Script {
  FL_OBJECT(BreakableProp, Script)
 public:
  float hitPoints = 50;
  Template brokenObject;
  float pieceForce = 2;
  AudioClip breakSnd;
  bool broken = false;  // run-time
  void ApplyDamage(float damage);
};

// A barrel that explodes after enough damage.
class ExplosiveProp : public Script {
  FL_OBJECT(ExplosiveProp, Script)
 public:
  float hitPoints = 20;
  float radius = 6;
  float damage = 250;
  float force = 800;
  float chainDelay = 0.15f;  // a barrel set off by another waits this long
  Template explosionEffect;
  AudioClip explosionSnd;
  bool exploded = false;  // run-time
  void ApplyDamage(float damage);
  void Explode();

 private:
  bool detonated_ = false;
};

// A mine: goes off when shot or when the player or a soldier steps into its trigger.
class MineProp : public Script {
  FL_OBJECT(MineProp, Script)
 public:
  float radius = 5;
  float damage = 300;
  float force = 800;
  float armDelay = 0.5f;  // seconds after the scene starts before stepping on it counts
  Template explosionEffect;
  AudioClip explosionSnd;
  bool exploded = false;  // run-time
  void onTriggerEnter(Collider& other) override;
  void ApplyDamage(float damage);
  void Explode();
};

}  // namespace fl
