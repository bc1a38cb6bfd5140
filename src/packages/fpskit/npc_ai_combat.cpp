// The soldier's gun: reaction, bursts, spread, the shot's ray and what it does to the player.
#include <cmath>

#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"

namespace fl {

namespace {

// A direction thrown off `dir` by at most `degrees`, evenly over the cone's disc.
Vec3 scatter(const Vec3& dir, float degrees, Random& random) {
  // Drawn before the test for no spread, so a shot without spread uses up the same draw and later
  // random results in a seeded run stay in step.
  const Vec2 disc = random.insideUnitCircle();
  if (degrees <= 0) return dir;
  // The cross product with up shrinks to nothing as the aim nears vertical, so past 0.99 the
  // forward axis stands in.
  const Vec3 side = normalizeSafe(glm::cross(std::fabs(dir.y) > 0.99f ? forward : up, dir));
  const Vec3 lift = glm::cross(dir, side);
  // The tangent turns the angle into a disc radius one unit ahead: 2.5 degrees gives about 0.044.
  // The cap at 89 keeps clear of 90, where the tangent has no limit.
  const float reach = std::tan(std::min(degrees, 89.0f) * degToRad);
  return normalizeSafe(dir + (side * disc.x + lift * disc.y) * reach);
}

}  // namespace

void NpcAi::fight(double now) {
  if (!muzzle) return;  // unarmed
  if (reloading) {
    if (now < reloadDoneTime_) return;
    reloading = false;
    bulletsLeft = bulletsPerClip;
  }
  if (bulletsLeft <= 0) {
    reloading = true;
    reloadDoneTime_ = now + reloadTime;
    burstLeft_ = 0;
    if (AudioSource* s = gunAudio.get(); s && reloadSnd) s->playOneShot(reloadSnd, 1);
    return;
  }
  // Fire only at a player seen long enough to react to, and roughly faced.
  if (!canSee || !targetAlive() || now - sightSince < reactionTime || facingError() > aimTolerance) {
    // A broken-off burst is forgotten, not resumed, but nextShotTime_ stays, so losing sight does
    // not shorten the pause.
    burstLeft_ = 0;
    return;
  }
  if (now < nextShotTime_) return;
  if (burstLeft_ <= 0) burstLeft_ = burstShots + device().random.range(0, std::max(randomShots, 0));
  fireShot(now);
  // With the defaults, a burst of 3 fires at 0, 0.12 and 0.24 seconds, and the next may start at
  // 1.34. If the magazine empties midway, the next call starts a reload and drops the rest.
  if (--burstLeft_ > 0) nextShotTime_ = now + fireRate;
  else nextShotTime_ = now + burstPause;
}

void NpcAi::fireShot(double now) {
  Random& random = device().random;
  const Vec3 from = muzzlePoint();
  const Vec3 aim = normalizeSafe(targetChest() - from);
  const Vec3 dir = scatter(aim, spread, random);
  --bulletsLeft;
  ++shotsFired;
  if (firstShotTime < 0) firstShotTime = now;
  Hit h;
  if (Physics::raycast(from, dir, h, fireRange, shotMask, QueryTriggers::Ignore)) {
    SceneObject* o = h.gameObject();
    const int layer = o ? o->layer() : -1;
    if (layer == Layers::Player || layer == Layers::PlayerLean) {
      PlayerController* pc = o->getComponentInParent<PlayerController>();
      // A collider on a player layer need not sit below the controller, so the target's own
      // controller is the fallback.
      if (!pc) pc = targetPlayer();
      if (pc) {
        ++shotsHit;
        pc->ApplyDamage(random.range(damage, damage * 1.5f), &transform(), false);
      }
    } else if (Rigidbody* body = h.rigidbody.get(); body && body->useGravity()) {
      body->addForceAtPosition(dir * 2.0f, h.point, ForceMode::Impulse);
    }
  }
  if (AudioSource* s = gunAudio.get(); s && fireSnd) {
    s->setPitch(random.range(fireFxRandPitch, 1.0f));
    s->playOneShot(fireSnd, 0.8f);
  }
  if (Renderer* f = muzzleFlash.get()) {
    f->setEnabled(true);
    flashOffTime_ = now + flashTime;
  }
}

void NpcAi::endFlash(double now) {
  // A negative time means no flash is waiting to be hidden.
  if (flashOffTime_ < 0 || now < flashOffTime_) return;
  flashOffTime_ = -1;
  if (Renderer* f = muzzleFlash.get()) f->setEnabled(false);
}

}  // namespace fl
