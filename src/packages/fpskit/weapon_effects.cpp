/*
 * Turns hits and shots into a timed record and, where a pool is set, a spawned effect. The record
 * is pushed first and does not depend on the spawn, so it exists even with no pool. Impacts and
 * marks both sort the struck object through kindOf, which picks the impact pool and rules out
 * surfaces that take no mark.
 */
#include "packages/fpskit/weapon_effects.h"

#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/object_pool.h"
#include "packages/fpskit/player_controller.h"

namespace fl {

FL_REGISTER(WeaponEffects) {
  r.field("dirtImpactPool", &WeaponEffects::dirtImpactPool);
  r.field("fleshImpactPool", &WeaponEffects::fleshImpactPool);
  r.field("waterImpactPool", &WeaponEffects::waterImpactPool);
  r.field("metalImpactPool", &WeaponEffects::metalImpactPool);
  r.field("bulletMarkPool", &WeaponEffects::bulletMarkPool);
  r.field("tracerPool", &WeaponEffects::tracerPool);
  r.field("tracerSpeed", &WeaponEffects::tracerSpeed);
  r.field("effectShowTime", &WeaponEffects::effectShowTime);
  r.field("markShowTime", &WeaponEffects::markShowTime);
}

namespace {
void placePooled(int pool, const Vec3& point, const Vec3& normal) {
  // A negative index means no effect is set for this case.
  if (pool < 0) return;
  if (ObjectPool* p = ObjectPool::instance.get()) p->SpawnPooledObject(pool, point, lookRotation(normal));
}
}  // namespace

WeaponEffects* WeaponEffects::current() {
  // The player's own reference wins; the scene search is the fallback when there is no player or
  // its reference is empty.
  if (PlayerController* p = PlayerController::instance.get())
    if (WeaponEffects* e = p->weaponEffects.get()) return e;
  return Engine::current().findObjectOfType<WeaponEffects>();
}

// The order decides mixed cases: an object tagged Flesh on the Aircraft layer counts as Flesh. No
// object counts as Dirt.
ImpactKind WeaponEffects::kindOf(const SceneObject* obj) {
  if (!obj) return ImpactKind::Dirt;
  if (obj->compareTag("Flesh")) return ImpactKind::Flesh;
  if (obj->compareTag("Water") || obj->layer() == Layers::Water) return ImpactKind::Water;
  if (obj->compareTag("Metal") || obj->layer() == Layers::Aircraft || obj->layer() == Layers::Drone)
    return ImpactKind::Metal;
  return ImpactKind::Dirt;
}

void WeaponEffects::ImpactEffects(Collider* hitCollider, const Vec3& point, bool npcAttack, bool melee,
                                  const Vec3& normal) {
  ImpactRecord& r = impacts.push();
  r.point = point;
  r.normal = normal;
  r.time = Time::time();
  r.kind = kindOf(hitCollider ? hitCollider->gameObjectPtr() : nullptr);
  r.npcAttack = npcAttack;
  r.melee = melee;
  int pool = r.kind == ImpactKind::Flesh   ? fleshImpactPool
             : r.kind == ImpactKind::Water ? waterImpactPool
             : r.kind == ImpactKind::Metal ? metalImpactPool
                                           : dirtImpactPool;
  placePooled(pool, point, normal);
}

void WeaponEffects::BulletMarks(const Hit& hit, bool melee) {
  SceneObject* obj = hit.gameObject();
  if (!obj) return;
  ImpactKind k = kindOf(obj);
  // Marks stay on still surfaces only: not on soldiers, water or bodies that move.
  if (k == ImpactKind::Flesh || k == ImpactKind::Water) return;
  // Surfaces without a rigid body, or with a kinematic one, pass this test.
  if (Rigidbody* b = hit.rigidbody.get(); b && !b->isKinematic()) return;
  MarkRecord& m = marks.push();
  // Lifted 0.005 along the normal so the mark does not flicker against the surface it lies on.
  m.point = hit.point + hit.normal * 0.005f;
  m.normal = hit.normal;
  m.time = Time::time();
  m.melee = melee;
  placePooled(bulletMarkPool, m.point, hit.normal);
}

void WeaponEffects::BulletTracers(const Vec3& direction, const Vec3& origin, float tracerDist, float swimDist,
                                  bool isPlayer) {
  Vec3 dir = normalizeSafe(direction);
  // A normalized direction has length 1, so this rejects only one that could not be normalized.
  if (glm::length2(dir) < 0.5f) return;
  bool underWater = false;
  if (PlayerController* p = PlayerController::instance.get())
    if (auto* mv = p->movement.get()) underWater = mv->holdingBreath;
  // With tracerDist 80 and swimDist 15 the limit is 15 while the breath is held and 80 otherwise;
  // if the chosen value is not positive, 100 is used.
  float maxLen = underWater && swimDist > 0 ? swimDist : tracerDist;
  if (maxLen <= 0) maxLen = 100;
  Hit h;
  // The Player layer is left out so a tracer starting at the player is not cut short by the
  // player's own colliders.
  uint32_t mask = LayerMask::without(LayerMask::defaultCast, Layers::Player);
  // A hit at 12 gives a length of 12; with nothing in the way the tracer runs the full limit.
  float len = Physics::raycast(origin, dir, h, maxLen, mask, QueryTriggers::Ignore) ? h.distance : maxLen;
  TracerRecord& t = tracers.push();
  t.origin = origin;
  t.direction = dir;
  t.length = len;
  t.time = Time::time();
  t.isPlayer = isPlayer;
  placePooled(tracerPool, origin, dir);
}

}  // namespace fl
