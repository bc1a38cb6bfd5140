#pragma once
// A gun that needs no soldier (a drone's): it turns toward the player every frame, looks along
// its own forward with a ray every physics step, and damages the player while the ray meets him.
// The visible bullets only show the shot; they fly at `fireRate` while the player is in sight and
// the drone keeps its distance. In the stored Classic missions 4 and 8 each sighting's damage
// arrives 10 s late.
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class RaycastSystem : public Script {
  FL_OBJECT(RaycastSystem, Script)
 public:
  float rayDistance = 100;
  bool lineOfSight = false;
  float fireRate = 2;  // bullets per second
  float nextTimeToFire = 0;
  Template bulletProjectile;
  float fireDistance = 10;
  float bulletSpeed = 0;  // not read: the bullets fly at BulletSpeed
  float damageAmnt = 0;
  float damage = 2;
  Hit hit;
  Ref<Transform> player;
  Ref<SceneObject> muzzleEffect;
  float waitOver = 4;
  float startTime = 0;
  float nextActionTime = 0;

  static constexpr float BulletSpeed = 500;
  static constexpr float LateDamageSeconds = 10;

  void onFirstFrame() override;
  void onFrame() override;
  void onPhysicsStep() override;
  void Fire();
  void Shoot();
  Sequence RayCastShoot();

 private:
  bool delayedMission() const;
  void hurtPlayer();
};

}  // namespace fl
