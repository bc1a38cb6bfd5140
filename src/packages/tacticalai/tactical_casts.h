#pragma once
// Every cast the tactical AI makes goes through here: sight lines and shots, never meeting
// triggers. A log can be attached to see (or replay) exactly what a frame asked of the physics.
#include <cstdint>
#include <vector>

#include "platform/physics.h"

namespace fl::tactical {

struct CastRecord {
  Vec3 from, to;
  uint32_t mask;
};

struct CastLog {
  // Appended to while set; the owner reserves room so a steady frame does not grow it.
  static std::vector<CastRecord>* records;
};

bool linecast(const Vec3& from, const Vec3& to, Hit& out, uint32_t mask);

}  // namespace fl::tactical
