#pragma once
// A team-match soldier's health and the hit boxes on its body. Only what the player's weapons
// read and write is here so far: the soldier's health and its two flags, and the hit box's
// multiplier and damage call.
#include "platform/engine.h"

namespace fl {

class SoldierHealth : public Script {
  FL_OBJECT(SoldierHealth, Script)
 public:
  float health = 100;
  bool headShot = false;     // the killing blow was to the head
  bool hitByPlayer = false;  // the player is credited with the kill
};

// One collider of a soldier's body: damage to it reaches the soldier, times the box's multiplier.
class HitBox : public Script {
  FL_OBJECT(HitBox, Script)
 public:
  float damageMultiplier = 1;
  Ref<SoldierHealth> health;  // found on the parents when left empty

  void onCreate() override;
  void Damage(float amount);
};

}  // namespace fl
