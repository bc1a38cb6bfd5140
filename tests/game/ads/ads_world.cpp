/*
 * Holds the probe's shared call list and binds its payout methods by name, so each payout a test
 * sets off is logged with the open scene and running thread.
 */
#include "ads_world.h"

namespace fl {

std::vector<RewardProbe::Call> RewardProbe::calls;

FL_REGISTER(RewardProbe) {
  r.method("ShowTotalCoins", &RewardProbe::ShowTotalCoins);
  r.method("RewardLevel", &RewardProbe::RewardLevel);
  r.method("AdSpinner", &RewardProbe::AdSpinner);
  r.method("StartSpinOnAD", &RewardProbe::StartSpinOnAD);
  r.method("doublescore", &RewardProbe::doublescore);
  r.method("RewardSkipLevel", &RewardProbe::RewardSkipLevel);
}

void RewardProbe::note(const char* m) {
  calls.push_back({m, engine().scenes().activeSceneIndex(), std::this_thread::get_id()});
}

}  // namespace fl
