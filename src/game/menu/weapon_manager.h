#pragma once
// The weapon definitions of the store, one record per weapon, and the data records the weapon
// content carries beside them. A definition's name is also the stored key that says the weapon
// was bought.
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace fl {

// One store weapon: its published figures (shown on the property panels, read by no script), its
// price, and whether it is owned as last worked out from the stored keys.
struct WeaponManager {
  std::string name;  // the weapon ownership key
  float fireRate = 0;
  float damage = 0;
  float recoil = 0;
  float range = 0;
  int weaponPrices = 0;  // coins; 0 = owned from the start
  bool isPurchased = false;

  static void reflect(Fields<WeaponManager>& r);
};

// The parts of one weapon model that effects attach to.
struct MultiDimensionalWeapons {
  Ref<SceneObject> weaponObject;
  Ref<SceneObject> weaponObject2;
  Ref<SceneObject> weaponObjectBack;
  Ref<SceneObject> muzzleFlashRenderer;
  Ref<Transform> muzzleSmokePos;
  Ref<Transform> shellEjectPos;

  static void reflect(Fields<MultiDimensionalWeapons>& r);
};

// A weapon on the reward track: its name, its models, the progress it needs and its picture.
struct GunProgressManager {
  std::string gunName;
  std::vector<Ref<SceneObject>> gunObjects;
  float finalProgressTarget = 0;
  std::string gunSprite;

  static void reflect(Fields<GunProgressManager>& r);
};

// Enemy counts, loads, delays and types of one level's waves.
struct MultiDimensionalInt {
  std::vector<int> NpcCounts;
  std::vector<int> NpcLoads;
  std::vector<int> NpcDelay;
  std::vector<int> NpcTypes;

  static void reflect(Fields<MultiDimensionalInt>& r);
};

}  // namespace fl
