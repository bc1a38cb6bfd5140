#pragma once
// The three places where the player-character kit meets scripts of the game that it may not
// include: the held weapon, the look script on the camera and the body parts of a soldier. The
// game's classes derive from these beside Script; the kit finds them with kitWeaponOn / lookOn /
// bodyPartOn on an object's components and never needs the game's headers.
#include "platform/engine.h"
#include "platform/math.h"

namespace fl {

class NpcDamage;

// What the kit's inventory, sights, pivot and shell scripts read of the held weapon. The weapon
// fills a fresh record from its own fields whenever asked; the defaults are those of a plain rifle.
struct WeaponHandling {
  // Inventory.
  int weaponNumber = 0;
  bool haveWeapon = false;
  bool cycleSelect = true;
  bool droppable = true;
  bool addsToTotalWeaps = true;
  bool dropWillDupe = false;
  bool unarmed = false;
  bool meleeWeapon = false;  // swings instead of shooting (its swing delay is not 0)
  bool doReload = true;
  int ammo = 0;
  int bulletsLeft = 0;
  int bulletsPerClip = 0;
  // Zoom and sights.
  bool canZoom = true;
  bool zoomIsBlock = false;
  bool canJumpZoom = false;
  float zoomFOV = 55;
  float zoomFOVDz = 53;
  float zoomSensitivity = 0.3f;
  bool showAimingCrosshair = true;
  bool showZoomedCrosshair = false;
  // Weapon placement in the view (local offsets of the weapon holder).
  Vec3 unzoomPosition{-0.02f, 0.0127f, 0};
  Vec3 zoomPosition{-0.07f, 0.032f, 0};
  float crouchWalkYPosition = -0.01f;
  float crouchYPosition = -0.005f;
  float crouchXPosition = -0.005f;
  float walkYPosition = -0.008f;
  Vec3 sprintPosition{0.075f, 0.0075f, 0};
  bool PistolSprintAnim = false;
  // Bob and sway factors.
  Vec3 walkBobAngles{1}, walkBobPosition{1};
  Vec3 sprintBobAngles{1}, sprintBobPosition{1};
  Vec3 zoomBobAngles{1}, zoomBobPosition{1};
  Vec3 crouchBobAngles{1}, crouchBobPosition{1};
  Vec3 proneBobAngles{1}, proneBobPosition{1};
  float swayAmountUnzoomed = 1;
  float swayAmountZoomed = 1;
  float idleSwayAmt = 1;
  float swimIdleSwayAmt = 1;
  float zoomIdleSwayAmt = 1;
  float strafeSideUnzoom = 0.5f;
  float strafeSideZoom = 0.2f;
  float strafeSideSprint = 0.2f;
  float randZkick = 0;  // roll of the last kick
  // Dead-zone aiming limits, degrees.
  float verticalDZUpper = 31;
  float verticalDZLower = 12;
  float horizontalDZ = 48;
  // Shells.
  float shellRotateUp = 0.25f;
  float shellRotateSide = 0.25f;
  float shellDuration = 5;
  // Third person.
  float tpSwingTimeL = 0.14f;
  float tpSwingTimeR = 0.25f;
};

// The game's weapon script, as the kit sees it.
class KitWeapon {
 public:
  virtual ~KitWeapon() = default;
  // Called by the inventory's weapon-select sequence each time this weapon becomes the held one,
  // while the inventory's switching flag is set.
  virtual void InitializeWeapon() = 0;
  // Abandons a draw (bows, grenades); the movement controller and the inventory call it.
  virtual void CancelWeaponPull(bool neutralAnim) = 0;
  // Asked by the movement controller while the player sprints: may start a sprint reload.
  virtual bool CheckForReload() = 0;
  virtual void readHandling(WeaponHandling& out) const = 0;
  // The inventory hands a weapon to the player (team-match weapon change, pick-ups).
  virtual void setHaveWeapon(bool have) = 0;
  // The inventory marks the weapon it returns to after an off-hand grenade throw (a shorter
  // ready delay follows).
  virtual void setOffhandThrow(bool on) { (void)on; }
};

// The game's look script on the camera, as the kit steers it.
class LookControl {
 public:
  virtual ~LookControl() = default;
  // The sensitivity set by the game (stored setting).
  virtual float lookSensitivity() const = 0;
  // The sensitivity in force, written every frame by the iron sights (less while zoomed).
  virtual void setLookSensitivityAmt(float s) = 0;
  // Dead-zone aiming: the look input does not turn the view (written by the weapon pivot).
  virtual void setLookDeadZone(bool on) = 0;
  virtual void setLookThirdPerson(bool on) = 0;
  // The kit moved the player (teleport, revive): the view snaps for a moment.
  virtual void notePlayerMoved(float gameTime) = 0;
  // The accumulated view climb of the shots, read and cleared by the camera controller.
  virtual Vec2 lookRecoil() const = 0;
  virtual void clearLookRecoil() = 0;
  // Total pitch including the climb, degrees.
  virtual float lookPitch() const = 0;
};

// The game's receiver on one body-part collider of a soldier.
class BodyPartTarget {
 public:
  virtual ~BodyPartTarget() = default;
  virtual void ApplyDamage(float damage, const Vec3& attackDir, const Vec3& attackerPos, Transform* attacker,
                           bool isPlayer, bool isExplosion) = 0;
  // The soldier this part belongs to (so an explosion hurts a soldier once, not once per part).
  virtual NpcDamage* partOwner() const = 0;
};

// The first component of each link kind on an object, or null.
KitWeapon* kitWeaponOn(const SceneObject& obj);
LookControl* lookOn(const SceneObject& obj);
BodyPartTarget* bodyPartOn(const SceneObject& obj);

}  // namespace fl
