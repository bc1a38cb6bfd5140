/*
 * Subtracts each hit from the `health` of the vehicle struck and does nothing else: the value may
 * run below zero, and no effect, removal or kill count follows from these three methods.
 */
#include "game/enemies/vehicle_health.h"

namespace fl {

FL_REGISTER(HeliHealth) {
  r.field("health", &HeliHealth::health);
  r.method("ApplyDamage", &HeliHealth::ApplyDamage);
}
FL_REGISTER(AirCraftHealth) {
  r.field("health", &AirCraftHealth::health);
  r.method("ApplyDamage", &AirCraftHealth::ApplyDamage);
}
FL_REGISTER(DroneShoot) {
  r.field("health", &DroneShoot::health);
  r.method("ApplyDamage", &DroneShoot::ApplyDamage);
}

void HeliHealth::ApplyDamage(float damage) { health -= damage; }
void AirCraftHealth::ApplyDamage(float damage) { health -= damage; }
void DroneShoot::ApplyDamage(float damage) { health -= damage; }

}  // namespace fl
