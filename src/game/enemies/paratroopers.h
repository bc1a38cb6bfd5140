#pragma once
// Parachute drops. `ParatrooperController` plays a trooper's jump: he waits in the transport, runs
// down the cargo bay, dives out, falls and opens his parachute ("CurrentState" 1, 2, 3).
// `ParaOpen` plays the parachute-opening shot with its own cameras ("CurrentAnim" 1).
// `ParatrooperEnemies` turns a descending enemy into a fighting soldier at his first touch.
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

class DivePose;

class ParatrooperController : public Script {
  FL_OBJECT(ParatrooperController, Script)
 public:
  static Ref<ParatrooperController> instance;

  float idleTimer = 2, runTimer = 3;
  float runningSpeed = 4, jumpingSpeed = 6, landingSpeed = 3;
  bool isRunning = false, isJumping = false;
  bool isFlying = false;  // the scene may set it; the jump never does
  Ref<Animator> charAnim;
  Ref<Rigidbody> rb;
  Ref<DivePose> diveBiped;
  Ref<SceneObject> parachuateObj, dummyTrooper, cutScene;
  Ref<SceneObject> footStepsSound, c130Sound, c130Interior, skySound, parachuateSound;

  static constexpr float DiveSeconds = 8;
  static constexpr float CanopySeconds = 4;
  static constexpr float GlideDrag = 3;

  void onCreate() override;
  void onFirstFrame() override;
  void onPhysicsStep() override;
  Sequence StateChanger();
};

class ParaOpen : public Script {
  FL_OBJECT(ParaOpen, Script)
 public:
  static Ref<ParaOpen> instance;

  float flyTimer = 3, camTiming = 2;
  bool isFlying = true;
  int landingSpeed = 2;
  Ref<Animator> charAnim;
  Ref<SceneObject> trooper, parachuate, paraCam, paraCam1, paraCam2, cutScene1, parachuateSound;
  Ref<Rigidbody> rb;

  // The heading the trooper turns to as the canopy opens: 116 radians, as the rig was made.
  static constexpr float CanopyHeadingRadians = 116;

  void onCreate() override;
  void onFirstFrame() override;
  void onPhysicsStep() override;
  Sequence StateChanger();
};

class ParatrooperEnemies : public Script {
  FL_OBJECT(ParatrooperEnemies, Script)
 public:
  Ref<SceneObject> paratrooperSoldier;  // the descending figure
  Ref<SceneObject> gunSoldier;          // the fighting soldier, inactive until the landing
  bool spawned = false;

  void onCollisionEnter(const Collision& c) override;
};

// Switches off the audio source on an object, if both are there.
void silence(const Ref<SceneObject>& holder);

}  // namespace fl
