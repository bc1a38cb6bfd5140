/*
 * Each frame the controller turns the drone toward the player, closes in or backs away by
 * distance, then corrects its height. DroneShoot separately takes the hits, and at zero health
 * spawns the explosion, schedules the removal and reports the kill.
 */
#include "game/enemies/drone.h"

#include "game/enemies/enemy_links.h"

namespace fl {

Ref<DroneController> DroneController::instance;

FL_REGISTER(DroneController) {
  r.field("distance", &DroneController::distance);
  r.field("distanceRange", &DroneController::distanceRange);
  r.field("speed", &DroneController::speed);
  r.field("distanceY", &DroneController::distanceY);
  r.field("setDistanceY", &DroneController::setDistanceY);
  r.field("player", &DroneController::player);
}

FL_REGISTER(DroneShoot) {
  r.field("droneHealth", &DroneShoot::droneHealth);
  r.field("expoEffect", &DroneShoot::expoEffect);
  r.method("ApplyDamage", &DroneShoot::ApplyDamage);
}

// The drone created last takes the shared reference over from earlier ones.
void DroneController::onCreate() { instance = this; }

void DroneController::onFrame() {
  Transform* target = enemy_links::player();
  if (!target) return;
  const Vec3 p = target->position();
  const float dt = Time::deltaTime();
  Transform& me = transform();
  // Almost on top of the player this vector gives no usable direction, so the turn is skipped.
  const Vec3 to = p - me.position();
  // A fixed share each frame: the drone snaps round faster at a higher frame rate.
  if (glm::length(to) > 1e-6f) me.setRotation(slerp(me.rotation(), lookRotation(to), 0.5f));
  distance = glm::distance(me.position(), p);
  if (distance > distanceRange) me.setPosition(moveTowards(me.position(), p, speed * dt));
  // The negative step moves away from the player. Both tests use the distance measured before
  // moving, and between the two limits the drone holds its place.
  if (distance <= RetreatDistance) me.setPosition(moveTowards(me.position(), p, -speed * dt));
  distanceY = me.position().y - p.y;
  if (distanceY < MinHeight) {
    Vec3 pos = me.position();
    pos.y = setDistanceY;
    me.setPosition(pos);
  }
}

void DroneShoot::ApplyDamage(float damage) {
  droneHealth -= damage;
  if (droneHealth > 0) return;
  Transform& me = transform();
  // The explosion is a separate object that lasts 4 s, one second longer than the drone.
  if (expoEffect.valid())
    if (SceneObject* fx = instantiate(expoEffect, me.position(), me.rotation())) destroy(fx, 4);
  destroy(&gameObject(), 3);
  // The drone can still be hit in its last 3 s; counted_ keeps it from being counted again.
  if (counted_) return;
  counted_ = true;
  enemy_links::countDrone(gameObject().name);
}

}  // namespace fl
