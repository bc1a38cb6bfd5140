#pragma once
// The player's input of this frame, gathered in one place from the touch controls, the named
// buttons and the keyboard and mouse, so every part of the kit and the weapons read the same
// answer. It is refreshed once per frame right after input is sampled, before any script's frame
// call; a script may still raise `fireHold` during the frame (auto-fire does) and it holds until
// the next refresh.
//
// Channels (any of them counts):
//   move        stick "Move", axes "Horizontal"/"Vertical"
//   look        the touch look pad, axes "Mouse X"/"Mouse Y" times mouseLookScale
//   fire        touch "Fire", button "Fire1" (left ctrl, left mouse button)
//   zoom        touch "Aim", button "Fire2" (right mouse button)
//   reload      touch "Reload", key r        melee       touch "Melee", key v
//   fire mode   touch "FireMode", key b      flashlight  touch "Flashlight", key f
//   grenade     touch "Grenade", key g       jump        touch "Jump", button "Jump" (space)
//   crouch      touch "Crouch", key c        prone       key z
//   sprint      touch "Sprint", key left shift
//   next weapon touch "Switch", key q        weapon n    keys 1..9 (selectWeapon = n, else -1)
//   gamepad up  key up arrow                 use         touch "Use", key e
#include "platform/engine.h"
#include "platform/math.h"

namespace fl {

class InputState : public Script {
  FL_OBJECT(InputState, Script)
 public:
  // Run-time state, rewritten every frame.
  float moveX = 0, moveY = 0;  // -1..1: right, forward
  float lookX = 0, lookY = 0;  // look deltas of this frame, in look units
  bool fireHold = false;
  bool firePress = false;
  bool zoomHold = false;
  bool zoomPress = false;
  bool reloadPress = false;
  bool meleePress = false;
  bool fireModePress = false;
  bool flashlightPress = false;
  bool grenadeHold = false;
  bool grenadePress = false;
  bool jumpPress = false;
  bool jumpHold = false;
  bool crouchPress = false;
  bool pronePress = false;
  bool sprintHold = false;
  bool selectNextPress = false;
  int selectWeapon = -1;  // a number key pressed this frame, else -1
  bool gamepadUpPress = false;
  bool usePress = false;

  // Editor settings.
  float mouseLookScale = 1;  // mouse movement to look units
  bool inputEnabled = true;  // off: everything reads as released

  // The input state the kit's parts read (the player controller's, else the first running one).
  static InputState* current();

  void onEnable() override;
  void onDisable() override;
  // Rereads every channel; called by the kit once per frame after input is sampled.
  void refresh();
  // Everything released (a disabled state, a paused game).
  void clear();
};

}  // namespace fl
