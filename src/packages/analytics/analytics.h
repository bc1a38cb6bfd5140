#pragma once
// The analytics service: a dependency check, a collection switch and named events, kept in a
// local SQLite table instead of being sent anywhere:
//
//   events(id INTEGER PRIMARY KEY, name TEXT, frame_time REAL, real_time REAL)
//
// Threads.
//  - checkAndFixDependenciesAsync runs the check on the service's worker thread and calls the
//    continuation there. The continuation may call setCollectionEnabled (it is thread-safe) but
//    must not touch game state; waitForDependencyChecks() lets a driver wait for it so that runs
//    stay reproducible.
//  - logEvent is called on the main thread. It only reads the time source and queues the event;
//    a writer thread commits the queued events, one transaction per batch, so the main thread
//    never waits on the disk. events(), flush() and close() wait for the queue to be written;
//    closing (or destroying) the service writes everything logged before it.
//
// The file carries its own application id ("FLEV"), which is how an event store of this game is
// told from any other SQLite file; the path is always a plain file name (platform/sqlite_file.h).
//
// Failures never reach the caller: a file that cannot be opened or written, or is not an event
// store of this game, is refused before anything is written to it (it stays byte for byte, with
// nothing made beside it), reported once through reportStoreProblem (the engine log and a line on
// stderr), and the service keeps its events in memory instead.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

namespace fl::analytics {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdateRequired,
  UnavailableUpdating,
  UnavailableOther,
};
const char* toString(DependencyStatus status);

struct EventTime {
  double frameTime = 0;  // the game's time since start, seconds
  double realTime = 0;   // real time since start, seconds
};

struct Event {
  int64_t id = 0;
  std::string name;
  double frameTime = 0;
  double realTime = 0;
  bool operator==(const Event&) const = default;
};

struct AnalyticsConfig {
  std::string dbPath;  // "" keeps the events in memory
  DependencyStatus dependencyResult = DependencyStatus::Available;
  std::chrono::milliseconds checkDuration{0};  // how long the check works on its thread
  // When set, checkAndFixDependenciesAsync throws std::runtime_error with this text instead of
  // starting, as a broken installation would.
  std::optional<std::string> checkStartFailure;
  bool collectionEnabled = true;  // collection is on until switched off, as usual for such services
};

class Analytics {
 public:
  explicit Analytics(AnalyticsConfig config = {});
  ~Analytics();  // close()
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  // Where logEvent reads the frame and real time (main thread). Without one both read 0.
  void setTimeSource(std::function<EventTime()> source);

  void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);
  // Waits until every started check has called its continuation.
  void waitForDependencyChecks();
  std::thread::id workerThreadId() const { return checkThread_.get_id(); }

  void setCollectionEnabled(bool enabled);  // any thread
  bool isCollectionEnabled() const;

  // Stored exactly as given, whatever the characters; dropped while collection is off or
  // after close().
  void logEvent(std::string_view name);

  // The stored events with an id above `afterId` (all of them by default) in id order, including
  // those logged and not yet written. A caller that follows the store frame by frame passes the
  // last id it has seen and reads only what is new.
  std::vector<Event> events(int64_t afterId = 0);
  void flush();
  void close();

  bool isPersistent() const { return persistent_; }  // false: the events live in memory only
  const std::string& path() const { return config_.dbPath; }

 private:
  struct Pending {
    std::string name;
    EventTime time;
  };
  void checkLoop();
  void writerLoop();
  bool writeBatch(const std::vector<Pending>& batch, std::string& error);
  void reportWriteErrors();

  AnalyticsConfig config_;
  bool persistent_ = false;
  std::function<EventTime()> timeSource_;
  std::atomic<bool> collectionEnabled_;

  // dependency checks
  std::mutex checkMutex_;
  std::condition_variable checkWake_;
  std::condition_variable checkIdle_;
  std::deque<std::function<void(DependencyStatus)>> checks_;
  bool checkRunning_ = false;
  bool checkStop_ = false;
  std::thread checkThread_;

  // the event store
  std::mutex dbMutex_;  // the connection: the writer and events() take turns
  sqlite3* db_ = nullptr;
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::condition_variable queueWritten_;
  std::vector<Pending> queue_;
  uint64_t queued_ = 0;   // events handed to the writer
  uint64_t written_ = 0;  // of those, written (or given up on)
  bool writerStop_ = false;
  std::vector<std::string> writeErrors_;  // reported on the main thread
  bool closed_ = false;
  std::thread writer_;
};

// Reads the events of an existing store without creating or changing it. On failure returns
// nothing and sets error.
std::optional<std::vector<Event>> readEvents(const std::string& path, std::string& error);

// fireline events --db PATH: one event a line, "<frame time, 3 decimals>\t<name>", in id order.
// args are the words after "events". Exit 0, or 2 with a message on err for bad arguments or a
// missing or unreadable store. Control characters and backslashes in names are escaped so each
// event stays on one line.
int eventsToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fl::analytics
