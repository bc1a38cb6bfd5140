#pragma once
// How a local ad network behaves: per network and per unit (or placement) identifier.
// The drivers and tests set these to play out good and bad network conditions; nothing here
// ever touches a real network.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/device.h"

namespace fl::ads {

enum class AdErrorCode {
  Internal = 0,
  InvalidRequest = 1,
  NetworkError = 2,  // offline: nothing loads
  NoFill = 3,        // the network had no ad for this request
  NotReady = 4,      // shown while not loaded, or already used
  ShowFailed = 5,    // the ad could not be presented
  NotInitialized = 6,
};

struct AdError {
  AdErrorCode code = AdErrorCode::Internal;
  std::string message;

  int codeNumber() const { return static_cast<int>(code); }
  bool operator==(const AdError&) const = default;
};

// Messages of the errors the networks make up themselves.
AdError noNetworkError();
AdError noFillError();
AdError notReadyError();

struct UnitBehaviour {
  double latency = 0.5;      // seconds from a load request to its result
  double fillRate = 1.0;     // chance that a load fills (0 never, 1 always), drawn from the seed
  std::optional<AdError> loadFailure;  // every load fails with this error
  std::optional<AdError> showFailure;  // every show of a loaded ad fails with this error
  double showLatency = 0.05;  // seconds from show() to opened / show start
  double viewTime = 5.0;      // seconds the viewer watches before closing (after opened)
  bool skipped = false;       // the viewer closes early: no reward, completion state "skipped"
  bool clicked = false;       // the viewer clicks the ad half-way through the view
  std::string rewardType = "reward";
  double rewardAmount = 1.0;
  // A test unit always fills (when online and not forced to fail), like the networks' own test
  // ads; the game decides which identifiers are test units and passes them in.
  bool testUnit = false;
};

// Where a network raises its events. Worker is the real networks' way and the default: the
// handlers run on the network's worker thread and hand their work to the main thread
// themselves. Main queues the events on the network's main-thread dispatch instead.
enum class EventThread { Worker, Main };

struct NetworkConfig {
  uint64_t seed = 1;  // fill draws; the same seed and calls give the same results
  bool online = true;
  double initLatency = 0.2;  // seconds from initialize() to its completion
  // When set, initialisation fails with this message (only the second network can report it;
  // the first network's initialisation always completes, as the real one does).
  std::optional<std::string> initFailure;
  EventThread eventThread = EventThread::Worker;
  UnitBehaviour defaults;
  std::map<std::string, UnitBehaviour> units;  // by unit or placement identifier

  const UnitBehaviour& unit(const std::string& id) const {
    auto it = units.find(id);
    return it != units.end() ? it->second : defaults;
  }
};

// The fill draws of a network come from its own engine generator, seeded from config.seed, so
// they depend only on the seed and on the order of the load calls, which the main thread makes.
double drawUnit(Random& random);  // [0, 1)

// The outcome of one load request, decided on the main thread when the request is made.
std::optional<AdError> decideLoad(const UnitBehaviour& unit, bool online, Random& random);

}  // namespace fl::ads
