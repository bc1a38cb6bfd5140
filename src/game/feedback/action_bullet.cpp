#include "game/feedback/action_bullet.h"

namespace fl {

FL_REGISTER(ActionBullet) {
  r.field("target", &ActionBullet::target);
  r.field("directionArg", &ActionBullet::directionArg);
  r.field("Camera", &ActionBullet::Camera);
  r.field("player", &ActionBullet::player);
}

}  // namespace fl
