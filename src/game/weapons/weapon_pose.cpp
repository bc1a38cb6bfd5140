// How the held weapon looks, without touching what it hits: its smoothed angles and the roll of
// the model for blocking, backstab and strafing, the optional light with its cone, and the
// darkening of the model while the player stands in shadow. Also what the kit reads of the weapon.
#include "game/weapons/weapon_behavior.h"
#include "game/weapons/weapon_links.h"

namespace fl {

void WeaponBehavior::onDisable() {
  // A lowered weapon's sequences end with it; the barrel smoke may start again next time.
  barrelSmokeActive = false;
}

// ---------------------------------------------------------------------------------------------
// Weapon roll, each late frame

void WeaponBehavior::onLateFrame() {
  if (Time::timeScale() > 0 && Time::deltaTime() > 0 && Time::smoothDeltaTime() > 0) WeaponRoll();
}

void WeaponBehavior::WeaponRoll() {
  SceneObject* mesh = weaponMesh.get();
  if (!mesh) return;
  const float sdt = Time::smoothDeltaTime();
  PlayerController* player = FPSPlayerComponent.get();
  const bool backstab = player && player->canBackstab;
  // No roll while firing, so a block never tilts a gun mid-string.
  float target = 0;
  if (now() - shootStartTime >= fireRate) {
    if (zoomIsBlock && zoomed()) target = backstab ? backstabRoll : blockRoll;
    else target = backstab ? backstabRoll : 0;
  }
  weapRollAmt = target;
  weapRollAmtSmoothed = smoothDampAngle(weapRollAmtSmoothed, target, rollAngleVel, 0.1f, infinity, sdt);
  const float strafe = FPSWalker ? FPSWalker->inputX : 0.0f;
  strafeSmoothed = lerp(strafeSmoothed, strafe, sdt * 7);

  IronSights* sights = IronsightsComponent.get();
  const float sway = sights ? sights->sideSway : 0.0f;
  const float bobZ = sights ? sights->bobAngles.z : 0.0f;
  const float pivotZ = WeaponPivotComponent ? WeaponPivotComponent->animOffsetTarget.z : 0.0f;
  const float animZ = CamAndWeapAnimsComponent ? CamAndWeapAnimsComponent->weapAngleAnim.z : 0.0f;
  rollRot = initialRollAngle + weapRollAmtSmoothed + sway * rollSwayAmt + pivotZ - strafeSmoothed * strafeRoll -
            animZ * bobZ;
  Transform& mt = mesh->transform();
  rollNeutralAngle = deltaAngle(mt.localEulerAngles().z, rollRot);

  if (zoomed() && !zoomIsBlock) mt.setLocalPosition(moveTowards(mt.localPosition(), weaponMeshInitalPos, sdt * 0.05f));

  Transform* pivot = muzzleFlash ? muzzleFlash.get() : shotOrigin.get();
  if (!pivot) return;  // the model rolls about its muzzle, so without one it does not roll
  mt.rotateAround(pivot->position(), mt.forward(), rollNeutralAngle);
}

// ---------------------------------------------------------------------------------------------
// Gun angles, shading and light, inside the frame step

void WeaponBehavior::GunAngles() {
  const float dt = Time::deltaTime();
  if (!(Time::smoothDeltaTime() > 0) || unarmed) return;
  const float pivotY = WeaponPivotComponent ? WeaponPivotComponent->animOffsetTarget.y : 0.0f;
  gunAngles.x = smoothDampAngle(gunAngles.x, gunAnglesTarget.x, gunAngleVel.x, 0.14f, infinity, dt);
  gunAngles.y = smoothDampAngle(gunAngles.y, gunAnglesTarget.y + pivotY, gunAngleVel.y, 0.14f, infinity, dt);
  gunAngles.z = smoothDampAngle(gunAngles.z, gunAnglesTarget.z, gunAngleVel.z, 0.14f, infinity, dt);
  transform().setLocalEulerAngles(gunAngles);
}

void WeaponBehavior::WeaponShading() {
  const float sdt = Time::smoothDeltaTime();
  if (shadeWeapon && sunLightObj && now() > lastUpdate + updateInterval) {
    // A line to the sun at most a few times a second says whether the player stands in shadow.
    if (Transform* cam = mainCamTransform.get()) {
      litPos = cam->position() - cam->up() * 0.25f;
      if (!manualShadingMode) shaded = Physics::linecast(litPos, sunLightObj->transform().position(), bulletMask);
    }
    lastUpdate = now();
  }
  Color goal = Color::white;
  bool move = true;
  if (shadeWeapon) {
    if (shaded) {
      goal = shadeColor;
      move = smoothedColor.r > shadeColor.r;
    }
  } else {
    shaded = false;
  }
  if (!move || smoothedColor == goal) return;
  smoothedColor = lerp(smoothedColor, goal, sdt * 5);
  if (approximately(smoothedColor, goal, 1e-3f)) smoothedColor = goal;  // settle instead of creeping
  for (Material& m : materials) m.setColor("_Color", smoothedColor);
}

void WeaponBehavior::ApplyLight() {
  if (!useLight) return;
  if (lightConeMesh) lightConeMesh->setEnabled(lightOn);
  if (spot) spot->setEnabled(lightOn);
  if (point) point->setEnabled(lightOn);
}

void WeaponBehavior::WeaponLight() {
  if (!useLight) return;
  Light* s = spot.get();
  Transform* cam = mainCamTransform.get();
  const bool tp = thirdPersonActive();
  if (s && cam && (!tp || zoomed())) {
    Quat rot = lightBaseObj ? lightBaseObj->rotation() : cam->rotation();
    if (flipLightFacing) rot = rot * angleAxis(180, up);
    s->transform().setPositionAndRotation(cam->position(), rot);
  } else if (s && tp) {
    if (ThirdPersonCharacter* body = VisibleBodyComponent.get()) {
      Transform& b = body->transform();
      s->transform().setPositionAndRotation(b.position() - b.forward() * 1.2f + b.up() * 0.5f + b.right() * 0.5f,
                                            b.rotation());
    }
  }
  InputState* in = InputComponent.get();
  if (in && (in->flashlightPress || (in->zoomPress && useZoomSwitch))) {
    ClickOther(noammoSnd);
    lightOn = !lightOn;
    ApplyLight();
  }
}

// ---------------------------------------------------------------------------------------------
// What the kit's inventory, sights and shells read of this weapon

void WeaponBehavior::readHandling(WeaponHandling& h) const {
  h.weaponNumber = weaponNumber;
  h.haveWeapon = haveWeapon;
  h.cycleSelect = cycleSelect;
  h.droppable = droppable;
  h.addsToTotalWeaps = addsToTotalWeaps;
  h.dropWillDupe = dropWillDupe;
  h.unarmed = unarmed;
  h.meleeWeapon = meleeSwingDelay != 0;
  h.doReload = doReload;
  h.ammo = ammo;
  h.bulletsLeft = bulletsLeft;
  h.bulletsPerClip = bulletsPerClip;
  h.canZoom = canZoom;
  h.zoomIsBlock = zoomIsBlock;
  h.canJumpZoom = canJumpZoom;
  h.zoomFOV = zoomFOV;
  h.zoomFOVDz = zoomFOVDz;
  h.zoomSensitivity = zoomSensitivity;
  h.showAimingCrosshair = showAimingCrosshair;
  h.showZoomedCrosshair = showZoomedCrosshair;
  h.unzoomPosition = Vec3(unzoomXPosition, unzoomYPosition, unzoomZPosition);
  h.zoomPosition = Vec3(zoomXPosition, zoomYPosition, zoomZPosition);
  h.crouchWalkYPosition = crouchWalkYPosition;
  h.crouchYPosition = crouchYPosition;
  h.crouchXPosition = crouchXPosition;
  h.walkYPosition = walkYPosition;
  h.sprintPosition = Vec3(sprintXPosition, sprintYPosition, sprintZPosition);
  h.PistolSprintAnim = PistolSprintAnim;
  h.walkBobAngles = walkBobAngles;
  h.walkBobPosition = walkBobPosition;
  h.sprintBobAngles = sprintBobAngles;
  h.sprintBobPosition = sprintBobPosition;
  h.zoomBobAngles = zoomBobAngles;
  h.zoomBobPosition = zoomBobPosition;
  h.crouchBobAngles = crouchBobAngles;
  h.crouchBobPosition = crouchBobPosition;
  h.proneBobAngles = proneBobAngles;
  h.proneBobPosition = proneBobPosition;
  h.swayAmountUnzoomed = swayAmountUnzoomed;
  h.swayAmountZoomed = swayAmountZoomed;
  h.idleSwayAmt = idleSwayAmt;
  h.swimIdleSwayAmt = swimIdleSwayAmt;
  h.zoomIdleSwayAmt = zoomIdleSwayAmt;
  h.strafeSideUnzoom = strafeSideUnzoom;
  h.strafeSideZoom = strafeSideZoom;
  h.strafeSideSprint = strafeSideSprint;
  h.randZkick = randZkick;
  h.verticalDZUpper = verticalDZUpper;
  h.verticalDZLower = verticalDZLower;
  h.horizontalDZ = horizontalDZ;
  h.shellRotateUp = shellRotateUp;
  h.shellRotateSide = shellRotateSide;
  h.shellDuration = shellDuration;
  h.tpSwingTimeL = tpSwingTimeL;
  h.tpSwingTimeR = tpSwingTimeR;
}

}  // namespace fl
