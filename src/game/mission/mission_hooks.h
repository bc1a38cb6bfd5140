#pragma once
// What the campaign mission installs in the player-character kit and the level controller:
//   NpcDamage::killHook              counts a soldier's kill (Classic waves, or the Snow/Market
//                                    level controller), once per soldier;
//   PlayerController::deathHook      outside a team match: the dead body, the failure jingle and
//                                    the failed panel 3 s later;
//   WeaponInventory::firstWeaponRule the weapon number the player starts a mission with;
//   LevelController::mission         the running mission controller, for the enemy counter.
// Installing again is harmless; each hook does nothing without a mission controller.
namespace fl {

class WeaponInventory;
class NpcDamage;

void installMissionHooks();
// The hooks themselves, callable on their own (tests).
void countKill(NpcDamage& soldier);
int firstWeaponNumber(WeaponInventory& inventory);

}  // namespace fl
