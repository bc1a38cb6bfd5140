#pragma once
// The aim ray of the held weapon: where the weapon's casts start and the way they go.
#include "platform/math.h"
#include "platform/reflect.h"

namespace fl {

// The aim ray of the held weapon.
struct WeaponRay {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
  static void reflect(Fields<WeaponRay>& r) {
    r.field("origin", &WeaponRay::origin);
    r.field("direction", &WeaponRay::direction);
  }
};

}  // namespace fl
