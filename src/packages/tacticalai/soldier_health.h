#pragma once
// A soldier's health and the hit boxes on its body.
//
// Damage reaches the soldier through its hit boxes (each multiplies what it is given) or through
// Damage() directly. While `damageBlocked` is set the soldier takes nothing. The damage that
// leaves the soldier with 0 health or less kills it: the death notice runs (once per soldier),
// then the soldier's own death: its brain and agent stop, its hit boxes leave the physics world
// and the body tips over where it stands and stays there.
//
// Hook points the game fills from its own folders (each a single slot, empty by default):
//   damageHook  runs for every damage the soldier takes (blocked damage is not taken), after the
//               health has gone down, with the amount taken;
//   deathHook   the death notice: runs once, at the killing damage, before the soldier's own
//               death handling. `deathHandled` is free for the hook to mark a death it has dealt
//               with.
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace fl {

class HitBox;

class SoldierHealth : public Script {
  FL_OBJECT(SoldierHealth, Script)
 public:
  static std::function<void(SoldierHealth&, float amount)> damageHook;
  static std::function<void(SoldierHealth&)> deathHook;

  float health = 100;
  bool isEnemy = false;        // the soldier fights for the red team
  int soldierIndex = 0;        // the soldier's slot in its team
  Ref<SceneObject> gunObject;  // the gun in the soldier's hands
  std::vector<Template> weaponPickups;  // what the soldier may leave behind
  int weaponIndex = 0;         // the entry of weaponPickups the soldier carries

  // Run-time.
  bool headShot = false;       // the killing blow was to the head
  bool hitByPlayer = false;    // the player is credited with the kill
  bool damageBlocked = false;  // takes no damage while set
  bool deathHandled = false;   // for the death hook
  bool dead = false;
  int deathNotices = 0;        // how many times the death notice ran (at most once)

  // Takes `amount` off the health unless damage is blocked; the killing damage runs the death.
  void Damage(float amount);
  bool alive() const { return !dead; }

 private:
  void Die();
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
