// The other ways a weapon fires besides the fire button: auto-fire while the crosshair rests on a
// target, the aircraft mini-gun, the draw-and-release cycle of bows and grenades, and the quick
// off-hand strike of a gun. Each ends in Fire(), whose gate and schedule still apply.
#include "game/weapons/simple_rotator.h"
#include "game/weapons/smooth_mouse_look.h"
#include "game/weapons/weapon_behavior.h"
#include "game/weapons/weapon_links.h"

namespace fl {

bool WeaponBehavior::isAircraftMission() const { return links::aircraftMission(); }

// ---------------------------------------------------------------------------------------------
// Aim ray and auto-fire

void WeaponBehavior::AimRay() {
  Transform* cam = mainCamTransform.get();
  if (!cam) return;
  Transform* holder = transform().parent();
  weaponRay.origin = cam->position();
  weaponRay.direction = holder ? holder->forward() : transform().forward();
  weaponLookDirection = normalizeSafe(weaponRay.origin + weaponRay.direction * 20.0f - cam->position());

  Hit hit;
  if (!Physics::raycast(weaponRay.origin, weaponRay.direction, hit, 300)) return;
  if (!links::autoFireOn()) return;
  SceneObject* obj = hit.gameObject();
  if (!obj) return;
  InputState* in = InputComponent.get();
  if (links::multiplayerMode()) {
    if (obj->compareTag("Enemy") && in) in->fireHold = true;
  } else if (obj->compareTag("Flesh")) {
    // A soldier who has gone limp is no target any more.
    NpcDamage* npc = obj->getComponentInParent<NpcDamage>();
    if (!(npc && npc->ragdoll)) Fire();
  } else if (obj->compareTag("Heli") && in) {
    in->fireHold = true;
  }
}

// ---------------------------------------------------------------------------------------------
// The aircraft mini-gun: the barrels spin while fire is held, and besides the fire input a shot is
// tried a quarter second after every held frame.

void WeaponBehavior::MiniGun() {
  if (!links::aircraftMission()) return;
  if (fireHeld()) {
    if (simpleRotate) simpleRotate->setEnabled(true);
    spawnShell = false;
    startSequence("MiniMachineFire", MiniMachineFire());
    if (!mini_gun_audio_Played) {
      mini_gun_audio_Played = true;
      if (otherfx) otherfx->playOneShot(miniGunStartSound);
      invoke("TurnOffMiniGunStartSound", 1);
    }
  } else {
    stopSequence("MiniMachineFire");
    if (simpleRotate) simpleRotate->setEnabled(false);
    mini_gun_start_sound_play = false;
    mini_gun_audio_Played = false;
  }
}

Sequence WeaponBehavior::MiniMachineFire() {
  co_await wait(0.25);
  if (fireHeld()) Fire();
}

void WeaponBehavior::TurnOffMiniGunStartSound() {
  mini_gun_start_sound_play = true;
  if (otherfx) otherfx->stop();
}

// ---------------------------------------------------------------------------------------------
// Draw and release: drawn while fire is held, shot on release (a tap still waits pullTime).

void WeaponBehavior::DrawAndRelease() {
  MovementController* w = FPSWalker.get();
  WeaponInventory* inv = PlayerWeaponsComponent.get();
  CameraController* cam = CameraControlComponent.get();
  if (!fireOnRelease || ammo <= 0 || meleeActive || (cam && cam->rotating) || (inv && inv->displayingGrenade) ||
      (w && (w->holdingObject || w->hideWeapon)) || hideAnimState)
    return;
  const float t = now();
  const bool grenadeSlot = inv && weaponNumber == inv->grenadeWeapon;
  const bool offhandThrow = inv && inv->offhandThrowActive;
  const bool drawing = ((fireHeld() && !offhandThrow) || (grenadeSlot && inv->pulledGrenade)) &&
                       t - shootStartTime > fireRate && t > releaseTimer + releaseTime;
  if (drawing) {
    if (fireHoldTimer < maxHoldTime) {
      fireHoldTimer += Time::deltaTime();
      fireHoldMult = fireHoldTimer / maxHoldTime;
    }
    if (!pullAnimState && !releaseAnimState) {
      SetTrigger(WeapMeshAnimator, "Pull");
      if (tpWeaponAnimType == 6 && PlayerModelAnim) {
        SetTrigger(PlayerModelAnim, "BowPull");
        if (tpBowAnim && tpBowAnim->isInitialized() && !(w && w->prone)) tpBowAnim->setTrigger("BowPull");
      }
      if (Animator* ca = CameraAnimator.get(); ca && ca->controller()) {
        if (doCamPullAnim1) {
          ca->speed = CamPullAnim1speed;
          ca->setTrigger("CamMeleeSwingRight");
        }
        if (doCamPullAnim2) {
          ca->speed = CamPullAnim2speed;
          ca->setTrigger("CamSwitch");
        }
      }
      if (pullSnd) ClickOther(pullSnd);
      pullTimer = t;
      pullAnimState = releaseAnimState = fireOnReleaseState = true;
      doReleaseFire = false;
    }
    InputState* in = InputComponent.get();
    if (grenadeSlot && inv->pulledGrenade && in && !in->grenadeHold) inv->pulledGrenade = false;
  }
  const bool reloadBlocks = doReload && reloading();
  if (!drawing && fireOnReleaseState && t > pullTimer + pullTime && t > startTime + readyTimeAmt) {
    pullAnimState = false;
    releaseTimer = t;
    if (!reloadBlocks) {
      SetTrigger(WeapMeshAnimator, "Fire");
      if (tpWeaponAnimType == 7) SetTrigger(PlayerModelAnim, "Throw");
      if (tpBowAnim && tpBowAnim->isInitialized()) tpBowAnim->setTrigger("Release");
      if (Animator* ca = CameraAnimator.get(); ca && ca->controller()) {
        if (doCamReleaseAnim1) {
          ca->speed = CamReleaseAnim1speed;
          ca->setTrigger("CamMeleeSwingRight");
        }
        if (doCamReleaseAnim2) {
          ca->speed = CamReleaseAnim2speed;
          ca->setTrigger("CamSwitch");
        }
      }
    }
    fireOnReleaseState = false;
  }
  // A release that has played out looses its shot even if fire is already held for the next draw,
  // which begins once the shot is away.
  if (!fireOnReleaseState && t > releaseTimer + releaseTime) {
    if (releaseAnimState) {
      if (!reloadBlocks) {
        doReleaseFire = true;
        if (otherfx) otherfx->stop();
      }
      releaseAnimState = false;
    }
    if (offhandThrow && grenadeSlot) inv->grenadeThrown = true;
  }
}

// ---------------------------------------------------------------------------------------------
// The off-hand strike of a gun

void WeaponBehavior::OffhandMelee() {
  if (!offhandMeleeAttack) return;
  MovementController* w = FPSWalker.get();
  CameraController* cam = CameraControlComponent.get();
  SmoothMouseLook* look = MouseLookComponent.get();
  if ((w && (w->holdingObject || w->hideWeapon)) || (cam && cam->rotating)) return;
  if (!((look ? look->inputY : 0) > -70 || allowDownwardMelee)) return;

  const float t = now();
  InputState* in = InputComponent.get();
  WeaponInventory* inv = PlayerWeaponsComponent.get();
  const bool asked = in && (in->meleePress || (meleeIfNoAmmo && meleeSwingDelay == 0 && ammo == 0 &&
                                               bulletsLeft == 0 && in->firePress));
  if (asked && !meleeActive && t - shootStartTime > fireRate && t > lastMeleeTime + meleeAttackTime &&
      !(inv && inv->offhandThrowActive) && fireHoldMult == 0 && t > startTime + readyTimeAmt &&
      !(w && w->prone && w->moving) && !burstState && !isAircraftMission()) {
    meleeActive = true;
    lastMeleeTime = t;
    meleeBlendState = true;
    lastFireTime = nextFireTime = 0;
    stopSequence("Reload");
    if (IronsightsComponent) IronsightsComponent->reloading = false;
    if (otherfx) otherfx->setClip(AudioClip());
    Fire();
  }
  if (now() > lastMeleeTime + meleeAttackTime) {
    meleeActive = false;
    if (!isMagazineWeapon()) meleeBlendState = false;
  }
}

}  // namespace fl
