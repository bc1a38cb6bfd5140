#include "packages/adnetworks/ad_clock.h"

#include <algorithm>
#include <exception>

#include "platform/log.h"

namespace fl::ads {

// ---- AdClock

AdClock::AdClock(Mode mode) : mode_(mode), start_(std::chrono::steady_clock::now()) {}

AdClock::~AdClock() = default;

double AdClock::now() const {
  if (mode_ == Mode::Driven) return driven_.load();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void AdClock::advanceTo(double seconds) {
  if (mode_ != Mode::Driven) return;
  std::lock_guard lock(mutex_);
  if (seconds > driven_.load()) driven_.store(seconds);
  const double target = driven_.load();
  // Wake every worker first and only then wait, so the networks work through their due jobs
  // side by side rather than one after the other.
  std::vector<std::pair<ServiceHost*, uint64_t>> waits;
  waits.reserve(hosts_.size());
  for (ServiceHost* host : hosts_) waits.emplace_back(host, host->beginAdvance(target));
  for (auto& [host, generation] : waits) host->waitAdvance(generation);
}

size_t AdClock::dispatchMainThread() {
  std::vector<ServiceHost::Queued> items;
  {
    std::lock_guard lock(mutex_);
    for (ServiceHost* host : hosts_)
      for (auto& q : host->takeMainThreadActions()) items.push_back(std::move(q));
  }
  // Stable: equal due times keep the attach order of the networks and each queue's own order.
  std::stable_sort(items.begin(), items.end(),
                   [](const ServiceHost::Queued& a, const ServiceHost::Queued& b) {
                     return a.due < b.due;
                   });
  size_t ran = 0;
  for (auto& item : items) {
    if (!item.open->load()) continue;  // its network was destroyed by an earlier action
    item.action();
    ++ran;
  }
  return ran;
}

void AdClock::attach(ServiceHost* host) {
  std::lock_guard lock(mutex_);
  hosts_.push_back(host);
}

void AdClock::detach(ServiceHost* host) {
  std::lock_guard lock(mutex_);
  std::erase(hosts_, host);
}

// ---- ServiceHost

ServiceHost::ServiceHost(std::shared_ptr<AdClock> clock, std::string name)
    : clock_(std::move(clock)), name_(std::move(name)), mainId_(std::this_thread::get_id()) {
  target_ = clock_->now();
  generation_ = doneGeneration_ = 0;
  worker_ = std::thread([this] { workerLoop(); });
  workerId_ = worker_.get_id();
  clock_->attach(this);
}

ServiceHost::~ServiceHost() { shutdown(); }

void ServiceHost::post(double delay, std::shared_ptr<Lifeline> owner, Job job) {
  if (!(delay > 0)) delay = 0;  // negative or NaN latency means "at once"
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.emplace(Key{clock_->now() + delay, nextSeq_++}, Entry{std::move(owner), std::move(job)});
  }
  wake_.notify_all();
}

void ServiceHost::cancel(Lifeline& owner) {
  std::vector<Entry> dropped;  // destroyed outside the lock: a job's captures may be large
  {
    // Taking the callback mutex waits for a job of this owner that is running right now.
    std::lock_guard callbacks(callbackMutex_);
    owner.alive.store(false);
    std::lock_guard lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->second.owner.get() == &owner) {
        dropped.push_back(std::move(it->second));
        it = jobs_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void ServiceHost::runOnMainThread(Job action) {
  if (!action) return;
  double due;
  if (onWorkerThread()) {
    std::lock_guard lock(mutex_);
    due = runningDue_;
  } else {
    due = clock_->now();
  }
  std::lock_guard lock(queueMutex_);
  if (!open_->load()) return;
  mainQueue_.push_back({due, std::move(action), open_});
}

std::vector<ServiceHost::Queued> ServiceHost::takeMainThreadActions() {
  std::lock_guard lock(queueMutex_);
  std::vector<Queued> out;
  out.swap(mainQueue_);
  return out;
}

size_t ServiceHost::dispatchMainThread() {
  // Only locals after the first action: an action may destroy this host.
  auto open = open_;
  auto actions = takeMainThreadActions();
  size_t ran = 0;
  for (auto& q : actions) {
    if (!open->load()) break;
    q.action();
    ++ran;
  }
  return ran;
}

size_t ServiceHost::pendingMainThreadActions() const {
  std::lock_guard lock(queueMutex_);
  return mainQueue_.size();
}

size_t ServiceHost::pendingJobs() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

bool ServiceHost::isRunning() const {
  std::lock_guard lock(mutex_);
  return !stopping_;
}

void ServiceHost::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  advanced_.notify_all();
  if (worker_.joinable()) worker_.join();
  clock_->detach(this);
  std::map<Key, Entry> jobs;
  std::vector<Queued> queued;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  {
    std::lock_guard lock(queueMutex_);
    open_->store(false);
    queued.swap(mainQueue_);
  }
  // jobs and queued die here, on the main thread, without ever running.
}

uint64_t ServiceHost::beginAdvance(double seconds) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    target_ = std::max(target_, seconds);
    generation = ++generation_;
  }
  wake_.notify_all();
  return generation;
}

void ServiceHost::waitAdvance(uint64_t generation) {
  std::unique_lock lock(mutex_);
  advanced_.wait(lock, [&] { return doneGeneration_ >= generation || stopping_; });
}

void ServiceHost::workerLoop() {
  const bool driven = clock_->mode() == AdClock::Mode::Driven;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Under a driven clock the worker only works inside advanceTo(): a job posted "at once"
    // still waits for the next advance, so the main thread always sees the same order.
    const bool advancing = !driven || doneGeneration_ != generation_;
    const double limit = driven ? target_ : clock_->now();
    auto it = jobs_.begin();
    if (advancing && it != jobs_.end() && it->first.due <= limit) {
      Entry entry = std::move(it->second);
      runningDue_ = it->first.due;
      jobs_.erase(it);
      lock.unlock();
      std::string failure;
      {
        std::lock_guard callbacks(callbackMutex_);
        if (!entry.owner || entry.owner->alive.load()) {
          try {
            entry.job();
          } catch (const std::exception& e) {
            failure = e.what();
          } catch (...) {
            failure = "unknown exception";
          }
        }
        // Release the job's captures while cancel() still has to wait for us, so once cancel()
        // returns no code of that owner is still running here.
        entry = Entry{};
      }
      if (!failure.empty()) {
        // A handler that throws must not take the worker down; report it on the main thread,
        // where the log's sinks live.
        runOnMainThread([text = name_ + ": a callback threw: " + failure] { Log::error(text); });
      }
      lock.lock();
      continue;
    }
    if (driven) {
      if (doneGeneration_ != generation_) {
        doneGeneration_ = generation_;
        advanced_.notify_all();
      }
      wake_.wait(lock);
    } else if (it == jobs_.end()) {
      wake_.wait(lock);
    } else {
      auto when = clock_->start() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(it->first.due));
      wake_.wait_until(lock, when);
    }
  }
  doneGeneration_ = generation_;
  advanced_.notify_all();
}

}  // namespace fl::ads
