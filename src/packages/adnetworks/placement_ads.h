#pragma once
// The second ad network: placements loaded and shown by name, with listener objects.
//
// A local stand-in with the calls and callbacks of a real placement-based network; it never
// touches the network. Per-placement behaviour comes from NetworkConfig::units, keyed by the
// placement identifier. See ad_clock.h for the clock and the worker thread.
//
// Threads. Every public call is made from the main thread. Listener calls are raised on the
// network's worker thread (unless config.eventThread is Main), so a listener that touches game
// state hands its work over with runOnMainThread(fn) and the main thread runs it with
// dispatchMainThread() (or AdClock::dispatchMainThread()).
//
// Sequences:
//   initialize → after initLatency: onInitializationComplete, or onInitializationFailed when
//     offline or config.initFailure is set (a placement network cannot start without its
//     servers, unlike the mobile network whose initialisation completes offline).
//   load → after the placement's latency: onLoaded, or onLoadFailed (not initialised by then,
//     offline, forced failure or no fill). Test mode fills every placement, like test units.
//   show → onShowFailure after showLatency when the placement is not loaded or set to fail;
//     otherwise onShowStart after showLatency, onShowClick half-way through the view when the
//     viewer clicks, and onShowComplete (Completed, or Skipped when the viewer skips) viewTime
//     after the start. A shown placement must be loaded again before the next show.
//
// Listeners. The network keeps plain pointers to listeners until their calls are raised. A
// listener that dies before the network must call forgetListener(this) first: its pending calls
// are dropped and one running at that moment is waited for. Destroying the network stops the
// worker, after which no listener is called.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packages/adnetworks/ad_clock.h"
#include "packages/adnetworks/ad_config.h"

namespace fl::ads {

enum class InitializationError { Internal, NoNetwork };
enum class LoadError { NotInitialized, NoNetwork, NoFill, Internal };
enum class ShowError { NotInitialized, NotReady, Internal };
enum class ShowCompletionState { Completed, Skipped };

class InitializationListener {
 public:
  virtual ~InitializationListener() = default;
  virtual void onInitializationComplete() = 0;
  virtual void onInitializationFailed(InitializationError error, const std::string& message) = 0;
};

class LoadListener {
 public:
  virtual ~LoadListener() = default;
  virtual void onLoaded(const std::string& placementId) = 0;
  virtual void onLoadFailed(const std::string& placementId, LoadError error,
                            const std::string& message) = 0;
};

class ShowListener {
 public:
  virtual ~ShowListener() = default;
  virtual void onShowFailure(const std::string& placementId, ShowError error,
                             const std::string& message) = 0;
  virtual void onShowStart(const std::string& placementId) = 0;
  virtual void onShowClick(const std::string& placementId) = 0;
  virtual void onShowComplete(const std::string& placementId, ShowCompletionState state) = 0;
};

class PlacementAds {
 public:
  PlacementAds(std::shared_ptr<AdClock> clock, NetworkConfig config = {});
  ~PlacementAds();
  PlacementAds(const PlacementAds&) = delete;
  PlacementAds& operator=(const PlacementAds&) = delete;

  void initialize(const std::string& gameId, bool testMode, InitializationListener* listener);
  bool isInitialized() const;
  bool isTestMode() const;

  void load(const std::string& placementId, LoadListener* listener);
  void show(const std::string& placementId, ShowListener* listener);
  bool isLoaded(const std::string& placementId) const;

  // Drops every pending call to `listener` and waits for one being raised now.
  template <class Listener>
  void forgetListener(Listener* listener) {
    forget(dynamic_cast<const void*>(listener));
  }

  void runOnMainThread(std::function<void()> action);
  size_t dispatchMainThread();

  void setOnline(bool online);
  bool isOnline() const;
  void setPlacementBehaviour(const std::string& placementId, UnitBehaviour behaviour);
  // The behaviour of every placement without one of its own.
  void setDefaultBehaviour(UnitBehaviour behaviour);
  // Initialisations made afterwards fail with this message (none: they complete when online).
  void setInitFailure(std::optional<std::string> message);
  NetworkConfig config() const;

  // "initialize <game id>[ test]", "load <placement>", "show <placement>".
  std::vector<std::string> history() const;

  ServiceHost& host() { return host_; }
  std::thread::id workerThreadId() const { return host_.workerThreadId(); }
  void shutdown();

 private:
  enum class Phase { Idle, Loading, Loaded, Showing };
  struct Placement {
    Phase phase = Phase::Idle;
    uint64_t loadGeneration = 0;
  };

  // Lifelines are keyed by the listener's whole object, so a class that implements several
  // listener interfaces is forgotten as one.
  std::shared_ptr<Lifeline> lifelineFor(const void* object);
  void forget(const void* object);
  template <class Call>
  void raise(const std::shared_ptr<Lifeline>& life, EventThread thread, Call call);

  ServiceHost host_;
  mutable std::mutex mutex_;  // everything below
  NetworkConfig config_;
  Random random_;
  std::vector<std::string> history_;
  std::map<std::string, Placement> placements_;
  std::map<const void*, std::shared_ptr<Lifeline>> lifelines_;
  bool initialized_ = false;  // written on the worker when the initialisation completes
  bool testMode_ = false;
  bool stopped_ = false;
};

const char* toString(ShowCompletionState state);
const char* toString(LoadError error);
const char* toString(ShowError error);

}  // namespace fl::ads
