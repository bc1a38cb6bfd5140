#include "platform/prefs_committer.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace fl::prefs_file {

namespace {

// A batch kept through many failed turns would grow by every frame's changes; only the last change
// of each key matters.
void compact(Batch& b) {
  if (b.size < 64) return;
  std::vector<bool> keep(b.size, false);
  {
    std::unordered_map<std::string_view, size_t> last;
    for (size_t n = 0; n < b.size; ++n) last[b.ops[n].key] = n;
    if (last.size() == b.size) return;
    for (const auto& kv : last) keep[kv.second] = true;
  }
  std::vector<Op> kept;
  for (size_t n = 0; n < b.size; ++n) {
    if (keep[n]) kept.push_back(std::move(b.ops[n]));
  }
  const size_t frames = b.frames;
  const bool clearAll = b.clearAll;
  b.ops = std::move(kept);
  b.size = b.ops.size();
  b.frames = frames;
  b.clearAll = clearAll;
}

}  // namespace

Committer::Committer(std::string path, std::unique_ptr<Writer> writer, int busyTimeoutMs)
    : path_(std::move(path)),
      writer_(std::move(writer)),
      queued_(std::make_unique<Batch>()),
      held_(std::make_unique<Batch>()),
      busyTimeoutMs_(busyTimeoutMs) {
  if (!writer_->isOpen()) {
    failing_ = true;
    nextTry_ = Clock::now() + kRetryInterval;
  }
  thread_ = std::thread([this] { run(); });
}

Committer::~Committer() { stop(); }

void Committer::run() {
  // Disk work in the background of the frame: woken by a frame's hand-over, the writer must not
  // take the core from the main thread that woke it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
  std::unique_lock lock(mutex_);
  int idlePolls = 0;
  for (;;) {
    // Wait for work, and while failing for the next retry (or a flush).
    for (;;) {
      if (stop_) {
        lock.unlock();
        writer_->close();
        return;
      }
      if (hasWork() && (!failing_ || forced_ || Clock::now() >= nextTry_)) break;
      if (hasWork()) {
        wake_.wait_until(lock, nextTry_);
      } else if (idlePolls < kPollsBeforeSleep) {
        ++idlePolls;
        wake_.wait_for(lock, kPollInterval);
      } else {
        asleep_ = true;
        wake_.wait(lock);
        asleep_ = false;
      }
    }
    idlePolls = 0;
    forced_ = false;
    if (held_->empty()) {
      std::swap(held_, queued_);
    } else {
      held_->append(*queued_);
    }
    queued_->clear();
    busy_ = true;
    const int busyMs = busyTimeoutMs_;
    lock.unlock();
    wake_.notify_all();  // a hand waiting for room goes on

    std::string why;
    writer_->setBusyTimeout(busyMs);
    bool ok = writer_->isOpen() || writer_->open(path_, busyMs, why);
    if (ok) ok = writer_->write(*held_, why);
    if (!ok) compact(*held_);

    lock.lock();
    busy_ = false;
    ++turns_;
    if (ok) {
      held_->clear();
      if (failing_) {
        failing_ = false;
        news_.recovered = true;
      }
    } else {
      if (!failing_) {
        failing_ = true;
        news_.failed = true;
        news_.why = why;
        news_.kept = held_->size + (held_->clearAll ? 1 : 0);
      }
      nextTry_ = Clock::now() + kRetryInterval;
    }
    wake_.notify_all();
  }
}

bool Committer::flush() {
  std::unique_lock lock(mutex_);
  if (!hasWork() && !busy_) return true;
  // A turn already under way may have started before the latest hand: wait for the one after it.
  const uint64_t until = turns_ + (busy_ ? 2 : 1);
  forced_ = true;
  wake_.notify_all();
  wake_.wait(lock, [&] { return turns_ >= until || (!hasWork() && !busy_) || stop_; });
  return !hasWork() && !busy_;
}

Committer::News Committer::takeNews() {
  std::lock_guard lock(mutex_);
  return std::exchange(news_, News{});
}

bool Committer::failing() const {
  std::lock_guard lock(mutex_);
  return failing_;
}

bool Committer::unsaved() const {
  std::lock_guard lock(mutex_);
  return hasWork() || busy_;
}

void Committer::setBusyTimeout(int milliseconds) {
  std::lock_guard lock(mutex_);
  busyTimeoutMs_ = milliseconds;
}

void Committer::discard() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return !busy_; });
  queued_->clear();
  held_->clear();
}

bool Committer::stop() {
  if (!thread_.joinable()) return !unsaved();
  const bool saved = flush();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  return saved;
}

}  // namespace fl::prefs_file
