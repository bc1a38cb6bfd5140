#pragma once
// The player controller: the player's hit points, HUD, crosshair, ammunition displays, hit
// marker, bullet time, damage, death and revival. It sits on the player object beside the
// movement controller and holds the references through which the weapons reach every other part
// of the kit. One per scene: the newest is the single instance.
//
// Hook points the game fills from its own folders (each a single slot, empty by default):
//   deathHook          runs once when damage leaves the player with fewer than 1 hit point,
//                      before the kit's own death handling (which hides the play controls);
//   reviveHook         runs inside the revive routine when the player is restored (the game
//                      places the player and shows its spawn effects there);
//   reviveCountdownHook asked each frame of the revive wait whether the countdown shows (empty:
//                      it always shows);
//   crosshairResetHook runs on the first frame and whenever the crosshair is reset to its
//                      normal picture.
#include <functional>
#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class MovementController;
class IronSights;
class WeaponInventory;
class InputState;
class WeaponEffects;
class WeaponPivot;
class CameraController;
class AmmoText;
class LookControl;

class PlayerController : public Script {
  FL_OBJECT(PlayerController, Script)
 public:
  static Ref<PlayerController> instance;
  static std::function<void(PlayerController&)> deathHook;
  static std::function<void(PlayerController&)> reviveHook;
  static std::function<bool(PlayerController&)> reviveCountdownHook;
  static std::function<void(PlayerController&)> crosshairResetHook;

  // ---- health
  float hitPoints = 100;
  float maximumHitPoints = 100;
  bool dead = false;  // run-time: died and not yet revived
  float lastDamageTime = -16;  // run-time
  bool lastDamageMelee = false;  // run-time
  Ref<Transform> lastAttacker;   // run-time, may be empty

  // ---- parts of the kit (editor references; found on the player object when left empty)
  Ref<MovementController> movement;
  Ref<IronSights> ironSights;
  Ref<WeaponInventory> inventory;
  Ref<InputState> input;
  Ref<WeaponEffects> weaponEffects;
  Ref<WeaponPivot> weaponPivot;
  Ref<CameraController> cameraControl;
  Ref<Script> mouseLook;  // the game's look script (a LookControl)

  // ---- HUD
  Ref<SceneObject> hudCanvas;
  Ref<Image> crosshairImage;
  std::string crosshairSprite = "crosshair";       // normal picture
  std::string crosshairZoomSprite = "crosshair";   // while zoomed
  Ref<SceneObject> ammoUiObj;         // ammunition text
  Ref<SceneObject> ammoUiObjShadow;   // its shadow
  Ref<Image> hitMarker;               // shown for hitMarkerTime after each hit notice
  float hitMarkerTime = 0.25f;
  float hitNoticeTime = -16;          // run-time: game time of the last hit notice
  int hitNotices = 0;                 // run-time: hit notices so far
  Ref<SceneObject> painFade;          // flashed when the player is hurt
  float painFadeTime = 0.3f;
  Ref<SceneObject> playControls;      // hidden on death
  Ref<SceneObject> useButton;
  AudioClip painSnd, dieSnd;

  // ---- flags the weapons read
  bool zoomed = false;
  bool canBackstab = false;

  // ---- bullet time
  float bulletTimeSpeed = 0.3f;  // time scale at the bottom of the slow motion
  float bulletTimeEase = 0.15f;  // real seconds to ease down and back up
  bool bulletTimeActive = false; // run-time

  // ---- revival
  float reviveDelay = 4.5f;
  Ref<Text> reviveCountdown;     // shown with the seconds left while waiting
  int revives = 0;               // run-time

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  // Damage to the player; a blow that leaves fewer than 1 hit point kills. Ignored while dead.
  void ApplyDamage(float damage, Transform* attacker = nullptr, bool isMeleeAttack = false);
  // Called by a weapon whenever one of its hits damaged something: shows the hit marker.
  void HitNotice();
  // Slow motion for `length` real seconds: the time scale eases down to bulletTimeSpeed and back.
  void StartBulletTime(float length);
  Sequence BulletTime(float length);
  // Restores the player after reviveDelay seconds of game time (a team match's death).
  Sequence Revive();
  // Gives back full health at once (the end of the revive routine).
  void RestorePlayer();
  void setCrosshairVisible(bool visible);
  // Back to the normal crosshair picture (runs crosshairResetHook).
  void ResetCrosshair();
  void Die();

  // The look script as the kit steers it, or null.
  LookControl* look() const;
  AmmoText* ammoText() const;
  AmmoText* ammoTextShadow() const;

 private:
  void findParts();
  bool hitMarkerShown_ = false;
  bool painShown_ = false;
};

}  // namespace fl
