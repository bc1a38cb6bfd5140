// The soldier's feet: where its level lets it go, over the navmesh, and which way it faces.
#include <cmath>
#include <limits>

#include "packages/fpskit/npc_ai.h"

namespace fl {

namespace {

constexpr float ArriveDistance = 0.75f;  // horizontal metres from a cover point that count as there
constexpr float RepathMove = 1.0f;       // the player moved this far: ask for a new path

float flatDistance(const Vec3& a, const Vec3& b) {
  Vec3 d = a - b;
  d.y = 0;
  return glm::length(d);
}

}  // namespace

void NpcAi::standStill() {
  if (NavMeshAgent* a = agent.get(); a && a->enabled() && !a->isStopped()) a->setIsStopped(true);
}

void NpcAi::goTo(const Vec3& point, double now) {
  NavMeshAgent* a = agent.get();
  if (!a || !a->enabled()) return;
  if (a->isStopped()) a->setIsStopped(false);
  if (hasDestination_ && now < nextRepathTime_) return;
  if (hasDestination_ && glm::length(point - lastDestination_) < RepathMove) return;
  nextRepathTime_ = now + repathInterval;
  if (a->setDestination(point)) {
    lastDestination_ = point;
    hasDestination_ = true;
  }
}

bool NpcAi::arrived(const Vec3& point) const { return flatDistance(transform().position(), point) <= ArriveDistance; }

int NpcAi::nearestCover() const {
  int best = -1;
  float bestDist = std::numeric_limits<float>::infinity();
  const Vec3 me = transform().position();
  for (size_t i = 0; i < coverPoints.size(); ++i) {
    Transform* c = coverPoints[i].get();
    if (!c) continue;
    float d = flatDistance(me, c->position());
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void NpcAi::move(double now) {
  if (!aware || !targetAlive()) {
    standStill();
    state = NpcAiState::Idle;
    return;
  }
  if (holdPosition) {
    standStill();
    state = canSee ? NpcAiState::Fighting : NpcAiState::Holding;
    return;
  }
  if (takeCover && coverIndex < 0 && !coverAbandoned_) coverIndex = nearestCover();
  if (takeCover && coverIndex >= 0) {
    Transform* c = coverPoints[static_cast<size_t>(coverIndex)].get();
    if (!c) {
      coverIndex = -1;
    } else if (state == NpcAiState::InCover) {
      standStill();
      if (canSee) coverSince = now;
      // A cover with no view of the player is no use: close in instead.
      if (now - coverSince > coverPatience) {
        coverIndex = -1;
        coverAbandoned_ = true;
        state = NpcAiState::Advancing;
      }
      return;
    } else if (arrived(c->position())) {
      standStill();
      state = NpcAiState::InCover;
      coverSince = now;
      return;
    } else {
      state = NpcAiState::TakingCover;
      goTo(c->position(), now);
      return;
    }
  }
  // Closing in: stop once the player is in sight and near enough to fight.
  const Vec3 goal = canSee ? target->transform().position() : lastSeenPos;
  if (canSee && flatDistance(transform().position(), goal) <= engageRange) {
    standStill();
    state = NpcAiState::Fighting;
    return;
  }
  state = NpcAiState::Advancing;
  goTo(huntsPlayer ? target->transform().position() : goal, now);
}

void NpcAi::turn(float dt) {
  Vec3 look(0);
  NavMeshAgent* a = agent.get();
  const bool walking = a && a->enabled() && !a->isStopped() && glm::length(a->velocity()) > 0.2f;
  if (target && (canSee || (aware && !walking))) look = target->transform().position() - transform().position();
  else if (walking) look = a->velocity();
  look.y = 0;
  if (glm::length(look) < 1e-4f) return;
  Vec3 f = transform().forward();
  const float have = std::atan2(f.x, f.z) * radToDeg;
  const float want = std::atan2(look.x, look.z) * radToDeg;
  const float yaw = moveTowardsAngle(have, want, turnSpeed * dt);
  transform().setRotation(eulerToQuat(Vec3(0, yaw, 0)));
}

}  // namespace fl
