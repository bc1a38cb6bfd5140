/*
 * Runs one soldier's loop of looking, deciding, walking and shooting. Perceive picks the target at
 * intervals, while onFrame turns that into a state in decide, a destination in move and shots in
 * aimAndFire. The order matters: move relies on the captain that decide found in the same frame,
 * and aimAndFire acts only in the Engage state, where hold has stopped the agent from turning the
 * body. Cover points are shared between soldiers through their occupant field, so a claimed point
 * has to be released through leaveCover.
 */
#include "packages/tacticalai/soldier_brain.h"

#include <cmath>
#include <cstdio>

#include "packages/tacticalai/soldier_gun.h"
#include "packages/tacticalai/soldier_health.h"
#include "packages/tacticalai/squad.h"
#include "packages/tacticalai/tactical_casts.h"

namespace fl {

std::function<void(SoldierBrain&)> SoldierBrain::frameHook;

FL_REGISTER(SoldierBrain) {
  r.field("eyeHeight", &SoldierBrain::eyeHeight);
  r.field("sightRange", &SoldierBrain::sightRange);
  r.field("sightMask", &SoldierBrain::sightMask);
  r.field("reactionTime", &SoldierBrain::reactionTime);
  r.field("aimSpread", &SoldierBrain::aimSpread);
  r.field("turnSpeed", &SoldierBrain::turnSpeed);
  r.field("engageRange", &SoldierBrain::engageRange);
  r.field("perceptionPeriod", &SoldierBrain::perceptionPeriod);
  r.field("coverSearchRadius", &SoldierBrain::coverSearchRadius);
  r.field("repathDistance", &SoldierBrain::repathDistance);
  r.field("stuckTime", &SoldierBrain::stuckTime);
  r.field("state", &SoldierBrain::state, FieldRuntime);
  r.field("target", &SoldierBrain::target, FieldRuntime);
  r.field("targetVisible", &SoldierBrain::targetVisible, FieldRuntime);
  r.method("Perceive", &SoldierBrain::Perceive);
}

namespace {
// Yaw in degrees with 0 along +z and 90 along +x.
float yawOf(const Vec3& d) { return std::atan2(d.x, d.z) * radToDeg; }
float flatDistance(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }
}  // namespace

void SoldierBrain::onCreate() {
  self_ = getComponent<TacticalTarget>();
  gun_ = getComponentInChildren<SoldierGun>(true);
  agent_ = getComponent<NavMeshAgent>();
  health_ = getComponent<SoldierHealth>();
  follower_ = getComponent<SquadFollower>();
  rng_.seed(engine().device().random.nextU64());
  // Soldiers created together look around at different moments.
  nextPerceptionAt_ = Time::time() + rng_.range(0.0f, perceptionPeriod);
}

void SoldierBrain::onEnable() {
  // Back in the fight (or new to it): look around before anything else.
  target.reset();
  targetVisible = false;
  visibleFor = 0;
  // Makes the next goTo ask for a path even if the goal is close to the old one.
  hasDestination_ = false;
}

// Frees the claimed point, which would otherwise stay closed to the other soldiers.
void SoldierBrain::onDisable() { leaveCover(); }

Vec3 SoldierBrain::eye() const { return transform().position() + Vec3(0, eyeHeight, 0); }

bool SoldierBrain::canSee(const TacticalTarget& t) const {
  Hit hit;
  if (!tactical::linecast(eye(), t.aimPoint(), hit, static_cast<uint32_t>(sightMask))) return true;
  // Roots are compared so that a hit on a collider anywhere in the target's hierarchy counts as
  // seeing it.
  SceneObject* root = hit.root();
  return root && root == &t.transform().root().gameObject();
}

void SoldierBrain::Perceive() {
  nextPerceptionAt_ = Time::time() + perceptionPeriod;
  TacticalTarget* me = self_.get();
  const int myTeam = me ? me->team : 0;
  const Vec3 from = eye();
  TacticalTarget* current = target.get();
  TacticalTarget* nearestSeen = nullptr;
  TacticalTarget* nearestKnown = nullptr;
  float seenDist = infinity, knownDist = infinity;
  bool currentSeen = false;
  for (const Ref<TacticalTarget>& ref : TacticalTarget::all()) {
    TacticalTarget* t = ref.get();
    if (!t || t == me || t->team == myTeam || !t->alive()) continue;
    const float d = glm::distance(from, t->aimPoint());
    // The nearest known enemy is noted before the range and sight tests, so a soldier who sees
    // nobody still has someone to walk toward.
    if (d < knownDist) {
      knownDist = d;
      nearestKnown = t;
    }
    if (d > sightRange || !canSee(*t)) continue;
    if (t == current) currentSeen = true;
    if (d < seenDist) {
      seenDist = d;
      nearestSeen = t;
    }
  }
  // A current target still in sight is kept even when another is nearer: one seen at 30 units is
  // not dropped for one at 10. This keeps visibleFor from starting over with each change of
  // distance.
  TacticalTarget* chosen = currentSeen ? current : nearestSeen ? nearestSeen : nearestKnown;
  if (chosen != current) visibleFor = 0;
  target = chosen;
  // A target taken only because it is known is not visible, since nearestSeen is null in that
  // case.
  targetVisible = chosen && (currentSeen || chosen == nearestSeen);
}

// Gives null without a follower component, a captain or a living captain brain, so callers need a
// single test.
SquadCaptain* SoldierBrain::liveCaptain() const {
  SquadFollower* f = follower_.get();
  SquadCaptain* c = f ? f->captain.get() : nullptr;
  return c && c->liveBrain() ? c : nullptr;
}

void SoldierBrain::onFrame() {
  const float dt = Time::deltaTime();
  if (dt <= 0) return;
  if (health_ && !health_->alive()) return;
  if (Time::time() >= nextPerceptionAt_) Perceive();
  // Checked each frame because the target can die or vanish between two perceptions.
  if (TacticalTarget* t = target.get(); !t || !t->alive()) {
    target.reset();
    targetVisible = false;
  }
  visibleFor = targetVisible ? visibleFor + dt : 0;
  decide();
  move();
  unstick(dt);
  aimAndFire(dt);
  if (frameHook) frameHook(*this);
}

void SoldierBrain::decide() {
  SoldierGun* g = gun_.get();
  TacticalTarget* t = target.get();
  const SoldierState before = state;
  if (g && g->reloading) {
    // cover stays empty when the search fails, and coverSearched_ then stops it from being
    // repeated every frame until the reload ends.
    if (!cover && !coverSearched_) findCover(t);  // once a reload: a soldier with no cover near stays put
    coverSearched_ = true;
  } else {
    coverSearched_ = false;
  }
  if (g && g->reloading && cover) {
    state = SoldierState::TakeCover;
  } else if (t && targetVisible && glm::distance(eye(), t->aimPoint()) <= engageRange) {
    state = SoldierState::Engage;
  } else if (SquadCaptain* c = liveCaptain()) {
    SoldierBrain* lead = c->liveBrain();
    if (follower_->role == SquadRole::Flanker && lead->target) state = SoldierState::Flank;
    else state = follower_->role == SquadRole::Follower ? SoldierState::Follow : SoldierState::Advance;
  } else {
    state = SoldierState::Advance;
  }
  if (before == SoldierState::TakeCover && state != SoldierState::TakeCover) leaveCover();
}

void SoldierBrain::goTo(const Vec3& p) {
  NavMeshAgent* a = agent_.get();
  if (!a || !a->isActiveAndEnabled()) return;
  a->updateRotation = true;
  if (a->isStopped()) a->setIsStopped(false);
  // Measured from the last accepted destination, so small moves add up: at 1.5, a goal moving 0.5
  // a frame gets a new path on the third frame. A refused destination is not stored and is tried
  // again on the next call.
  if (hasDestination_ && glm::distance(p, lastDestination_) < repathDistance) return;
  if (a->setDestination(p)) {
    lastDestination_ = p;
    hasDestination_ = true;
  }
}

void SoldierBrain::hold() {
  NavMeshAgent* a = agent_.get();
  if (!a || !a->isActiveAndEnabled()) return;
  // aimAndFire turns the body while the soldier stands, and the agent must not turn it as well.
  a->updateRotation = false;
  if (!a->isStopped()) a->setIsStopped(true);
}

void SoldierBrain::unstick(float dt) {
  NavMeshAgent* a = agent_.get();
  // Standing soldiers, pending paths and the last stretch before the goal do not count as stuck.
  const bool walking = a && a->isActiveAndEnabled() && !a->isStopped() && hasDestination_ && !a->pathPending() &&
                       a->remainingDistance() > a->stoppingDistance + 0.5f;
  if (!walking || glm::length(a->velocity()) > 0.2f) {
    stuckFor_ = 0;
    return;
  }
  stuckFor_ += dt;
  if (stuckFor_ < stuckTime) return;
  stuckFor_ = 0;
  const Vec2 step = rng_.insideUnitCircle();
  // A zero vector cannot be normalized, so that draw steps along x instead.
  const Vec3 aside = step == Vec2(0) ? Vec3(0.5f, 0, 0) : glm::normalize(Vec3(step.x, 0, step.y)) * 0.5f;
  a->warp(transform().position() + aside);
  hasDestination_ = false;  // the warp dropped the path: the next frame asks again
}

void SoldierBrain::move() {
  TacticalTarget* t = target.get();
  switch (state) {
    case SoldierState::Engage:
      hold();
      break;
    case SoldierState::TakeCover:
      if (CoverPoint* c = cover.get()) goTo(c->transform().position());
      break;
    case SoldierState::Follow: {
      // decide chose this state only after finding a live captain, so the pointer is used without
      // a check; the same holds for Flank.
      Transform& lead = liveCaptain()->transform();
      const float d = follower_->followDistance;
      // With a distance of 2 and side 1 the place is 2 behind the captain and 2 to the right; side
      // -1 puts it on the left.
      goTo(lead.position() - lead.forward() * d + lead.right() * (d * static_cast<float>(follower_->side)));
      break;
    }
    case SoldierState::Flank: {
      SoldierBrain* lead = liveCaptain()->liveBrain();
      TacticalTarget* aim = lead->target.get();
      if (!aim) break;
      const Vec3 at = aim->transform().position();
      Vec3 across = at - lead->transform().position();
      // Turns the captain-to-target line a quarter turn on the ground: (0, 0, 10) becomes (1, 0,
      // 0). If the two stand at the same spot there is no line to turn, so the x axis is used.
      across = glm::length(Vec2(across.x, across.z)) > 0.01f ? glm::normalize(Vec3(across.z, 0, -across.x))
                                                             : Vec3(1, 0, 0);
      goTo(at + across * (follower_->flankDistance * static_cast<float>(follower_->side)));
      break;
    }
    case SoldierState::Advance:
      if (t) goTo(t->transform().position());
      else hold();
      break;
  }
}

void SoldierBrain::aimAndFire(float dt) {
  TacticalTarget* t = target.get();
  SoldierGun* g = gun_.get();
  if (!t || !targetVisible || state != SoldierState::Engage) return;
  const Vec3 from = eye();
  const Vec3 to = t->aimPoint() - from;
  Transform& body = transform();
  const float want = yawOf(to);
  const float yaw = body.eulerAngles().y;
  // At 360 degrees a second a 1/60 second frame turns at most 6 degrees.
  const float turned = moveTowardsAngle(yaw, want, turnSpeed * dt);
  if (turned != yaw) body.setEulerAngles(Vec3(0, turned, 0));
  if (!g || visibleFor < reactionTime || std::fabs(deltaAngle(turned, want)) > 15 || !g->ready()) return;
  // The shot leaves in a cone about the line to the target.
  const Vec3 dir = glm::normalize(to);
  // Close to straight up or down the cross product with up shrinks toward zero, so a fixed side
  // axis takes over.
  const Vec3 side = std::fabs(dir.y) < 0.99f ? glm::normalize(glm::cross(fl::up, dir)) : Vec3(1, 0, 0);
  const Vec3 lift = glm::cross(dir, side);
  // The tangent gives the cone's radius at distance 1: for 3 degrees about 0.052, or roughly half
  // a unit at 10 units.
  const Vec2 off = rng_.insideUnitCircle() * std::tan(aimSpread * degToRad);
  Transform* muzzle = g->muzzle.get();
  g->Fire(muzzle ? muzzle->position() : from, dir + side * off.x + lift * off.y);
}

// Prefers a point that hides over a nearer one that does not: a hiding point at 12 beats an open
// one at 2. If none hides, or there is no target, the nearest free point is taken. The point is
// claimed at once, before the walk, so that two soldiers do not head for the same one.
CoverPoint* SoldierBrain::findCover(const TacticalTarget* from) {
  const Vec3 here = transform().position();
  CoverPoint* best = nullptr;
  bool bestHides = false;
  float bestDist = infinity;
  for (const Ref<CoverPoint>& ref : CoverPoint::all()) {
    CoverPoint* c = ref.get();
    if (!c || (c->occupant && c->occupant.get() != this)) continue;
    const Vec3 at = c->transform().position();
    const float d = flatDistance(here, at);
    if (d > coverSearchRadius) continue;
    Hit hit;
    // Only the level hides: a body in the way (this soldier's own, most often) is no cover.
    const bool hides = from && tactical::linecast(at + Vec3(0, c->height, 0), from->aimPoint(), hit,
                                                  static_cast<uint32_t>(sightMask)) &&
                       hit.gameObject() && !hit.gameObject()->getComponent<HitBox>();
    if ((hides && !bestHides) || (hides == bestHides && d < bestDist)) {
      best = c;
      bestHides = hides;
      bestDist = d;
    }
  }
  if (best) {
    best->occupant = this;
    cover = best;
  }
  return best;
}

void SoldierBrain::leaveCover() {
  if (CoverPoint* c = cover.get())
    if (c->occupant.get() == this) c->occupant.reset();
  cover.reset();
}

}  // namespace fl
