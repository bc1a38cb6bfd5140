#pragma once
// The kill cameras.
//
// `ActionBullet` is the final-kill shot: a player's weapon creates it for a long shot on a
// mission's last enemy, with time stopped, and tells it what to fly to. The bullet rig's own scene
// event calls `EnableCam`, which shows the follow camera and lets time crawl; the bullet flies to
// the body part, kills with one hit there and gives time back.
//
// `bulletAction` is a scripted bullet camera placed in a scene: it flies to its target with its own
// sounds, slows to a crawl over its last 2 units, raises the class-wide `onReached` once when it
// arrives, and swings its camera toward `EndPosition` before removing itself.
#include <functional>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

namespace fl {

class PlayerController;

class ActionBullet : public Script {
  FL_OBJECT(ActionBullet, Script)
 public:
  Ref<Transform> target;  // the body part hit
  Vec3 directionArg{0};   // the force direction of the shot
  Vec3 Camera{0};         // where the camera stood
  Ref<Transform> player;  // the weapon
  Ref<SceneObject> followCam;
  Ref<SceneObject> child1, child2;  // parts of the rig left behind in flight
  float bulletSpeed = 20;
  int a = 0, b = 0;  // child2 and child1 have been left behind

  static constexpr float ArrivalDistance = 0.5f;
  static constexpr float KillDamage = 2000;
  static constexpr float BulletTimeScale = 0.002f;
  static constexpr float FollowCamLinger = 3;

  void onFirstFrame() override;
  void onFrame() override;
  // Shows the follow camera and lets the frozen bullet start moving.
  void EnableCam();

 private:
  void arrive();
  bool arrived_ = false;
};

class bulletAction : public Script {
  FL_OBJECT(bulletAction, Script)
 public:
  // What a listener of onReached is: no arguments, no result.
  using reached = std::function<void()>;
  // A class-wide list of listeners shared by every bullet. A listener is added under an owner and
  // removed by it; raising walks a copy, so a listener may come or go while it is told.
  struct Notification {
    struct Entry {
      const void* owner;
      reached fn;
    };
    std::vector<Entry> listeners;
    void add(const void* owner, reached fn) { listeners.push_back({owner, std::move(fn)}); }
    void remove(const void* owner);
    bool empty() const { return listeners.empty(); }
    void raise() const;
  };
  static Notification onReached;

  Ref<SceneObject> target;
  float speed = 10;
  bool ft = false;  // arrived
  bool IsStartAction = false;
  Vec3 TargetOffset{0};
  Ref<AudioSource> _audioSource;
  AudioClip BulletTravelingSound, BulletHitSound, FireSound;
  Ref<Transform> EndPosition;
  Ref<PlayerController> _fpsPlayer;
  bool isReachcamera = false;
  float distance = 0;
  bool inlastSlow = false;

  static constexpr float ReachDistance = 0.02f;
  static constexpr float SlowDistance = 2;
  static constexpr float SlowShare = 0.05f;

  void onFirstFrame() override;
  void onFrame() override;
  Sequence SetStartAction();
  Sequence SetEndCam();
  void LookAtTarget();

 private:
  Transform* bulletChild() const;  // the bullet model
  Transform* cameraChild() const;  // the camera
};

}  // namespace fl
