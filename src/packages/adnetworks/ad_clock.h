#pragma once
// The clock and the worker thread behind our local ad networks.
//
// Each network owns a ServiceHost: one worker thread that runs the network's timed jobs (a load
// result after its latency, the opened/closed events of a show, ...) and raises the network's
// events there, on the worker, the way a real network calls back from its own threads. Nothing
// the worker raises may touch game state directly: a handler hands its work to the main thread
// with runOnMainThread(fn), and the main thread runs those actions when it drains the queue with
// dispatchMainThread() (or AdClock::dispatchMainThread() for every network at once).
//
// Time comes from an AdClock shared by the networks, in one of two modes:
//  - RealTime (window driver): seconds since the clock was made; workers wake by themselves when
//    a job falls due. advanceTo() does nothing; the main thread only drains the dispatch.
//  - Driven (headless driver and tests): time stands still until the main thread calls
//    advanceTo(seconds), normally once a frame with the frame's time. advanceTo wakes every
//    worker and waits until each has run every job due by then, so all callbacks due by that
//    time have been raised on the workers and whatever they handed over is in the dispatch
//    queues. The main thread then drains them. Runs are reproducible although the callbacks
//    really come from other threads. Drive it with the unscaled real time of the frame
//    (realtimeSinceStartup), not game time: ads are shown while the game is paused at time
//    scale 0 and must still open and close.
//
// Threads: the host remembers the thread that made it as the main thread. post(), cancel(),
// advanceTo(), dispatchMainThread() and shutdown() belong to the main thread; runOnMainThread()
// may be called from any thread. Handlers running on the worker must not block on the main
// thread and must not call the network's main-thread operations; they only hand work over.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fl::ads {

class ServiceHost;

class AdClock {
 public:
  enum class Mode { RealTime, Driven };

  explicit AdClock(Mode mode);
  ~AdClock();
  AdClock(const AdClock&) = delete;
  AdClock& operator=(const AdClock&) = delete;

  Mode mode() const { return mode_; }
  // Seconds: the last time advanced to (Driven) or the time since the clock was made (RealTime).
  double now() const;

  // Driven mode, main thread: moves the clock to `seconds` (it never goes back) and returns once
  // every job due by then has run on every attached worker. Does nothing in RealTime mode.
  void advanceTo(double seconds);

  // Main thread: runs every action handed to the main thread by every attached network, in due
  // order (ties keep the networks' attach order, then the order they were handed over). Actions
  // handed over while this runs wait for the next call. Returns how many ran.
  size_t dispatchMainThread();

  // Where the clock's RealTime seconds start, for the workers' timed waits.
  std::chrono::steady_clock::time_point start() const { return start_; }

 private:
  friend class ServiceHost;
  void attach(ServiceHost* host);
  void detach(ServiceHost* host);

  Mode mode_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<double> driven_{0.0};
  std::mutex mutex_;  // guards hosts_ and serialises advanceTo
  std::vector<ServiceHost*> hosts_;
};

// A job's owner. A job whose lifeline is cut never runs; cutting a lifeline waits for a job of
// that owner which is running at that moment, so once cancel() returns none of its code runs.
struct Lifeline {
  std::atomic<bool> alive{true};
};

class ServiceHost {
 public:
  using Job = std::function<void()>;

  ServiceHost(std::shared_ptr<AdClock> clock, std::string name);
  ~ServiceHost();  // shutdown()
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  const std::string& name() const { return name_; }
  AdClock& clock() const { return *clock_; }
  double now() const { return clock_->now(); }

  // Main thread: runs `job` on the worker once the clock reaches now() + delay. Jobs run in due
  // order; jobs due at the same time run in the order they were posted. `owner` may be null.
  void post(double delay, std::shared_ptr<Lifeline> owner, Job job);
  // Main thread: drops every pending job of `owner` and waits for one that is running.
  void cancel(Lifeline& owner);

  // Any thread: queues `action` for the next dispatchMainThread(). Dropped after shutdown.
  void runOnMainThread(Job action);
  // Main thread: runs the queued actions in order; those queued meanwhile wait for the next call.
  size_t dispatchMainThread();
  size_t pendingMainThreadActions() const;
  size_t pendingJobs() const;

  // Stops the worker and joins it. Pending jobs and queued main-thread actions are dropped, so no
  // callback of this host runs after shutdown returns. Idempotent.
  void shutdown();
  bool isRunning() const;

  std::thread::id workerThreadId() const { return workerId_; }
  std::thread::id mainThreadId() const { return mainId_; }
  bool onWorkerThread() const { return std::this_thread::get_id() == workerId_; }

 private:
  friend class AdClock;
  struct Key {
    double due;
    uint64_t seq;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
  };
  struct Entry {
    std::shared_ptr<Lifeline> owner;
    Job job;
  };
  struct Queued {
    double due;
    Job action;
    std::shared_ptr<std::atomic<bool>> open;  // the host's, so a dispatch notices its shutdown
  };

  void workerLoop();
  uint64_t beginAdvance(double seconds);
  void waitAdvance(uint64_t generation);
  // Moves the queued main-thread actions out, for AdClock's merged dispatch.
  std::vector<Queued> takeMainThreadActions();

  std::shared_ptr<AdClock> clock_;
  std::string name_;
  std::thread::id mainId_;
  std::thread::id workerId_;

  mutable std::mutex mutex_;  // jobs_, target_, generations, stopping_
  std::condition_variable wake_;
  std::condition_variable advanced_;
  std::map<Key, Entry> jobs_;
  uint64_t nextSeq_ = 0;
  double target_ = 0.0;
  uint64_t generation_ = 0;
  uint64_t doneGeneration_ = 0;
  bool stopping_ = false;
  double runningDue_ = 0.0;  // due time of the job running on the worker

  std::mutex callbackMutex_;  // held while a job runs, so cancel() can wait for it

  mutable std::mutex queueMutex_;
  std::vector<Queued> mainQueue_;
  // Cleared by shutdown. Held by every queued action too: an action that destroys a network
  // (its own or another) stops that network's remaining actions of the same dispatch.
  std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(true);

  std::thread worker_;
};

}  // namespace fl::ads
