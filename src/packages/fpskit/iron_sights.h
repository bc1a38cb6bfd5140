#pragma once
// The iron sights: zoom with the held weapon's field of view, the weapon's place in the view (zoom,
// sprint and crouch offsets, walk bob, side sway, the climb offset a lowered weapon asks for) and
// the look sensitivity in force. They sit on the main camera and move the weapon holder.
//
// The reloading flag lives here because every part of the kit and the weapons test it: it is set
// while a reload runs.
#include "platform/engine.h"

namespace fl {

class CamAndWeapAnims;
class PlayerController;

class IronSights : public Script {
  FL_OBJECT(IronSights, Script)
 public:
  // ---- editor
  float defaultFov = 65;       // unzoomed field of view
  float zoomSpeed = 12;        // field-of-view and offset change per second (exponential)
  float bobSpeed = 9;          // walk bob cycles, radians per second at walking speed
  float bobAmount = 0.012f;    // walk bob height
  float bobRoll = 1.2f;        // walk bob roll, degrees
  float swayAmount = 0.0015f;  // side sway per degree of turning
  bool toggleZoom = true;      // a zoom press toggles (touch); holding the zoom button also zooms
  Ref<Transform> gun;          // the weapon holder, moved by the sights
  Ref<CamAndWeapAnims> camAndWeapAnims;

  // ---- run-time
  bool reloading = false;
  float climbOffset = 0;       // set by the weapon: lowers it for climbing
  float sideSway = 0;          // side sway of this frame (the weapon's roll reads it)
  Vec3 bobAngles{0};           // weapon-angle bob, degrees (z rolls the weapon)
  Vec3 bobPosition{0};
  float bobPhase = 0;
  float currentFov = 65;
  Vec3 gunPosition{0};         // the weapon holder's local position in force

  void onFirstFrame() override;
  void onFrame() override;

 private:
  Ref<PlayerController> player_;
  float lastYaw_ = 0;
  bool zoomLatched_ = false;
};

// Camera and weapon animation offsets driven by the camera's animation controller (the reload,
// melee and switch moves): the weapon's roll reads `weapAngleAnim`.
class CamAndWeapAnims : public Script {
  FL_OBJECT(CamAndWeapAnims, Script)
 public:
  Vec3 camAngleAnim{0};   // added to the camera's local angles
  Vec3 weapAngleAnim{0};  // the weapon's angle animation, degrees
  Vec3 camPosAnim{0};
  float returnSpeed = 8;  // how fast the offsets settle back to zero

  void onFrame() override;
};

}  // namespace fl
