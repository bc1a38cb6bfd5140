#pragma once
// The preference store's writer thread: the main thread hands it each frame's changes and goes
// on; the thread commits what it was handed, one transaction per turn. Used by Prefs only (see
// prefs.h for what a crash may lose).
//
// Two batches take turns: the main thread fills the queued one under a short lock (no SQLite in
// it), the writer swaps it for its own and writes that outside the lock. A turn that fails keeps
// its batch, and what is handed later goes after it; the writer then retries about once a second,
// or at once when the main thread flushes.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/prefs_file.h"

namespace fl::prefs_file {

class Committer {
 public:
  // Frames the main thread may hand ahead of the writer before a hand waits for it to catch up.
  static constexpr size_t kMaxQueuedFrames = 4;
  static constexpr auto kRetryInterval = std::chrono::seconds(1);
  static constexpr auto kPollInterval = std::chrono::milliseconds(2);
  static constexpr int kPollsBeforeSleep = 500;  // a second without changes

  // What the main thread has to report, gathered since the last takeNews().
  struct News {
    bool failed = false;     // saving started to fail
    bool recovered = false;  // saving works again
    std::string why;
    size_t kept = 0;  // changes kept for the retry when it started to fail
  };

  // Takes the connection. When it is not open, the store could not be written at open: saving
  // counts as failing from the start (already reported) and the writer opens it once it can.
  Committer(std::string path, std::unique_ptr<Writer> writer, int busyTimeoutMs);
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  // Main thread. fill(Batch&) appends the frame's changes to the queued batch under the lock.
  template <class Fill>
  void hand(Fill&& fill) {
    {
      std::unique_lock lock(mutex_);
      // Only when the writer is several frames behind (a stalled disk) does the frame wait.
      wake_.wait(lock, [&] { return failing_ || queued_->frames < kMaxQueuedFrames; });
      fill(*queued_);
      // No wake-up call while the writer looks for work every kPollInterval, so that the frame
      // pays neither the system call nor the switch to the thread it would wake. After a quiet
      // spell the writer sleeps until called.
      if (!asleep_) return;
    }
    wake_.notify_all();
  }
  // Makes the writer try at once what it holds and waits for that turn. True when nothing handed
  // so far is left unsaved.
  bool flush();
  News takeNews();
  bool failing() const;
  bool unsaved() const;  // something handed is not in the file yet
  void setBusyTimeout(int milliseconds);
  // Drops everything handed and not saved (after waiting for a turn under way).
  void discard();
  // Flushes, then ends the thread and closes the connection. True when nothing is left unsaved.
  bool stop();

 private:
  using Clock = std::chrono::steady_clock;
  void run();
  bool hasWork() const { return !queued_->empty() || !held_->empty(); }

  const std::string path_;
  std::unique_ptr<Writer> writer_;  // the writer thread's only, once started

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<Batch> queued_;  // filled by the main thread
  std::unique_ptr<Batch> held_;    // the writer's: being written, or kept after a failed turn
  bool busy_ = false;              // a turn is being written
  bool failing_ = false;
  bool forced_ = false;  // a flush wants a turn now, failing or not
  bool stop_ = false;
  bool asleep_ = false;  // the writer waits to be called, not looking for work
  uint64_t turns_ = 0;  // finished turns
  Clock::time_point nextTry_{};
  int busyTimeoutMs_;
  News news_;
  std::thread thread_;
};

}  // namespace fl::prefs_file
