/*
 * Holds the whole state of one weapon in a single class, so that firing, reloading, posing and
 * sound can read each other's flags directly. Control enters by three roads: the engine's hooks,
 * the KitWeapon overrides, and the names bound in registerFields(). Work that takes time runs as a
 * Sequence, which gives control back at its waits while the other steps go on, so what they share
 * has to live in fields. The registration block decides for each bound field whether data loads it
 * or whether it is run-time state that starts from the default written here.
 */
#pragma once
// The one script behind every weapon the player holds: rifles, pistols, shotguns, sniper rifles,
// bows, grenades, knives, the empty hands and the aircraft mini-gun. Each weapon is an object under
// the player's weapon holder carrying one of these, its behaviour chosen by its fields. The kit's
// inventory switches weapons and calls InitializeWeapon; this script decides frame by frame whether
// the held weapon may fire, when a shot leaves, and what it does to ammunition, sound and animation.
//
// The definitions are spread over files by concern:
//   weapon_fire.cpp     first frame, selection, the frame step, ready gate, empty click, fire
//                       modes, fire input and bursts, Fire() and its shot schedule
//   weapon_shot.cpp     the shot sequence: kick, spread, casts and projectiles
//   weapon_hits.cpp     what a hit does, by layer and tag
//   weapon_reload.cpp   reloading and the muzzle, smoke, tracer and shell effects
//   weapon_special.cpp  aim ray, auto-fire, mini-gun, draw-and-release, off-hand strikes
//   weapon_pose.cpp     gun angles, weapon roll, shading and the weapon light
//
// The newest weapon is the single instance `instance`: the mission controller reads its
// `bulletsLeft` and hides its `newScope`.
//
// Shot schedule. Fast weapons (fireRate below 0.3 s) time their shots on the audio clock and
// schedule each shot's sound there, alternating two sources, so shots stay evenly spaced whatever
// the frame rate; slower ones use game time. A pause longer than firingPauseMinimumTime (the fire
// rate, once selected) restarts the schedule, so the first shot after a pause leaves at once.
#include <vector>

#include "game/weapons/simple_rotator.h"
#include "game/weapons/weapon_ray.h"
#include "packages/fpskit/kit_links.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace fl {

// Forward declarations are enough for the Ref members and keep these classes' headers out of each
// file that includes this one. WeaponRay is different: weaponRay is held by value, so its full
// type has to be known here.
class SmoothMouseLook;
// The player-character kit.
class PlayerController;
class MovementController;
class IronSights;
class WeaponInventory;
class InputState;
class CameraController;
class WeaponEffects;
class WeaponPivot;
class CamAndWeapAnims;
class ThirdPersonCharacter;
class AmmoText;

// The two bases serve two callers. Script brings the engine's hooks, and calls made through
// KitWeapon land in the overrides below, so a change to the signature of one of those has to be
// made in KitWeapon as well.
class WeaponBehavior : public Script, public KitWeapon {
  FL_OBJECT(WeaponBehavior, Script)
 public:
  // ---- game additions
  Ref<SimpleRotator> simpleRotate;  // mini-gun barrels, spinning while it fires
  bool isPlayer = false;
  // This flag and the next are registered as run-time state, so data cannot load them and both
  // begin as false on a new weapon.
  bool mini_gun_start_sound_play = false;
  bool mini_gun_audio_Played = false;
  bool classicalMode = false;
  Ref<SceneObject> newScope;   // sniper scope overlay
  Template bulletSlow;         // the kill-camera bullet
  Ref<SceneObject> sniperScope;
  float bulletDistance = 0;    // weapon to the last body part hit
  Ref<SceneObject> instBullet; // where the kill-camera bullet starts
  Ref<Animator> PlayerModelAnim, tpPistolAnim, tpShotgunAnim, tpBowAnim;
  Ref<SceneObject> playerObj, weaponObj;
  // Data supplies these two objects, while the AmmoText references below are not registered at all
  // and have to be looked up by code.
  Ref<SceneObject> ammoUiObj, ammoUiObjShadow;

  // ---- cached references (first frame and InitializeWeapon)
  Ref<AmmoText> ammoText, ammoTextShadow;
  // These references are absent from the registration block, so nothing restores them from data.
  // Until the code has looked them up they are empty.
  Ref<Transform> myTransform, mainCamTransform;
  Ref<MovementController> FPSWalker;
  Ref<WeaponInventory> PlayerWeaponsComponent;
  Ref<IronSights> IronsightsComponent;
  Ref<PlayerController> FPSPlayerComponent;
  Ref<InputState> InputComponent;
  Ref<SmoothMouseLook> MouseLookComponent;
  Ref<WeaponEffects> WeaponEffectsComponent;
  Ref<CameraController> CameraControlComponent;
  Ref<WeaponPivot> WeaponPivotComponent;
  Ref<CamAndWeapAnims> CamAndWeapAnimsComponent;
  Ref<ThirdPersonCharacter> VisibleBodyComponent;

  // ---- the weapon model
  Ref<SceneObject> weaponDropObj, weaponMesh;
  // One number fills all three components, so this is a scale of 1 on each axis, and {0} further
  // down is the zero vector. Starting the scale at 0 would make the mesh vanish if it were applied
  // before the real one is read.
  Vec3 initialWeaponMeshScale{1};
  // The bools in this class whose names end in State are all registered as run-time state and all
  // begin as false. A new one should follow suit, or a saved value could start a weapon halfway
  // through an action.
  bool thirdpersonState = false;
  Vec3 weaponMeshInitalPos{0};
  Ref<Animator> WeapAnimator;      // on the weapon object: sprint triggers
  Ref<Animator> WeapMeshAnimator;  // on weaponMesh: Ready, Fire, Pull, Reload, Neutral, melee
  Ref<Animator> CameraAnimator;    // the camera's

  // ---- inventory and ammunition
  bool haveWeapon = false, cycleSelect = true, droppable = true, addsToTotalWeaps = true;
  int weaponNumber = 0;
  // The reserve is separate from the magazine: with the defaults of 150 and 30 it holds five full
  // magazines besides whatever is loaded.
  int ammo = 150;            // reserve; for weapons without a magazine, the rounds themselves
  // Starts at 0 unless the weapon's data gives a count. It is registered as a loaded field, unlike
  // most of the changing state in this class.
  int bulletsLeft = 0;       // in the magazine
  int bulletsPerClip = 30;
  // The defaults of 50 and 30 differ, so isMagazineWeapon() is false until data makes them equal.
  // A template that enlarges the magazine has to change both values, or the weapon turns into one
  // that loads in steps.
  int bulletsToReload = 50;  // per reload step; equal to bulletsPerClip: whole-magazine reload
  int maxAmmo = 999;
  int damage = 10;
  // damage is what data loads; this one is run-time state and reads 0 until code fills it.
  // rangeAmt stands beside range in the same way, so a use of either before that would see no
  // damage or no reach.
  float damageAmt = 0;
  int force = 200;
  float range = 100, rangeAmt = 0;
  // Seconds from one shot to the next, so a smaller number fires faster: 0.097 gives about 10.3
  // shots a second. That is below AudioClockMaxFireRate, which puts the default weapon on the
  // audio clock, while one at 0.5 would use game time.
  float fireRate = 0.097f;
  int projectileCount = 1;
  int hitCount = 0;  // "Flesh" hits of the current shot
  int projectilePoolIndex = 0;  // 0: the shot is cast, not thrown
  float projSpawnForward = 0.5f;
  // The object and its body are run-time references. What data chooses is projectilePoolIndex, so
  // a projectile cannot be assigned here from a template.
  Ref<SceneObject> projectile;
  Ref<Rigidbody> projBody;
  float projectileForce = 0;
  bool pullProjectileForce = false;
  float minimumProjForce = 1.5f;
  // Begins at 0 and is not loaded; projectileForce and minimumProjForce are the values a template
  // can set.
  float projectileForceAmt = 0;
  float projRotUp = 0, projRotSide = 0;

  // ---- draw and release (bows, grenades)
  bool fireOnRelease = false;
  // This flag and doReleaseFire are the progress of a draw and start false. fireOnRelease above is
  // the setting, and it alone comes from data.
  bool fireOnReleaseState = false;
  bool doReleaseFire = false;
  bool doCamReleaseAnim1 = false;
  float CamReleaseAnim1speed = 1;
  bool doCamReleaseAnim2 = false;
  float CamReleaseAnim2speed = 1;
  bool doCamPullAnim1 = false;
  float CamPullAnim1speed = 1;
  bool doCamPullAnim2 = false;
  float CamPullAnim2speed = 1;
  bool useWeaponKick = true;
  // Data loads pullTime but not pullTimer. A template with a pullTime of 0.8 therefore still
  // starts with a pullTimer of 0.5 until code copies the value over. The release pair below works
  // alike.
  float pullTime = 0.5f, pullTimer = 0.5f;
  float releaseTime = 0.5f, releaseTimer = 0.5f;
  float maxHoldTime = 3;
  float fireHoldTimer = 0, fireHoldMult = 0;
  // Unlike the timers around it, this value is loaded from data, so it is a setting of the weapon
  // and not a measure of the current draw.
  float pullBackAmt = 0;
  bool pullAnimState = false, releaseAnimState = false;
  float fuseTime = 2;

  // ---- fire modes
  bool fireModeSelectable = false;
  bool fireModeState = false;
  bool semiAuto = false;
  bool semiState = false;
  bool burstFire = false;
  bool burstAndAuto = false;
  // The number of shots in a burst comes from data. burstShotsFired is the count of the running
  // burst and begins at 0.
  int burstShots = 3;
  bool burstState = false;
  int burstShotsFired = 0;
  bool burstHold = false;
  // Both values are loaded, so a template can set them apart; setting silentShots alone leaves
  // initialSilentShots at false.
  bool silentShots = false, initialSilentShots = false;
  bool fireableUnderwater = true;
  bool waterFireState = false;
  bool unarmed = false;
  bool doReload = true;
  bool nonReloadWeapon = false;
  bool swingSide = false;
  // At game time 0 a start of -16 already reads as 16 s ago, so a weapon that has never fired does
  // not look as if it had just done so. A start of 0 would.
  float shootStartTime = -16;
  bool showAimingCrosshair = true, showZoomedCrosshair = false;

  // ---- melee
  float meleeSwingDelay = 0;  // 0 for guns
  float tpMeleeSwingDelay = 1;
  bool offhandMeleeAttack = false;
  float meleeAttackTime = 0.3f;
  float offhandMeleeDelay = 0.15f;
  float offhandMeleeRange = 1.5f;
  float offhandMeleeDamage = 100;
  bool allowDownwardMelee = true;
  bool meleeIfNoAmmo = false;
  // Run-time state on the game's side of the strike; the lengths and delays above it come from
  // data and stay out of its way.
  float lastMeleeTime = 0;
  bool meleeBlendState = false, meleeActive = false;

  // ---- zoom, block, backstab, position, bob and sway (the kit's sights and pivot read these)
  float verticalDZUpper = 31, verticalDZLower = 12, horizontalDZ = 48;
  bool canZoom = true, zoomIsBlock = false, canJumpZoom = false, hitCancelsBlock = true;
  bool slomoBackstab = true;
  float blockDefenseAmt = 0.5f, blockCoverage = 0.45f;
  bool onlyBlockMelee = false, shootFromBlock = false;
  float zoomFOV = 55, zoomFOVTp = 0, zoomFOVDz = 53;
  float zoomSensitivity = 0.3f;
  bool fpZoomForTp = false;
  bool dropWillDupe = false;
  float unzoomXPosition = -0.02f, unzoomYPosition = 0.0127f, unzoomZPosition = 0;
  // By default the zoomed place lies 0.05 further along negative x than the unzoomed one and about
  // 0.019 higher, from 0.0127 to 0.032. Each axis is a field of its own because data addresses
  // them by separate names.
  float zoomXPosition = -0.07f, zoomYPosition = 0.032f, zoomZPosition = 0;
  float blockRoll = 30;
  // The default offsets equal those of the zoomed place, so a template that moves the zoom
  // position and wants the two to agree has to move these as well.
  float backstabXPosition = -0.07f, backstabYPosition = 0.032f, backstabZPosition = 0;
  float backstabRoll = 30;
  // Only the first of these four is loaded. The other three are run-time values that carry a
  // smoothing from one frame to the next, so they start at 0.
  float weapRollAmt = 1, rollAngleVel = 0, weapRollAmtSmoothed = 0, strafeSmoothed = 0;
  float crouchWalkYPosition = -0.01f, crouchYPosition = -0.005f, crouchXPosition = -0.005f;
  float walkYPosition = -0.008f;
  float sprintXPosition = 0.075f, sprintYPosition = 0.0075f, sprintZPosition = 0;
  Vec3 walkBobAngles{1}, walkBobPosition{1}, sprintBobAngles{1}, sprintBobPosition{1};
  Vec3 zoomBobAngles{1}, zoomBobPosition{1}, crouchBobAngles{1}, crouchBobPosition{1};
  Vec3 proneBobAngles{1}, proneBobPosition{1};
  float swayAmountUnzoomed = 1, swayAmountZoomed = 1, idleSwayAmt = 1, swimIdleSwayAmt = 1, zoomIdleSwayAmt = 1;
  bool PistolSprintAnim = false;  // pistol: shorter sprint recovery, pistol reload camera
  bool verticalWeapon = false;
  bool hideAnimState = false;  // lowered
  // All three are run-time angles. The amounts that a template can tune are the ones on the next
  // two lines.
  float rollRot = 0, rollNeutralAngle = 0, initialRollAngle = 0;
  float rollSwayAmt = 30, strafeRoll = 0.5f;
  float strafeSideUnzoom = 0.5f, strafeSideZoom = 0.2f, strafeSideSprint = 0.2f;

  // ---- third-person animation
  int tpWeaponAnimType = 0;  // 6 bow, 7 thrown
  bool tpUseShotgunAnims = false, tpOffhandMeleeIsBash = false;
  float tpSwingTimeL = 0.14f, tpSwingTimeR = 0.25f;

  // ---- casting and control state
  uint32_t bulletMask = LayerMask::defaultCast;
  // Not loaded, and equal to the default bulletMask at the start. It has to be derived from
  // bulletMask by code, and again if bulletMask changes, or casts that should pass through water
  // would use stale layers.
  uint32_t liquidMask = LayerMask::defaultCast;  // bulletMask without water
  // Of these three only gunAnglesTarget can come from data; the velocity and the current angles
  // start at zero and change as the weapon moves.
  Vec3 gunAngleVel{0}, gunAnglesTarget{0}, gunAngles{0};
  bool canShoot = true, shooting = false, sprintAnimState = false, sprintState = false;
  float recoveryTime = 0;
  float horizontal = 0, vertical = 0;
  int bulletsNeeded = 0, bulletsReloaded = 0;
  // For a weapon that loads shell by shell this is the length of one step, not of the whole
  // reload: four shells at 1.75 s take about 7 s.
  float reloadTime = 1.75f;
  float reloadStartTime = 0;
  bool reloadState = false, sprintReloadState = false;
  // shellStepPassed() counts from here, so it has to be set anew as each shell goes in. If it kept
  // its old value, the next step would be due at once.
  float reloadEndTime = 0;
  // readyTime and the modifier come from data, while readyTimeAmt is run-time state and 0 until
  // code sets it for the current draw.
  float readyTime = 0.6f, offhandThrowReadyMod = 0.4f, readyTimeAmt = 0;
  bool isOffhandThrow = false;
  float recoveryTimeAmt = 0;
  float startTime = 0;
  float reloadLastTime = 1.2f, reloadLastStartTime = 0;
  bool lastReload = false;
  bool cantFireState = false;
  Ref<Transform> shotOrigin;
  Vec3 origin{0}, direction{0};
  float shotOriginDist = 0.5f;
  WeaponRay weaponRay;
  // Both directions start along +Z rather than at zero, because a zero vector has no direction and
  // normalizing it gives no usable result.
  Vec3 weaponLookDirection{0, 0, 1}, lookDirection{0, 0, 1};

  // ---- muzzle, smoke and tracers
  Ref<Transform> muzzleFlash;
  float muzzleFlashReduction = 6.5f;
  // White with an alpha of 0, so a flash drawn with this colour is fully transparent until code
  // raises the alpha.
  Color muzzleFlashColor{1, 1, 1, 0};
  Ref<SceneObject> muzzleLightObj;
  float muzzleLightDelay = 0.1f, muzzleLightReduction = 100;
  Ref<Renderer> muzzRendererFP;
  Ref<Renderer> TPmuzzleRenderer;
  // Run-time, like muzzRendererFP, while the third-person renderer is set in data. This is a
  // second reference to a renderer and not a further one, so what is done through it shows on that
  // renderer too.
  Ref<Renderer> muzzRenderer;  // in use
  Ref<Light> muzzLightComponent;
  Ref<Renderer> muzzSmokeRenderer;
  Ref<Transform> thirdPersonSmokePos;
  // fireActive is run-time state, but muzzActive is loaded and starts true, so a template can
  // switch it off.
  bool fireActive = false, muzzActive = true;
  bool disableFiring = false;  // no firing in third person
  bool useBarrelSmoke = true;
  int barrelSmokeShots = 0;
  float smokeForward = 0.15f;
  Ref<ParticleSystem> barrelSmokeParticles;
  Vec3 barrelSmokeOffset{0};
  int bulletsJustFired = 0;  // shots of the current string
  bool emitBarrelSmoke = false;
  float barrelSmokeTime = 0, barrelSmokeDuration = 0.35f;
  bool barrelSmokeActive = false;
  bool useMuzzleSmoke = true;
  Ref<ParticleSystem> muzzleSmokeParticles;
  Vec3 muzzleSmokeOffset{0};
  Color muzzleSmokeColor = Color::white;
  // Color::white is opaque, so the fainter alpha is kept as its own setting instead of being part
  // of the colour above.
  float muzzleSmokeAlpha = 0.25f;
  bool useTracers = true;
  Vec3 tracerOffset{0};
  float tracerDist = 0, tracerSwimDist = 0, tracerDistTp = 0;
  Vec3 tracerOrigin{0};
  Ref<CapsuleCollider> capsule;

  // ---- shading
  bool shadeWeapon = false, manualShadingMode = false, shaded = false;
  Ref<SceneObject> sunLightObj;
  Vec3 litPos{0};
  Ref<Renderer> ignoreMeshShading;
  std::vector<Ref<Renderer>> weaponRenderers;
  // Materials are held by value in these two lists, while the renderers are held by reference.
  // Both lists start empty and are filled at run time.
  std::vector<Material> tempMaterials;
  std::vector<Material> materials;
  float updateInterval = 0.25f, lastUpdate = 0;
  Color shadeColor = Color::white;
  // Starts equal to shadeColor, so there is no difference to smooth away at the beginning. The two
  // specular values start equal for the same effect.
  Color smoothedColor = Color::white;
  float initSpec = 0, smoothedSpec = 0;

  // ---- recoil
  float shotSpread = 0, shotSpreadAmt = 0;
  // A quaternion is written here with w first, so {1, 0, 0, 0} is no rotation at all.
  Quat kickRotation{1, 0, 0, 0};
  float kickUp = 7, kickSide = 2, kickRoll = 15;
  bool kickRollState = false;
  // The ending of the name misleads here: kickUpAmt and kickSideAmt are run-time values that start
  // at 0, but kickRollAmt is a loaded setting with a default of 20.
  float kickUpAmt = 0, kickSideAmt = 0, kickRollAmt = 20;
  // By default the zoomed value is 70 percent of the unzoomed one, 0.0175 against 0.025.
  float kickBackAmtUnzoom = -0.025f, kickBackAmtZoom = -0.0175f;
  bool useViewClimb = false;
  float viewClimbUp = 1, viewClimbSide = 1, viewClimbRight = 0.75f;
  bool useRecoilIncrease = false;
  int shotsBeforeRecoil = 4;
  float viewKickIncrease = 1.75f, aimDirRecoilIncrease = 2;
  float randZkick = 0;

  // ---- shells
  bool spawnShell = false;
  int shellRBPoolIndex = 0;
  // The first is a run-time reference; shell2 is set in data. They are not interchangeable in a
  // template.
  Ref<SceneObject> shell, shell2;
  Vec3 shellEjectDirection{0};
  // The first three places are set in data. shellEjectPos is run-time state, so code has to point
  // it at a place before a shell can use it.
  Ref<Transform> shellEjectPosition, shellEjectPositionZoom, shellEjectPositionTP, shellEjectPos;
  Vec3 shellScale{1};
  float shellEjectDelay = 0;
  float shellForce = 0.2f, shellUp = 0.75f, shellSide = 1, shellForward = 0.1f;
  float shellRotateUp = 0.25f, shellRotateSide = 0.25f, shellDuration = 5;

  // ---- sound
  std::vector<Ref<AudioSource>> aSources;  // the weapon holder's: shots, clicks, second shot source
  Ref<AudioSource> firefx, otherfx;
  AudioClip fireSnd, meleeSnd;
  float fireVol = 0.9f;
  AudioClip reloadSnd, reloadLastSnd, noammoSnd, readySnd, pullSnd, blockSound, miniGunStartSound;
  // These are doubles because a float is too coarse for a clock that schedules sound. After an
  // hour, at 3600 s, a float moves in steps of about 0.00024 s, which is some 12 samples at 48 kHz
  // and would make even spacing drift from shot to shot.
  double nextFireTime = 0, schedulingTime = 0.1, lastFireTime = 0, firingPauseMinimumTime = 0.05;
  // Two sources are needed because a shot may still be sounding when the next one is scheduled;
  // with a single source the new shot would cut the old one off.
  Ref<AudioSource> autoFireAsource1, autoFireAsource2;
  bool curAutofireAsource = false;
  float firePitch = 1;
  // A weapon at 0.097 works in audio time here and one at 0.5 in game time. The two clocks do not
  // agree, so values compared with this one, such as nextFireTime, have to come from the same
  // clock.
  double time = 0, oldTime = 0;  // clock of the current fire call; audio clock sample
  float oldTimeChecked = 0;
  bool audioDisabled = false;

  // ---- weapon light
  bool useLight = false;
  Ref<Transform> lightBaseObj;
  bool flipLightFacing = false, lightOnState = false, useZoomSwitch = false, lightOn = false;
  Ref<Renderer> lightConeMesh;
  Ref<Light> spot, point;
  float pointRange2Cam = 8, pointRange1Cam = 0.2f;
  // Being static, it belongs to the class and not to one weapon, so it is not in the registration
  // block. Creating a further weapon replaces it even while an earlier one is in the player's
  // hands, so it is no way to find the held weapon.
  static Ref<WeaponBehavior> instance;  // the weapon created last

  // Both values are registered as loaded fields, so a template can set them, unlike
  // slowMoActivated below.
  float startShootTime = 0, waitTime = 2;
  bool slowMoActivated = false;  // this weapon started the kill camera once

  // ---- tuning the rules use
  static constexpr float SecondsBeforeReload = 2;  // after a scene load nothing reloads or readies
  static constexpr float AnimReadyForClick = 0.65f;
  static constexpr float ShootingHold = 0.2f;
  static constexpr float AudioClockMaxFireRate = 0.3f;
  static constexpr float KillCamDistance = 15;
  // Has the same value as LocationDamage::HeadShotRange but is a constant of its own. A change to
  // the head-shot distance has to be considered in both places, as it does not carry over.
  static constexpr float HeadShotMaxDistance = 15;
  static constexpr int MaxFleshEffects = 3;

  // ---- moments the engine calls
  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onLateFrame() override;
  void onDisable() override;

  // ---- operations other scripts call
  void InitializeWeapon() override;
  // The flag is the caller's choice and has no default, so it has to be given on each call, also
  // when the method is reached by name.
  void CancelWeaponPull(bool neutralAnim) override;
  bool CheckForReload() override;
  // Fills a struct that belongs to the caller and is const, so asking for the handling does not
  // alter the weapon. A setting that is not written into the struct stays unknown to a caller that
  // reads only that.
  void readHandling(WeaponHandling& out) const override;
  // This setter and the next only store the flag and have no further effect at once; whatever
  // depends on it follows when a step next reads it.
  void setHaveWeapon(bool have) override { haveWeapon = have; }
  void setOffhandThrow(bool on) override { isOffhandThrow = on; }
  // Takes the time as a double to keep the precision of the clock fields. It is not bound by name,
  // so only code with a pointer to the weapon can call it, whereas TurnOffMiniGunStartSound() can
  // also be reached by a delayed call.
  void PlayerAltAutoFireSources(double playTime);
  void TurnOffMiniGunStartSound();

  // ---- inside the subsystem
  void Fire();
  Vec3 SprayDirection();
  void WeaponKick();
  // References are fine here because this is a plain call that ends before the caller goes on. The
  // sequences below cannot rely on that.
  void HitObject(const Hit& hit, const Vec3& directionArg, bool isSecondCast);
  // A sequence is suspended at each wait and goes on in a later frame. Fields may have changed by
  // then, because the player switched weapons or started a reload, so what was tested before a
  // wait has to be tested again after it.
  Sequence FireOneShot();
  Sequence Reload();
  Sequence MuzzFlash();
  Sequence BarrelSmoke();
  // The direction is taken by value on purpose: a sequence keeps its own copy of a value, while a
  // reference to the caller's vector would dangle after the first wait.
  Sequence EmitTracers(Vec3 tracerDirection);
  Sequence SpawnShell();
  Sequence MiniMachineFire();

  // The two sound routines every part of the weapon uses.
  void ClickOther(const AudioClip& clip);
  void PlayShot(const AudioClip& clip);

  // The registration block: every field by name with its default, and the methods scene data and
  // delayed calls reach by name.
  static void registerFields(Registrar<WeaponBehavior>& r);

 private:
  // Steps of the frame step, in the order it runs them.
  void CacheReferences(bool fromSelection);
  void TakeAudioSources();
  // The place of a step is part of its meaning. It sees the flags that earlier steps set in this
  // frame, but those of later steps still from the frame before, so moving a step can shift a
  // reaction by one frame.
  void ReadyGate();
  void BecomeReady();
  void EmptyClick();
  void FireModeSwitch();
  void FireInput();
  void BurstContinuation();
  void SprintAnimation();
  void ReloadChecks();
  void CancelReload();
  void ManualReload();
  void MuzzleFades();
  void AimRay();
  void MiniGun();
  void DrawAndRelease();
  void OffhandMelee();
  void GunAngles();
  void WeaponShading();
  void WeaponLight();
  void ApplyLight();
  void WeaponRoll();
  // Shot pieces.
  void MeleeCast();
  void GunCast(float chestToCam, float playerToCam);
  void Launch(float playerToCam);
  // Takes the object by reference, so the caller has to have checked that the hit has one;
  // Hit::gameObject() returns a pointer that may be null.
  void HitNpcPart(const Hit& hit, SceneObject& obj, const Vec3& d);
  void StartKillCamera(SceneObject& part, const Vec3& d);
  void HitNotice();
  // Const, so it only works out a place and leaves starting the smoke to its caller. The barrel
  // and the muzzle each have an offset that can be passed in.
  Vec3 SmokePosition(const Vec3& offset, bool zoomedForm) const;

  // Facts about the player the rules ask for often.
  bool thirdPersonActive() const;
  // These are functions and not stored flags, so each call gives the state at that moment. Two
  // calls in one frame can differ if a step in between changed something.
  bool reloading() const;
  bool switching() const;
  bool fireHeld() const;
  bool zoomed() const;
  bool holdingBreath() const;
  // The answer is derived from two settings and not stored: 30 and 30 give true, 1 and 8 give
  // false. It follows at once when either changes.
  bool isMagazineWeapon() const { return bulletsToReload == bulletsPerClip; }
  // A reload step's time has passed since the last shell went in. The next step is due in that
  // very frame, so the check allows for the rounding of the game clock to a float.
  bool shellStepPassed() const { return now() - reloadEndTime >= reloadTime - 1e-3f; }
  bool isAircraftMission() const;
  // Returns a float, whose steps grow with the clock: from 8192 s on, a little over two hours,
  // they are about 0.00098 s. That is just under the 1e-3 that shellStepPassed() allows.
  float now() const;
  void SetTrigger(const Ref<Animator>& a, const char* trigger);
};

// The registration block. Editor-set fields load from the weapon templates; run-time state is
// readable by name (scenarios, the inspector) and never loaded or saved.
inline void WeaponBehavior::registerFields(Registrar<WeaponBehavior>& r) {
  // The string is the name that data uses, and the member pointer is what it leads to. Renaming a
  // member is harmless while its string stays, but changing a string cuts the link to values
  // already saved under it.
  r.field("simpleRotate", &WeaponBehavior::simpleRotate);
  r.field("isPlayer", &WeaponBehavior::isPlayer);
  // FieldRuntime marks the state that is not loaded. Leaving it off a changing value would let old
  // data overwrite the default that the code counts on.
  r.field("mini_gun_start_sound_play", &WeaponBehavior::mini_gun_start_sound_play, FieldRuntime);
  r.field("mini_gun_audio_Played", &WeaponBehavior::mini_gun_audio_Played, FieldRuntime);
  r.field("classicalMode", &WeaponBehavior::classicalMode);
  r.field("newScope", &WeaponBehavior::newScope);
  r.field("bulletSlow", &WeaponBehavior::bulletSlow);
  r.field("sniperScope", &WeaponBehavior::sniperScope);
  r.field("bulletDistance", &WeaponBehavior::bulletDistance, FieldRuntime);
  r.field("instBullet", &WeaponBehavior::instBullet);
  r.field("PlayerModelAnim", &WeaponBehavior::PlayerModelAnim);
  r.field("tpPistolAnim", &WeaponBehavior::tpPistolAnim);
  r.field("tpShotgunAnim", &WeaponBehavior::tpShotgunAnim);
  r.field("tpBowAnim", &WeaponBehavior::tpBowAnim);
  r.field("playerObj", &WeaponBehavior::playerObj, FieldRuntime);
  r.field("weaponObj", &WeaponBehavior::weaponObj, FieldRuntime);
  r.field("ammoUiObj", &WeaponBehavior::ammoUiObj);
  r.field("ammoUiObjShadow", &WeaponBehavior::ammoUiObjShadow);
  // The list follows the order of the declarations, but the cached component references, from
  // ammoText to VisibleBodyComponent, are left out between this line and the one before. They can
  // be neither loaded nor read by name.
  r.field("weaponDropObj", &WeaponBehavior::weaponDropObj);
  r.field("weaponMesh", &WeaponBehavior::weaponMesh);
  r.field("initialWeaponMeshScale", &WeaponBehavior::initialWeaponMeshScale, FieldRuntime);
  r.field("thirdpersonState", &WeaponBehavior::thirdpersonState, FieldRuntime);
  // The spelling of the name is the same in the member and in the string. Correcting only one of
  // them would either fail to compile or change the name seen from outside.
  r.field("weaponMeshInitalPos", &WeaponBehavior::weaponMeshInitalPos, FieldRuntime);
  r.field("WeapAnimator", &WeaponBehavior::WeapAnimator, FieldRuntime);
  r.field("WeapMeshAnimator", &WeaponBehavior::WeapMeshAnimator, FieldRuntime);
  r.field("CameraAnimator", &WeaponBehavior::CameraAnimator, FieldRuntime);
  // Loaded, so data can decide that the player starts with this weapon; setHaveWeapon() changes it
  // afterwards.
  r.field("haveWeapon", &WeaponBehavior::haveWeapon);
  r.field("cycleSelect", &WeaponBehavior::cycleSelect);
  r.field("droppable", &WeaponBehavior::droppable);
  r.field("addsToTotalWeaps", &WeaponBehavior::addsToTotalWeaps);
  r.field("weaponNumber", &WeaponBehavior::weaponNumber);
  r.field("ammo", &WeaponBehavior::ammo);
  // A magazine count in data is taken as it stands. Nothing in this block compares it with
  // bulletsPerClip, so the two have to agree in the data.
  r.field("bulletsLeft", &WeaponBehavior::bulletsLeft);
  r.field("bulletsPerClip", &WeaponBehavior::bulletsPerClip);
  r.field("bulletsToReload", &WeaponBehavior::bulletsToReload);
  r.field("maxAmmo", &WeaponBehavior::maxAmmo);
  r.field("damage", &WeaponBehavior::damage);
  r.field("damageAmt", &WeaponBehavior::damageAmt, FieldRuntime);
  r.field("force", &WeaponBehavior::force);
  r.field("range", &WeaponBehavior::range);
  r.field("rangeAmt", &WeaponBehavior::rangeAmt, FieldRuntime);
  r.field("fireRate", &WeaponBehavior::fireRate);
  r.field("projectileCount", &WeaponBehavior::projectileCount);
  r.field("hitCount", &WeaponBehavior::hitCount, FieldRuntime);
  r.field("projectilePoolIndex", &WeaponBehavior::projectilePoolIndex);
  r.field("projSpawnForward", &WeaponBehavior::projSpawnForward);
  r.field("projectile", &WeaponBehavior::projectile, FieldRuntime);
  r.field("projBody", &WeaponBehavior::projBody, FieldRuntime);
  r.field("projectileForce", &WeaponBehavior::projectileForce);
  r.field("pullProjectileForce", &WeaponBehavior::pullProjectileForce);
  r.field("minimumProjForce", &WeaponBehavior::minimumProjForce);
  r.field("projectileForceAmt", &WeaponBehavior::projectileForceAmt, FieldRuntime);
  r.field("projRotUp", &WeaponBehavior::projRotUp);
  r.field("projRotSide", &WeaponBehavior::projRotSide);
  r.field("fireOnRelease", &WeaponBehavior::fireOnRelease);
  r.field("fireOnReleaseState", &WeaponBehavior::fireOnReleaseState, FieldRuntime);
  r.field("doReleaseFire", &WeaponBehavior::doReleaseFire, FieldRuntime);
  r.field("doCamReleaseAnim1", &WeaponBehavior::doCamReleaseAnim1);
  r.field("CamReleaseAnim1speed", &WeaponBehavior::CamReleaseAnim1speed);
  r.field("doCamReleaseAnim2", &WeaponBehavior::doCamReleaseAnim2);
  r.field("CamReleaseAnim2speed", &WeaponBehavior::CamReleaseAnim2speed);
  r.field("doCamPullAnim1", &WeaponBehavior::doCamPullAnim1);
  r.field("CamPullAnim1speed", &WeaponBehavior::CamPullAnim1speed);
  r.field("doCamPullAnim2", &WeaponBehavior::doCamPullAnim2);
  r.field("CamPullAnim2speed", &WeaponBehavior::CamPullAnim2speed);
  r.field("useWeaponKick", &WeaponBehavior::useWeaponKick);
  r.field("pullTime", &WeaponBehavior::pullTime);
  // A value for pullTimer in data has no effect; pullTime is the one to set.
  r.field("pullTimer", &WeaponBehavior::pullTimer, FieldRuntime);
  r.field("releaseTime", &WeaponBehavior::releaseTime);
  r.field("releaseTimer", &WeaponBehavior::releaseTimer, FieldRuntime);
  r.field("maxHoldTime", &WeaponBehavior::maxHoldTime);
  r.field("fireHoldTimer", &WeaponBehavior::fireHoldTimer, FieldRuntime);
  r.field("fireHoldMult", &WeaponBehavior::fireHoldMult, FieldRuntime);
  r.field("pullBackAmt", &WeaponBehavior::pullBackAmt);
  r.field("pullAnimState", &WeaponBehavior::pullAnimState, FieldRuntime);
  r.field("releaseAnimState", &WeaponBehavior::releaseAnimState, FieldRuntime);
  r.field("fuseTime", &WeaponBehavior::fuseTime);
  r.field("fireModeSelectable", &WeaponBehavior::fireModeSelectable);
  r.field("fireModeState", &WeaponBehavior::fireModeState, FieldRuntime);
  r.field("semiAuto", &WeaponBehavior::semiAuto);
  r.field("semiState", &WeaponBehavior::semiState, FieldRuntime);
  r.field("burstFire", &WeaponBehavior::burstFire);
  r.field("burstAndAuto", &WeaponBehavior::burstAndAuto);
  r.field("burstShots", &WeaponBehavior::burstShots);
  r.field("burstState", &WeaponBehavior::burstState, FieldRuntime);
  r.field("burstShotsFired", &WeaponBehavior::burstShotsFired, FieldRuntime);
  r.field("burstHold", &WeaponBehavior::burstHold, FieldRuntime);
  r.field("silentShots", &WeaponBehavior::silentShots);
  r.field("initialSilentShots", &WeaponBehavior::initialSilentShots);
  r.field("fireableUnderwater", &WeaponBehavior::fireableUnderwater);
  r.field("waterFireState", &WeaponBehavior::waterFireState, FieldRuntime);
  r.field("unarmed", &WeaponBehavior::unarmed);
  r.field("doReload", &WeaponBehavior::doReload);
  r.field("nonReloadWeapon", &WeaponBehavior::nonReloadWeapon);
  r.field("swingSide", &WeaponBehavior::swingSide, FieldRuntime);
  r.field("shootStartTime", &WeaponBehavior::shootStartTime, FieldRuntime);
  r.field("showAimingCrosshair", &WeaponBehavior::showAimingCrosshair);
  r.field("showZoomedCrosshair", &WeaponBehavior::showZoomedCrosshair);
  r.field("meleeSwingDelay", &WeaponBehavior::meleeSwingDelay);
  r.field("tpMeleeSwingDelay", &WeaponBehavior::tpMeleeSwingDelay);
  r.field("offhandMeleeAttack", &WeaponBehavior::offhandMeleeAttack);
  r.field("meleeAttackTime", &WeaponBehavior::meleeAttackTime);
  r.field("offhandMeleeDelay", &WeaponBehavior::offhandMeleeDelay);
  r.field("offhandMeleeRange", &WeaponBehavior::offhandMeleeRange);
  r.field("offhandMeleeDamage", &WeaponBehavior::offhandMeleeDamage);
  r.field("allowDownwardMelee", &WeaponBehavior::allowDownwardMelee);
  r.field("meleeIfNoAmmo", &WeaponBehavior::meleeIfNoAmmo);
  r.field("lastMeleeTime", &WeaponBehavior::lastMeleeTime, FieldRuntime);
  r.field("meleeBlendState", &WeaponBehavior::meleeBlendState, FieldRuntime);
  r.field("meleeActive", &WeaponBehavior::meleeActive, FieldRuntime);
  // From here to zoomIdleSwayAmt the fields are tuning values from data, apart from rollAngleVel,
  // weapRollAmtSmoothed and strafeSmoothed, which are run-time smoothing state.
  r.field("verticalDZUpper", &WeaponBehavior::verticalDZUpper);
  r.field("verticalDZLower", &WeaponBehavior::verticalDZLower);
  r.field("horizontalDZ", &WeaponBehavior::horizontalDZ);
  r.field("canZoom", &WeaponBehavior::canZoom);
  r.field("zoomIsBlock", &WeaponBehavior::zoomIsBlock);
  r.field("canJumpZoom", &WeaponBehavior::canJumpZoom);
  r.field("hitCancelsBlock", &WeaponBehavior::hitCancelsBlock);
  r.field("slomoBackstab", &WeaponBehavior::slomoBackstab);
  r.field("blockDefenseAmt", &WeaponBehavior::blockDefenseAmt);
  r.field("blockCoverage", &WeaponBehavior::blockCoverage);
  r.field("onlyBlockMelee", &WeaponBehavior::onlyBlockMelee);
  r.field("shootFromBlock", &WeaponBehavior::shootFromBlock);
  r.field("zoomFOV", &WeaponBehavior::zoomFOV);
  r.field("zoomFOVTp", &WeaponBehavior::zoomFOVTp);
  r.field("zoomFOVDz", &WeaponBehavior::zoomFOVDz);
  r.field("zoomSensitivity", &WeaponBehavior::zoomSensitivity);
  r.field("fpZoomForTp", &WeaponBehavior::fpZoomForTp);
  r.field("dropWillDupe", &WeaponBehavior::dropWillDupe);
  r.field("unzoomXPosition", &WeaponBehavior::unzoomXPosition);
  r.field("unzoomYPosition", &WeaponBehavior::unzoomYPosition);
  r.field("unzoomZPosition", &WeaponBehavior::unzoomZPosition);
  r.field("zoomXPosition", &WeaponBehavior::zoomXPosition);
  r.field("zoomYPosition", &WeaponBehavior::zoomYPosition);
  r.field("zoomZPosition", &WeaponBehavior::zoomZPosition);
  r.field("blockRoll", &WeaponBehavior::blockRoll);
  r.field("backstabXPosition", &WeaponBehavior::backstabXPosition);
  r.field("backstabYPosition", &WeaponBehavior::backstabYPosition);
  r.field("backstabZPosition", &WeaponBehavior::backstabZPosition);
  r.field("backstabRoll", &WeaponBehavior::backstabRoll);
  r.field("weapRollAmt", &WeaponBehavior::weapRollAmt);
  r.field("rollAngleVel", &WeaponBehavior::rollAngleVel, FieldRuntime);
  r.field("weapRollAmtSmoothed", &WeaponBehavior::weapRollAmtSmoothed, FieldRuntime);
  r.field("strafeSmoothed", &WeaponBehavior::strafeSmoothed, FieldRuntime);
  r.field("crouchWalkYPosition", &WeaponBehavior::crouchWalkYPosition);
  r.field("crouchYPosition", &WeaponBehavior::crouchYPosition);
  r.field("crouchXPosition", &WeaponBehavior::crouchXPosition);
  r.field("walkYPosition", &WeaponBehavior::walkYPosition);
  r.field("sprintXPosition", &WeaponBehavior::sprintXPosition);
  r.field("sprintYPosition", &WeaponBehavior::sprintYPosition);
  r.field("sprintZPosition", &WeaponBehavior::sprintZPosition);
  r.field("walkBobAngles", &WeaponBehavior::walkBobAngles);
  r.field("walkBobPosition", &WeaponBehavior::walkBobPosition);
  r.field("sprintBobAngles", &WeaponBehavior::sprintBobAngles);
  r.field("sprintBobPosition", &WeaponBehavior::sprintBobPosition);
  r.field("zoomBobAngles", &WeaponBehavior::zoomBobAngles);
  r.field("zoomBobPosition", &WeaponBehavior::zoomBobPosition);
  r.field("crouchBobAngles", &WeaponBehavior::crouchBobAngles);
  r.field("crouchBobPosition", &WeaponBehavior::crouchBobPosition);
  r.field("proneBobAngles", &WeaponBehavior::proneBobAngles);
  r.field("proneBobPosition", &WeaponBehavior::proneBobPosition);
  r.field("swayAmountUnzoomed", &WeaponBehavior::swayAmountUnzoomed);
  r.field("swayAmountZoomed", &WeaponBehavior::swayAmountZoomed);
  r.field("idleSwayAmt", &WeaponBehavior::idleSwayAmt);
  r.field("swimIdleSwayAmt", &WeaponBehavior::swimIdleSwayAmt);
  r.field("zoomIdleSwayAmt", &WeaponBehavior::zoomIdleSwayAmt);
  r.field("PistolSprintAnim", &WeaponBehavior::PistolSprintAnim);
  r.field("verticalWeapon", &WeaponBehavior::verticalWeapon);
  r.field("hideAnimState", &WeaponBehavior::hideAnimState, FieldRuntime);
  r.field("rollRot", &WeaponBehavior::rollRot, FieldRuntime);
  r.field("rollNeutralAngle", &WeaponBehavior::rollNeutralAngle, FieldRuntime);
  r.field("initialRollAngle", &WeaponBehavior::initialRollAngle, FieldRuntime);
  r.field("rollSwayAmt", &WeaponBehavior::rollSwayAmt);
  r.field("strafeRoll", &WeaponBehavior::strafeRoll);
  r.field("strafeSideUnzoom", &WeaponBehavior::strafeSideUnzoom);
  r.field("strafeSideZoom", &WeaponBehavior::strafeSideZoom);
  r.field("strafeSideSprint", &WeaponBehavior::strafeSideSprint);
  r.field("tpWeaponAnimType", &WeaponBehavior::tpWeaponAnimType);
  r.field("tpUseShotgunAnims", &WeaponBehavior::tpUseShotgunAnims);
  r.field("tpOffhandMeleeIsBash", &WeaponBehavior::tpOffhandMeleeIsBash);
  r.field("tpSwingTimeL", &WeaponBehavior::tpSwingTimeL);
  r.field("tpSwingTimeR", &WeaponBehavior::tpSwingTimeR);
  r.field("bulletMask", &WeaponBehavior::bulletMask);
  // Only bulletMask above is loaded. A template that sets it does not change liquidMask along with
  // it.
  r.field("liquidMask", &WeaponBehavior::liquidMask, FieldRuntime);
  r.field("gunAngleVel", &WeaponBehavior::gunAngleVel, FieldRuntime);
  r.field("gunAnglesTarget", &WeaponBehavior::gunAnglesTarget);
  r.field("gunAngles", &WeaponBehavior::gunAngles, FieldRuntime);
  r.field("canShoot", &WeaponBehavior::canShoot, FieldRuntime);
  r.field("shooting", &WeaponBehavior::shooting, FieldRuntime);
  r.field("sprintAnimState", &WeaponBehavior::sprintAnimState, FieldRuntime);
  r.field("sprintState", &WeaponBehavior::sprintState, FieldRuntime);
  r.field("recoveryTime", &WeaponBehavior::recoveryTime, FieldRuntime);
  r.field("horizontal", &WeaponBehavior::horizontal, FieldRuntime);
  r.field("vertical", &WeaponBehavior::vertical, FieldRuntime);
  r.field("bulletsNeeded", &WeaponBehavior::bulletsNeeded, FieldRuntime);
  r.field("bulletsReloaded", &WeaponBehavior::bulletsReloaded, FieldRuntime);
  r.field("reloadTime", &WeaponBehavior::reloadTime);
  r.field("reloadStartTime", &WeaponBehavior::reloadStartTime, FieldRuntime);
  r.field("reloadState", &WeaponBehavior::reloadState, FieldRuntime);
  r.field("sprintReloadState", &WeaponBehavior::sprintReloadState, FieldRuntime);
  r.field("reloadEndTime", &WeaponBehavior::reloadEndTime, FieldRuntime);
  r.field("readyTime", &WeaponBehavior::readyTime);
  r.field("offhandThrowReadyMod", &WeaponBehavior::offhandThrowReadyMod);
  r.field("readyTimeAmt", &WeaponBehavior::readyTimeAmt, FieldRuntime);
  r.field("isOffhandThrow", &WeaponBehavior::isOffhandThrow, FieldRuntime);
  r.field("recoveryTimeAmt", &WeaponBehavior::recoveryTimeAmt, FieldRuntime);
  r.field("startTime", &WeaponBehavior::startTime, FieldRuntime);
  r.field("reloadLastTime", &WeaponBehavior::reloadLastTime);
  r.field("reloadLastStartTime", &WeaponBehavior::reloadLastStartTime, FieldRuntime);
  r.field("lastReload", &WeaponBehavior::lastReload, FieldRuntime);
  r.field("cantFireState", &WeaponBehavior::cantFireState, FieldRuntime);
  r.field("shotOrigin", &WeaponBehavior::shotOrigin);
  r.field("origin", &WeaponBehavior::origin, FieldRuntime);
  r.field("direction", &WeaponBehavior::direction, FieldRuntime);
  r.field("shotOriginDist", &WeaponBehavior::shotOriginDist);
  // A field of the class type WeaponRay is bound just like a number or a vector, so its type has
  // to be one that the registrar can handle.
  r.field("weaponRay", &WeaponBehavior::weaponRay, FieldRuntime);
  r.field("weaponLookDirection", &WeaponBehavior::weaponLookDirection, FieldRuntime);
  r.field("lookDirection", &WeaponBehavior::lookDirection, FieldRuntime);
  r.field("muzzleFlash", &WeaponBehavior::muzzleFlash);
  r.field("muzzleFlashReduction", &WeaponBehavior::muzzleFlashReduction);
  r.field("muzzleFlashColor", &WeaponBehavior::muzzleFlashColor);
  r.field("muzzleLightObj", &WeaponBehavior::muzzleLightObj);
  r.field("muzzleLightDelay", &WeaponBehavior::muzzleLightDelay);
  r.field("muzzleLightReduction", &WeaponBehavior::muzzleLightReduction);
  r.field("muzzRendererFP", &WeaponBehavior::muzzRendererFP, FieldRuntime);
  r.field("TPmuzzleRenderer", &WeaponBehavior::TPmuzzleRenderer);
  r.field("muzzRenderer", &WeaponBehavior::muzzRenderer, FieldRuntime);
  r.field("muzzLightComponent", &WeaponBehavior::muzzLightComponent, FieldRuntime);
  r.field("muzzSmokeRenderer", &WeaponBehavior::muzzSmokeRenderer, FieldRuntime);
  r.field("thirdPersonSmokePos", &WeaponBehavior::thirdPersonSmokePos);
  r.field("fireActive", &WeaponBehavior::fireActive, FieldRuntime);
  r.field("muzzActive", &WeaponBehavior::muzzActive);
  r.field("disableFiring", &WeaponBehavior::disableFiring);
  r.field("useBarrelSmoke", &WeaponBehavior::useBarrelSmoke);
  r.field("barrelSmokeShots", &WeaponBehavior::barrelSmokeShots);
  r.field("smokeForward", &WeaponBehavior::smokeForward);
  r.field("barrelSmokeParticles", &WeaponBehavior::barrelSmokeParticles);
  r.field("barrelSmokeOffset", &WeaponBehavior::barrelSmokeOffset);
  r.field("bulletsJustFired", &WeaponBehavior::bulletsJustFired, FieldRuntime);
  r.field("emitBarrelSmoke", &WeaponBehavior::emitBarrelSmoke, FieldRuntime);
  r.field("barrelSmokeTime", &WeaponBehavior::barrelSmokeTime, FieldRuntime);
  r.field("barrelSmokeDuration", &WeaponBehavior::barrelSmokeDuration);
  r.field("barrelSmokeActive", &WeaponBehavior::barrelSmokeActive, FieldRuntime);
  r.field("useMuzzleSmoke", &WeaponBehavior::useMuzzleSmoke);
  r.field("muzzleSmokeParticles", &WeaponBehavior::muzzleSmokeParticles);
  r.field("muzzleSmokeOffset", &WeaponBehavior::muzzleSmokeOffset);
  r.field("muzzleSmokeColor", &WeaponBehavior::muzzleSmokeColor);
  r.field("muzzleSmokeAlpha", &WeaponBehavior::muzzleSmokeAlpha);
  r.field("useTracers", &WeaponBehavior::useTracers);
  r.field("tracerOffset", &WeaponBehavior::tracerOffset);
  r.field("tracerDist", &WeaponBehavior::tracerDist);
  r.field("tracerSwimDist", &WeaponBehavior::tracerSwimDist);
  r.field("tracerDistTp", &WeaponBehavior::tracerDistTp);
  r.field("tracerOrigin", &WeaponBehavior::tracerOrigin, FieldRuntime);
  r.field("capsule", &WeaponBehavior::capsule, FieldRuntime);
  r.field("shadeWeapon", &WeaponBehavior::shadeWeapon);
  r.field("manualShadingMode", &WeaponBehavior::manualShadingMode);
  r.field("shaded", &WeaponBehavior::shaded);
  r.field("sunLightObj", &WeaponBehavior::sunLightObj, FieldRuntime);
  r.field("litPos", &WeaponBehavior::litPos, FieldRuntime);
  r.field("ignoreMeshShading", &WeaponBehavior::ignoreMeshShading);
  // The three lists of renderers and materials are run-time state, so a template cannot fill them.
  // ignoreMeshShading above can be set there.
  r.field("weaponRenderers", &WeaponBehavior::weaponRenderers, FieldRuntime);
  r.field("tempMaterials", &WeaponBehavior::tempMaterials, FieldRuntime);
  r.field("materials", &WeaponBehavior::materials, FieldRuntime);
  r.field("updateInterval", &WeaponBehavior::updateInterval);
  r.field("lastUpdate", &WeaponBehavior::lastUpdate, FieldRuntime);
  r.field("shadeColor", &WeaponBehavior::shadeColor, FieldRuntime);
  r.field("smoothedColor", &WeaponBehavior::smoothedColor, FieldRuntime);
  r.field("initSpec", &WeaponBehavior::initSpec, FieldRuntime);
  r.field("smoothedSpec", &WeaponBehavior::smoothedSpec, FieldRuntime);
  r.field("shotSpread", &WeaponBehavior::shotSpread);
  r.field("shotSpreadAmt", &WeaponBehavior::shotSpreadAmt, FieldRuntime);
  r.field("kickRotation", &WeaponBehavior::kickRotation, FieldRuntime);
  r.field("kickUp", &WeaponBehavior::kickUp);
  r.field("kickSide", &WeaponBehavior::kickSide);
  r.field("kickRoll", &WeaponBehavior::kickRoll);
  r.field("kickRollState", &WeaponBehavior::kickRollState, FieldRuntime);
  r.field("kickUpAmt", &WeaponBehavior::kickUpAmt, FieldRuntime);
  r.field("kickSideAmt", &WeaponBehavior::kickSideAmt, FieldRuntime);
  // Loaded, although the two fields before it with the same ending are not.
  r.field("kickRollAmt", &WeaponBehavior::kickRollAmt);
  r.field("kickBackAmtUnzoom", &WeaponBehavior::kickBackAmtUnzoom);
  r.field("kickBackAmtZoom", &WeaponBehavior::kickBackAmtZoom);
  r.field("useViewClimb", &WeaponBehavior::useViewClimb);
  r.field("viewClimbUp", &WeaponBehavior::viewClimbUp);
  r.field("viewClimbSide", &WeaponBehavior::viewClimbSide);
  r.field("viewClimbRight", &WeaponBehavior::viewClimbRight);
  r.field("useRecoilIncrease", &WeaponBehavior::useRecoilIncrease);
  r.field("shotsBeforeRecoil", &WeaponBehavior::shotsBeforeRecoil);
  r.field("viewKickIncrease", &WeaponBehavior::viewKickIncrease);
  r.field("aimDirRecoilIncrease", &WeaponBehavior::aimDirRecoilIncrease);
  r.field("randZkick", &WeaponBehavior::randZkick, FieldRuntime);
  r.field("spawnShell", &WeaponBehavior::spawnShell);
  r.field("shellRBPoolIndex", &WeaponBehavior::shellRBPoolIndex);
  r.field("shell", &WeaponBehavior::shell, FieldRuntime);
  r.field("shell2", &WeaponBehavior::shell2);
  r.field("shellEjectDirection", &WeaponBehavior::shellEjectDirection, FieldRuntime);
  r.field("shellEjectPosition", &WeaponBehavior::shellEjectPosition);
  r.field("shellEjectPositionZoom", &WeaponBehavior::shellEjectPositionZoom);
  r.field("shellEjectPositionTP", &WeaponBehavior::shellEjectPositionTP);
  r.field("shellEjectPos", &WeaponBehavior::shellEjectPos, FieldRuntime);
  r.field("shellScale", &WeaponBehavior::shellScale);
  r.field("shellEjectDelay", &WeaponBehavior::shellEjectDelay);
  r.field("shellForce", &WeaponBehavior::shellForce);
  r.field("shellUp", &WeaponBehavior::shellUp);
  r.field("shellSide", &WeaponBehavior::shellSide);
  r.field("shellForward", &WeaponBehavior::shellForward);
  r.field("shellRotateUp", &WeaponBehavior::shellRotateUp);
  r.field("shellRotateSide", &WeaponBehavior::shellRotateSide);
  r.field("shellDuration", &WeaponBehavior::shellDuration);
  r.field("aSources", &WeaponBehavior::aSources, FieldRuntime);
  r.field("firefx", &WeaponBehavior::firefx, FieldRuntime);
  r.field("otherfx", &WeaponBehavior::otherfx, FieldRuntime);
  r.field("fireSnd", &WeaponBehavior::fireSnd);
  r.field("meleeSnd", &WeaponBehavior::meleeSnd);
  r.field("fireVol", &WeaponBehavior::fireVol);
  r.field("reloadSnd", &WeaponBehavior::reloadSnd);
  r.field("reloadLastSnd", &WeaponBehavior::reloadLastSnd);
  r.field("noammoSnd", &WeaponBehavior::noammoSnd);
  r.field("readySnd", &WeaponBehavior::readySnd);
  r.field("pullSnd", &WeaponBehavior::pullSnd);
  r.field("blockSound", &WeaponBehavior::blockSound);
  r.field("miniGunStartSound", &WeaponBehavior::miniGunStartSound);
  r.field("nextFireTime", &WeaponBehavior::nextFireTime, FieldRuntime);
  r.field("schedulingTime", &WeaponBehavior::schedulingTime);
  r.field("lastFireTime", &WeaponBehavior::lastFireTime, FieldRuntime);
  // Data can set this, but the value gives way to the fire rate once the weapon is selected, so a
  // loaded value counts only until then.
  r.field("firingPauseMinimumTime", &WeaponBehavior::firingPauseMinimumTime);
  r.field("autoFireAsource1", &WeaponBehavior::autoFireAsource1, FieldRuntime);
  r.field("autoFireAsource2", &WeaponBehavior::autoFireAsource2, FieldRuntime);
  r.field("curAutofireAsource", &WeaponBehavior::curAutofireAsource, FieldRuntime);
  r.field("firePitch", &WeaponBehavior::firePitch, FieldRuntime);
  r.field("time", &WeaponBehavior::time, FieldRuntime);
  r.field("oldTime", &WeaponBehavior::oldTime, FieldRuntime);
  r.field("oldTimeChecked", &WeaponBehavior::oldTimeChecked, FieldRuntime);
  r.field("audioDisabled", &WeaponBehavior::audioDisabled, FieldRuntime);
  r.field("useLight", &WeaponBehavior::useLight);
  r.field("lightBaseObj", &WeaponBehavior::lightBaseObj);
  r.field("flipLightFacing", &WeaponBehavior::flipLightFacing);
  r.field("lightOnState", &WeaponBehavior::lightOnState, FieldRuntime);
  r.field("useZoomSwitch", &WeaponBehavior::useZoomSwitch);
  r.field("lightOn", &WeaponBehavior::lightOn);
  r.field("lightConeMesh", &WeaponBehavior::lightConeMesh);
  r.field("spot", &WeaponBehavior::spot);
  r.field("point", &WeaponBehavior::point);
  r.field("pointRange2Cam", &WeaponBehavior::pointRange2Cam);
  r.field("pointRange1Cam", &WeaponBehavior::pointRange1Cam);
  // Loaded together with waitTime, so a template that sets it changes where the count begins.
  r.field("startShootTime", &WeaponBehavior::startShootTime);
  r.field("waitTime", &WeaponBehavior::waitTime);
  r.field("slowMoActivated", &WeaponBehavior::slowMoActivated, FieldRuntime);
  // From here on methods are bound, not fields. A method missing from this list still works for
  // C++ callers but cannot be found by name.
  r.method("InitializeWeapon", &WeaponBehavior::InitializeWeapon);
  r.method("CancelWeaponPull", &WeaponBehavior::CancelWeaponPull);
  r.method("CheckForReload", &WeaponBehavior::CheckForReload);
  r.method("Fire", &WeaponBehavior::Fire);
  r.method("WeaponKick", &WeaponBehavior::WeaponKick);
  r.method("TurnOffMiniGunStartSound", &WeaponBehavior::TurnOffMiniGunStartSound);
  // Sequences are bound in the same way as plain methods. RaycastSystem shows the use of such a
  // name: it passes one to startSequence() together with the sequence itself.
  r.method("FireOneShot", &WeaponBehavior::FireOneShot);
  r.method("Reload", &WeaponBehavior::Reload);
  r.method("MuzzFlash", &WeaponBehavior::MuzzFlash);
  r.method("BarrelSmoke", &WeaponBehavior::BarrelSmoke);
  // EmitTracers() is declared between BarrelSmoke() and this one but is not bound, so it can be
  // started from C++ only.
  r.method("SpawnShell", &WeaponBehavior::SpawnShell);
  r.method("MiniMachineFire", &WeaponBehavior::MiniMachineFire);
}

}  // namespace fl
