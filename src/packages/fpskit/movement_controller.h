#pragma once
// The movement controller: walks, sprints, crouches, lies prone, jumps and falls with a capsule
// and a rigid body on the physics layer, swims and holds its breath under water, and lowers the
// weapon when there is nothing to shoot. It sits on the player object (origin at the feet) and
// reads the input state; directions come from the main camera's yaw.
//
// Movement runs in the physics step: the horizontal velocity is driven toward the wanted speed
// (less control in the air), a jump sets the upward velocity, gravity does the rest. The ground is
// found with a short sphere cast below the capsule. The camera height (`midPos`) follows the
// stance smoothly; the camera controller places the camera there.
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class InputState;
class PlayerController;

class MovementController : public Script {
  FL_OBJECT(MovementController, Script)
 public:
  // ---- tuning (editor)
  float walkSpeed = 4.0f;
  float sprintSpeed = 7.0f;
  float crouchSpeed = 2.0f;
  float proneSpeed = 1.0f;
  float swimSpeed = 2.5f;
  float jumpSpeed = 4.5f;        // upward speed given by a jump
  float acceleration = 30.0f;    // horizontal speed change per second on the ground
  float airControl = 0.25f;      // share of that in the air
  float standingHeight = 1.8f;   // capsule lengths
  float crouchingHeight = 1.2f;
  float proneHeight = 0.8f;
  float capsuleRadius = 0.4f;
  float standingCamHeight = 1.65f;  // camera height above the feet
  float crouchCamHeight = 1.0f;
  float proneCamHeight = 0.4f;
  float camHeightSpeed = 6.0f;      // how fast the camera follows the stance
  bool sprintForwardOnly = true;    // sprint only while moving forward
  bool sprintReload = false;        // the weapon may reload while sprinting
  float playerHeightMod = 0;        // a taller or shorter body: lengthens melee reach
  float holdBreathDuration = 15;    // seconds under water before drowning hurts
  float drownDamage = 7;            // per second once breath runs out
  uint32_t groundMask = LayerMask::without(LayerMask::without(LayerMask::defaultCast, Layers::Player),
                                           Layers::Water);
  uint32_t waterMask = LayerMask::bit(Layers::Water);

  // ---- run-time state the weapons read
  float inputX = 0, inputY = 0;  // horizontal and forward movement input of this frame
  bool sprintActive = false;
  bool cancelSprint = false;     // sprint refused this frame (zoomed, firing, backwards)
  bool moving = false;
  bool prone = false;
  bool crouched = false;
  bool grounded = false;
  bool jumping = false;
  float fallingDistance = 0;     // fallen since the highest point of the current fall
  float midPos = 1.65f;          // current camera height above the feet
  bool proneRisen = false;       // getting up from prone and the camera still rising
  bool swimming = false;
  bool holdingBreath = false;    // the camera is below a water surface
  float breathTimer = 0;         // seconds under water
  bool lowerGunForSwim = false;
  bool lowerGunForClimb = false;
  bool holdingObject = false;
  bool hideWeapon = false;       // the weapon is lowered
  float waterLevel = 0;          // height of the water surface above, while swimming
  Ref<CapsuleCollider> capsule;
  Ref<Rigidbody> body;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onPhysicsStep() override;

  // Teleports the player (revive, checkpoints); the view snaps instead of smoothing.
  void Teleport(const Vec3& feet);
  float currentHeight() const;

 private:
  void readInput();
  void updateStance(float dt);
  void updateWater(float dt);
  void checkGround();
  bool roomToStand(float height) const;
  float highestY_ = 0;
  bool jumpQueued_ = false;
  Ref<Transform> view_;
};

}  // namespace fl
