/*
 * Flies two kinds of bullet to a target and runs the camera and time effects around the hit.
 * ActionBullet moves each frame until it is within ArrivalDistance, then arrive() deals the
 * damage, frees the follow camera and restores the time scale. bulletAction slows itself and the
 * player's bulletTimeSpeed near its target, then stops, raises the shared onReached list and
 * leaves the ending to SetEndCam(). Follow cameras join that list when enabled and leave it when
 * disabled.
 */
#include "game/feedback/action_bullet.h"

#include <algorithm>
#include <sstream>

#include "game/feedback/story_report.h"
#include "game/weapons/location_damage.h"
#include "packages/camerapath/smooth_follow.h"
#include "packages/fpskit/player_controller.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/render.h"

namespace fl {

bulletAction::Notification bulletAction::onReached;

FL_REGISTER(ActionBullet) {
  r.field("target", &ActionBullet::target);
  r.field("directionArg", &ActionBullet::directionArg);
  r.field("Camera", &ActionBullet::Camera);
  r.field("player", &ActionBullet::player);
  r.field("followCam", &ActionBullet::followCam);
  r.field("child1", &ActionBullet::child1);
  r.field("child2", &ActionBullet::child2);
  r.field("bulletSpeed", &ActionBullet::bulletSpeed);
  r.field("a", &ActionBullet::a, FieldRuntime);
  r.field("b", &ActionBullet::b, FieldRuntime);
  r.method("EnableCam", &ActionBullet::EnableCam);
}

FL_REGISTER(bulletAction) {
  r.field("target", &bulletAction::target);
  r.field("speed", &bulletAction::speed);
  r.field("BulletTravelingSound", &bulletAction::BulletTravelingSound);
  r.field("BulletHitSound", &bulletAction::BulletHitSound);
  r.field("FireSound", &bulletAction::FireSound);
  r.field("EndPosition", &bulletAction::EndPosition);
  r.field("ft", &bulletAction::ft, FieldRuntime);
  r.field("IsStartAction", &bulletAction::IsStartAction, FieldRuntime);
  r.field("TargetOffset", &bulletAction::TargetOffset, FieldRuntime);
  r.field("_audioSource", &bulletAction::_audioSource, FieldRuntime);
  r.field("_fpsPlayer", &bulletAction::_fpsPlayer, FieldRuntime);
  r.field("isReachcamera", &bulletAction::isReachcamera, FieldRuntime);
  r.field("distance", &bulletAction::distance, FieldRuntime);
  r.field("inlastSlow", &bulletAction::inlastSlow, FieldRuntime);
  r.method("SetStartAction", &bulletAction::SetStartAction);
  r.method("SetEndCam", &bulletAction::SetEndCam);
  r.method("LookAtTarget", &bulletAction::LookAtTarget);
}

namespace {

void logTimeScale() {
  std::ostringstream s;
  s << "Time " << Time::timeScale();
  Log::info(s.str());
}

// Follow cameras widen the shot when a scripted bullet arrives, for as long as they are enabled.
const bool followCamerasListen = [] {
  // This runs during static initialisation, for its side effect of installing the hooks. Removing
  // before adding keeps a camera enabled twice from being told twice. The listener holds a Ref and
  // tests it, because raise() can still call it after the camera has left.
  SmoothFollow::enableHook() = [](SmoothFollow& cam) {
    bulletAction::onReached.remove(&cam);
    bulletAction::onReached.add(&cam, [ref = Ref<SmoothFollow>(&cam)] {
      if (SmoothFollow* c = ref.get()) c->BackOff(15, 10);
    });
  };
  SmoothFollow::disableHook() = [](SmoothFollow& cam) { bulletAction::onReached.remove(&cam); };
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------------------------
// The final-kill bullet

void ActionBullet::onFirstFrame() {
  logTimeScale();
  StoryReport::killcam("start");
}

void ActionBullet::EnableCam() {
  if (SceneObject* cam = followCam.get()) cam->setActive(true);
  // World time stays at this scale until arrive() or the lost-target branch of onFrame() sets it
  // back to 1.
  Time::setTimeScale(BulletTimeScale);
}

void ActionBullet::onFrame() {
  // Once this is set, later frames neither move the bullet nor deal the hit again.
  if (arrived_) return;
  Transform* goal = target.get();
  if (!goal) {
    // The enemy went some other way: nothing left to fly to, so give the world its time back.
    arrived_ = true;
    Time::setTimeScale(1);
    StoryReport::killcam("end");
    destroy(&gameObject());
    return;
  }
  Transform& me = transform();
  const float d = glm::distance(me.position(), goal->position());
  // Without a player the distance counts as 0, so both rig parts stay attached.
  const float p = player ? glm::distance(player->position(), me.position()) : 0.0f;
  // Tested before the move, so a bullet that reaches its goal this frame arrives on the next one.
  if (d <= ArrivalDistance) {
    arrive();
    return;
  }
  logTimeScale();
  me.setPosition(moveTowards(me.position(), goal->position(), bulletSpeed * Time::deltaTime()));
  me.lookAt(goal->position());
  // child2 is let go on a frame that finds the bullet between 11 and 13 units out, while child1
  // below needs only more than 15. The flags a and b make each release happen once.
  if (p > 11 && p < 13 && a == 0) {
    if (SceneObject* c = child2.get()) c->transform().setParent(nullptr);
    a = 1;
  }
  if (p > 15 && b == 0) {
    if (SceneObject* c = child1.get()) c->transform().setParent(nullptr);
    b = 1;
  }
}

// Relies on a live target: it is dereferenced without a test because onFrame(), the only caller,
// has just checked it.
void ActionBullet::arrive() {
  arrived_ = true;
  if (LocationDamage* part = target->gameObject().getComponent<LocationDamage>())
    part->ApplyDamage(KillDamage, directionArg, Camera, player.get(), true, false);
  // The camera is detached before the bullet is destroyed, so it can outlast the bullet by
  // FollowCamLinger seconds.
  if (SceneObject* cam = followCam.get()) {
    cam->transform().setParent(nullptr);
    cam->setActive(true);
    destroy(cam, FollowCamLinger);
  }
  destroy(&gameObject());
  Time::setTimeScale(1);
  StoryReport::killcam("end");
}

// ---------------------------------------------------------------------------------------------
// The scripted bullet camera

void bulletAction::Notification::remove(const void* owner) {
  std::erase_if(listeners, [owner](const Entry& e) { return e.owner == owner; });
}

void bulletAction::Notification::raise() const {
  if (listeners.empty()) return;
  // A listener removed during the round is still told this once, and one added during it waits for
  // the next raise.
  const std::vector<Entry> copy = listeners;
  for (const Entry& e : copy)
    if (e.fn) e.fn();
}

// The rig depends on child order: the model must come first and the camera second.
Transform* bulletAction::bulletChild() const { return transform().child(0); }
Transform* bulletAction::cameraChild() const { return transform().child(1); }

void bulletAction::onFirstFrame() {
  // The sequence may start before _audioSource is set below, because it waits a second before
  // reading it.
  startSequence("SetStartAction", SetStartAction());
  _audioSource = getComponent<AudioSource>();
  if (AudioSource* src = _audioSource.get()) {
    src->setClip(FireSound);
    src->play();
  }
  if (SceneObject* t = target.get()) {
    TargetOffset = t->transform().position() + up * 5.0f;
    // The target's own model gives way to the bullet rig's.
    if (MeshRenderer* mr = t->getComponent<MeshRenderer>()) {
      mr->setEnabled(false);
      if (Transform* first = t->transform().child(0)) first->gameObject().setActive(false);
    }
  }
  _fpsPlayer = PlayerController::instance;
}

Sequence bulletAction::SetStartAction() {
  // Real time, so a slowed or stopped world does not delay the start.
  co_await waitRealtime(1);
  IsStartAction = true;
  if (AudioSource* src = _audioSource.get()) {
    src->setClip(BulletTravelingSound);
    src->play();
  }
}

void bulletAction::onFrame() {
  PlayerController* pc = _fpsPlayer.get();
  if (SceneObject* t = target.get()) {
    Transform& me = transform();
    const Vec3 goal = t->transform().position();
    if (!isReachcamera) {
      // The slow share comes from the flag the previous frame set: speed 10 becomes 0.5 units per
      // second from the frame after the bullet gets within SlowDistance.
      const float step = speed * Time::deltaTime() * (inlastSlow ? SlowShare : 1.0f);
      me.setPosition(moveTowards(me.position(), goal, step));
    }
    distance = glm::distance(me.position(), goal);
    // ft lets the arrival branch run once, and isReachcamera then holds the bullet where it is.
    if (!ft) {
      if (distance <= ReachDistance) {
        inlastSlow = false;
        onReached.raise();
        ft = true;
        startSequence("SetEndCam", SetEndCam());
        isReachcamera = true;
        if (Transform* cam = cameraChild())
          if (Animator* anim = cam->gameObject().getComponent<Animator>()) anim->setEnabled(false);
        if (Transform* model = bulletChild()) model->gameObject().setActive(false);
      } else if (distance <= SlowDistance) {
        if (Transform* model = bulletChild())
          if (Animator* anim = model->gameObject().getComponent<Animator>()) anim->speed = SlowShare;
        inlastSlow = true;
        // Moves a quarter of the way to 0.013 each frame: from 1 to about 0.753, then about 0.568.
        // The sound fades by 15 percent a frame in the same way, from 1 to 0.85 to 0.7225. Both go
        // by frames, not by time.
        if (pc) pc->bulletTimeSpeed += (0.013f - pc->bulletTimeSpeed) * 0.25f;
        if (AudioSource* src = _audioSource.get()) src->setVolume(src->volume() - src->volume() * 0.15f);
      }
    }
  }
  // Kept outside the target test, so that LookAtTarget() still runs, and removes the rig, when the
  // target disappears after arrival.
  if (isReachcamera) {
    if (Transform* cam = cameraChild(); cam && EndPosition)
      cam->setPosition(lerp(cam->position(), EndPosition->position(), 0.01f));
    LookAtTarget();
  }
  // Recovers quickly, closing 70 percent of the gap to 0.78 each frame: from 0.013 to about 0.55,
  // then about 0.71.
  if (ft && pc) pc->bulletTimeSpeed += (0.78f - pc->bulletTimeSpeed) * 0.7f;
}

Sequence bulletAction::SetEndCam() {
  co_await waitRealtime(0.3f);
  if (AudioSource* src = _audioSource.get()) {
    // The approach faded this source, so full volume is restored before the hit sound.
    src->setVolume(1);
    src->playOneShot(BulletHitSound);
  }
  if (TrailRenderer* trail = getComponent<TrailRenderer>()) trail->setEnabled(false);
  // The rig goes about 1.8 s of real time after arrival, which is all the time the camera has for
  // its swing.
  co_await waitRealtime(1.5f);
  destroy(&gameObject());
}

void bulletAction::LookAtTarget() {
  SceneObject* t = target.get();
  if (!t) {
    destroy(&gameObject());
    return;
  }
  if (Transform* cam = cameraChild()) cam->lookAt(t->transform().position());
}

}  // namespace fl
