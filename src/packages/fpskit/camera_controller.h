#pragma once
// The camera controller on the main camera: it keeps the camera at the player's eye (or behind the
// player's body in third person), knows the player and weapon holder objects the weapons start
// from, and reports whether a scripted camera move is turning the view.
#include "platform/animation.h"
#include "platform/engine.h"

namespace fl {

class ThirdPersonCharacter;

class CameraController : public Script {
  FL_OBJECT(CameraController, Script)
 public:
  // ---- editor
  Ref<SceneObject> playerObj;
  Ref<SceneObject> weaponObj;   // the weapon holder
  Ref<ThirdPersonCharacter> thirdPersonCharacter;
  float thirdPersonDistance = 3;
  float thirdPersonHeight = 0.3f;
  float zoomSpeed = 8;

  // ---- run-time
  bool thirdPersonActive = false;
  bool rotating = false;        // a scripted camera move is turning the view: no firing
  float zoomDistance = 0;       // current distance behind the eye (0 in first person)

  void onFirstFrame() override;
  void onLateFrame() override;

  // Switches between first and third person (the view climb is cleared on each switch).
  void SetThirdPerson(bool on);
  void ToggleThirdPerson();
  // The eye position the camera stands at in first person.
  Vec3 eyePosition() const;
};

// The body the player sees in third person. It follows the player object and turns with the view;
// its animation controller carries the body's triggers.
class ThirdPersonCharacter : public Script {
  FL_OBJECT(ThirdPersonCharacter, Script)
 public:
  Ref<SceneObject> playerObj;
  Ref<Animator> bodyAnimator;
  bool visibleInFirstPerson = false;

  void onLateFrame() override;
};

}  // namespace fl
