#pragma once
// Camera helpers of the cutscenes, the menus and the third-person views: two shakes (a drifting
// hand-held camera, and smooth noise on position and rotation), two follow cameras and four
// look-at scripts. Each works on the object it is attached to.
#include "platform/engine.h"

namespace fl {

// A hand-held camera: it eases toward a rest point that wanders by a random step every 0.5 s
// while `shakeDuration` lasts, and sits on the rest point once it has run out. A shot's scene
// events hand it over at the end: DisableAnimator (look at the old parent), then 3.5 s later
// RemoveParent, then 2 s later DisableObj.
class CameraShake : public Script {
  FL_OBJECT(CameraShake, Script)
 public:
  static constexpr double WanderPeriod = 0.5, RemoveParentDelay = 3.5, DisableDelay = 2.0;
  Ref<Transform> camTransform;
  float shakeDuration = 0;
  float shakeAmount = 0.7f;
  float decreaseFactor = 1;
  Vec3 originalPos{0};
  Ref<Transform> lookAtTarget;
  bool lookAt = false;

  void onCreate() override;
  void onEnable() override;
  void onFrame() override;
  void RandomPoint();
  void DisableAnimator();
  void RemoveParent();
  void DisableObj();
};

enum class NoiseType { None = 0, Position = 1, Rotation = 2, Dual = 3 };
template <>
struct EnumNames<NoiseType> {
  static constexpr std::array<const char*, 4> names{"None", "Position", "Rotation", "Dual"};
};

// Continuous smooth noise on the local position and rotation around where the object started.
class ShakeCam : public Script {
  FL_OBJECT(ShakeCam, Script)
 public:
  float positionShakeSpeed = 0.1f;
  Vec3 positionShakeRange{0.1f, 0.1f, 0.1f};
  float rotationShakeSpeed = 0.1f;
  Vec3 rotationShakeRange{4, 4, 4};
  NoiseType noiseType = NoiseType::Dual;  // which noise (a component's "type" in files is its class)
  Vec3 position{0};
  Quat initialRotation{1, 0, 0, 0};
  Quat rotationQuat{1, 0, 0, 0};

  void onFirstFrame() override;
  void onFrame() override;
  void ShakePosition();
  void ShakeRotation();
};

// Behind and above a target, turning after its yaw and height with damping.
class Tps_CameraFollow : public Script {
  FL_OBJECT(Tps_CameraFollow, Script)
 public:
  Ref<Transform> target;
  float distance = 10;
  float height = 5;
  float rotationDamping = 3;
  float heightDamping = 2;
  void onLateFrame() override;
};

// Keeps the offset it started with from the player, looking at the player.
class AnimPlayerFollowCam : public Script {
  FL_OBJECT(AnimPlayerFollowCam, Script)
 public:
  Ref<Transform> player;
  Vec3 offset{0};
  void onFirstFrame() override;
  void onLateFrame() override;
};

class camfov : public Script {
  FL_OBJECT(camfov, Script)
 public:
  Ref<Transform> target;
  void onFrame() override;
};

class Cam3Script : public Script {
  FL_OBJECT(Cam3Script, Script)
 public:
  Ref<Transform> target;
  void onLateFrame() override;
};

class LookAtPlan : public Script {
  FL_OBJECT(LookAtPlan, Script)
 public:
  Ref<SceneObject> plan;
  void onFrame() override;
};

class lootAtSoldier : public Script {
  FL_OBJECT(lootAtSoldier, Script)
 public:
  Ref<Transform> soldier;
  void onFrame() override;
};

}  // namespace fl
