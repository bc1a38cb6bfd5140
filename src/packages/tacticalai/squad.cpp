/*
 * Links a captain and its followers in both directions: the captain holds the list, and onCreate
 * writes the captain into each follower on it.
 */
#include "packages/tacticalai/squad.h"

#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_health.h"

namespace fl {

FL_REGISTER(SquadCaptain) {
  r.field("followers", &SquadCaptain::followers);
}

void SquadCaptain::onCreate() {
  for (const Ref<SquadFollower>& f : followers)
    if (SquadFollower* m = f.get()) m->captain = this;
}

void SquadCaptain::setFollowers(const std::vector<Ref<SquadFollower>>& members) {
  followers = members;
  // Run again for its linking loop, which skips empty entries.
  onCreate();
}

SoldierBrain* SquadCaptain::liveBrain() const {
  SoldierHealth* h = getComponent<SoldierHealth>();
  // A captain without a SoldierHealth counts as living; its brain must still be enabled.
  if (h && !h->alive()) return nullptr;
  SoldierBrain* b = getComponent<SoldierBrain>();
  return b && b->isActiveAndEnabled() ? b : nullptr;
}

FL_REGISTER(SquadFollower) {
  r.field("captain", &SquadFollower::captain);
  r.field("role", &SquadFollower::role);
  r.field("followDistance", &SquadFollower::followDistance);
  r.field("flankDistance", &SquadFollower::flankDistance);
  r.field("side", &SquadFollower::side);
}

}  // namespace fl
