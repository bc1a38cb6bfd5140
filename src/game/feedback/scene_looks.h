#pragma once
// Small look scripts of the scenes: the sky of the running campaign, an effect that hides itself
// a second after it comes up, and two free cameras for looking around a scene (one flying or
// walking on a rigid body, one moved with the keys and turned with the mouse).
#include <array>

#include "platform/engine.h"
#include "platform/render.h"

namespace fl {

class Rigidbody;

// Sets the sky at first frame by the mission controller's campaign: the Snow sky, the Market sky
// or, for the Classic campaign (and without a mission controller), the classic one.
class SkyBoxScript : public Script {
  FL_OBJECT(SkyBoxScript, Script)
 public:
  Material skyBoxClassic;
  Material skyBoxSnow;
  Material marketSkybox;

  void onFirstFrame() override;
};

// An effect that switches its object off one second after its first frame.
class VfxEffects : public Script {
  FL_OBJECT(VfxEffects, Script)
 public:
  void onFirstFrame() override;
  void DeactivateEffects();
};

enum class CameraMode { Free = 0, Gravity = 1 };
template <>
struct EnumNames<CameraMode> {
  static constexpr std::array<const char*, 2> names{"Free", "Gravity"};
};

// A camera on its own rigid body, turned by the mouse and moved by the movement axes: it flies
// freely (faster while Space is held) or walks under gravity and jumps on Space.
class CameraMove : public Script {
  FL_OBJECT(CameraMove, Script)
 public:
  static constexpr float moveSpeed = 7.5f;
  static constexpr float cameraSpeed = 3;
  static constexpr float freeFastSpeed = 18.75f;  // flying with Space held
  static constexpr float jumpImpulse = 5;

  CameraMode cameraMode = CameraMode::Free;
  Vec2 rotation{0};      // accumulated mouse input
  Vec3 moveVector{0};    // this frame's movement, in the camera's own axes
  float jump = 0;        // upward impulse waiting for the next physics step
  Ref<Rigidbody> rigidbody;

  void onCreate() override;
  void onFrame() override;
  void onPhysicsStep() override;
};

// A camera moved by W, A, S and D in its own frame and turned with the first mouse button held.
class CameraMan : public Script {
  FL_OBJECT(CameraMan, Script)
 public:
  static constexpr float turnSpeed = 40;  // degrees per unit of mouse input and second
  float moveSpeed = 5;

  void onFrame() override;
};

}  // namespace fl
