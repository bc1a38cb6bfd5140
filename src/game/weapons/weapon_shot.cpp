// One shot: the swing or shot animations, the camera kick and view climb, the cartridge, and per
// pellet a spread direction and either casts into the scene or a projectile from the pool.
#include <algorithm>
#include <cmath>

#include "game/weapons/weapon_links.h"
#include "game/weapons/smooth_mouse_look.h"
#include "game/weapons/weapon_behavior.h"

namespace fl {

namespace {
// Carries a shot from its animation to what it hits. FireOneShot runs as a sequence: a melee swing
// waits out its delay before striking, while a gun kicks the view and spends a round at once. Per
// pellet it then stores the spread in direction and, in third person, the chest's aim in
// lookDirection. MeleeCast, GunCast and Launch read those members, so they must be set first, and
// they use the camera unchecked, relying on the test in the pellet loop. The casts pass what they
// strike to HitObject; Launch sends off a pooled object instead.
float random01() { return device().random.range(0.0f, 1.0f); }
float randomIn(float lo, float hi) { return device().random.range(lo, hi); }
}  // namespace

Sequence WeaponBehavior::FireOneShot() {
  MovementController* w = FPSWalker.get();
  if (meleeActive && w && w->sprintActive) co_await wait(0.15);

  hitCount = 0;
  // A meleeSwingDelay makes the weapon itself melee, and meleeActive makes this one shot so.
  // Neither spends a round, since the counts change only in the other branch.
  const bool melee = meleeSwingDelay != 0 || meleeActive;
  if (melee) {
    PlayerController* player = FPSPlayerComponent.get();
    const bool backstab = player && player->canBackstab;
    // A melee weapon alternates its swings; a backstab always opens with the right-hand swing.
    if (meleeActive || (!swingSide && !backstab)) {
      if (Animator* cam = CameraAnimator.get(); cam && cam->controller()) {
        cam->speed = 1.6f;
        cam->setTrigger("CamMeleeSwingLeft");
      }
      if (meleeActive) {
        SetTrigger(WeapMeshAnimator, "Melee");
        SetTrigger(PlayerModelAnim, "OffhandMelee");
      } else {
        SetTrigger(WeapMeshAnimator, "MeleeSwingLeft");
        SetTrigger(PlayerModelAnim, "SwingLeft");
        // Off-hand strikes leave swingSide alone, so the alternation resumes where it stopped.
        // After a right-hand swing, backstab or not, a left one is due.
        swingSide = true;
      }
    } else {
      if (Animator* cam = CameraAnimator.get(); cam && cam->controller()) {
        cam->speed = 1.7f;
        cam->setTrigger("CamMeleeSwingRight");
      }
      SetTrigger(WeapMeshAnimator, "MeleeSwingRight");
      SetTrigger(PlayerModelAnim, "SwingRight");
      swingSide = false;
    }
    co_await wait(meleeActive ? offhandMeleeDelay : thirdPersonActive() ? tpMeleeSwingDelay : meleeSwingDelay);
  } else {
    if (useWeaponKick) {
      WeaponKick();
      SetTrigger(WeapMeshAnimator, "Fire");
    }
    // One round goes per shot, not per pellet. With doReload it comes from the magazine that
    // Reload() fills, otherwise straight from the reserve.
    if (doReload) --bulletsLeft;
    else --ammo;
    if (burstFire) ++burstShotsFired;
    SetTrigger(PlayerModelAnim, "Fire");
    if (tpUseShotgunAnims && tpShotgunAnim && tpShotgunAnim->isInitialized()) tpShotgunAnim->setTrigger("Pump");
    if (tpPistolAnim && tpPistolAnim->isInitialized()) tpPistolAnim->setTrigger("Fire");
  }

  for (int pellet = 0; pellet < projectileCount; ++pellet) {
    Transform* cam = mainCamTransform.get();
    SceneObject* player = playerObj.get();
    if (!cam || !player) co_return;
    direction = SprayDirection();
    const Vec3 camPos = cam->position();
    const Vec3 camFwd = cam->forward();
    const Vec3 chest = player->transform().position() + player->transform().up() * 0.8f;
    const float chestToCam = glm::distance(camPos, chest);
    const float playerToCam = glm::distance(player->transform().position(), camPos);

    // Where this pellet is aimed from the chest: the first thing along the view, or a point 20
    // ahead. Only the third-person shot and its tracer fly along it, so a first-person shot does
    // not pay for the cast.
    if (thirdPersonActive()) {
      Hit aim;
      // Adds two vectors of length about 1, so aimDir is nearly 2 long: the fallback point lies
      // some 40 units out, and the spread angle is about half that of direction alone. The cast
      // starts chestToCam ahead of the camera to pass over what stands between camera and player.
      const Vec3 aimDir = camFwd + direction;
      const Vec3 aimPoint = Physics::raycast(camPos + camFwd * chestToCam, aimDir, aim, range, bulletMask)
                                ? aim.point
                                : camPos + aimDir * 20.0f;
      lookDirection = normalizeSafe(aimPoint - chest);
    }

    // Pool index 0 selects casting. An off-hand strike casts whatever the weapon's pool, while a
    // weapon with both a pool and a swing delay swings first and then launches.
    if (projectilePoolIndex == 0 || meleeActive) {
      if (melee) {
        MeleeCast();
        if (meleeActive) co_return;  // one off-hand strike, however many pellets
      } else {
        GunCast(chestToCam, playerToCam);
      }
    } else {
      Launch(playerToCam);
    }
  }
}

void WeaponBehavior::MeleeCast() {
  Transform* cam = mainCamTransform.get();
  MovementController* w = FPSWalker.get();
  rangeAmt = meleeActive ? offhandMeleeRange : range;
  const float heightFactor = w ? w->playerHeightMod : 1.0f;
  // Three tenths of the capsule's radius, or 0.15 when there is no capsule.
  const float radius = (capsule ? capsule->radius() : 0.5f) * 0.3f;
  const Vec3 start = cam->position();
  Hit hit;
  if (thirdPersonActive()) {
    const float zoom = CameraControlComponent ? CameraControlComponent->zoomDistance : 0.0f;
    const Vec3 fwd = cam->forward();
    // The thin ray is tried only when the sphere finds nothing, so a strike makes at most one hit.
    // As the cast starts at the camera, its zoom distance is added: range 2, zoom 3 and height
    // factor 1 give the sphere 6 and the ray 5.
    if (Physics::sphereCast(start, radius, fwd, hit, rangeAmt + zoom + rangeAmt * heightFactor * 0.5f, bulletMask) ||
        Physics::raycast(start, fwd, hit, rangeAmt + zoom, bulletMask))
      HitObject(hit, fwd, false);
    return;
  }
  const Vec3 along = weaponLookDirection + direction;
  if (Physics::sphereCast(start, radius, along, hit, rangeAmt + rangeAmt * heightFactor * 0.5f, bulletMask) ||
      Physics::raycast(start, along, hit, rangeAmt, bulletMask))
    HitObject(hit, direction, false);
}

void WeaponBehavior::GunCast(float /*chestToCam*/, float playerToCam) {
  Transform* cam = mainCamTransform.get();
  const Vec3 camPos = cam->position();
  const Vec3 camFwd = cam->forward();
  Hit hit;
  // Below a water surface the bullet goes on, through everything but water; that second hit
  // takes damage but shows no effect.
  auto throughWater = [this](const Hit& surface, const Vec3& force) {
    if (surface.tag() != "Water") return;
    // This ray starts at the surface and gets the full range again; the distance already flown is
    // not taken off.
    Hit below;
    if (Physics::raycast(surface.point, direction, below, range, liquidMask)) HitObject(below, force, true);
  };
  if (thirdPersonActive()) {
    SceneObject* player = playerObj.get();
    const Vec3 chest = player->transform().position() + player->transform().up() * 0.8f;
    // If the chest ray finds nothing, the shot hits nothing, even where the camera's own ray would
    // have.
    if (Physics::raycast(chest, lookDirection, hit, range, bulletMask)) {
      if (hit.distance < 1.5f) {
        // Close up the chest decides; farther away the camera's line of sight does.
        HitObject(hit, lookDirection, false);
        throughWater(hit, lookDirection);
      } else {
        // Starting nine tenths of the way to the player leaves out obstacles behind them: with the
        // camera 4 away, the ray begins 3.6 ahead of it.
        const Vec3 along = camFwd + direction;
        if (Physics::raycast(camPos + camFwd * (playerToCam * 0.9f), along, hit, range, bulletMask)) {
          HitObject(hit, along, false);
          throughWater(hit, along);
        }
      }
    }
  } else {
    const bool dz = MouseLookComponent && MouseLookComponent->dzAiming;
    const Vec3 along = dz ? weaponLookDirection + direction : direction;
    if (Physics::raycast(camPos, along, hit, range, bulletMask)) {
      const Vec3 force = weaponLookDirection + direction;
      HitObject(hit, force, false);
      throughWater(hit, force);
    }
  }
  if (useTracers) startSequence("EmitTracers", EmitTracers(direction));
}

void WeaponBehavior::Launch(float playerToCam) {
  Transform* cam = mainCamTransform.get();
  const bool tp = thirdPersonActive();
  const bool dz = MouseLookComponent && MouseLookComponent->dzAiming;
  const float spawn = tp ? playerToCam * 0.9f : dz ? 0.5f : projSpawnForward;
  ObjectPool* pool = ObjectPool::instance.get();
  SceneObject* obj = pool ? pool->SpawnPooledObject(projectilePoolIndex, cam->position() + cam->forward() * spawn, cam->rotation())
                          : nullptr;
  projectile = obj;
  if (!obj) return;
  Collider* own = obj->getComponent<Collider>();
  CapsuleCollider* walkerCapsule = FPSWalker ? FPSWalker->capsule.get() : nullptr;
  // The projectile appears close to the player and would otherwise collide with their capsule.
  if (own && walkerCapsule) Physics::ignoreCollision(*own, *walkerCapsule);

  if (Projectile* p = obj->getComponent<Projectile>()) {
    p->InitializeProjectile();
    p->addedDamage = p->baseAddedDamage * fireHoldMult;
    p->velocityFactor = projectileForce != 0 ? projectileForce * fireHoldMult / projectileForce : fireHoldMult;
    p->poolIndex = projectilePoolIndex;
    const bool nearCam = Camera::main() && Camera::main()->nearClipPlane < 0.1f;
    p->visibleDelay = ((nearCam || tp) && !dz) ? 0.2f : 0.0f;
  }
  Rigidbody* body = obj->getComponent<Rigidbody>();
  projBody = body;
  // With pullProjectileForce, a projectileForce of 30 held to 0.5 and a minimumProjForce of 5 give
  // 20.
  projectileForceAmt = pullProjectileForce ? projectileForce * fireHoldMult + minimumProjForce : projectileForce;
  if (body) {
    // A pooled body may still carry motion from its last use; cleared first, the impulse alone
    // sets its speed. Third person throws straight along the camera, without spread.
    body->setVelocity(zero3);
    body->setAngularVelocity(zero3);
    body->addForce((tp ? cam->forward() : direction) * projectileForceAmt, ForceMode::Impulse);
    if (projRotUp > 0 || projRotSide > 0) {
      body->setMaxAngularVelocity(10);
      body->addRelativeTorque(Vec3(0, randomIn(projRotSide, 1.5f * projRotSide), 0));
      body->addRelativeTorque(Vec3(randomIn(projRotUp, 1.5f * projRotUp), 0, 0));
    }
  }
  // A fully drawn throw goes off 0.2 s after release.
  if (Grenade* g = obj->getComponent<Grenade>()) g->fuseTime = fuseTime * (1 - fireHoldMult) + 0.2f;
  // Cleared last because damage, speed, force and fuse above all read fireHoldMult. For the fuse,
  // a fuseTime of 4 gives 2.2 seconds at a half draw and 4.2 at none.
  fireHoldTimer = fireHoldMult = 0;
}

// The growth of spread and climb over a string of shots: 1.2 for the first shots, then the shots
// past the threshold raised to a power that the weapon's increase setting tempers.
static float stringGrowth(int justFired, int before, float increase) {
  // With a threshold of 3 and an increase of 2, the fourth shot gives 2 to the power 0.6, about
  // 1.52, and the fifth 3 to the power 0.6, about 1.93. The increase divides, so it must not be 0,
  // and a larger one slows the growth.
  if (justFired > before) return std::pow(static_cast<float>(justFired - before + 1), 1.2f / increase);
  return 1.2f;
}

Vec3 WeaponBehavior::SprayDirection() {
  const bool selectSemi = fireModeSelectable && semiAuto;
  float base;
  // A shotSpread of 0.06 becomes 0.02 when zoomed, or 0.012 with selected semi-automatic fire;
  // crouching then takes off another quarter.
  if (zoomed() && meleeSwingDelay == 0) base = selectSemi ? shotSpread / 5 : shotSpread / 3;
  else base = selectSemi ? shotSpread * 0.5f : shotSpread;
  const bool crouched = FPSWalker && FPSWalker->crouched;
  shotSpreadAmt = crouched ? base * 0.75f : base;
  const float f = useRecoilIncrease ? stringGrowth(bulletsJustFired, shotsBeforeRecoil, aimDirRecoilIncrease) : 1.0f;
  // Each is mapped from 0..1 to -1..1 below. With f at 1.2 and shotSpreadAmt at 0.015, a pellet
  // strays up to 0.018 per unit on each axis, or 0.18 at ten units.
  const float u1 = random01(), u2 = random01();
  // Not normalised: the spread is the sideways offset per unit of forward travel.
  const Vec3 local(f * shotSpreadAmt * (1 - 2 * u1), f * shotSpreadAmt * (1 - 2 * u2), 1);
  Quat turn = quatIdentity;
  if (thirdPersonActive()) {
    if (mainCamTransform) turn = mainCamTransform->rotation();
  } else {
    turn = transform().rotation();
  }
  return turn * local;
}

void WeaponBehavior::WeaponKick() {
  if (thirdPersonActive()) return;
  MovementController* w = FPSWalker.get();
  const bool prone = w && w->prone;
  if ((zoomed() || prone) && meleeSwingDelay == 0) {
    kickUpAmt = kickUp;
    kickSideAmt = kickSide;
    kickRollAmt = kickRoll;
  } else {
    // Hip fire kicks harder than aiming down the sights, and hardest crouched on the move.
    kickRollAmt = kickRoll * 0.5f;
    const bool crouchMoving = w && w->crouched && (horizontal != 0 || vertical != 0);
    const float m = crouchMoving ? 2.75f : 1.75f;
    kickUpAmt = kickUp * m;
    kickSideAmt = kickSide * m;
  }
  // Sideways can go either way but up is never small: kickUp 1 from the hip gives a kickUpAmt of
  // 1.75 and a rise of 2.625 to 3.5. The same two values drive the view climb below.
  const float side = randomIn(-2 * kickSideAmt, 2 * kickSideAmt);
  const float up = randomIn(1.5f * kickUpAmt, 2 * kickUpAmt);

  SmoothMouseLook* look = MouseLookComponent.get();
  const bool dz = look && look->dzAiming;
  if (!dz) {
    // v picks the side of the roll. Its size is at least half of kickRollAmt, then stretched by
    // 1.5 and capped: with 2, the result lies between 1.5 and 2 either way.
    const float v = random01();
    const float r = v > 0.5f ? randomIn(0.5f * kickRollAmt, kickRollAmt) : randomIn(-kickRollAmt, -0.5f * kickRollAmt);
    randZkick = std::clamp(1.5f * r, -kickRollAmt, kickRollAmt);
  }

  if (Transform* cam = mainCamTransform.get()) {
    const Vec3 e = cam->localEulerAngles();
    kickRotation = eulerToQuat(Vec3(e.x - up, e.y - side, e.z));
    // Only a tenth of the turn is made here, so an up of 3 moves the camera about 0.3 degrees.
    cam->setLocalRotation(slerp(cam->localRotation(), kickRotation, 0.1f));
  }

  if (!useViewClimb || dz || !look) return;
  if (useRecoilIncrease) {
    // With up 3, viewClimbUp 2 and k at 1.2, recoilY gains 0.15, against 0.75 without
    // useRecoilIncrease; the two match once k reaches 6. Prone holds k at 0.5 however long the
    // string.
    const float k = prone ? 0.5f : stringGrowth(bulletsJustFired, shotsBeforeRecoil, viewKickIncrease);
    if (viewClimbUp > 0) look->recoilY += (k / 6) * (up * 0.125f * viewClimbUp);
    if (viewClimbSide > 0 || viewClimbRight > 0) look->recoilX += k * 0.5f * (side * 0.25f * viewClimbSide + viewClimbRight);
  } else {
    if (viewClimbUp > 0) look->recoilY += up * 0.125f * viewClimbUp;
    if (viewClimbSide > 0 || viewClimbRight > 0) look->recoilX += side * 0.25f * viewClimbSide + viewClimbRight;
  }
}

}  // namespace fl
