#pragma once
// A scripted rifleman: fires bursts of single shots at a fixed aim point, with a flash and a gun
// sound, and damages whatever a shot strikes (props, the player, other soldiers). A burst starts
// only once `doneShooting` is cleared from outside (the scene's own events), and runs
// `burstShots` plus a random few shots `fireRate` apart.
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace fl {

class PlayerController;
class MovementController;

class CustomNPC : public Script {
  FL_OBJECT(CustomNPC, Script)
 public:
  Vec3 targetPos{0};
  float fireRate = 0.097f;
  int burstShots = 3;
  int randomShots = 1;
  float damage = 10;
  float force = 20;
  float range = 100;
  float fireFxRandPitch = 0.86f;
  AudioClip firesnd;
  Ref<Renderer> muzzleFlash;
  bool isMeleeAttack = false;
  bool doneShooting = true;
  int shotsFired = 0, randShotsAmt = 0;
  bool randBurstState = false;
  bool shooting = false;
  bool reloading = false;
  bool mFlashState = false;
  float shootStartTime = 0;
  Vec3 rayOrigin{0}, targetDir{0};
  std::vector<Hit> hits;  // what the shot's ray met, nearest first
  bool hitObject = false;
  float damageAmt = 0;
  Ref<PlayerController> playerObj;
  Ref<MovementController> FPSWalker;
  Ref<AudioSource> aSource;

  static constexpr float FlashShare = 0.33f;  // of fireRate the flash stays up
  static constexpr float ShotVolume = 0.8f;

  void onEnable() override;
  void onFrame() override;
  void onLateFrame() override;
  void Fire();
  void OneShot();

 private:
  bool ownCollider(const Hit& h) const;
  void damageStruck(const Hit& h);
};

}  // namespace fl
