// The steps that change a run's conditions: class data, the time scale, the load progress, the
// connection and the ad networks (scenario.h).
#include "game/ads/ad_services.h"
#include "platform/class_data.h"
#include "scenario_check.h"
#include "scenario_text.h"

namespace fl::app {

namespace {

// Works on its own copy and overwrites just the conditions the step gives, so successive steps add
// up: a step that sets latency keeps the fill rate of an earlier one.
ads::UnitBehaviour changed(ads::UnitBehaviour b, const AdConditions& c) {
  if (c.fill) b.fillRate = *c.fill;
  if (c.latency) b.latency = *c.latency;
  if (c.viewTime) b.viewTime = *c.viewTime;
  if (c.skipped) b.skipped = *c.skipped;
  // Three cases: not given leaves the failure as it was, true sets one, false clears it.
  if (c.showFailure)
    b.showFailure = *c.showFailure ? std::optional<ads::AdError>(ads::AdError{ads::AdErrorCode::ShowFailed,
                                                                               "the ad could not be shown"})
                                   : std::nullopt;
  // The flag tells "not mentioned" from an empty loadFailure, which clears the failure. Text other
  // than the three names below becomes an internal error.
  if (c.setLoadFailure) {
    if (c.loadFailure.empty()) b.loadFailure.reset();
    else if (c.loadFailure == "no fill") b.loadFailure = ads::noFillError();
    else if (c.loadFailure == "network error") b.loadFailure = ads::noNetworkError();
    else if (c.loadFailure == "invalid request") b.loadFailure = ads::AdError{ads::AdErrorCode::InvalidRequest, "invalid request"};
    else b.loadFailure = ads::AdError{ads::AdErrorCode::Internal, "internal error"};
  }
  return b;
}

// The unit named, or the default and every unit with a behaviour of its own.
template <class Network, class SetUnit>
void applyTo(Network& n, const AdConditions& c, SetUnit setUnit) {
  // A copy, so the loop over its units isn't disturbed by the setters called inside it.
  const ads::NetworkConfig config = n.config();
  if (!c.unit.empty()) {
    (n.*setUnit)(c.unit, changed(config.unit(c.unit), c));
    return;
  }
  n.setDefaultBehaviour(changed(config.defaults, c));
  // Each unit is changed from its own behaviour, not from the new defaults. If a step gives only
  // fill, a unit with a latency of its own keeps that latency.
  for (const auto& [id, b] : config.units) (n.*setUnit)(id, changed(b, c));
}

}  // namespace

Outcome applyCondition(Session& s, const Step& st) {
  Engine& e = s.engine();
  switch (st.kind) {
    case Step::Kind::SetClassData: {
      const ClassDatum* d = ClassData::find(st.member);
      std::string why = "no such class data";
      // With no datum the write is skipped and `why` keeps its first text; otherwise a failed
      // write supplies the reason.
      if (!d || !d->write(st.arg, why)) return Outcome::fail(st.member + " set to " + oneLine(st.arg), why);
      return Outcome::pass();
    }
    case Step::Kind::SetTimeScale:
      // The amount must be set here, while the load progress below hands the optional on as it is,
      // empty or not.
      Time::setTimeScale(*st.amount);
      return Outcome::pass();
    case Step::Kind::SetLoadProgress:
      e.scenes().setWaitingProgress(st.amount);
      return Outcome::pass();
    case Step::Kind::SetOnline: {
      // The device and both ad networks are switched together so they agree on the connection. An
      // engine without ads still gets the device change, and the step passes.
      e.device().reachability = st.online ? Reachability::ViaLocalNetwork : Reachability::NotReachable;
      if (AdServices* ads = e.system<AdServices>()) {
        ads->mobile().setOnline(st.online);
        ads->second().setOnline(st.online);
      }
      return Outcome::pass();
    }
    case Step::Kind::Ads: {
      AdServices* ads = e.system<AdServices>();
      // Unlike the connection step, this one has nothing to act on without the ad services, so it
      // fails.
      if (!ads) return Outcome::fail("the ad networks", "none in this engine");
      const AdConditions& c = st.ads;
      if (c.second) {
        ads::PlacementAds& n = ads->second();
        applyTo(n, c, &ads::PlacementAds::setPlacementBehaviour);
        if (c.setInitFailure) n.setInitFailure(c.initFailure);
      } else {
        applyTo(ads->mobile(), c, &ads::MobileAds::setUnitBehaviour);
      }
      return Outcome::pass();
    }
    default:
      return Outcome::fail("a step that changes the run's conditions", "another kind of step");
  }
}

}  // namespace fl::app
