#pragma once
// The mission controller, as far as the player's weapons and look reach it so far: its main
// camera, the head-shot banner and killer badge with their counters, the auto-fire option, the
// campaign flags and the start points of the levels. The mission flow itself is not here yet.
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"

namespace fl {

class GameManager : public Script {
  FL_OBJECT(GameManager, Script)
 public:
  static Ref<GameManager> instance;

  Ref<Camera> mainCamera;
  Ref<SceneObject> headShotImage;  // the head-shot banner
  Ref<SceneObject> killerBadge;
  int _headShotCounter = 0;
  int headShotXP = 0;
  bool autoFire = false;      // fire while the crosshair rests on a target
  bool selectedMode = false;  // the Snow campaign
  bool marketMode = false;    // the Market campaign
  int currentLevel = 0, snowCurrentLevel = 0, marketCurrentLevel = 0;
  std::vector<Ref<Transform>> startPos, snowStartPos, marketStartPos;

  void onCreate() override;
  // The kill display after a kill; the mission flow fills it in.
  void EnemyKilledUI();
};

}  // namespace fl
