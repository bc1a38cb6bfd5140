// Reloading, and what a shot looks like: the muzzle flash with its light and smoke, the barrel
// smoke after a string of shots, the tracer and the ejected shell.
//
// Two kinds of reload, chosen by the fields: a whole magazine (bulletsToReload equal to
// bulletsPerClip) fills after reloadTime; shell by shell loads its first step at once and each
// further step reloadTime later, each step a fresh "Reload" sequence, until the magazine is full
// or the reserve is empty. Firing breaks off a shell-by-shell reload and keeps what went in.
#include <algorithm>
#include <cmath>

#include "game/weapons/combat_report.h"
#include "game/weapons/weapon_links.h"
#include "game/weapons/smooth_mouse_look.h"
#include "game/weapons/weapon_behavior.h"

namespace fl {

namespace {
// Moves rounds from the reserve count ammo into the magazine, and shows the flash, smoke, tracer
// and shell of a shot. ReloadChecks, ManualReload and CheckForReload differ in what triggers a
// reload, but all start the named sequence "Reload", which CancelReload can stop. Progress lives
// in bulletsLeft, bulletsReloaded, reloadStartTime and IronsightsComponent->reloading, which these
// methods share across frames. The effects are sequences too: in third person they first wait for
// muzzActive, and MuzzleFades then dims over later frames what MuzzFlash lit.
void setCamAnim(const Ref<Animator>& cam, float speed, const char* trigger) {
  if (Animator* a = cam.get(); a && a->controller()) {
    a->speed = speed;
    a->setTrigger(trigger);
  }
}
// Rounds to the nearest whole particle: a rate of 2.6 emits 3, and one below 0.5 emits none.
int emissionCount(const ParticleSystem& p) { return static_cast<int>(std::lround(p.emissionRate)); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Reload checks of the frame step

void WeaponBehavior::ReloadChecks() {
  if (!doReload || meleeActive) return;
  MovementController* w = FPSWalker.get();
  const bool held = fireHeld();
  const bool sprintAway = w && w->sprintActive && w->moving && !w->sprintReload && !w->cancelSprint && !held;
  // Two whole steps must be in before fire can interrupt: with bulletsToReload 1, bulletsReloaded
  // has to reach 2. Holding fire does not break off a magazine change.
  const bool fireThrough = held && !isMagazineWeapon() && reloading() && 2 * bulletsToReload <= bulletsReloaded &&
                           shellStepPassed();
  const bool hidden = w && w->hideWeapon;
  if (sprintAway || fireThrough || hidden) {
    // The return counts even when nothing is being reloaded: it keeps an empty weapon from
    // starting a reload while hidden or sprinting away. CancelReload does nothing in that case.
    CancelReload();
    return;
  }
  if (bulletsLeft < 1 && now() - shootStartTime > fireRate && (canShoot || sprintReloadState) && ammo > 0 &&
      !reloading() && !switching() && !hidden && now() > startTime + readyTimeAmt)
    startSequence("Reload", Reload());
}

void WeaponBehavior::CancelReload() {
  if (!reloading()) return;
  IronsightsComponent->reloading = false;
  // Stopped before the counts change, so a waiting Reload() cannot wake later and load the same
  // rounds again.
  stopSequence("Reload");
  const bool magazine = isMagazineWeapon();
  if (!magazine) {
    // The shells already sit in bulletsLeft, so only the bookkeeping is cleared; bulletsReloaded
    // at 0 lets the next reload skip its first wait. A magazine keeps reloadStartTime because the
    // half-way test below reads it.
    bulletsReloaded = 0;
    reloadStartTime = reloadEndTime = reloadLastStartTime = -16;
  }
  setCamAnim(CameraAnimator, 1, "CamIdle");
  // Past half-way the magazine is as good as in.
  if (magazine && now() > reloadStartTime + reloadTime * 0.5f && !sprintReloadState) {
    // With reloadTime 2 and a start at 10, a cancel at 11.5 gets here and one at 10.8 does not.
    // From 5 of 30 rounds and 40 in reserve this leaves 30 and 15; with 10 in reserve, 15 and 0.
    bulletsNeeded = bulletsPerClip - bulletsLeft;
    if (ammo < bulletsNeeded) {
      bulletsLeft += ammo;
      ammo = 0;
    } else {
      bulletsLeft = bulletsPerClip;
      ammo -= bulletsNeeded;
    }
    CombatReport::reload(gameObject().name);
    // While this stays set, a cancel credits nothing. ManualReload and CheckForReload set it
    // before they start, so breaking off their reload leaves the counts alone, however late it
    // comes.
    sprintReloadState = true;
  } else {
    if (otherfx) otherfx->setClip(AudioClip());
    if (magazine) SetTrigger(WeapMeshAnimator, "Reload");
  }
}

void WeaponBehavior::ManualReload() {
  InputState* in = InputComponent.get();
  if (!in || !in->reloadPress) return;
  if (reloading() || ammo <= 0 || !doReload || bulletsLeft >= bulletsPerClip) return;
  if (!(now() - shootStartTime > fireRate) || fireHeld()) return;
  sprintReloadState = true;
  startSequence("Reload", Reload());
}

bool WeaponBehavior::CheckForReload() {
  // The sprinting player tops up a magazine that is down to ten rounds.
  if (reloading() || ammo <= 0 || !doReload || bulletsLeft != 10) return false;
  if (!(now() - shootStartTime > fireRate) || fireHeld()) return false;
  sprintReloadState = true;
  startSequence("Reload", Reload());
  // True means the sequence was started, not that rounds will arrive, since Reload() can still
  // leave at its own checks. The test is for exactly ten: nine or eleven rounds give false.
  return true;
}

// ---------------------------------------------------------------------------------------------
// The reload sequence

Sequence WeaponBehavior::Reload() {
  MovementController* w = FPSWalker.get();
  const bool hidden = w && w->hideWeapon;
  const bool sprintingHard = w && w->sprintActive && (std::fabs(horizontal) > 0.75f || std::fabs(vertical) > 0.75f) &&
                             !w->cancelSprint && !w->sprintReload;
  // Checked before any state or sound changes, so a refused reload leaves nothing to undo. A
  // shell-by-shell reload passes here again for each step, and ammo at 0 ends its chain.
  if (meleeActive || hidden || Time::timeSinceLevelLoad() <= SecondsBeforeReload || sprintingHard || ammo <= 0)
    co_return;
  if (!IronsightsComponent) co_return;

  if (PlayerController* p = FPSPlayerComponent.get()) p->zoomed = false;
  const bool magazine = isMagazineWeapon();
  if (magazine) {
    if (AudioSource* o = otherfx.get()) {
      o->setVolume(1);
      o->setClip(reloadSnd);
      o->play();
    }
    const char* cam = PistolSprintAnim                                          ? "CamReloadPistol"
                      : (weaponNumber == 5 || weaponNumber == 6 || weaponNumber == 7) ? "CamReloadAK47"
                                                                                     : "CamReloadMP5";
    setCamAnim(CameraAnimator, 1, cam);
    SetTrigger(WeapMeshAnimator, "Reload");
  }
  IronsightsComponent->reloading = true;
  reloadStartTime = now();
  burstState = false;
  burstShotsFired = 0;
  // The first shell of a shell-by-shell reload goes in at once.
  if (magazine || bulletsReloaded > 0) co_await wait(reloadTime);

  // Worked out after the wait, from the counts as they are now rather than when the reload began.
  bulletsNeeded = bulletsPerClip - bulletsLeft;
  if (magazine) {
    if (IronsightsComponent) IronsightsComponent->reloading = false;
    if (ammo < bulletsNeeded) {
      bulletsLeft += ammo;
      ammo = 0;
    } else {
      bulletsLeft = bulletsPerClip;
      ammo -= bulletsNeeded;
    }
    CombatReport::reload(gameObject().name);
    co_return;
  }

  // A step loads no more than fits. With bulletsPerClip 6, 3 rounds left, 10 in reserve and
  // bulletsToReload 1, the steps bring the magazine to 4, 5 and 6 and leave 7.
  const int n = std::min(bulletsToReload, bulletsNeeded);
  if (ammo < n) {
    bulletsLeft += ammo;
    ammo = 0;
  } else {
    bulletsLeft += n;
    ammo -= n;
    // Counts whole steps, not n. A value above 0 makes the next Reload() wait for reloadTime, so
    // it must be raised before that one is started below.
    bulletsReloaded += bulletsToReload;
  }
  // bulletsNeeded dates from before this step's load, so 0 means the magazine was already full. If
  // rounds remain in reserve after the filling step, one more Reload() ends here, loading nothing
  // and resetting bulletsReloaded.
  if (bulletsNeeded <= 0) {
    if (IronsightsComponent) IronsightsComponent->reloading = false;
    bulletsReloaded = 0;
    co_return;
  }

  startSequence("Reload", Reload());  // the next step, reloadTime from now
  SetTrigger(WeapMeshAnimator, "Reload");
  SetTrigger(CameraAnimator, "CamReloadSingle");
  w = FPSWalker.get();
  const bool prone = w && w->prone;
  AudioSource* o = otherfx.get();
  // Still the need from before this step: at one round per step, a need of 3 means more follow and
  // a need of 1 makes this the last. An emptied reserve makes it the last too.
  if (bulletsToReload < bulletsNeeded && ammo > 0) {
    if (o) o->setClip(reloadSnd);
    if (!prone) SetTrigger(PlayerModelAnim, "ReloadSingle");
  } else {
    if (o) o->setClip(reloadLastSnd);
    SetTrigger(WeapMeshAnimator, "Neutral");
    if (!prone && PlayerModelAnim) {
      SetTrigger(PlayerModelAnim, "ReloadLast");
      if (tpUseShotgunAnims) SetTrigger(tpShotgunAnim, "Pump");
    }
    reloadLastStartTime = now();
    if (IronsightsComponent) IronsightsComponent->reloading = false;
    CombatReport::reload(gameObject().name);
  }
  if (o) {
    const float scale = Time::timeScale();
    o->setVolume(1);
    // The pitch follows the time scale, so slow motion deepens the sound: at scale 0.5 it lies
    // between 0.475 and 0.5.
    o->setPitch(device().random.range(0.95f * scale, scale));
    o->playOneShot(o->clip(), 1.0f / o->volume());
  }
  reloadEndTime = now();
}

// ---------------------------------------------------------------------------------------------
// Muzzle flash, light and smoke

Vec3 WeaponBehavior::SmokePosition(const Vec3& offset, bool zoomedForm) const {
  if (thirdPersonActive()) return thirdPersonSmokePos ? thirdPersonSmokePos->position() : transform().position();
  const Transform* c = mainCamTransform.get();
  if (!c) return transform().position();
  // Zoomed, the sideways and upward offsets are dropped, which puts the smoke on the line of
  // sight; only offset.z still counts.
  if (zoomedForm) return c->position() + c->forward() * smokeForward + weaponLookDirection * offset.z;
  return c->position() + c->right() * offset.x + c->up() * offset.y + c->forward() * smokeForward +
         weaponLookDirection * offset.z;
}

Sequence WeaponBehavior::MuzzFlash() {
  if (!muzzleFlash) co_return;
  // In third person the effects wait until the body's animation shows the gun firing.
  while (thirdPersonActive() && !muzzActive && !reloading()) co_await nextFrame();
  // Tested again because frames may have passed. A reload also ends the wait above, so the
  // sequence does not hang on a muzzActive that never comes.
  if (!muzzleFlash) co_return;

  const bool underwater = holdingBreath();
  if (!underwater) {
    if (Light* l = muzzLightComponent.get())
      if (!thirdPersonActive()) {
        l->setEnabled(true);
        l->intensity = 8;
      }
    if (useMuzzleSmoke)
      if (ParticleSystem* smoke = muzzleSmokeParticles.get()) {
        Color c = muzzleSmokeColor;
        c.a = muzzleSmokeAlpha;
        if (Renderer* r = muzzSmokeRenderer.get()) r->material().setColor("_TintColor", c);
        smoke->transform().setPosition(SmokePosition(muzzleSmokeOffset, zoomed()));
        smoke->emit(emissionCount(*smoke));
      }
  }
  if (barrelSmokeParticles && bulletsJustFired >= barrelSmokeShots && !barrelSmokeActive) {
    // Raised before the start so that the next shots of the string do not begin a second smoke
    // sequence; BarrelSmoke lowers it when it ends.
    barrelSmokeActive = true;
    startSequence("BarrelSmoke", BarrelSmoke());
  }

  Color flash = Color::white;
  if (underwater)
    if (WeaponInventory* inv = PlayerWeaponsComponent.get()) {
      flash.r = inv->waterMuzzleFlashColor.r;
      flash.g = inv->waterMuzzleFlashColor.g;
      flash.b = inv->waterMuzzleFlashColor.b;
    }
  // This alpha is also the flash's lifetime, as MuzzleFades subtracts from it: 0.15 with a
  // muzzleFlashReduction of 3 lasts 0.05 seconds.
  flash.a = device().random.range(0.1f, 0.2f);
  Renderer* r = muzzRenderer.get();
  if (r) {
    r->material().setColor("_TintColor", flash);
    r->setEnabled(true);
  }
  const float turn = device().random.range(0.0f, 360.0f);
  if (thirdPersonActive()) {
    if (r) r->transform().setLocalRotation(r->transform().localRotation() * angleAxis(turn, forward));
  } else {
    muzzleFlash->setLocalRotation(angleAxis(turn, forward));
  }
}

void WeaponBehavior::MuzzleFades() {
  const float dt = Time::deltaTime();
  if (Renderer* r = muzzRenderer.get(); r && r->enabled()) {
    Material m = r->material();
    Color c = m.getColor("_TintColor");
    c.a = std::max(0.0f, c.a - muzzleFlashReduction * dt);
    m.setColor("_TintColor", c);
    if (c.a <= 0) r->setEnabled(false);
  }
  Light* l = muzzLightComponent.get();
  if (!muzzleLightObj || !l) return;
  // MuzzFlash lights this in first person only, so a switch of view in mid-flash would otherwise
  // leave it burning.
  if (thirdPersonActive()) {
    l->setEnabled(false);
    l->intensity = 0;
  } else if (l->enabled()) {
    // The light holds its full 8 for muzzleLightDelay, then falls steadily: a muzzleLightReduction
    // of 100 takes 0.08 seconds more.
    if (l->intensity > 0 && now() - shootStartTime > muzzleLightDelay) l->intensity -= muzzleLightReduction * dt;
    if (l->intensity <= 0) l->setEnabled(false);
  }
}

Sequence WeaponBehavior::BarrelSmoke() {
  while (thirdPersonActive() && !muzzActive) co_await nextFrame();
  // The start is taken before the wait: smoke shows only for what barrelSmokeDuration has past it.
  const float start = now();
  // A barrelSmokeDuration of 1.5 thus leaves about 1.05 seconds of smoke, and one of 0.45 or less
  // leaves none.
  co_await wait(0.45);
  while (now() < start + barrelSmokeDuration) {
    MovementController* w = FPSWalker.get();
    WeaponInventory* inv = PlayerWeaponsComponent.get();
    if (now() - lastMeleeTime < meleeAttackTime || (w && w->sprintActive) || (inv && inv->offhandThrowActive)) break;
    // Smoke pauses for 0.1 seconds after a shot while fire is held, but the time towards
    // barrelSmokeDuration keeps running.
    if (fireHeld() && !reloading() && now() - shootStartTime <= 0.1f) {
      co_await nextFrame();
      continue;
    }
    if (ParticleSystem* smoke = barrelSmokeParticles.get()) {
      const bool dz = WeaponPivotComponent && WeaponPivotComponent->deadzoneZooming;
      smoke->transform().setPosition(SmokePosition(barrelSmokeOffset, zoomed() && !dz));
      if (Time::timeScale() > 0) smoke->emit(emissionCount(*smoke));
    }
    co_await nextFrame();
  }
  // The early break above also reaches this line; without it no later string of shots could smoke.
  barrelSmokeActive = false;
}

// ---------------------------------------------------------------------------------------------
// Tracers and shells

Sequence WeaponBehavior::EmitTracers(Vec3 tracerDirection) {
  while (thirdPersonActive() && !muzzActive && !reloading()) co_await nextFrame();
  // tracerDirection is passed by value because the wait above can outlast the caller, and
  // FireOneShot overwrites direction for the next pellet.
  Vec3 from, dir;
  float dist, swimDist;
  if (thirdPersonActive()) {
    from = thirdPersonSmokePos ? thirdPersonSmokePos->position() : transform().position();
    dir = lookDirection + tracerDirection;
    dist = tracerDistTp;
    swimDist = 0;
  } else {
    const Transform* c = mainCamTransform.get();
    if (!c) co_return;
    from = c->position();
    if (!zoomed()) from += c->right() * tracerOffset.x;
    from += c->up() * tracerOffset.y + c->forward() * smokeForward + weaponLookDirection * tracerOffset.z;
    tracerOrigin = from;
    dir = weaponLookDirection + tracerDirection;
    dist = tracerDist;
    swimDist = tracerSwimDist;
  }
  if (WeaponEffects* fx = WeaponEffectsComponent.get()) fx->BulletTracers(dir, from, dist, swimDist, true);
}

Sequence WeaponBehavior::SpawnShell() {
  while (thirdPersonActive() && !muzzActive && !reloading()) co_await nextFrame();
  if (shellEjectDelay > 0) co_await wait(shellEjectDelay);

  // Read after both waits, so the view at the moment of ejection decides, not the one when the
  // shot was fired.
  const bool tp = thirdPersonActive();
  const bool dz = WeaponPivotComponent && WeaponPivotComponent->deadzoneZooming;
  if (tp) shellEjectPos = shellEjectPositionTP;
  else if (shellEjectPositionZoom && zoomed() && !dz) shellEjectPos = shellEjectPositionZoom;
  else shellEjectPos = shellEjectPosition;
  Transform* at = shellEjectPos.get();
  ObjectPool* pool = ObjectPool::instance.get();
  if (!at || !pool) co_return;
  SceneObject* obj = pool->SpawnPooledObject(shellRBPoolIndex, at->position(), at->rotation());
  shell = obj;
  if (!obj) co_return;

  // Third person draws the shells of small guns larger so they can be seen.
  Vec3 scale = shellScale;
  // A shellScale.x of 2 becomes 3, while a large one of 4 shrinks to 2.6.
  if (tp) scale *= shellScale.x > 3 ? 0.65f : 1.5f;
  obj->transform().setLocalScale(scale);

  ShellCasing* script = obj->getComponent<ShellCasing>();
  Rigidbody* body = obj->getComponent<Rigidbody>();
  if (script) {
    // A pooled casing may still be running sequences from its last use, and would carry them into
    // this one.
    script->stopAllSequences();
    script->playerObj = playerObj;
    script->dzAiming = MouseLookComponent && MouseLookComponent->dzAiming;
    script->playerRigidbody = playerObj ? playerObj->getComponent<Rigidbody>() : nullptr;
    script->weapon = this;
    script->rigidbody = body;
    script->playerController = FPSPlayerComponent;
    script->weaponObj = &gameObject();
    script->poolIndex = shellRBPoolIndex;
  }
  obj->setActive(false);
  obj->transform().setParent(nullptr);
  if (shellEjectPosition) obj->transform().setParent(shellEjectPosition->parent());
  obj->setActive(true);
  if (body) {
    body->setVelocity(zero3);
    body->setAngularVelocity(zero3);
    body->setMaxAngularVelocity(1000);
  }

  const float r1 = device().random.range(0.0f, 1.0f);
  const float r2 = device().random.range(0.0f, 1.0f);
  const float r3 = device().random.range(0.0f, 1.0f);
  // Sideways varies from 0.7 to 1.1 times its setting, upward from 0.6 to 1.1 and forward from 0.4
  // to 0.6, so shells scatter without changing sides.
  shellEjectDirection = Vec3(shellSide * (0.7f + 0.4f * r1), shellUp * (0.6f + 0.5f * r2), shellForward * (0.4f + 0.2f * r3));
  if (body) {
    Vec3 push;
    if (tp) {
      push = at->rotation() * shellEjectDirection * shellForce;
      if (shellScale.x < 3) push *= 1.5f;
    } else {
      push = transform().rotation() * shellEjectDirection * shellForce;
    }
    body->addForce(push, ForceMode::Impulse);
  }
  // Comes last, once the casing has its references, parent, scale and push.
  if (script) script->InitializeShell();
}

}  // namespace fl
