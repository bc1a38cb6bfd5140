#pragma once
// Enemy helicopters: `HeliController` flies a closed circuit of waypoints for ever, turning while
// it flies; `HeliHealth` takes the player's hits and, at the first lethal one, blows the
// helicopter up and counts it as a killed enemy of the mission and of the level's waves.
#include <vector>

#include "platform/engine.h"

namespace fl {

class HeliController : public Script {
  FL_OBJECT(HeliController, Script)
 public:
  std::vector<Ref<Transform>> wayPoints;  // the circuit, in flying order
  Ref<Transform> targetWaypoint;
  int targetWaypointIndex = 0;  // the scene may start the circuit anywhere
  int lastWaypointIndex = 0;    // set on the first frame
  float minDistance = 0.1f;
  float moveSpeed = 15;
  float rotationSpeed = 0.5f;

  void onFirstFrame() override;
  void onFrame() override;
  // Advances to the next waypoint once within minDistance of the current one.
  void CheckDistanceToWaypoint(float currentDistance);
  void UpdateWaypointIndex();
};

class HeliHealth : public Script {
  FL_OBJECT(HeliHealth, Script)
 public:
  float heliHealth = 100;
  Ref<SceneObject> heliBlast;  // carries the blast sound
  Template explosionEffect;
  bool isDestroy = true;  // the kill has not been counted yet

  void ApplyDamage(float damage);
};

}  // namespace fl
