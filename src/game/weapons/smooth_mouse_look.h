#pragma once
// The player's look: a yaw and a pitch driven by the look input of the touch controls, with the
// pitch clamped, the weapon's view climb (`recoilX`, `recoilY`) folded in, and the camera object
// this script sits on turned smoothly toward the result (snapping for a moment after the kit moved
// the player). In third person the player's body turns instead of the camera.
#include "packages/fpskit/kit_links.h"
#include "platform/engine.h"

namespace fl {

class CameraController;
class InputState;
class PlayerController;

class SmoothMouseLook : public Script, public LookControl {
  FL_OBJECT(SmoothMouseLook, Script)
 public:
  // ---- found on the first frame
  Ref<InputState> inputState;
  Ref<SceneObject> playerObj;
  Ref<PlayerController> fpsPlayer;

  float sensitivity = 4;     // from the stored setting, written by the mission controller
  float sensitivityAmt = 4;  // in force; the kit's iron sights rewrite it every frame
  float minimumX = -360, maximumX = 360;
  float minimumY = -85, maximumY = 85;  // rewritten every frame: first or third person
  float rotationX = 0, rotationY = 0;   // yaw and pitch, degrees
  Quat xQuaternion{1, 0, 0, 0};         // the yaw as a rotation
  Quat yQuaternion{1, 0, 0, 0};         // the pitch as a rotation
  float inputY = 0;                     // pitch plus climb
  float horizontalDelta = 0;            // yaw change of this frame, signed degrees
  float smoothSpeed = 0.35f;
  float playerMovedTime = 0;            // for 0.1 s after the kit moved the player the view snaps
  Quat originalRotation{1, 0, 0, 0};    // the parent's pitch and yaw on the first frame
  Quat originalRotation2{1, 0, 0, 0};
  float recoilX = 0, recoilY = 0;       // view climb of the shots, folded in here
  bool dzAiming = false;                // dead-zone aiming: the look input does not turn the view
  bool invertVerticalLook = false;
  bool thirdPerson = false;
  // Aim-assist settings of the third-person camera; this script leaves them alone.
  bool tpIdleCamRotate = false;
  float sphereRadius = 1;
  float rayDistance = 50;
  Ref<SceneObject> hitObject;
  int targetLayer = 0;
  float distanceToObstacle = 0;
  float aimLockValue = 0;
  bool isAimed = false;
  Ref<SceneObject> soldierEnemy;
  float rotatorTimer = 2;
  Quat tempRotation{1, 0, 0, 0};

  static constexpr float PitchLimitFp = 85;
  static constexpr float PitchDownTp = -50, PitchUpTp = 20;
  static constexpr float SnapAfterMove = 0.1f;  // s after playerMovedTime without smoothing

  void onFirstFrame() override;
  void onFrame() override;

  // The angle wrapped by the remainder of a division by 360 (sign kept), then clamped.
  static float ClampAngle(float angle, float min, float max);
  // Third person: turns this object halfway toward the given yaw and the player body with it.
  virtual void ThirdPersonTurn(float yaw);
  // Points the view at the mission's helicopter.
  void heliRotation();

  // What the kit steers.
  float lookSensitivity() const override { return sensitivity; }
  void setLookSensitivityAmt(float s) override { sensitivityAmt = s; }
  void setLookDeadZone(bool on) override { dzAiming = on; }
  void setLookThirdPerson(bool on) override { thirdPerson = on; }
  void notePlayerMoved(float gameTime) override { playerMovedTime = gameTime; }
  Vec2 lookRecoil() const override { return {recoilX, recoilY}; }
  void clearLookRecoil() override { recoilX = recoilY = 0; }
  float lookPitch() const override { return inputY; }

  // The look of one frame from the given look deltas (the frame step reads them from the input
  // state; split out so the arithmetic can be driven directly).
  void Look(float lookX, float lookY);
};

}  // namespace fl
