#pragma once
// The weapon inventory on the weapon holder: the player's weapons by weapon number, the
// weapon-select sequence, the off-hand grenade and the looks every weapon shares (shade colour,
// sun light, under-water muzzle colour).
//
// A weapon number is a slot: `weaponOrder[n]` is the weapon object of number n (an empty entry is
// an unused slot). Selecting a weapon lowers the held one, raises the new one and calls its
// InitializeWeapon while `switching` is set, then clears `switching` after `switchTime`.
//
// Hook points the game fills (single slots, empty by default):
//   firstWeaponRule  asked on the first frame for the weapon number to start with; without it
//                    the inventory starts with `firstWeapon`;
//   frameRule        runs every frame after the inventory's own step (the team match changes the
//                    player's weapon after kills there).
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace fl {

class KitWeapon;
class PlayerController;

class WeaponInventory : public Script {
  FL_OBJECT(WeaponInventory, Script)
 public:
  static std::function<int(WeaponInventory&)> firstWeaponRule;
  static std::function<void(WeaponInventory&)> frameRule;

  // ---- editor
  std::vector<Ref<SceneObject>> weaponOrder;  // weapon objects by weapon number
  int firstWeapon = 0;
  int grenadeWeapon = 0;          // weapon number of the off-hand grenade (0: none)
  float switchTime = 0.4f;        // lowering plus raising
  bool allowSwitching = true;     // the player may change weapons with the input
  Color shadeColor{0.45f, 0.45f, 0.5f, 1};
  Ref<SceneObject> sunLightObj;
  Color waterMuzzleFlashColor{0.2f, 0.45f, 0.6f, 1};

  // ---- run-time
  int currentWeapon = -1;         // weapon number held, -1 before the first selection
  int previousWeapon = -1;
  bool switching = false;
  double switchStartTime = -16;
  float sprintSwitchTime = -16;   // written by the weapon when its sprint pose changes
  bool displayingGrenade = false; // the grenade is raised for an off-hand throw
  bool pulledGrenade = false;     // its pin is pulled (grenade held)
  bool grenadeThrown = false;     // the throw has left; the inventory goes back
  bool offhandThrowActive = false;
  int selections = 0;             // weapons selected so far

  void onFirstFrame() override;
  void onFrame() override;

  // Starts the weapon-select sequence for weapon number n (refused when it is held already, a
  // switch is running, or n is not a weapon the player has).
  bool SelectWeapon(int number);
  Sequence SelectWeaponSequence(int number);
  // Gives weapon n to the player and selects it.
  bool GiveWeapon(int number);
  // The next weapon the player has that takes part in cycling.
  int NextWeapon(int from) const;

  SceneObject* weaponObject(int number) const;
  KitWeapon* weapon(int number) const;
  KitWeapon* heldWeapon() const;
  bool hasWeapon(int number) const;

 private:
  void offhandGrenade();
  Ref<PlayerController> player_;
};

}  // namespace fl
