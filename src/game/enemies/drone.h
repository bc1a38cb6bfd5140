#pragma once
// Enemy drones: `DroneController` keeps station near the player (closing in from beyond
// `distanceRange`, backing off inside 20 units) at a set height, and its distance is what the
// drone's gun reads; `DroneShoot` takes the player's hits and counts the drone once when it falls.
#include "platform/engine.h"

namespace fl {

class DroneController : public Script {
  FL_OBJECT(DroneController, Script)
 public:
  // The last drone created; the drone gun reads its distance.
  static Ref<DroneController> instance;

  static constexpr float RetreatDistance = 20;  // closer than this the drone backs off
  static constexpr float MinHeight = 40;        // lower than this above the player it is lifted

  float distance = 0;       // to the player, last frame
  float distanceRange = 50;  // beyond this the drone closes in
  float speed = 5;
  float distanceY = 0;      // height above the player, last frame
  float setDistanceY = 0;   // world height the drone is lifted to
  Ref<Transform> player;    // not used: the player comes from the mission

  void onCreate() override;
  void onFrame() override;
};

class DroneShoot : public Script {
  FL_OBJECT(DroneShoot, Script)
 public:
  float droneHealth = 100;
  Template expoEffect;

  void ApplyDamage(float damage);

 private:
  bool counted_ = false;
};

}  // namespace fl
