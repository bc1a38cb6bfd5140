// Fire control of the held weapon: set-up, selection, the frame step, the ready gate, the empty
// click, fire modes, fire input and bursts, and Fire() with its shot schedule.
#include <algorithm>
#include <cmath>

#include "game/weapons/smooth_mouse_look.h"
#include "game/weapons/weapon_links.h"
#include "game/weapons/weapon_behavior.h"
#include "platform/class_data.h"

namespace fl {

// Holds the weapon whose onCreate ran last, because onCreate overwrites it unconditionally.
Ref<WeaponBehavior> WeaponBehavior::instance;

FL_CLASS_DATA(WeaponBehavior) { d.value("instance", &WeaponBehavior::instance); }

FL_REGISTER(WeaponBehavior) { WeaponBehavior::registerFields(r); }

// ---------------------------------------------------------------------------------------------
// Facts the rules ask for

float WeaponBehavior::now() const { return static_cast<float>(Time::time()); }

// A missing camera controller reads as first person. The queries below follow the same rule: a
// missing component answers false, so callers need no null checks of their own.
bool WeaponBehavior::thirdPersonActive() const {
  CameraController* cam = CameraControlComponent.get();
  return cam && cam->thirdPersonActive;
}
bool WeaponBehavior::reloading() const {
  IronSights* s = IronsightsComponent.get();
  return s && s->reloading;
}
bool WeaponBehavior::switching() const {
  WeaponInventory* inv = PlayerWeaponsComponent.get();
  return inv && inv->switching;
}
bool WeaponBehavior::fireHeld() const {
  InputState* in = InputComponent.get();
  return in && in->fireHold;
}
bool WeaponBehavior::zoomed() const {
  PlayerController* p = FPSPlayerComponent.get();
  return p && p->zoomed;
}
bool WeaponBehavior::holdingBreath() const {
  MovementController* w = FPSWalker.get();
  return w && w->holdingBreath;
}

void WeaponBehavior::SetTrigger(const Ref<Animator>& a, const char* trigger) {
  // An animator without a controller has nothing to trigger (and would only warn).
  if (Animator* an = a.get(); an && an->controller()) an->setTrigger(trigger);
}

// The volume is set to 1 before the division, so the one-shot scale comes out as 1 whatever volume
// the source had before. The clip also stays assigned to the source until something replaces it;
// Fire() clears it on a shot.
void WeaponBehavior::ClickOther(const AudioClip& clip) {
  AudioSource* src = otherfx.get();
  if (!src) return;
  src->setVolume(1);
  src->setClip(clip);
  src->playOneShot(clip, 1.0f / src->volume());
}

// Plays at once, unlike PlayerAltAutoFireSources(), which schedules. Fire() uses it for melee and
// whenever the time scale is not 1. It leaves its clip on firefx, so a later scheduled shot has to
// assign fireSnd again.
void WeaponBehavior::PlayShot(const AudioClip& clip) {
  AudioSource* src = firefx.get();
  if (!src) return;
  src->setClip(clip);
  src->playOneShot(clip, fireVol);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void WeaponBehavior::onCreate() { instance = this; }

// Resolves links as a chain: camera, its controller, the player object, then the player's
// components. The order matters because each step reads what the one before it stored. Selection
// starts from the main camera, while the first frame prefers the mission camera and falls back to
// the main one.
void WeaponBehavior::CacheReferences(bool fromSelection) {
  myTransform = &transform();
  Camera* cam = fromSelection ? Camera::main() : links::missionCamera();
  if (!cam) cam = Camera::main();
  mainCamTransform = cam ? &cam->transform() : nullptr;
  CameraController* camCtl = cam ? cam->getComponent<CameraController>() : nullptr;
  CameraControlComponent = camCtl;
  playerObj = camCtl ? camCtl->playerObj : Ref<SceneObject>();
  weaponObj = camCtl ? camCtl->weaponObj : Ref<SceneObject>();
  PlayerController* player = playerObj ? playerObj->getComponent<PlayerController>() : nullptr;
  FPSPlayerComponent = player;
  // With no player these links keep their previous values, whereas the camera, body and text links
  // around them are reassigned even when the result is null.
  if (player) {
    FPSWalker = player->movement;
    PlayerWeaponsComponent = player->inventory;
    IronsightsComponent = player->ironSights;
    InputComponent = player->input;
    MouseLookComponent = refCast<SmoothMouseLook>(player->mouseLook);
    WeaponEffectsComponent = player->weaponEffects;
    WeaponPivotComponent = player->weaponPivot;
  }
  // On selection the inventory and movement links are looked up directly on their objects, and
  // this overrides what the player component supplied just above.
  if (fromSelection) {
    if (weaponObj) PlayerWeaponsComponent = weaponObj->getComponent<WeaponInventory>();
    if (playerObj) FPSWalker = playerObj->getComponent<MovementController>();
  }
  VisibleBodyComponent = camCtl ? camCtl->thirdPersonCharacter : Ref<ThirdPersonCharacter>();
  // Must follow the player block, since it reads the IronsightsComponent assigned there.
  CamAndWeapAnimsComponent = IronsightsComponent ? IronsightsComponent->camAndWeapAnims : Ref<CamAndWeapAnims>();
  WeapAnimator = getComponent<Animator>();
  WeapMeshAnimator = weaponMesh ? weaponMesh->getComponent<Animator>() : nullptr;
  CameraAnimator = links::cameraAnimator(cam);
  if (player) {
    ammoUiObj = player->ammoUiObj;
    ammoUiObjShadow = player->ammoUiObjShadow;
  }
  ammoText = ammoUiObj ? ammoUiObj->getComponent<AmmoText>() : nullptr;
  ammoTextShadow = ammoUiObjShadow ? ammoUiObjShadow->getComponent<AmmoText>() : nullptr;
  capsule = playerObj ? playerObj->getComponent<CapsuleCollider>() : nullptr;
}

// Roles go by component order on weaponObj: 0 is the shot source, 1 the clicks and handling
// sounds, 2 the second shot source. Source 0 serves both as firefx and as autoFireAsource1, so a
// change to one shows in the other. An index past the end gives an empty reference, which the play
// functions skip.
void WeaponBehavior::TakeAudioSources() {
  aSources.clear();
  if (SceneObject* holder = weaponObj.get())
    for (AudioSource* s : holder->getComponents<AudioSource>()) aSources.push_back(s);
  auto source = [this](size_t i) { return i < aSources.size() ? aSources[i] : Ref<AudioSource>(); };
  otherfx = source(1);
  firefx = source(0);
  if (firefx) firefx->setClip(fireSnd);
  autoFireAsource1 = source(0);
  autoFireAsource2 = source(2);
}

void WeaponBehavior::onFirstFrame() {
  CacheReferences(false);
  if (SceneObject* mesh = weaponMesh.get()) {
    // The original scale is kept because onFrame() shrinks the mesh in third person and needs this
    // value to bring it back.
    weaponMeshInitalPos = mesh->transform().localPosition();
    initialWeaponMeshScale = mesh->transform().localScale();
  }
  TakeAudioSources();

  // The weapon darkens in shadow: it takes the inventory's shade colour and sun, and collects the
  // materials to tint.
  if (WeaponInventory* inv = PlayerWeaponsComponent.get()) {
    // Copied once here, so a later change of the inventory's shade settings does not reach this
    // weapon through this function.
    shadeColor = inv->shadeColor;
    sunLightObj = inv->sunLightObj;
  }
  weaponRenderers.clear();
  materials.clear();
  if (SceneObject* mesh = weaponMesh.get()) {
    for (Renderer* rend : mesh->getComponentsInChildren<Renderer>(true)) {
      if (rend == ignoreMeshShading.get()) continue;
      weaponRenderers.push_back(rend);
      for (Material& m : rend->materials()) materials.push_back(m);
    }
  }

  if (!shotOrigin && muzzleFlash) muzzleFlash->setLocalRotation(quatIdentity);
  if (Transform* flash = muzzleFlash.get()) {
    muzzRendererFP = flash->getComponent<Renderer>();
    if (muzzleLightObj) muzzLightComponent = muzzleLightObj->getComponent<Light>();
  }
  if (ParticleSystem* smoke = muzzleSmokeParticles.get()) muzzSmokeRenderer = smoke->getComponent<Renderer>();

  // Bare hands stop here: magazine, flash, recoil angle and recovery values below are left
  // untouched for them.
  if (unarmed) return;

  if (meleeSwingDelay != 0) {
    // A melee weapon starts with a full count so that the empty-magazine test in Fire() does not
    // block its swings.
    bulletsLeft = bulletsPerClip;
  } else {
    if (muzzleFlash) {
      if (Renderer* r = muzzRendererFP.get()) {
        r->setEnabled(false);
        muzzleFlashColor = r->material().getColor("_TintColor");
      }
      if (TPmuzzleRenderer) TPmuzzleRenderer->setEnabled(false);
      if (muzzLightComponent) muzzLightComponent->setEnabled(false);
    }
    // The inner max keeps the upper bound from dropping below 0, which std::clamp requires. With
    // 40 loaded and a clip of 30 the result is 30; with a negative clip size it is 0.
    bulletsLeft = std::clamp(bulletsLeft, 0, std::max(0, bulletsPerClip));
  }
  // The flash fades faster for automatic fire.
  muzzleFlashReduction = projectileCount >= 2 ? 2.0f : semiAuto ? 3.5f : 6.5f;

  liquidMask = LayerMask::without(bulletMask, Layers::Water);
  shootStartTime = -1;
  shotSpreadAmt = shotSpread;
  gunAngles = gunAnglesTarget;
  if (weaponMesh) initialRollAngle = weaponMesh->transform().localEulerAngles().z;
  transform().setLocalEulerAngles(gunAngles);

  // Fire() forces silentShots on for a melee hit and restores it from this copy on the next
  // ordinary shot.
  initialSilentShots = silentShots;
  ammo = std::clamp(ammo, 0, std::max(0, maxAmmo));
  bulletsToReload = std::clamp(bulletsToReload, 0, std::max(0, bulletsPerClip));
  // Seconds that must pass after a sprint ends before Fire() accepts a shot; BecomeReady() stamps
  // the start of that wait.
  recoveryTimeAmt = PistolSprintAnim ? 0.2f : 0.4f;
}

// Runs the selection in two stages. Links, sources and light are refreshed every time, but the
// draw itself, with its timer, sound and animation, happens only when the ready test further down
// passes.
void WeaponBehavior::InitializeWeapon() {
  CacheReferences(true);
  TakeAudioSources();
  if (AudioSource* f = firefx.get()) {
    f->setSpatialBlend(0);
    f->setPanStereo(0);
    f->velocityUpdateMode = AudioVelocityUpdateMode::Auto;
  }
  if (autoFireAsource2) autoFireAsource2->setClip(fireSnd);

  // Sets the gap after which Fire() treats a shot as the start of a new series: anything longer
  // than one firing interval.
  firingPauseMinimumTime = fireRate;
  // Has to come before the ready sound, because it stops otherfx, the source that plays it.
  CancelWeaponPull(false);
  muzzActive = true;
  if (PlayerController* p = FPSPlayerComponent.get())
    if (p->hudCanvas) p->hudCanvas->setActive(true);

  // A weapon without a magazine whose rounds are used up is lowered.
  if (!unarmed && !doReload && !nonReloadWeapon && ammo <= 0)
    if (FPSWalker) FPSWalker->hideWeapon = true;

  ApplyLight();

  // The draw needs an armed weapon that has reserve rounds, uses a magazine or is melee, and it
  // needs the inventory to be in the middle of a switch. An empty magazine weapon still qualifies,
  // so it can be drawn and click.
  bool ready = !unarmed && !(ammo <= 0 && !doReload && !(meleeSwingDelay > 0)) &&
               Time::timeSinceLevelLoad() > SecondsBeforeReload && switching();
  if (!ready) return;
  // A reload left running from before the switch would otherwise carry on into the newly drawn
  // weapon.
  stopSequence("Reload");
  if (IronsightsComponent) IronsightsComponent->reloading = false;
  // Starts the draw timer. Fire() refuses until readyTimeAmt seconds after this moment; with 0.5,
  // a weapon drawn at 20.0 can shoot after 20.5.
  startTime = now();
  gunAngles = gunAnglesTarget;
  transform().setLocalEulerAngles(gunAngles);
  // The flag applies to one draw and is cleared here. Coming back from an offhand throw scales the
  // wait and skips both the ready sound and the Ready animation.
  if (isOffhandThrow) {
    readyTimeAmt = readyTime * offhandThrowReadyMod;
    isOffhandThrow = false;
  } else {
    readyTimeAmt = readyTime;
    ClickOther(readySnd);
    WeaponInventory* inv = PlayerWeaponsComponent.get();
    if (!(inv && inv->offhandThrowActive)) SetTrigger(WeapMeshAnimator, "Ready");
  }
}

// ---------------------------------------------------------------------------------------------
// The frame step

void WeaponBehavior::onFrame() {
  const float scale = Time::timeScale();
  PlayerController* player = FPSPlayerComponent.get();
  // Without a player this is 0, so the weapon behaves as if its holder were dead: no gate, no
  // input, no shots.
  const float hitPoints = player ? player->hitPoints : 0;

  if (scale > 0 && Time::deltaTime() > 0) {
    if (MovementController* w = FPSWalker.get()) {
      horizontal = w->inputX;
      vertical = w->inputY;
    }
    AimRay();
    MiniGun();

    // Third person shows the body's own gun: the weapon model shrinks out of sight and readies fast.
    if (thirdPersonActive()) {
      // The state flag makes the scale change happen once on entering third person and once on
      // leaving it, not every frame.
      if (!thirdpersonState && weaponMesh) {
        weaponMesh->transform().setLocalScale(Vec3(0.001f));
        thirdpersonState = true;
      }
      // With a readyTime of 0.5 the wait drops to 0.1 seconds. It is rewritten every frame in this
      // view, so a value set by InitializeWeapon() does not last.
      readyTimeAmt = readyTime * 0.2f;
    } else if (thirdpersonState) {
      if (weaponMesh) weaponMesh->transform().setLocalScale(initialWeaponMeshScale);
      thirdpersonState = false;
    }

    if (!doReload && !nonReloadWeapon && ammo < 1 && FPSWalker) FPSWalker->hideWeapon = true;

    WeaponShading();

    // An explicit shot origin wins; otherwise the point lies shotOriginDist behind the muzzle
    // flash along its forward axis.
    if (Transform* o = shotOrigin.get()) origin = o->position();
    else if (Transform* flash = muzzleFlash.get()) origin = flash->position() - flash->forward() * shotOriginDist;

    const bool gun = meleeSwingDelay == 0 && !unarmed;
    for (AmmoText* t : {ammoText.get(), ammoTextShadow.get()}) {
      if (!t) continue;
      t->magazine = bulletsLeft;
      t->reserve = ammo;
      if (gun) t->showMagazines = doReload;
    }

    if (!unarmed) {
      if (hitPoints >= 1) {
        // These steps depend on their order. ReadyGate() settles canShoot, and EmptyClick(),
        // FireModeSwitch(), SprintAnimation() and later Fire() all read it in the same frame.
        lastReload = now() < reloadLastStartTime + reloadLastTime;
        ReloadChecks();
        ReadyGate();
        EmptyClick();
        FireModeSwitch();
        // The run of consecutive shots ends 0.2 seconds after the next one was due: with a
        // fireRate of 0.1, once more than 0.3 seconds have passed since the last shot.
        if (now() - shootStartTime > fireRate + 0.2f) bulletsJustFired = 0;
      }
      SprintAnimation();
    }
  }

  // Sounds follow the time scale even while it is 0.
  if (AudioSource* o = otherfx.get()) o->setPitch(scale);
  if (AudioSource* f = firefx.get()) {
    // firePitch is drawn anew for each shot in Fire(), and multiplying by the time scale lowers
    // the sound in slow motion. The alternate sources copy the result so that consecutive shots
    // match.
    f->setPitch(firePitch * scale);
    if (autoFireAsource1) autoFireAsource1->setPitch(f->pitch());
    if (autoFireAsource2) autoFireAsource2->setPitch(f->pitch());
  }
  // While paused, the pitches above are still updated, but input, fades and gun movement stop
  // here.
  if (!(scale > 0)) return;

  if (thirdPersonActive()) {
    muzzRenderer = TPmuzzleRenderer;
    if (muzzRendererFP) muzzRendererFP->setEnabled(false);
  } else {
    muzzRenderer = muzzRendererFP;
  }

  // FireInput() comes before BurstContinuation() because it only opens a burst; the first round
  // then leaves in the same frame.
  if (!unarmed && hitPoints > 0) {
    MuzzleFades();
    ManualReload();
    DrawAndRelease();
    OffhandMelee();
    FireInput();
    BurstContinuation();
    if (now() - shootStartTime > ShootingHold) shooting = false;
  }
  // A player who dies with a release shot pending would otherwise leave the inventory marked as
  // being in an offhand throw.
  if (!unarmed && hitPoints < 1 && doReleaseFire)
    if (PlayerWeaponsComponent) PlayerWeaponsComponent->offhandThrowActive = false;

  GunAngles();
  WeaponLight();
}

void WeaponBehavior::SprintAnimation() {
  MovementController* w = FPSWalker.get();
  const bool lowered = w && (w->hideWeapon || w->crouched ||
                             (w->midPos < w->standingCamHeight && w->proneRisen) || w->cancelSprint ||
                             !w->moving);
  // Triggers are sent only when the state changes, since repeating them every frame would keep
  // restarting the transition. A weapon that may shoot is not shown in the sprint pose, so this
  // relies on ReadyGate() having run first.
  if (canShoot || !w || lowered || reloading()) {
    if (sprintAnimState) {
      if (PlayerWeaponsComponent) PlayerWeaponsComponent->sprintSwitchTime = now();
      SetTrigger(WeapAnimator, "SprintingReverse");
      sprintAnimState = false;
    }
  } else if (!sprintAnimState) {
    if (PlayerWeaponsComponent) PlayerWeaponsComponent->sprintSwitchTime = now();
    SetTrigger(WeapAnimator, "Sprinting");
    sprintAnimState = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Ready gate: may the weapon shoot this frame?

void WeaponBehavior::BecomeReady() {
  // The moment the player stops sprinting starts the recovery wait.
  if (!sprintState) {
    // Stamped on the first ready frame after a blocked one, not on every ready frame, or the wait
    // would never run out. With a recoveryTimeAmt of 0.4, a sprint ending at 10.0 allows fire
    // after 10.4.
    recoveryTime = now();
    sprintState = true;
  }
  canShoot = true;
}

// Sets canShoot by the first case that applies: no movement controller, hidden weapon, not
// sprinting, then sprinting or prone with actual movement. Blocking also clears sprintState, which
// arms the recovery wait for the next time the weapon becomes ready.
void WeaponBehavior::ReadyGate() {
  MovementController* w = FPSWalker.get();
  if (!w) {
    BecomeReady();
    return;
  }
  IronSights* sights = IronsightsComponent.get();
  // A hidden weapon drops any pull or grenade in progress on every frame it stays hidden. Only
  // lowering it for a climb blocks shooting; other reasons for hiding leave canShoot true.
  if (w->hideWeapon) {
    CancelWeaponPull(false);
    hideAnimState = true;
    if (WeaponInventory* inv = PlayerWeaponsComponent.get()) {
      inv->pulledGrenade = false;
      inv->offhandThrowActive = false;
      inv->grenadeThrown = false;
    }
    if (w->lowerGunForClimb) {
      if (sights) sights->climbOffset = meleeSwingDelay == 0 ? -0.4f : -1.4f;
      canShoot = false;
      sprintState = false;
    } else {
      BecomeReady();
    }
    return;
  }
  hideAnimState = false;
  if (sights) sights->climbOffset = 0;
  // One true term is enough. Holding fire overrides a sprint but not the prone position, and
  // aiming overrides it for guns but not for melee weapons.
  const bool notSprinting = (!w->sprintActive && !w->prone) || (reloading() && !w->sprintReload) || w->crouched ||
                            (zoomed() && meleeSwingDelay == 0) || w->cancelSprint || (!w->grounded && w->jumping) ||
                            w->fallingDistance > 0.75f || (fireHeld() && !w->prone);
  if (notSprinting) {
    BecomeReady();
    sprintReloadState = false;
    return;
  }
  // Sprint mode alone does not block: the player must really be moving. With forward-only sprint,
  // standing still with no vertical input leaves the weapon ready, while prone sideways input
  // blocks it.
  const bool sprintMoving = (w->sprintForwardOnly && vertical != 0) || (!w->sprintForwardOnly && w->moving) ||
                            (w->prone && horizontal != 0);
  if (sprintMoving) {
    sprintState = false;
    canShoot = false;
  } else {
    BecomeReady();
  }
}

// ---------------------------------------------------------------------------------------------
// The empty click: once per press when magazine and reserve are both empty.

namespace {
float meshAnimTime(const Ref<Animator>& a) {
  // Without an animation the weapon counts as settled.
  Animator* an = a.get();
  return an && an->controller() ? an->normalizedTime() : 1.0f;
}
}  // namespace

void WeaponBehavior::EmptyClick() {
  if (!fireHeld()) {
    // Releasing the trigger re-arms the click, which gives one click per press. Fire() shares this
    // latch for its click when the weapon cannot be used under water.
    cantFireState = true;
    waterFireState = false;
    // The audio clock is sampled now and then; Fire() uses it only while it moves.
    if (now() - oldTimeChecked > 2) {
      oldTime = Time::audioTime();
      oldTimeChecked = now();
    }
    return;
  }
  // The click needs a magazine weapon that is ready, empty in both counts and settled in its
  // animation. One that switches to melee when out of ammunition stays quiet.
  if (cantFireState && canShoot && bulletsLeft < 1 && doReload && ammo < 1 && !meleeIfNoAmmo &&
      meshAnimTime(WeapMeshAnimator) > AnimReadyForClick) {
    ClickOther(noammoSnd);
    shooting = false;
    cantFireState = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Fire modes: semi, burst (with burstAndAuto), automatic, and round again.

void WeaponBehavior::FireModeSwitch() {
  InputState* in = InputComponent.get();
  const bool pressed = in && (in->fireModePress || in->gamepadUpPress);
  if (!pressed) {
    // Works as a press latch: a held button changes the mode once and must be released before it
    // can change it again.
    fireModeState = true;
    return;
  }
  if (!fireModeState || !canShoot || reloading() || meshAnimTime(WeapMeshAnimator) <= AnimReadyForClick) return;
  // A burst in progress and a pending release shot are dropped even when the weapon has no
  // selectable modes, because this precedes that check.
  burstState = false;
  burstShotsFired = 0;
  doReleaseFire = false;
  if (!fireModeSelectable) return;
  const bool multiPellet = projectileCount >= 2;
  if (semiAuto) {
    semiAuto = false;
    fireModeState = false;
    muzzleFlashReduction = multiPellet ? 2.0f : 6.5f;
    ClickOther(noammoSnd);
    // With burstAndAuto the cycle is semi, burst, automatic, semi: leaving semi turns burstFire
    // on, the next press turns it off and stays automatic, and the third returns to semi. Without
    // burstAndAuto and with burstFire off, the two modes simply alternate.
    if (burstAndAuto && !burstFire) burstFire = true;
  } else {
    if (burstAndAuto && burstFire) burstFire = false;
    else semiAuto = true;
    fireModeState = false;
    muzzleFlashReduction = multiPellet ? 2.0f : 3.5f;
    ClickOther(noammoSnd);
  }
}

// ---------------------------------------------------------------------------------------------
// Fire input and bursts

void WeaponBehavior::FireInput() {
  const bool held = fireHeld();
  if (held || fireOnRelease) {
    // A release weapon waits here until doReleaseFire is set, with its latches cleared so the
    // coming shot is not taken for a repeat.
    if (fireOnRelease && !doReleaseFire) {
      semiState = false;
      burstHold = false;
    } else if (fireOnRelease ? waterFireState : meleeActive) {
      semiState = false;
      burstHold = false;
    } else if (!semiAuto) {
      if (!burstFire) {
        Fire();  // automatic: once a frame, the schedule spaces the shots
      } else if (!burstState && !burstHold) {
        // Opens the burst without firing. burstHold then blocks a second burst until the trigger
        // is released.
        burstState = true;
        if (burstShotsFired < burstShots) burstHold = true;
      }
    } else if (!semiState) {
      // Fire() must run before the latch is set, because it rejects a semi-automatic shot while
      // semiState is true. The latch is set even if Fire() refuses, so one press gives one
      // attempt.
      Fire();
      semiState = true;
    }
  }
  if (!held && !fireOnRelease) {
    semiState = false;
    burstHold = false;
  }
}

void WeaponBehavior::BurstContinuation() {
  if (!burstState || !burstFire) return;
  // The trigger is not consulted, so a burst runs on after release. Reaching burstShots, or losing
  // readiness through a sprint, reload, switch or draw, ends it and clears the count for the next.
  if (!canShoot || reloading() || switching() || now() < startTime + readyTimeAmt || burstShotsFired >= burstShots) {
    burstState = false;
    burstShotsFired = 0;
    return;
  }
  if (!isAircraftMission()) Fire();
}

// ---------------------------------------------------------------------------------------------
// Fire(): the gate, then the schedule

void WeaponBehavior::Fire() {
  MovementController* w = FPSWalker.get();
  const bool magazine = isMagazineWeapon();
  const bool reload = reloading();

  if (!meleeActive) {
    // Magazine weapons are judged by the rounds loaded, others by the reserve. A melee strike
    // skips this test.
    if ((bulletsLeft <= 0 && doReload) || (ammo <= 0 && !doReload) || (semiAuto && semiState)) return;
  }
  CameraController* cam = CameraControlComponent.get();
  if ((cam && cam->rotating) || (disableFiring && thirdPersonActive())) return;

  // While the breath is held, a gun not fit for it clicks once per press. waterFireState then
  // tells FireInput() to clear the latches of a release weapon.
  if (holdingBreath() && !meleeActive && !(fireableUnderwater && !(w && w->lowerGunForSwim))) {
    if (cantFireState) {
      ClickOther(noammoSnd);
      cantFireState = false;
      waterFireState = true;
    }
    return;
  }

  // A magazine weapon cannot fire while it reloads; a shell-by-shell one may break off its reload
  // once enough shells are in and the last went in a reload step ago.
  bool mayFire = meleeActive || (magazine && !reload) || (!doReload && ammo > 0) ||
                 (!magazine && !reload && bulletsLeft > 0);
  if (!mayFire && !magazine && reload)
    mayFire = 2 * bulletsToReload <= bulletsLeft && shellStepPassed();
  if (!mayFire) return;

  // Release shots and melee skip the ready and recovery gates, but the draw timer below applies to
  // them as well.
  if (!((canShoot && !switching()) || doReleaseFire || meleeActive)) return;
  if (!(recoveryTime + recoveryTimeAmt < now() || thirdPersonActive() || doReleaseFire || meleeActive)) return;
  if (!(now() > startTime + readyTimeAmt)) return;

  const double audioNow = Time::audioTime();
  // oldTime was sampled while the trigger was up, so an equal value means the audio clock is
  // standing still. Game time then takes over, as it does for weapons at or above the fire rate
  // limit.
  if (audioNow != oldTime && fireRate < AudioClockMaxFireRate) {
    time = audioNow;
    audioDisabled = false;
  } else {
    time = Time::time();
    if (!audioDisabled) {
      // The two clocks have unrelated origins, so times noted on the audio clock are discarded
      // when game time takes over. The flag keeps this from wiping the schedule on every later
      // shot.
      lastFireTime = nextFireTime = 0;
      audioDisabled = true;
    }
  }

  // Take a fireRate of 0.1 and a last shot at 10.0, with the next due at 10.1. Calls before 10.08
  // are refused here. One arriving within schedulingTime of 10.1 is accepted early and its sound
  // is set for exactly 10.1. One later than 10.1, with a pause limit of 0.1, starts a new series
  // at the current time.
  if (time < lastFireTime + 0.8 * fireRate) return;
  if (time > lastFireTime + firingPauseMinimumTime) nextFireTime = time;  // a pause: start afresh
  // In slow motion a full interval of game time must also pass, because the schedule above may be
  // running on the audio clock.
  if (Time::timeScale() < 1 && Time::time() < shootStartTime + fireRate) return;
  if (!(time > nextFireTime - schedulingTime)) return;

  firePitch = device().random.range(0.96f, 1.0f);
  if (meleeActive) {
    PlayShot(meleeSnd);
    silentShots = true;
  } else {
    // Scheduling is kept for normal speed; at other time scales the sound starts at once.
    if (Time::timeScale() == 1) PlayerAltAutoFireSources(nextFireTime);
    else PlayShot(fireSnd);
    silentShots = initialSilentShots;
  }
  // Stores the scheduled time, not the current one, so small frame delays do not add up over a
  // series.
  lastFireTime = nextFireTime;
  nextFireTime += fireRate;

  if (!magazine) {
    bulletsReloaded = 0;
    // Puts the reload times far in the past, so the interrupted reload no longer counts as recent.
    reloadStartTime = reloadEndTime = reloadLastStartTime = -16;
  }
  // Stopping the old sequence first means a quick second shot replaces it instead of running
  // beside it.
  stopSequence("FireOneShot");
  startSequence("FireOneShot", FireOneShot());
  // An accepted shot ends any reload, which is how a shell-by-shell weapon breaks off its own.
  stopSequence("Reload");
  if (IronsightsComponent) IronsightsComponent->reloading = false;
  if (otherfx) otherfx->setClip(AudioClip());

  if (meleeSwingDelay == 0 && !meleeActive) {
    ++bulletsJustFired;
    startSequence("MuzzFlash", MuzzFlash());
    if (spawnShell) startSequence("SpawnShell", SpawnShell());
  }
  // While an object is held, the shot does not mark the weapon as shooting, and a pending release
  // shot stays pending.
  if (!(w && w->holdingObject)) {
    shootStartTime = now();
    shooting = true;
    doReleaseFire = false;
  }
}

void WeaponBehavior::PlayerAltAutoFireSources(double playTime) {
  // The clips are assigned on every shot because a melee strike leaves its own sound on firefx,
  // which is also the first of the two alternating sources.
  if (firefx) firefx->setClip(fireSnd);
  if (autoFireAsource2) autoFireAsource2->setClip(fireSnd);
  // Consecutive shots alternate sources so a scheduled sound never cuts off the one before.
  AudioSource* src = curAutofireAsource ? autoFireAsource1.get() : autoFireAsource2.get();
  if (src) {
    src->setVolume(fireVol);
    src->playScheduled(playTime);
  }
  curAutofireAsource = !curAutofireAsource;
}

// Clears the pull flags and hold timers and silences otherfx. ReadyGate() and InitializeWeapon()
// pass false, so they reset the state without sending the Neutral trigger; weapon number 0 does
// not get it in any case.
void WeaponBehavior::CancelWeaponPull(bool neutralAnim) {
  fireOnReleaseState = pullAnimState = releaseAnimState = false;
  fireHoldTimer = fireHoldMult = 0;
  if (otherfx) otherfx->stop();
  if (neutralAnim && weaponNumber != 0) SetTrigger(WeapMeshAnimator, "Neutral");
}

}  // namespace fl
