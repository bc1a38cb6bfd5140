#pragma once
// A soldier's gun: a magazine, a rate of fire, a reload, and a ray per shot on the gun's layer
// mask. A shot that meets a hit box damages that soldier (never one of the shooter's own team);
// a shot that meets anything else goes to the hook, which is how the game lets soldiers hurt the
// player.
//
// The gun fires only while the script is enabled: switching it off (SwitchOff, or disabling the
// script) holds the soldier's fire without stopping the soldier; SwitchOn gives it back.
//
// Hook point (single slot, empty by default):
//   otherHitHook  runs for a shot that meets something other than a soldier's hit box, with the
//                 hit and the damage of the shot.
#include <cstdint>
#include <functional>

#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class TacticalTarget;

// The layers a soldier's sight and shots meet by default: props and hit boxes, and the player.
inline constexpr uint32_t kSoldierCastMask = LayerMask::of(Layers::Default, Layers::Player);

class SoldierGun : public Script {
  FL_OBJECT(SoldierGun, Script)
 public:
  static std::function<void(SoldierGun&, const Hit&, float damage)> otherHitHook;

  float damage = 4;          // per shot, before the hit box's multiplier
  float fireInterval = 0.15f;  // seconds between shots
  int magazineSize = 30;
  float reloadTime = 2.0f;
  float range = 60;
  int hitMask = static_cast<int>(kSoldierCastMask);
  Ref<Transform> muzzle;     // where shots leave; the soldier's eye when empty

  // Run-time.
  int bulletsLeft = -1;      // -1: a full magazine at creation
  bool reloading = false;
  double reloadDoneAt = 0;
  double nextShotAt = 0;
  int shotsFired = 0;
  int hitsLanded = 0;        // shots that met an enemy's hit box

  void onCreate() override;
  void onFrame() override;

  void SwitchOn() { setEnabled(true); }
  void SwitchOff() { setEnabled(false); }
  // Ready to fire now: switched on, not reloading, the interval since the last shot passed.
  bool ready() const;
  // Fires one shot from `origin` along `direction` when ready; true when a shot left the gun.
  bool Fire(const Vec3& origin, const Vec3& direction);
  void Reload();

 private:
  Ref<TacticalTarget> owner_;
};

}  // namespace fl
