/*
 * Sets up a soldier, resets it whenever it is enabled and runs its frame in a fixed order: refresh
 * what is known of the target, then perceive, move, turn, fight and end the muzzle flash. The
 * target's controller and movement components are cached when the target changes, and the aiming
 * helpers read them to follow the player's stance. The helpers also have answers for a missing
 * target, eye or muzzle.
 */
#include "packages/fpskit/npc_ai.h"

#include <cmath>

#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"

namespace fl {

FL_REGISTER(NpcOrders) {
  r.field("holdPosition", &NpcOrders::holdPosition);
  r.field("takeCover", &NpcOrders::takeCover);
  r.field("coverPoints", &NpcOrders::coverPoints);
  r.field("huntsPlayer", &NpcOrders::huntsPlayer);
}

FL_REGISTER(NpcAi) {
  r.field("characterDamage", &NpcAi::characterDamage);
  r.field("playerWeapons", &NpcAi::playerWeapons);
  r.field("target", &NpcAi::target);
  r.field("agent", &NpcAi::agent);
  r.field("eyes", &NpcAi::eyes);
  r.field("muzzle", &NpcAi::muzzle);
  r.field("gunAudio", &NpcAi::gunAudio);
  r.field("muzzleFlash", &NpcAi::muzzleFlash);
  r.field("holdPosition", &NpcAi::holdPosition);
  r.field("takeCover", &NpcAi::takeCover);
  r.field("coverPoints", &NpcAi::coverPoints);
  r.field("coverPatience", &NpcAi::coverPatience);
  r.field("huntsPlayer", &NpcAi::huntsPlayer);
  r.field("sightRange", &NpcAi::sightRange);
  r.field("fieldOfView", &NpcAi::fieldOfView);
  r.field("eyeHeight", &NpcAi::eyeHeight);
  r.field("sightInterval", &NpcAi::sightInterval);
  r.field("sightMask", &NpcAi::sightMask);
  r.field("engageRange", &NpcAi::engageRange);
  r.field("repathInterval", &NpcAi::repathInterval);
  r.field("turnSpeed", &NpcAi::turnSpeed);
  r.field("reactionTime", &NpcAi::reactionTime);
  r.field("aimTolerance", &NpcAi::aimTolerance);
  r.field("fireRange", &NpcAi::fireRange);
  r.field("damage", &NpcAi::damage);
  r.field("fireRate", &NpcAi::fireRate);
  r.field("burstShots", &NpcAi::burstShots);
  r.field("randomShots", &NpcAi::randomShots);
  r.field("burstPause", &NpcAi::burstPause);
  r.field("spread", &NpcAi::spread);
  r.field("bulletsPerClip", &NpcAi::bulletsPerClip);
  r.field("reloadTime", &NpcAi::reloadTime);
  r.field("flashTime", &NpcAi::flashTime);
  r.field("fireFxRandPitch", &NpcAi::fireFxRandPitch);
  r.field("shotMask", &NpcAi::shotMask);
  r.field("fireSnd", &NpcAi::fireSnd);
  r.field("reloadSnd", &NpcAi::reloadSnd);
  r.field("state", &NpcAi::state, FieldRuntime);
  r.field("aware", &NpcAi::aware, FieldRuntime);
  r.field("canSee", &NpcAi::canSee, FieldRuntime);
  r.field("coverIndex", &NpcAi::coverIndex, FieldRuntime);
  r.field("bulletsLeft", &NpcAi::bulletsLeft, FieldRuntime);
  r.field("reloading", &NpcAi::reloading, FieldRuntime);
  r.field("shotsFired", &NpcAi::shotsFired, FieldRuntime);
  r.field("shotsHit", &NpcAi::shotsHit, FieldRuntime);
}

void NpcAi::onCreate() {
  if (!characterDamage) characterDamage = getComponent<NpcDamage>();
  if (!agent) agent = getComponent<NavMeshAgent>();
  if (!gunAudio && muzzle) gunAudio = muzzle->gameObject().getComponent<AudioSource>();
  // Orders found on this object or below it replace the soldier's own four values.
  if (NpcOrders* o = getComponentInChildren<NpcOrders>(true)) {
    holdPosition = o->holdPosition;
    takeCover = o->takeCover;
    coverPoints = o->coverPoints;
    huntsPlayer = o->huntsPlayer;
  }
}

// A soldier may be put away and enabled again, so it starts over with a full clip, no cover
// chosen, no burst under way and timers counted from now. The shot counters are not reset here.
void NpcAi::onEnable() {
  const double now = Time::time();
  state = NpcAiState::Idle;
  aware = false;
  canSee = false;
  coverIndex = -1;
  reloading = false;
  bulletsLeft = bulletsPerClip;
  burstLeft_ = 0;
  hasDestination_ = false;
  coverAbandoned_ = false;
  nextShotTime_ = now;
  nextRepathTime_ = now;
  // Soldiers released together do not all look in the same frame.
  nextSightTime_ = now + device().random.range(0.0f, std::max(sightInterval, 0.0f));
  if (NavMeshAgent* a = agent.get()) {
    a->updateRotation = false;  // the soldier turns itself: toward the player while it fights
    a->setEnabled(true);
  }
  if (Renderer* f = muzzleFlash.get()) f->setEnabled(false);
  // On the first enabling the target may still be empty; onFirstFrame then repeats this step once
  // it has filled the target in.
  if (huntsPlayer && target) {
    aware = true;
    lastSeenPos = target->transform().position();
  }
}

// Awareness, reload and cover state are left as they are, since onEnable resets them.
void NpcAi::onDisable() {
  // Dead or put away: it stops where it is and its gun falls silent.
  if (NavMeshAgent* a = agent.get()) a->setEnabled(false);
  if (Renderer* f = muzzleFlash.get()) f->setEnabled(false);
  canSee = false;
  state = NpcAiState::Idle;
}

void NpcAi::onFirstFrame() {
  if (PlayerController* pc = PlayerController::instance.get()) {
    // Weapons and target already assigned are kept; the player is only the default.
    if (!playerWeapons) playerWeapons = pc->inventory;
    if (!target) target = &pc->gameObject();
  }
  if (huntsPlayer && target) {
    aware = true;
    lastSeenPos = target->transform().position();
  }
}

void NpcAi::onFrame() {
  const double now = Time::time();
  const float dt = Time::deltaTime();
  if (dt <= 0) return;  // paused: nothing moves, nothing fires
  // Has to come first, so that the later steps don't read components of a previous target.
  knowTarget();
  perceive(now);
  move(now);
  turn(dt);
  fight(now);
  endFlash(now);
}

void NpcAi::knowTarget() {
  SceneObject* t = target.get();
  // Comparing the object spares two component lookups per frame. When the target changes or
  // vanishes, both cached references are replaced together.
  if (t == knownTarget_.get()) return;  // handles of a destroyed target read empty too
  knownTarget_ = t;
  targetController_ = t ? t->getComponent<PlayerController>() : nullptr;
  targetMovement_ = t ? t->getComponent<MovementController>() : nullptr;
}

// Testing the target as well gives null at once if it has gone since the last knowTarget.
PlayerController* NpcAi::targetPlayer() const { return target ? targetController_.get() : nullptr; }

// A switched-off target counts as not alive. One without a player controller counts as alive for
// as long as it is active.
bool NpcAi::targetAlive() const {
  SceneObject* t = target.get();
  if (!t || !t->activeInHierarchy()) return false;
  PlayerController* pc = targetPlayer();
  return !pc || !pc->dead;
}

Vec3 NpcAi::eyePoint() const {
  if (Transform* e = eyes.get()) return e->position();
  return transform().position() + up * eyeHeight;
}

Vec3 NpcAi::muzzlePoint() const {
  if (Transform* m = muzzle.get()) return m->position();
  return eyePoint();
}

// The player's camera height follows his stance, so a crouching player shows less of himself.
Vec3 NpcAi::targetHead() const {
  SceneObject* t = target.get();
  // Without a target this is the world origin, not a usable aim point, so the target has to be
  // checked first.
  if (!t) return Vec3(0);
  float h = 1.6f;
  // Standing gives 1.65 - 0.05 = 1.6, the same as the fallback; crouched gives 0.95 and prone
  // 0.35.
  if (MovementController* m = targetMovement_.get()) h = m->midPos - 0.05f;
  return t->transform().position() + up * h;
}

Vec3 NpcAi::targetChest() const {
  SceneObject* t = target.get();
  if (!t) return Vec3(0);
  float h = 1.25f;
  // Three quarters of the camera height: about 1.24 standing, 0.75 crouched and 0.3 prone.
  if (MovementController* m = targetMovement_.get()) h = m->midPos * 0.75f;
  return t->transform().position() + up * h;
}

float NpcAi::facingError() const {
  SceneObject* t = target.get();
  // The largest possible error, so a target that is missing doesn't pass for one already faced.
  if (!t) return 180;
  Vec3 to = t->transform().position() - transform().position();
  // Heights are dropped, so the error is about turning alone. A target straight above or below has
  // no level direction and counts as faced.
  to.y = 0;
  Vec3 f = transform().forward();
  f.y = 0;
  if (glm::length(to) < 1e-4f || glm::length(f) < 1e-4f) return 0;
  return std::fabs(signedAngle(f, to, up));
}

}  // namespace fl
