#pragma once
// The kill camera's bullet: a player's weapon creates it for a long shot on a mission's last
// enemy and tells it what to fly to. So far it holds what the weapon gives it.
#include "platform/engine.h"

namespace fl {

class ActionBullet : public Script {
  FL_OBJECT(ActionBullet, Script)
 public:
  Ref<Transform> target;  // the body part hit
  Vec3 directionArg{0};   // the force direction of the shot
  Vec3 Camera{0};         // where the camera stood
  Ref<Transform> player;  // the weapon
};

}  // namespace fl
