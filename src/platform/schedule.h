#pragma once
// Timed sequences (C++20 coroutines) and delayed calls.
//
// A sequence is a routine of a script that runs in steps separated by waits:
//
//     Sequence LevelManager::LoadScene() {
//       co_await wait(2.0f);          // seconds of game time (never resumes while time scale is 0)
//       co_await waitRealtime(1.0f);  // seconds of real time
//       co_await nextFrame();         // one frame (wait(0) is the same: it resumes on the next frame)
//       co_await nextPhysicsStep();   // after the next fixed step
//       co_await waitUntil([this] { return ready; });
//     }
//     startSequence("LoadScene", LoadScene());
//
// Rules the game relies on:
// - starting runs the first step at once, inside the caller, up to the first wait;
// - later steps run only in the scheduler's pass (frame order step 6, physics-step waits after the
//   physics step), in due order; a sequence started or re-scheduled during a pass is never resumed
//   twice in one pass, and a wait made in frame N resumes in frame N+1 at the earliest;
// - stopping by name stops every running sequence of that name on that script; stopping all stops
//   every sequence of the script; deactivating or destroying the owner ends them; disabling only the
//   script does not;
// - a sequence never destroys itself in the middle of a step: a stop requested from inside its own
//   step takes effect when the step returns.
// Delayed calls call a registered method of a script by name on game time, once or repeating with a
// period (the period is added to the due time, never restarted from "now"); cancelled by name or all.
// They go on while their script is disabled or its object inactive, and end with the script.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fl {

class Script;
class Scheduler;

// Identifies one running sequence; reads as not running once it has ended.
struct SequenceHandle {
  uint32_t slot = 0;
  uint32_t gen = 0;
  explicit operator bool() const { return gen != 0; }
};

class Sequence {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    uint32_t slot = 0;
    uint32_t gen = 0;

    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    // Frames come from size-class free lists: starting a sequence in steady play does not reach
    // the general heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : h_(h) {}
  Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  ~Sequence() {
    if (h_) h_.destroy();
  }
  Handle release() {
    Handle h = h_;
    h_ = nullptr;
    return h;
  }
  bool valid() const { return static_cast<bool>(h_); }

 private:
  Handle h_;
};

enum class WaitKind : uint8_t { GameTime, RealTime, Frame, PhysicsStep, Condition };

namespace detail {
// Plain waits carry no callable, so the common waits cost nothing to make.
struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h);
  void await_resume() const noexcept {}
};
struct ConditionAwaiter {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h);
  void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter wait(double seconds) {
  if (!(seconds > 0)) return {WaitKind::Frame, 0};
  return {WaitKind::GameTime, seconds};
}
inline detail::WaitAwaiter waitRealtime(double seconds) {
  if (!(seconds > 0)) return {WaitKind::Frame, 0};
  return {WaitKind::RealTime, seconds};
}
inline detail::WaitAwaiter nextFrame() { return {WaitKind::Frame, 0}; }
inline detail::WaitAwaiter nextPhysicsStep() { return {WaitKind::PhysicsStep, 0}; }
inline detail::ConditionAwaiter waitUntil(std::function<bool()> cond) { return {std::move(cond)}; }
inline detail::ConditionAwaiter waitWhile(std::function<bool()> cond) {
  return {[c = std::move(cond)] { return !c(); }};
}
// Waits until another sequence has ended.
detail::ConditionAwaiter waitFor(SequenceHandle other);

// The scheduler of one engine. Owns every running sequence frame and every delayed call.
class Scheduler {
 public:
  struct Clock {
    double gameTime = 0;
    double realTime = 0;
    uint64_t frame = 0;
  };

  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Starts a sequence owned by `owner` and runs its first step now. Returns an empty handle when
  // the sequence ended in its first step (or the owner cannot run sequences).
  SequenceHandle start(Script* owner, std::string_view name, Sequence seq);
  bool running(SequenceHandle h) const;
  void stop(SequenceHandle h);
  void stopByName(Script* owner, std::string_view name);
  void stopAll(Script* owner);
  int runningCount(const Script* owner) const;
  size_t runningCount() const { return live_; }

  // Delayed calls by method name. period <= 0 means once.
  void invoke(Script* owner, std::string_view method, double delay, double period = 0);
  void cancelInvoke(Script* owner, std::string_view method);
  void cancelInvokes(Script* owner);
  bool isInvoking(const Script* owner, std::string_view method) const;
  bool isInvoking(const Script* owner) const;

  // The engine advances the clock once per frame before any script runs.
  void setClock(const Clock& c) { clock_ = c; }
  const Clock& clock() const { return clock_; }

  // Frame order step 6: frame waits, then game-time waits and delayed calls by due time, then
  // real-time waits, then conditions. Only entries made before this frame are considered.
  void runFramePass();
  // After each physics step.
  void runPhysicsPass();

  // Called by the awaiter.
  void schedule(const Sequence::promise_type& p, const detail::WaitAwaiter& w) {
    if (w.kind == WaitKind::Frame) {
      // A one-frame wait is a mark on the sequence's own record: no list to grow.
      Record& r = records_[p.slot];
      r.frameWait = true;
      r.frameStamp = static_cast<uint32_t>(clock_.frame);
      ++frameWaiters_;
    }
    else scheduleTimed(p, w);
  }
  void scheduleTimed(const Sequence::promise_type& p, const detail::WaitAwaiter& w);
  void scheduleCondition(const Sequence::promise_type& p, std::function<bool()> condition);

 private:
  // What resuming touches, kept small; owner and name live apart in `cold_`.
  struct Record {
    Sequence::Handle h;
    uint32_t gen = 1;
    uint32_t nextFree = 0;
    bool live = false;
    bool stopRequested = false;
    bool inStep = false;  // its step is running now (steps nest when a step starts a sequence)
    // One-frame waits, the most common wait by far, are a mark here, made in frame `frameStamp`
    // (low 32 bits: only "made in this very frame" is ever asked).
    bool frameWait = false;
    uint32_t frameStamp = 0;
  };
  struct ColdRecord {
    Script* owner = nullptr;
    std::string name;
  };
  struct Entry {
    double due;
    uint64_t order;
    uint64_t frame;  // frame in which it was scheduled
    uint32_t slot;
    uint32_t gen;
    bool isCall;  // delayed call (slot indexes calls_) or sequence wait
  };
  struct EntryLater {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };
  struct Call {
    Script* owner = nullptr;
    std::string method;
    double period = 0;
    uint32_t gen = 1;
    uint32_t nextFree = 0;
    bool live = false;
  };
  struct Condition {
    uint32_t slot;
    uint32_t gen;
    uint64_t frame;
    std::function<bool()> fn;
  };

  void resume(uint32_t slot);
  void finish(uint32_t slot);
  void pushHeap(std::vector<Entry>& heap, const Entry& e);
  Entry popHeap(std::vector<Entry>& heap);
  bool entryLive(const Entry& e) const;
  void runDueHeap(std::vector<Entry>& heap, double now);
  void callDelayed(uint32_t slot, double due);
  void freeCall(uint32_t slot);

  Clock clock_;
  uint64_t order_ = 0;
  std::vector<Record> records_;
  std::vector<ColdRecord> cold_;
  // The generation of each running sequence, 0 once it ended or a stop is pending: the one thing
  // the resume loop reads per entry.
  std::vector<uint32_t> liveGen_;
  bool stepping(uint32_t slot) const;
  uint32_t freeRecord_ = 0;
  size_t live_ = 0;
  std::vector<Call> calls_;
  uint32_t freeCall_ = 0;
  std::vector<Entry> gameHeap_;
  std::vector<Entry> realHeap_;
  size_t frameWaiters_ = 0;  // records marked as waiting one frame
  std::vector<Entry> physicsWaits_;
  std::vector<Condition> conditions_;
  // Scratch lists reused every pass so that steady play allocates nothing.
  std::vector<Entry> scratch_;
  std::vector<Entry> carry_;
  std::vector<Condition> conditionScratch_;
};

inline void detail::WaitAwaiter::await_suspend(Sequence::Handle h) {
  auto& p = h.promise();
  p.scheduler->schedule(p, *this);
}

}  // namespace fl
