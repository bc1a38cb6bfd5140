#pragma once
// A player rig built in code for the kit's tests: ground, camera with sights and pivot, a weapon
// holder with stand-in weapons, and the player body with its controllers.
#include <string>
#include <vector>

#include "packages/fpskit/camera_controller.h"
#include "packages/fpskit/input_state.h"
#include "packages/fpskit/iron_sights.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_effects.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/fpskit/weapon_pivot.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace fl {

// A weapon that only records what the kit asks of it.
class StandInWeapon : public Script, public KitWeapon {
  FL_OBJECT(StandInWeapon, Script)
 public:
  WeaponHandling handling;
  int initializations = 0;
  bool switchingAtInit = false;
  int cancels = 0;
  int reloadChecks = 0;
  bool offhandThrow = false;

  void InitializeWeapon() override;
  void CancelWeaponPull(bool) override { ++cancels; }
  bool CheckForReload() override {
    ++reloadChecks;
    return false;
  }
  void readHandling(WeaponHandling& out) const override { out = handling; }
  void setHaveWeapon(bool have) override { handling.haveWeapon = have; }
  void setOffhandThrow(bool on) override { offhandThrow = on; }
};

// A look script that only keeps what the kit writes.
class StandInLook : public Script, public LookControl {
  FL_OBJECT(StandInLook, Script)
 public:
  float sensitivity = 4, sensitivityAmt = 4;
  bool dzAiming = false, thirdPerson = false;
  float playerMovedTime = -1;
  Vec2 recoil{0};
  float lookSensitivity() const override { return sensitivity; }
  void setLookSensitivityAmt(float s) override { sensitivityAmt = s; }
  void setLookDeadZone(bool on) override { dzAiming = on; }
  void setLookThirdPerson(bool on) override { thirdPerson = on; }
  void notePlayerMoved(float t) override { playerMovedTime = t; }
  Vec2 lookRecoil() const override { return recoil; }
  void clearLookRecoil() override { recoil = Vec2(0); }
  float lookPitch() const override { return 0; }
};

struct KitRig {
  SceneObject* ground = nullptr;
  SceneObject* camera = nullptr;
  CameraController* cameraControl = nullptr;
  IronSights* sights = nullptr;
  StandInLook* look = nullptr;
  WeaponPivot* pivot = nullptr;
  SceneObject* holder = nullptr;
  WeaponInventory* inventory = nullptr;
  std::vector<StandInWeapon*> weapons;  // by weapon number
  SceneObject* player = nullptr;
  PlayerController* controller = nullptr;
  MovementController* movement = nullptr;
  InputState* input = nullptr;
  WeaponEffects* effects = nullptr;
};

Engine::Options bareOptions();
// Weapons 0..count-1 under the holder, all owned; the player stands at the origin.
KitRig buildRig(Engine& e, int weaponCount = 3);
// Runs frames of 1/60 s until `seconds` of game time have passed.
void runFor(Engine& e, double seconds);

}  // namespace fl
