/*
 * Simulates a placement-based ad network. Each request decides its outcome from the configuration
 * while holding mutex_, then posts a delayed job to host_ that updates the shared placement state
 * and finally calls the listener. A placement moves from Idle through Loading and Loaded to
 * Showing and back to Idle, so a show succeeds only after initialize() has completed and a load
 * has been answered. Listener calls pass through raise(), which picks the thread and drops calls
 * to listeners that have been forgotten.
 */
#include "packages/adnetworks/placement_ads.h"

#include <algorithm>

namespace fl::ads {

namespace {
// Codes without a counterpart in LoadError collapse into Internal; the original message still
// reaches the listener beside the code.
LoadError toLoadError(const AdError& error) {
  switch (error.code) {
    case AdErrorCode::NetworkError: return LoadError::NoNetwork;
    case AdErrorCode::NoFill: return LoadError::NoFill;
    case AdErrorCode::NotInitialized: return LoadError::NotInitialized;
    default: return LoadError::Internal;
  }
}
}  // namespace

const char* toString(ShowCompletionState state) {
  return state == ShowCompletionState::Completed ? "completed" : "skipped";
}

const char* toString(LoadError error) {
  switch (error) {
    case LoadError::NotInitialized: return "not initialized";
    case LoadError::NoNetwork: return "no network";
    case LoadError::NoFill: return "no fill";
    // With no default label a compiler can warn about an unhandled enumerator, while the return
    // below still covers Internal and values outside the enum.
    case LoadError::Internal: break;
  }
  return "internal";
}

const char* toString(ShowError error) {
  switch (error) {
    case ShowError::NotInitialized: return "not initialized";
    case ShowError::NotReady: return "not ready";
    case ShowError::Internal: break;
  }
  return "internal";
}

// The seed is read from config_, not from the moved-from parameter; this relies on config_ being
// declared before random_.
PlacementAds::PlacementAds(std::shared_ptr<AdClock> clock, NetworkConfig config)
    : host_(std::move(clock), "placement ads"), config_(std::move(config)), random_(config_.seed) {}

// Posted jobs capture this, so the worker must stop before the members they use are destroyed.
PlacementAds::~PlacementAds() { shutdown(); }

void PlacementAds::shutdown() {
  {
    // The lock covers only the flag. A job in progress may need mutex_, so holding it while the
    // host shuts down could block both threads.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  host_.shutdown();
}

std::shared_ptr<Lifeline> PlacementAds::lifelineFor(const void* object) {
  std::lock_guard lock(mutex_);
  // A listener keeps one lifeline across all its requests, so a single cancel in forget() covers
  // every call pending for it.
  auto& life = lifelines_[object];
  if (!life) life = std::make_shared<Lifeline>();
  return life;
}

void PlacementAds::forget(const void* object) {
  // The local pointer keeps the lifeline alive after its map entry is erased, so cancel can run
  // without mutex_. A callback being waited for may itself need that mutex, for example through
  // isLoaded(). A later request from the same address gets a new lifeline.
  std::shared_ptr<Lifeline> life;
  {
    std::lock_guard lock(mutex_);
    auto it = lifelines_.find(object);
    if (it == lifelines_.end()) return;
    life = std::move(it->second);
    lifelines_.erase(it);
  }
  // The state changes of pending jobs still happen; only the calls to this listener are dropped.
  host_.cancel(*life);
}

// Called inside a job on the worker. The jobs themselves have no owner, so placement state moves
// on even when the listener has gone; the listener's lifeline is checked under the host's
// callback lock, which forget() takes too.
template <class Call>
void PlacementAds::raise(const std::shared_ptr<Lifeline>& life, EventThread thread, Call call) {
  if (!life || !life->alive.load()) return;
  if (thread == EventThread::Worker) {
    call();
  } else {
    // The listener may be forgotten between queueing and dispatch, so the queued action checks the
    // lifeline again just before the call.
    host_.runOnMainThread([life, call = std::move(call)] {
      if (life->alive.load()) call();
    });
  }
}

void PlacementAds::initialize(const std::string& gameId, bool testMode,
                              InitializationListener* listener) {
  double latency;
  EventThread thread;
  std::optional<std::pair<InitializationError, std::string>> failure;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    history_.push_back("initialize " + gameId + (testMode ? " test" : ""));
    testMode_ = testMode;
    latency = config_.initLatency;
    thread = config_.eventThread;
    // Being offline takes precedence over a configured failure. The outcome is fixed here, so
    // reconnecting during the latency does not rescue this attempt.
    if (!config_.online)
      failure.emplace(InitializationError::NoNetwork, noNetworkError().message);
    else if (config_.initFailure)
      failure.emplace(InitializationError::Internal, *config_.initFailure);
  }
  // lifelineFor() locks mutex_ itself, so it can only be called once the block above has released
  // it.
  auto life = listener ? lifelineFor(dynamic_cast<const void*>(listener)) : nullptr;
  host_.post(latency, nullptr, [this, listener, life, thread, failure] {
    // Only success writes the flag, and it is set before the listener hears of it. A later failed
    // attempt leaves an earlier success in force.
    if (!failure) {
      std::lock_guard lock(mutex_);
      initialized_ = true;
    }
    if (!listener) return;
    if (failure)
      raise(life, thread, [listener, failure] {
        listener->onInitializationFailed(failure->first, failure->second);
      });
    else
      raise(life, thread, [listener] { listener->onInitializationComplete(); });
  });
}

bool PlacementAds::isInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

bool PlacementAds::isTestMode() const {
  std::lock_guard lock(mutex_);
  return testMode_;
}

void PlacementAds::load(const std::string& placementId, LoadListener* listener) {
  std::optional<AdError> failure;
  UnitBehaviour unit;
  EventThread thread;
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    history_.push_back("load " + placementId);
    unit = config_.unit(placementId);
    // Changes only the local copy of the behaviour. testMode_ is set as soon as initialize() is
    // called, so loads requested before its completion are affected too.
    if (testMode_) unit.testUnit = true;
    failure = decideLoad(unit, config_.online, random_);
    thread = config_.eventThread;
    Placement& placement = placements_[placementId];
    // Numbers the request so that an older answer cannot overwrite a newer one's phase. After two
    // quick loads the counter is 2, so the answer carrying 1 leaves the phase alone, though its
    // listener is still called.
    generation = ++placement.loadGeneration;
    if (placement.phase != Phase::Showing) placement.phase = Phase::Loading;
  }
  auto life = listener ? lifelineFor(dynamic_cast<const void*>(listener)) : nullptr;
  // Initialisation is checked when the answer arrives: with both calls made together and an
  // initLatency of 2, a load latency of 3 can succeed, while 1 ends in NotInitialized. A failure
  // already decided at the request keeps its own error.
  host_.post(unit.latency, nullptr,
             [this, placementId, listener, life, thread, failure, generation]() mutable {
               {
                 // The lock ends before the listener is called, because a listener asking
                 // isLoaded() on this thread would deadlock on the non-recursive mutex.
                 std::lock_guard lock(mutex_);
                 // Loading needs a finished initialisation by the time the answer comes.
                 if (!failure && !initialized_)
                   failure = AdError{AdErrorCode::NotInitialized, "network not initialized"};
                 Placement& placement = placements_[placementId];
                 if (placement.loadGeneration == generation && placement.phase != Phase::Showing)
                   placement.phase = failure ? Phase::Idle : Phase::Loaded;
               }
               if (!listener) return;
               if (failure)
                 raise(life, thread, [listener, placementId, f = *failure] {
                   listener->onLoadFailed(placementId, toLoadError(f), f.message);
                 });
               else
                 raise(life, thread, [listener, placementId] { listener->onLoaded(placementId); });
             });
}

bool PlacementAds::isLoaded(const std::string& placementId) const {
  std::lock_guard lock(mutex_);
  // Uses find because indexing would insert an entry; an unknown placement is simply not loaded.
  auto it = placements_.find(placementId);
  return it != placements_.end() && it->second.phase == Phase::Loaded;
}

void PlacementAds::show(const std::string& placementId, ShowListener* listener) {
  UnitBehaviour unit;
  EventThread thread;
  std::optional<std::pair<ShowError, std::string>> failure;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    history_.push_back("show " + placementId);
    unit = config_.unit(placementId);
    thread = config_.eventThread;
    Placement& placement = placements_[placementId];
    // The order of the tests selects the error reported. Only a loaded placement can reach the
    // forced failure, which uses up the ad, whereas NotInitialized and NotReady leave the phase
    // unchanged.
    if (!initialized_) {
      failure.emplace(ShowError::NotInitialized, "network not initialized");
    } else if (placement.phase != Phase::Loaded) {
      failure.emplace(ShowError::NotReady, "placement " + placementId + " is not ready");
    } else if (unit.showFailure) {
      failure.emplace(ShowError::Internal, unit.showFailure->message);
      placement.phase = Phase::Idle;  // spent
    } else {
      // Set at the request rather than at onShowStart, so a second show() during the latency gets
      // NotReady.
      placement.phase = Phase::Showing;
    }
  }
  auto life = listener ? lifelineFor(dynamic_cast<const void*>(listener)) : nullptr;
  if (failure) {
    host_.post(unit.showLatency, nullptr, [this, placementId, listener, life, thread, failure] {
      if (listener)
        raise(life, thread, [listener, placementId, failure] {
          listener->onShowFailure(placementId, failure->first, failure->second);
        });
    });
    return;
  }
  // A negative view time would schedule completion before the start. With showLatency 1 and
  // viewTime 10, the start is due at 1, a click at 6 and completion at 11.
  const double view = std::max(unit.viewTime, 0.0);
  if (listener) {
    host_.post(unit.showLatency, nullptr, [this, placementId, listener, life, thread] {
      raise(life, thread, [listener, placementId] { listener->onShowStart(placementId); });
    });
    if (unit.clicked)
      host_.post(unit.showLatency + view / 2, nullptr, [this, placementId, listener, life, thread] {
        raise(life, thread, [listener, placementId] { listener->onShowClick(placementId); });
      });
  }
  const auto state = unit.skipped ? ShowCompletionState::Skipped : ShowCompletionState::Completed;
  // Posted even without a listener, since this job is what takes the placement out of Showing.
  host_.post(unit.showLatency + view, nullptr, [this, placementId, listener, life, thread, state] {
    {
      std::lock_guard lock(mutex_);
      Placement& placement = placements_[placementId];
      if (placement.phase == Phase::Showing) placement.phase = Phase::Idle;
    }
    if (listener)
      raise(life, thread,
            [listener, placementId, state] { listener->onShowComplete(placementId, state); });
  });
}

void PlacementAds::runOnMainThread(std::function<void()> action) {
  host_.runOnMainThread(std::move(action));
}

size_t PlacementAds::dispatchMainThread() { return host_.dispatchMainThread(); }

// Affects later loads and initialisations only. show() does not consult this flag, so a loaded
// placement can still be shown offline.
void PlacementAds::setOnline(bool online) {
  std::lock_guard lock(mutex_);
  config_.online = online;
}

bool PlacementAds::isOnline() const {
  std::lock_guard lock(mutex_);
  return config_.online;
}

// A load keeps the behaviour it read when requested, but show() reads it afresh, so a change made
// between the two applies to the show.
void PlacementAds::setPlacementBehaviour(const std::string& placementId, UnitBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  config_.units[placementId] = std::move(behaviour);
}

void PlacementAds::setDefaultBehaviour(UnitBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  config_.defaults = std::move(behaviour);
}

void PlacementAds::setInitFailure(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  config_.initFailure = std::move(message);
}

// Returns a copy taken under the lock, so later setter calls do not alter what the caller holds.
NetworkConfig PlacementAds::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

std::vector<std::string> PlacementAds::history() const {
  std::lock_guard lock(mutex_);
  return history_;
}

}  // namespace fl::ads
