/*
 * Flies a helicopter round its waypoints and takes its damage, in two scripts that share no state.
 * The flight script picks its target on the first frame, then each frame turns, checks the
 * distance and moves. The health script lowers heliHealth and, from zero down, plays the
 * explosion, schedules the removal and reports the kill once.
 */
#include "game/enemies/helicopter.h"

#include "game/enemies/enemy_links.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace fl {

FL_REGISTER(HeliController) {
  r.field("wayPoints", &HeliController::wayPoints);
  r.field("targetWaypointIndex", &HeliController::targetWaypointIndex);
  r.field("targetWaypoint", &HeliController::targetWaypoint, FieldRuntime);
  r.field("lastWaypointIndex", &HeliController::lastWaypointIndex, FieldRuntime);
  r.field("minDistance", &HeliController::minDistance);
  r.field("moveSpeed", &HeliController::moveSpeed);
  r.field("rotationSpeed", &HeliController::rotationSpeed);
  r.method("UpdateWaypointIndex", &HeliController::UpdateWaypointIndex);
  r.method("CheckDistanceToWaypoint", &HeliController::CheckDistanceToWaypoint);
}

FL_REGISTER(HeliHealth) {
  r.field("heliHealth", &HeliHealth::heliHealth);
  r.field("heliBlast", &HeliHealth::heliBlast);
  r.field("explosionEffect", &HeliHealth::explosionEffect);
  r.field("isDestroy", &HeliHealth::isDestroy);
  r.method("ApplyDamage", &HeliHealth::ApplyDamage);
}

void HeliController::onFirstFrame() {
  // Four points give a last index of 3; an empty circuit gives -1, which sends the start index to
  // 0 and assigns no target.
  lastWaypointIndex = static_cast<int>(wayPoints.size()) - 1;
  // A start index the circuit does not have begins at its first point.
  if (targetWaypointIndex < 0 || targetWaypointIndex > lastWaypointIndex) targetWaypointIndex = 0;
  if (!wayPoints.empty()) targetWaypoint = wayPoints[static_cast<size_t>(targetWaypointIndex)];
}

void HeliController::onFrame() {
  Transform* goal = targetWaypoint.get();
  if (!goal) return;  // no circuit (or its point is gone): hover where it is
  const float dt = Time::deltaTime();
  Transform& me = transform();
  const Vec3 to = goal->position() - me.position();
  // The length test keeps a zero vector out of lookRotation. The turn covers a share of what
  // remains: at 0.5 and a 0.02 s frame, one hundredth of it.
  if (glm::length(to) > 1e-6f) me.setRotation(slerp(me.rotation(), lookRotation(to), rotationSpeed * dt));
  CheckDistanceToWaypoint(glm::length(to));
  // The target is read again because the distance check may just have advanced it, so the move
  // already heads for the new point while the turn above used the old one.
  if (Transform* next = targetWaypoint.get()) me.setPosition(moveTowards(me.position(), next->position(), moveSpeed * dt));
}

void HeliController::CheckDistanceToWaypoint(float currentDistance) {
  if (currentDistance <= minDistance) UpdateWaypointIndex();
}

void HeliController::UpdateWaypointIndex() {
  if (wayPoints.empty()) return;
  ++targetWaypointIndex;
  // Closes the circuit: with four points, index 3 steps to 4, which is past the last and becomes
  // 0.
  if (targetWaypointIndex > lastWaypointIndex || targetWaypointIndex < 0) targetWaypointIndex = 0;
  targetWaypoint = wayPoints[static_cast<size_t>(targetWaypointIndex)];
}

void HeliHealth::ApplyDamage(float damage) {
  heliHealth -= damage;
  if (heliHealth > 0) return;
  Transform& me = transform();
  // Every lethal hit before the wreck is gone blows up again; only the first one counts.
  if (explosionEffect.valid())
    if (SceneObject* fx = instantiate(explosionEffect, me.position(), me.rotation())) destroy(fx, 1.5);
  if (SceneObject* blast = heliBlast.get())
    if (AudioSource* s = blast->getComponent<AudioSource>()) s->play();
  // The wreck stays for one more second, during which further hits still reach this method.
  destroy(&gameObject(), 1);
  if (!isDestroy) return;
  // Cleared before the count, so later hits return above.
  isDestroy = false;
  enemy_links::countHelicopter(gameObject().name);
}

}  // namespace fl
