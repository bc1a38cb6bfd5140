/*
 * Notes each line cast in the log, when one is attached, then passes it on to the physics.
 */
#include "packages/tacticalai/tactical_casts.h"

namespace fl::tactical {

std::vector<CastRecord>* CastLog::records = nullptr;

bool linecast(const Vec3& from, const Vec3& to, Hit& out, uint32_t mask) {
  if (CastLog::records) CastLog::records->push_back({from, to, mask});
  return Physics::linecast(from, to, out, mask, QueryTriggers::Ignore);
}

}  // namespace fl::tactical
