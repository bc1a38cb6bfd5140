#pragma once
// Health of the hostile vehicles as the player's weapons reach it: helicopters and aircraft on
// their layer, drones on theirs. Each loses what ApplyDamage is given.
#include "platform/engine.h"

namespace fl {

class HeliHealth : public Script {
  FL_OBJECT(HeliHealth, Script)
 public:
  float health = 100;
  void ApplyDamage(float damage);
};

class AirCraftHealth : public Script {
  FL_OBJECT(AirCraftHealth, Script)
 public:
  float health = 100;
  void ApplyDamage(float damage);
};

class DroneShoot : public Script {
  FL_OBJECT(DroneShoot, Script)
 public:
  float health = 100;
  void ApplyDamage(float damage);
};

}  // namespace fl
