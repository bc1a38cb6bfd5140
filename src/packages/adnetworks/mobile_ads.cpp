/*
 * Plays an ad network locally: banners and full-screen ads whose loads, shows and failures follow
 * a configured behaviour. A main-thread call notes itself in the history, settles its outcome at
 * once and posts jobs to the network's worker, which later change the ad's state and raise its
 * events. The network and its ads share one core, while each ad shares its own state with its
 * jobs. The core and each ad state have separate mutexes, taken one after the other and never
 * nested, and handlers are called with neither held. Stopping the network makes later loads and
 * shows do nothing.
 */
#include "packages/adnetworks/mobile_ads.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fl::ads {

namespace detail {

// Everything of one network that ad objects share with it. Jobs on the worker never hold the
// core (the last owner letting go on the worker would make the worker join itself); they hold
// the ad's own state and, for initialisation, a plain pointer, valid because the core stops its
// worker before it goes.
struct MobileCore {
  MobileCore(std::shared_ptr<AdClock> clock, NetworkConfig cfg)
      : host(std::move(clock), "mobile ads"), config(std::move(cfg)), random(config.seed) {}

  // Declared first, so it is destroyed last, after the members that jobs still reach through the
  // plain pointer. The worker must therefore be joined earlier, which MobileAds::shutdown() does.
  ServiceHost host;
  mutable std::mutex mutex;  // everything below
  NetworkConfig config;
  Random random;
  std::vector<std::string> history;
  // Weak, so the list does not keep a banner alive; expired entries are skipped when read and
  // removed when the next banner is created.
  std::vector<std::weak_ptr<BannerState>> banners;
  bool stopped = false;
  // Written on the worker and read by isInitialized() without the mutex, hence atomic.
  std::atomic<bool> initialized{false};
  std::shared_ptr<Lifeline> life = std::make_shared<Lifeline>();

  // Main thread. Returns false once the network has stopped, so the caller does nothing.
  bool record(std::string line) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    history.push_back(std::move(line));
    return true;
  }

  // Holds copies, so a change of settings after the request does not reach a load already under
  // way.
  struct Decision {
    std::optional<AdError> failure;
    UnitBehaviour unit;
    EventThread thread;
  };
  // Advances the random generator, so call it once per load request. The reference into config is
  // good only under the lock, and the result copies what it refers to.
  Decision decide(const std::string& unitId) {
    std::lock_guard lock(mutex);
    const UnitBehaviour& unit = config.unit(unitId);
    return {decideLoad(unit, config.online, random), unit, config.eventThread};
  }
  std::pair<UnitBehaviour, EventThread> behaviour(const std::string& unitId) const {
    std::lock_guard lock(mutex);
    return {config.unit(unitId), config.eventThread};
  }
};

// Raises an event from a job on the worker: there, or queued on the main-thread dispatch.
template <class Call>
void raise(ServiceHost& host, EventThread thread, const std::shared_ptr<Lifeline>& life,
           Call call) {
  if (thread == EventThread::Worker) {
    // Runs inside the current job, so a cancel() on the main thread waits for the handler to
    // return.
    call();
  } else {
    // cancel() drops pending jobs but not actions already queued here, so the lifeline is checked
    // again just before the call. Sharing its ownership keeps the flag readable after the ad is
    // gone.
    host.runOnMainThread([life, call = std::move(call)] {
      if (life->alive.load()) call();
    });
  }
}

// Shared by a BannerView and its pending jobs. The unit, size and position are set in the
// constructor and not changed afterwards, so the view reads them without the mutex.
struct BannerState {
  std::mutex mutex;
  std::string unitId;
  AdSize size;
  AdPosition position = AdPosition::Bottom;
  BannerEvents events;
  uint64_t loadGeneration = 0;
  bool loaded = false;
  // Starts true, so a banner is displayed as soon as it loads, without a call to show().
  bool visible = true;
  bool destroyed = false;
  std::shared_ptr<Lifeline> life = std::make_shared<Lifeline>();
};

// A load goes from Loading to Loaded or Failed. Showing needs Loaded and ends in Used; a failed
// presentation goes from Loaded straight to Used. Another show then needs a new load().
enum class Phase { Idle, Loading, Loaded, Failed, Showing, Used };

struct FullScreenState {
  std::mutex mutex;
  std::string unitId;
  bool rewarded = false;
  FullScreenEvents events;
  uint64_t loadGeneration = 0;
  Phase phase = Phase::Idle;
  bool destroyed = false;
  std::shared_ptr<Lifeline> life = std::make_shared<Lifeline>();
};

}  // namespace detail

using detail::Phase;

// ---- sizes

AdSize AdSize::anchoredAdaptive(int screenWidth) {
  const int width = std::max(screenWidth, 1);
  // Scales a 50-high strip for a 320-wide screen, then limits the height. Width 400 gives 62.5,
  // rounded to 63; width 240 gives 38, raised to 50; width 1080 gives 169, cut to 90.
  const int height = std::clamp(static_cast<int>(std::lround(width * 50.0 / 320.0)), 50, 90);
  return {Kind::AnchoredAdaptive, width, height};
}

std::string AdSize::describe() const {
  std::string dims = std::to_string(width) + "x" + std::to_string(height);
  return kind == Kind::AnchoredAdaptive ? "adaptive " + dims : dims;
}

const char* toString(AdPosition position) {
  return position == AdPosition::Bottom ? "bottom" : "top-right";
}

// ---- MobileAds

MobileAds::MobileAds(std::shared_ptr<AdClock> clock, NetworkConfig config)
    : core_(std::make_shared<detail::MobileCore>(std::move(clock), std::move(config))) {}

// Ads share the core and may outlive this object, so the worker is stopped here explicitly instead
// of when the core goes.
MobileAds::~MobileAds() { shutdown(); }

void MobileAds::shutdown() {
  {
    // The lock ends before the join below: a handler on the worker that called isOnline() would
    // wait for this mutex while the join waited for the handler.
    std::lock_guard lock(core_->mutex);
    core_->stopped = true;
  }
  core_->host.shutdown();
}

void MobileAds::initialize(const std::string& appId,
                           std::function<void(const InitializationStatus&)> onComplete) {
  if (!core_->record("initialize " + appId)) return;
  double latency;
  EventThread thread;
  InitializationStatus status;
  {
    std::lock_guard lock(core_->mutex);
    latency = core_->config.initLatency;
    thread = core_->config.eventThread;
    // Reachability is taken at the time of the call; going offline before the completion does not
    // alter the reported status.
    status.networkReachable = core_->config.online;
  }
  detail::MobileCore* core = core_.get();
  core_->host.post(latency, core_->life,
                   [core, thread, status, onComplete = std::move(onComplete)] {
                     // Set before the callback is raised, so the callback already finds
                     // isInitialized() true.
                     core->initialized.store(true);
                     if (!onComplete) return;
                     detail::raise(core->host, thread, core->life,
                                   [onComplete, status] { onComplete(status); });
                   });
}

bool MobileAds::isInitialized() const { return core_->initialized.load(); }

void MobileAds::runOnMainThread(std::function<void()> action) {
  core_->host.runOnMainThread(std::move(action));
}

size_t MobileAds::dispatchMainThread() { return core_->host.dispatchMainThread(); }

// Affects later load() calls only; a load under way keeps the outcome it was given.
void MobileAds::setOnline(bool online) {
  std::lock_guard lock(core_->mutex);
  core_->config.online = online;
}

bool MobileAds::isOnline() const {
  std::lock_guard lock(core_->mutex);
  return core_->config.online;
}

void MobileAds::setUnitBehaviour(const std::string& unitId, UnitBehaviour behaviour) {
  std::lock_guard lock(core_->mutex);
  // Replaces the unit's whole entry. Fields the caller left alone take the struct's initial
  // values, not those of config.defaults.
  core_->config.units[unitId] = std::move(behaviour);
}

void MobileAds::setDefaultBehaviour(UnitBehaviour behaviour) {
  std::lock_guard lock(core_->mutex);
  core_->config.defaults = std::move(behaviour);
}

NetworkConfig MobileAds::config() const {
  std::lock_guard lock(core_->mutex);
  return core_->config;
}

std::vector<std::string> MobileAds::history() const {
  std::lock_guard lock(core_->mutex);
  return core_->history;
}

std::vector<DisplayedBanner> MobileAds::displayedBanners() const {
  std::vector<std::shared_ptr<detail::BannerState>> live;
  {
    // Takes shared ownership of the live states first and releases the core's mutex before locking
    // each banner, so the two locks are not held together.
    std::lock_guard lock(core_->mutex);
    for (auto& weak : core_->banners)
      if (auto banner = weak.lock()) live.push_back(std::move(banner));
  }
  std::vector<DisplayedBanner> out;
  for (auto& banner : live) {
    std::lock_guard lock(banner->mutex);
    if (banner->loaded && banner->visible && !banner->destroyed)
      out.push_back({banner->unitId, banner->size, banner->position});
  }
  return out;
}

ServiceHost& MobileAds::host() { return core_->host; }

std::thread::id MobileAds::workerThreadId() const { return core_->host.workerThreadId(); }

// ---- BannerView

BannerView::BannerView(MobileAds& network, std::string unitId, AdSize size, AdPosition position)
    : core_(network.core_), state_(std::make_shared<detail::BannerState>()) {
  state_->unitId = std::move(unitId);
  state_->size = size;
  state_->position = position;
  if (!core_->record("create banner " + state_->unitId + " " + size.describe() + " " +
                     toString(position))) {
    // On a stopped network the view starts out destroyed, so its later calls return early and it
    // is not listed.
    state_->destroyed = true;
    return;
  }
  std::lock_guard lock(core_->mutex);
  std::erase_if(core_->banners, [](auto& weak) { return weak.expired(); });
  core_->banners.push_back(state_);
}

BannerView::~BannerView() {
  // Nothing raised for a view the game no longer holds; no history line, the game never asked.
  core_->host.cancel(*state_->life);
}

void BannerView::setEvents(BannerEvents events) {
  std::lock_guard lock(state_->mutex);
  state_->events = std::move(events);
}

void BannerView::load(const AdRequest&) {
  if (isDestroyed() || !core_->record("load banner " + state_->unitId)) return;
  // Decided now, before the latency passes, so the draws follow the order of the calls, whatever
  // order the results arrive in.
  auto decision = core_->decide(state_->unitId);
  uint64_t generation;
  {
    std::lock_guard lock(state_->mutex);
    // Marks this load as the current one. After two quick loads the counter is 2: the first job
    // carries 1, sees the mismatch and leaves without an event, and only the second reports. The
    // banner's loaded flag is not touched here, so one already displayed stays up during a reload.
    generation = ++state_->loadGeneration;
  }
  auto state = state_;
  ServiceHost* host = &core_->host;
  host->post(decision.unit.latency, state->life,
             [state, host, generation, failure = decision.failure, thread = decision.thread] {
               BannerEvents events;
               {
                 std::lock_guard lock(state->mutex);
                 if (generation != state->loadGeneration) return;  // a newer load replaced it
                 // A failed reload also clears the flag, so a banner that was displayed until then
                 // no longer counts as displayed.
                 state->loaded = !failure;
                 // Copied so that the handler runs after the lock is released; a handler calling
                 // isLoaded() would otherwise lock this mutex twice.
                 events = state->events;
               }
               if (!failure) {
                 if (events.loaded) detail::raise(*host, thread, state->life, events.loaded);
               } else if (events.failedToLoad) {
                 detail::raise(*host, thread, state->life,
                               [f = events.failedToLoad, e = *failure] { f(e); });
               }
             });
}

void BannerView::show() {
  if (isDestroyed() || !core_->record("show banner " + state_->unitId)) return;
  std::lock_guard lock(state_->mutex);
  state_->visible = true;
}

// Changes visibility alone: a load under way goes on, and its result is kept for the next show().
void BannerView::hide() {
  if (isDestroyed() || !core_->record("hide banner " + state_->unitId)) return;
  std::lock_guard lock(state_->mutex);
  state_->visible = false;
}

void BannerView::destroy() {
  if (isDestroyed()) return;
  // The result is ignored on purpose: a view is still torn down after the network has stopped,
  // just without a history line.
  core_->record("destroy banner " + state_->unitId);
  // Must come before the state's mutex is taken. cancel() waits for a running job, and that job
  // may itself need the mutex.
  core_->host.cancel(*state_->life);
  std::lock_guard lock(state_->mutex);
  state_->destroyed = true;
  state_->visible = false;
  state_->loaded = false;
}

bool BannerView::isLoaded() const {
  std::lock_guard lock(state_->mutex);
  return state_->loaded && !state_->destroyed;
}

// Tells what show() and hide() last asked for, even when nothing is loaded; isDisplayed() also
// requires a loaded ad.
bool BannerView::isVisible() const {
  std::lock_guard lock(state_->mutex);
  return state_->visible;
}

bool BannerView::isDisplayed() const {
  std::lock_guard lock(state_->mutex);
  return state_->visible && state_->loaded && !state_->destroyed;
}

bool BannerView::isDestroyed() const {
  std::lock_guard lock(state_->mutex);
  return state_->destroyed;
}

const std::string& BannerView::unitId() const { return state_->unitId; }
AdSize BannerView::size() const { return state_->size; }
AdPosition BannerView::position() const { return state_->position; }

// ---- interstitials and rewarded ads

FullScreenAd::FullScreenAd(MobileAds& network, std::string unitId, bool rewarded)
    : core_(network.core_), state_(std::make_shared<detail::FullScreenState>()) {
  // Unlike a banner, a full-screen ad writes no history line on creation and is not listed by the
  // network.
  state_->unitId = std::move(unitId);
  state_->rewarded = rewarded;
}

FullScreenAd::~FullScreenAd() { core_->host.cancel(*state_->life); }

const std::string& FullScreenAd::unitId() const { return state_->unitId; }

void FullScreenAd::setEvents(FullScreenEvents events) {
  std::lock_guard lock(state_->mutex);
  state_->events = std::move(events);
}

void FullScreenAd::load(const AdRequest&) {
  const char* kind = state_->rewarded ? "rewarded" : "interstitial";
  if (isDestroyed() || !core_->record(std::string("load ") + kind + " " + state_->unitId)) return;
  auto decision = core_->decide(state_->unitId);
  uint64_t generation;
  {
    std::lock_guard lock(state_->mutex);
    generation = ++state_->loadGeneration;
    // Set at once, so an ad loaded earlier cannot be shown while its replacement is on the way.
    state_->phase = Phase::Loading;
  }
  auto state = state_;
  ServiceHost* host = &core_->host;
  host->post(decision.unit.latency, state->life,
             [state, host, generation, failure = decision.failure, thread = decision.thread] {
               FullScreenEvents events;
               {
                 std::lock_guard lock(state->mutex);
                 if (generation != state->loadGeneration) return;
                 state->phase = failure ? Phase::Failed : Phase::Loaded;
                 events = state->events;
               }
               if (!failure) {
                 if (events.loaded) detail::raise(*host, thread, state->life, events.loaded);
               } else if (events.failedToLoad) {
                 detail::raise(*host, thread, state->life,
                               [f = events.failedToLoad, e = *failure] { f(e); });
               }
             });
}

// Picks success or failure now and posts the events for later. With a showLatency of 0.05 and a
// viewTime of 5, opened falls due at 0.05 seconds, and the reward and closed at 5.05.
void FullScreenAd::showAd(std::function<void(const Reward&)> onReward) {
  const char* kind = state_->rewarded ? "rewarded" : "interstitial";
  if (isDestroyed() || !core_->record(std::string("show ") + kind + " " + state_->unitId)) return;
  // Plain variables rather than a structured binding: lambdas below capture them, which not every
  // compiler accepts for bindings yet.
  auto unitAndThread = core_->behaviour(state_->unitId);
  auto unit = unitAndThread.first;
  auto thread = unitAndThread.second;
  std::optional<AdError> failure;
  {
    std::lock_guard lock(state_->mutex);
    // Tested before the configured failure and without changing the phase, so a second call during
    // a show reports "not ready" and leaves the running show alone.
    if (state_->phase != Phase::Loaded) {
      failure = notReadyError();
    } else if (unit.showFailure) {
      failure = unit.showFailure;
      state_->phase = Phase::Used;  // an ad that failed to present is spent
    } else {
      state_->phase = Phase::Showing;
    }
  }
  auto state = state_;
  ServiceHost* host = &core_->host;
  // Every event handler is read when it falls due, so handlers set after show() still count.
  auto handler = [state](auto member) {
    std::lock_guard lock(state->mutex);
    return state->events.*member;
  };
  if (failure) {
    host->post(unit.showLatency, state->life, [state, host, thread, handler, e = *failure] {
      if (auto f = handler(&FullScreenEvents::failedToShow))
        detail::raise(*host, thread, state->life, [f, e] { f(e); });
    });
    return;
  }
  host->post(unit.showLatency, state->life, [state, host, thread, handler] {
    if (auto f = handler(&FullScreenEvents::opened)) detail::raise(*host, thread, state->life, f);
  });
  // A negative viewTime counts as zero, so closing never falls due before opening.
  const double closeAt = unit.showLatency + std::max(unit.viewTime, 0.0);
  // An interstitial or a skipped view posts no reward job, and onReward is then never called. The
  // reward is posted before the close, and jobs due together run in posting order, so it arrives
  // first.
  if (state->rewarded && !unit.skipped) {
    Reward reward{unit.rewardType, unit.rewardAmount};
    host->post(closeAt, state->life,
               [state, host, thread, handler, reward, onReward = std::move(onReward)] {
                 auto f = handler(&FullScreenEvents::earnedReward);
                 if (!f && !onReward) return;
                 detail::raise(*host, thread, state->life, [f, onReward, reward] {
                   if (onReward) onReward(reward);
                   if (f) f(reward);
                 });
               });
  }
  host->post(closeAt, state->life, [state, host, thread, handler] {
    {
      std::lock_guard lock(state->mutex);
      // Set before closed is raised, so its handler finds isShowing() false. With events on the
      // main thread, the handler can also start a new load without this line overwriting its
      // phase.
      state->phase = Phase::Used;
    }
    if (auto f = handler(&FullScreenEvents::closed)) detail::raise(*host, thread, state->life, f);
  });
}

void FullScreenAd::destroy() {
  if (isDestroyed()) return;
  core_->record(std::string("destroy ") + (state_->rewarded ? "rewarded " : "interstitial ") +
                state_->unitId);
  // Destroying an ad in mid-show also drops its pending reward and closed events, so code waiting
  // for closed will not hear of it.
  core_->host.cancel(*state_->life);
  std::lock_guard lock(state_->mutex);
  state_->destroyed = true;
  state_->phase = Phase::Used;
}

bool FullScreenAd::isLoaded() const {
  std::lock_guard lock(state_->mutex);
  return !state_->destroyed && state_->phase == Phase::Loaded;
}

// True from a successful showAd() call, before opened is raised, until the close job runs.
bool FullScreenAd::isShowing() const {
  std::lock_guard lock(state_->mutex);
  return !state_->destroyed && state_->phase == Phase::Showing;
}

bool FullScreenAd::isDestroyed() const {
  std::lock_guard lock(state_->mutex);
  return state_->destroyed;
}

}  // namespace fl::ads
