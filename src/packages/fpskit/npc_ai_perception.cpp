// The soldier's sight: a line from its eyes to the player's head over the sight layers.
#include <cmath>

#include "packages/fpskit/npc_ai.h"

namespace fl {

namespace {

bool partOf(const SceneObject* o, const SceneObject* root) {
  for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == root) return true;
  return false;
}

}  // namespace

bool NpcAi::lineOfSight(const Vec3& from, const Vec3& to) {
  ++sightTests;
  Hit h;
  if (!Physics::linecast(from, to, h, sightMask, QueryTriggers::Ignore)) return true;
  // The line may meet the player's own body before it reaches his head.
  return partOf(h.gameObject(), target.get());
}

void NpcAi::perceive(double now) {
  if (now < nextSightTime_) return;
  nextSightTime_ = now + sightInterval;
  bool saw = false;
  if (targetAlive()) {
    const Vec3 eye = eyePoint();
    const Vec3 head = targetHead();
    const Vec3 d = head - eye;
    const float dist = glm::length(d);
    bool inView = aware;
    if (!inView && dist > 1e-4f) {
      Vec3 f = transform().forward();
      inView = angleBetween(f, d) <= fieldOfView * 0.5f;
    }
    saw = dist <= sightRange && inView && lineOfSight(eye, head);
  }
  if (saw) {
    if (!canSee) sightSince = now;
    canSee = true;
    aware = true;
    lastSeenTime = now;
    lastSeenPos = target->transform().position();
  } else {
    canSee = false;
  }
}

}  // namespace fl
