#pragma once
// Radius damage: what a grenade, an explosive prop or a mine does when it goes off. Every
// collider the sphere reaches on the mask takes damage that falls off with distance (full at the
// centre, none at the edge); a soldier is hurt once, through the nearest of its body parts, the
// player once, and every loose rigid body is pushed away from the centre. Explosions never count
// as head shots.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

struct ExplosionDesc {
  Vec3 center{0};
  float radius = 6;
  float damage = 200;      // at the centre
  float force = 600;       // push at the centre (impulse)
  uint32_t mask = LayerMask::defaultCast;
  Transform* attacker = nullptr;
  bool fromPlayer = true;
  SceneObject* source = nullptr;  // the exploding object itself, left alone
};

struct ExplosionResult {
  int soldiers = 0;   // soldiers damaged
  int props = 0;      // props damaged
  int bodies = 0;     // rigid bodies pushed
  bool player = false;
};

ExplosionResult explode(const ExplosionDesc& d);
// Damage at a distance from the centre.
float explosionDamageAt(const ExplosionDesc& d, float distance);

}  // namespace fl
