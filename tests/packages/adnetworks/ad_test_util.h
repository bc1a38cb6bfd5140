#pragma once
// Small helpers for the ad network tests: a frame loop on a driven clock, and a journal that
// notes which events arrived, when, and on which thread they were raised.
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packages/adnetworks/ad_clock.h"

namespace fl::ads::test {

// Frames of 1/8 s, so the latencies in the tests (multiples of 1/8) land exactly on a frame.
constexpr double kFrame = 0.125;

// Like the headless driver: each frame advance the clock, then drain every network's dispatch.
class Frames {
 public:
  explicit Frames(std::shared_ptr<AdClock> clock) : clock_(std::move(clock)) {}
  void runTo(double seconds) {
    while (frame_ * kFrame < seconds - 1e-9) {
      ++frame_;
      clock_->advanceTo(frame_ * kFrame);
      clock_->dispatchMainThread();
    }
  }
  double now() const { return frame_ * kFrame; }

 private:
  std::shared_ptr<AdClock> clock_;
  long frame_ = 0;
};

inline std::string stamp(double t, const std::string& text) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f ", t);
  return buf + text;
}

// Events are noted with raised(text) from whichever thread raises them. A note raised off the
// main thread is handed to the main thread the way the game does it; the line is written there,
// stamped with the clock's time at that moment.
class Journal {
 public:
  using ToMain = std::function<void(std::function<void()>)>;
  Journal(AdClock& clock, ToMain toMain)
      : clock_(clock), toMain_(std::move(toMain)), main_(std::this_thread::get_id()) {}

  void raised(const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      raisedOn_.push_back(std::this_thread::get_id());
    }
    if (std::this_thread::get_id() == main_) {
      write(text);
    } else {
      toMain_([this, text] { write(text); });
    }
  }
  std::function<void()> note(const std::string& text) {
    return [this, text] { raised(text); };
  }

  std::vector<std::string> lines;            // main thread only
  std::vector<std::thread::id> writtenOn;    // main thread only

  std::vector<std::thread::id> raisedOn() const {
    std::lock_guard lock(mutex_);
    return raisedOn_;
  }
  // Every event was raised on `id`.
  bool allRaisedOn(std::thread::id id) const {
    auto ids = raisedOn();
    for (auto& t : ids)
      if (t != id) return false;
    return !ids.empty();
  }
  bool allWrittenOnMain() const {
    for (auto& t : writtenOn)
      if (t != main_) return false;
    return !writtenOn.empty();
  }

 private:
  void write(const std::string& text) {
    lines.push_back(stamp(clock_.now(), text));
    writtenOn.push_back(std::this_thread::get_id());
  }

  AdClock& clock_;
  ToMain toMain_;
  std::thread::id main_;
  mutable std::mutex mutex_;
  std::vector<std::thread::id> raisedOn_;
};

}  // namespace fl::ads::test
