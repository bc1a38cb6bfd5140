#pragma once
// The weapon effects: impact effects, bullet marks and tracers of the player's and the soldiers'
// shots. Each effect is recorded (what, where, when) in a fixed ring the window front-end draws
// for a moment and tests read; when the scene gives pool indices, a pooled effect object is also
// placed there. Nothing here allocates once the scene runs.
#include <array>
#include <cstdint>

#include "platform/engine.h"
#include "platform/physics.h"

namespace fl {

enum class ImpactKind : uint8_t { Dirt, Flesh, Water, Metal };

struct ImpactRecord {
  Vec3 point{0};
  Vec3 normal{0, 1, 0};
  double time = -1;
  ImpactKind kind = ImpactKind::Dirt;
  bool npcAttack = false;
  bool melee = false;
};

struct MarkRecord {
  Vec3 point{0};
  Vec3 normal{0, 1, 0};
  double time = -1;
  bool melee = false;
};

struct TracerRecord {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};  // unit
  float length = 0;         // drawn length
  double time = -1;
  bool isPlayer = true;
};

// A fixed ring of the latest records; older ones are overwritten.
template <class R, size_t N>
struct EffectRing {
  std::array<R, N> items{};
  uint64_t total = 0;  // records ever written
  R& push() {
    R& r = items[total % N];
    ++total;
    return r;
  }
  size_t size() const { return total < N ? static_cast<size_t>(total) : N; }
  // The i-th newest record, 0 = newest.
  const R& newest(size_t i = 0) const { return items[(total - 1 - i) % N]; }
};

class WeaponEffects : public Script {
  FL_OBJECT(WeaponEffects, Script)
 public:
  // ---- editor: object-pool indices of the effect objects (-1: record only)
  int dirtImpactPool = -1;
  int fleshImpactPool = -1;
  int waterImpactPool = -1;
  int metalImpactPool = -1;
  int bulletMarkPool = -1;
  int tracerPool = -1;
  float tracerSpeed = 300;      // units per second, for the drawn streak
  float effectShowTime = 0.5f;  // how long the front-end draws a record
  float markShowTime = 8;

  static constexpr size_t RingSize = 64;
  EffectRing<ImpactRecord, RingSize> impacts;
  EffectRing<MarkRecord, RingSize> marks;
  EffectRing<TracerRecord, RingSize> tracers;

  // The effects of the scene (the player controller's, else the first running one).
  static WeaponEffects* current();

  // An impact at a point: the collider's tag picks blood, splash or dust.
  void ImpactEffects(Collider* hitCollider, const Vec3& point, bool npcAttack, bool melee, const Vec3& normal);
  // A mark left on the surface that was hit (none on soldiers, water or moving bodies).
  void BulletMarks(const Hit& hit, bool melee);
  // A tracer from origin along direction; its length is the distance to what the direction meets
  // within tracerDist (swimDist under water), or that distance when it meets nothing.
  void BulletTracers(const Vec3& direction, const Vec3& origin, float tracerDist, float swimDist, bool isPlayer);

  static ImpactKind kindOf(const SceneObject* obj);
};

}  // namespace fl
