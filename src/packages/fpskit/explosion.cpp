/*
 * Applies one blast: explode gathers the colliders in the sphere, sorts them by distance and walks
 * them once, pushing loose bodies and handing damage to the first kind of target that matches,
 * from body part through soldier and player to prop. One target may own several colliders, so the
 * Seen lists and a flag let the nearest one count. Damage calls may remove objects during the
 * walk, which is why colliders are held by Ref and looked up again at their turn.
 */
#include "packages/fpskit/explosion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/props.h"

namespace fl {

float explosionDamageAt(const ExplosionDesc& d, float distance) {
  if (d.radius <= 0 || distance >= d.radius) return 0;
  // With damage 200 and radius 6, a distance of 3 gives 100.
  float f = 1 - std::max(distance, 0.0f) / d.radius;
  return d.damage * f;
}

namespace {

// The nearest point of a collider to the centre, from its bounds (good enough for falloff).
float distanceTo(const Collider& c, const Vec3& center) {
  Vec3 lo, hi;
  if (!c.bounds(lo, hi)) return glm::length(c.transform().position() - center);
  // A centre inside the bounds clamps to itself, giving distance 0 and full damage.
  Vec3 p = glm::clamp(center, lo, hi);
  return glm::length(p - center);
}

struct Seen {
  std::array<const Object*, 64> items{};
  size_t count = 0;
  bool add(const Object* o) {
    for (size_t i = 0; i < count; ++i)
      if (items[i] == o) return false;
    // A full list still answers true, so a target that finds no room is damaged rather than
    // skipped.
    if (count < items.size()) items[count++] = o;
    return true;
  }
};

}  // namespace

ExplosionResult explode(const ExplosionDesc& d) {
  ExplosionResult out;
  // Written as a negation so that a NaN radius is turned away too.
  if (!(d.radius > 0)) return out;
  std::vector<Collider*> hits = Physics::overlapSphere(d.center, d.radius, d.mask, QueryTriggers::Ignore);
  // Nearest first, so a soldier is hurt through the part closest to the blast.
  std::vector<std::pair<float, Ref<Collider>>> order;
  order.reserve(hits.size());
  for (Collider* c : hits) order.push_back({distanceTo(*c, d.center), c});
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  Seen soldiers, props, bodies;
  bool playerHurt = false;
  for (auto& [dist, ref] : order) {
    Collider* c = ref.get();
    if (!c) continue;  // gone during a chain reaction
    SceneObject& obj = c->gameObject();
    // Covers the source's children as well, since its colliders may sit on them.
    if (d.source && (&obj == d.source || obj.transform().isChildOf(d.source->transform()))) continue;
    float dmg = explosionDamageAt(d, dist);
    Vec3 dir = normalizeSafe(c->transform().position() - d.center);

    // bodies.add comes last so that only bodies really pushed are recorded. The push does not
    // depend on damage, so a blast with damage 0 still moves things.
    if (Rigidbody* b = c->attachedRigidbody(); b && !b->isKinematic() && bodies.add(b)) {
      // At distance 3 of radius 6, force 600 becomes 300, and the 0.01 below makes it an impulse
      // of 3.
      float f = d.force * (1 - dist / d.radius);
      b->addForceAtPosition(dir * f * 0.01f, d.center, ForceMode::Impulse);
      ++out.bodies;
    }
    if (dmg <= 0) continue;
    if (BodyPartTarget* part = bodyPartOn(obj)) {
      NpcDamage* npc = part->partOwner();
      // Keyed by the owner, so all parts of a soldier share one entry; a part without an owner
      // counts as its own target. The branch below uses the same list, so a soldier hurt through a
      // part is not hurt again through another collider.
      if (soldiers.add(npc ? static_cast<const Object*>(npc) : &obj)) {
        part->ApplyDamage(dmg, dir, d.center, d.attacker, d.fromPlayer, true);
        ++out.soldiers;
      }
      continue;
    }
    if (NpcDamage* npc = obj.getComponentInParent<NpcDamage>()) {
      if (soldiers.add(npc)) {
        npc->ApplyDamage(dmg, dir, d.center, d.attacker, d.fromPlayer, true, c->attachedRigidbody(), 0);
        ++out.soldiers;
      }
      continue;
    }
    if (PlayerController* pc = obj.getComponentInParent<PlayerController>()) {
      if (!playerHurt) {
        playerHurt = true;
        out.player = true;
        // The player's own grenade hurts the player too, a little less.
        pc->ApplyDamage(d.fromPlayer ? dmg * 0.5f : dmg, d.attacker, false);
      }
      continue;
    }
    // Keyed by object, so a prop with several colliders is damaged once.
    if (!props.add(&obj)) continue;
    if (auto* p = obj.getComponent<ExplosiveProp>()) p->ApplyDamage(dmg), ++out.props;
    else if (auto* b = obj.getComponent<BreakableProp>()) b->ApplyDamage(dmg), ++out.props;
    else if (auto* m = obj.getComponent<MineProp>()) m->ApplyDamage(dmg), ++out.props;
    else if (auto* f = obj.getComponent<FallingFruit>()) f->ApplyDamage(dmg), ++out.props;
  }
  return out;
}

}  // namespace fl
