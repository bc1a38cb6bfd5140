/*
 * Lists the named fields of the weapon and level records for the reflection layer. The strings are
 * the names the fields are known by outside the C++ code, so renaming a member must not change its
 * string.
 */
#include "game/menu/weapon_manager.h"

namespace fl {

void WeaponManager::reflect(Fields<WeaponManager>& r) {
  r.field("name", &WeaponManager::name);
  r.field("fireRate", &WeaponManager::fireRate);
  r.field("damage", &WeaponManager::damage);
  r.field("recoil", &WeaponManager::recoil);
  r.field("range", &WeaponManager::range);
  r.field("weaponPrices", &WeaponManager::weaponPrices);
  // Whatever value arrives here is overwritten by WeaponSelection::onEnable, which works ownership
  // out again for every record.
  r.field("isPurchased", &WeaponManager::isPurchased);
}

void MultiDimensionalWeapons::reflect(Fields<MultiDimensionalWeapons>& r) {
  r.field("weaponObject", &MultiDimensionalWeapons::weaponObject);
  r.field("weaponObject2", &MultiDimensionalWeapons::weaponObject2);
  r.field("weaponObjectBack", &MultiDimensionalWeapons::weaponObjectBack);
  r.field("muzzleFlashRenderer", &MultiDimensionalWeapons::muzzleFlashRenderer);
  r.field("muzzleSmokePos", &MultiDimensionalWeapons::muzzleSmokePos);
  r.field("shellEjectPos", &MultiDimensionalWeapons::shellEjectPos);
}

void GunProgressManager::reflect(Fields<GunProgressManager>& r) {
  r.field("gunName", &GunProgressManager::gunName);
  r.field("gunObjects", &GunProgressManager::gunObjects);
  r.field("finalProgressTarget", &GunProgressManager::finalProgressTarget);
  // The picture is held as a string, unlike gunObjects, which are references to scene objects.
  r.field("gunSprite", &GunProgressManager::gunSprite);
}

void MultiDimensionalInt::reflect(Fields<MultiDimensionalInt>& r) {
  // Four separate lists; nothing here ties their lengths together.
  r.field("NpcCounts", &MultiDimensionalInt::NpcCounts);
  r.field("NpcLoads", &MultiDimensionalInt::NpcLoads);
  r.field("NpcDelay", &MultiDimensionalInt::NpcDelay);
  r.field("NpcTypes", &MultiDimensionalInt::NpcTypes);
}

}  // namespace fl
