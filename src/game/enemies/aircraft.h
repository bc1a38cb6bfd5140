#pragma once
// Attack aircraft riding path carts: `AirCraftShooting` slows the cart over the stretch of path
// from which the player is in sight and fires on the player there; `AirCraftHealth` takes the
// player's hits, shows the health bar a moment after each and, shot down, sends the aircraft
// tumbling and counts it once; `AirCraftsHealthBar` mirrors the health into its slider;
// `PlaneTowardTarget` drifts an object (a cutscene's plane) toward a target.
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace fl {

class PathCart;
class AirCraftHealth;

class AirCraftShooting : public Script {
  FL_OBJECT(AirCraftShooting, Script)
 public:
  Ref<PathCart> dolly_cart1;
  float m_speed = 0;  // run-time: the cruise speed, the cart's at the first frame
  float minimum_Speed = 0;
  float speedRangeMin = 0, speedRangeMax = 0;  // the firing stretch, ends excluded
  bool lineOfSight = false;
  Ref<Transform> mainPlayer;
  float damage = 5;
  float damageAmnt = 0;
  float fireRate = 4;  // shots per 2 s
  float nextActionTime = 0;
  float nextTimeToFire = 0;
  float startTime = 0;
  float waitOver = 4;
  Ref<SceneObject> muzzleEffect;
  Template bulletProjectile;
  Ref<AirCraftHealth> aircraft_health;
  AudioClip airCraft_Shooting;

  static constexpr float TracerLife = 1;  // s a tracer shows after its shot

  void onFirstFrame() override;
  void onPhysicsStep() override;
  void onFrame() override;
  void onDestroy() override;
  void Fire();
  void Shoot();

 private:
  bool flying() const;
  // The copies of the tracer made so far. A copy is hidden when its time is up and shown again by
  // a later shot, so steady fire makes no new objects once one or two are made.
  struct Tracer {
    Ref<SceneObject> object;
    double hideAt = 0;
  };
  std::vector<Tracer> tracers_;
  SceneObject* tracerAt(const Vec3& position, const Quat& rotation);
  void hideSpentTracers();
};

class AirCraftHealth : public Script {
  FL_OBJECT(AirCraftHealth, Script)
 public:
  float aircraftHealth = 100;
  Ref<SceneObject> healthBar;
  Ref<SceneObject> explosionEffect;  // a child shown when the aircraft is hit for good
  bool isDestroyed = true;           // still flying: the kill has not been counted yet
  float vSpeed = 10;
  Ref<Rigidbody> rb;
  Ref<AudioSource> airCraftAudioSource;
  AudioClip airCraftDestroy;
  Ref<PathCart> dollyCart;

  void onFirstFrame() override;
  void ApplyDamage(float damage);
  void DisableHealthBar();
};

class AirCraftsHealthBar : public Script {
  FL_OBJECT(AirCraftsHealthBar, Script)
 public:
  Ref<Slider> healthBar;
  Ref<AirCraftHealth> airCraft;

  void onFirstFrame() override;
  void onFrame() override;
};

class PlaneTowardTarget : public Script {
  FL_OBJECT(PlaneTowardTarget, Script)
 public:
  static constexpr float StepPerFrame = 0.5f;
  Ref<SceneObject> target;
  void onFrame() override;
};

}  // namespace fl
