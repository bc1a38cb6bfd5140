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
// - one-frame waits resume in the order in which the sequences began waiting frame after frame: a
//   sequence that waits one frame again keeps its place, one that waited on something else in
//   between joins at the end;
// - seconds travel as a float from the wait to the scheduler (due times are kept in double);
// - stopping by name stops every running sequence of that name on that script; stopping all stops
//   every sequence of the script; deactivating or destroying the owner ends them; disabling only the
//   script does not;
// - a sequence never destroys itself in the middle of a step: a stop requested from inside its own
//   step takes effect when the step returns.
// Delayed calls call a registered method of a script by name on game time, once or repeating with a
// period (the period is added to the due time, never restarted from "now"); cancelled by name or all.
// They go on while their script is disabled or its object inactive, and end with the script.
#include <bit>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace fl {

class Script;
class Scheduler;
struct MethodInfo;

// Identifies one running sequence; reads as not running once it has ended.
struct SequenceHandle {
  uint32_t slot = 0;
  uint32_t gen = 0;
  explicit operator bool() const { return gen != 0; }
};

class Sequence {
 public:
  // What the scheduler keeps in the frame itself, which resuming touches anyway. It is kept to 12
  // bytes, and the awaiters of plain waits to 4 (seconds are a float in flight, as precise as game
  // time needs), so that a sequence waiting in a loop has a frame of one cache line: thousands of
  // them stay close together in the cache, and resuming them costs about what bare coroutine
  // resumes cost.
  // Which scheduler a frame belongs to is not stored: steps run only inside their scheduler's
  // calls, which name it in Scheduler::active().
  struct promise_type {
    // Values of `state`: resting (a timed wait, a condition), running a step (steps nest when one
    // starts a sequence), or waiting one frame. The awaiter of a one-frame wait stores kFrameWait
    // over kInStep, since the step ends there; the scheduler lists the sequence as soon as the step
    // returns to it, and from then on the value means "on the list of one-frame waits". The
    // awaiters of timed waits likewise store kGameWait or kRealWait, with the seconds left in
    // detail::waitSeconds; the scheduler places the wait when the step returns, and from then on
    // those values mean resting, as kResting does. A wait-until stores kUntilWait, its test in
    // detail::waitHolds and detail::waitTest.
    static constexpr uint8_t kResting = 0;
    static constexpr uint8_t kInStep = 1;
    static constexpr uint8_t kFrameWait = 2;
    static constexpr uint8_t kGameWait = 3;
    static constexpr uint8_t kRealWait = 4;
    static constexpr uint8_t kUntilWait = 5;  // placed like a timed wait, then resting

    uint32_t slot = 0;  // its record in the scheduler
    // In a timed wait (kGameWait, kRealWait): its place in a ring; in a one-frame wait: its place
    // on the list of those. A stop clears that place, so the lists hold bare handles that are
    // never left dangling, and finding the place touches nothing but the frame.
    uint32_t waitPos = 0;
    uint8_t state = kResting;
    bool stopRequested = false;  // stopped inside its own step: it ends when the step returns
    uint8_t waitRing = 0;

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
// Ends the running step in a one-frame wait (see kFrameWait).
inline void markFrameWait(Sequence::promise_type& p) { p.state = Sequence::promise_type::kFrameWait; }
// The seconds of the timed wait that the running step ended in, read by the scheduler as soon as
// the step returns to it (steps nest, but an inner step's wait is placed before the outer step
// goes on, so one value is enough).
inline thread_local float waitSeconds = 0;
// Likewise the test of a wait-until: the function that runs it and the awaiter that holds it.
inline thread_local bool (*waitHolds)(void*) = nullptr;
inline thread_local void* waitTest = nullptr;
// Awaiters of the plain waits carry at most their seconds and no callable, so the common waits cost
// nothing to make and little room in the frame.
template <WaitKind K>
struct TimedWait {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h);
  void await_resume() const noexcept {}
};
struct FrameWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) { markFrameWait(h.promise()); }
  void await_resume() const noexcept {}
};
struct PhysicsWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h);
  void await_resume() const noexcept {}
};
// The test lives in the awaiter, which stays in the sequence's frame while it waits; the scheduler
// keeps only a pointer to it and the function that runs it, so a condition costs no copy of its
// callable and no allocation however large its captures.
template <class F>
struct UntilWait {
  F test;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h);
  void await_resume() const noexcept {}
  static bool holds(void* self) { return static_cast<bool>(static_cast<UntilWait*>(self)->test()); }
};
struct SequenceEnded;
}  // namespace detail

// Seconds of game time; 0 or less (or not a number) waits one frame.
inline detail::TimedWait<WaitKind::GameTime> wait(double seconds) { return {static_cast<float>(seconds)}; }
// Seconds of real time; 0 or less (or not a number) waits one frame.
inline detail::TimedWait<WaitKind::RealTime> waitRealtime(double seconds) {
  return {static_cast<float>(seconds)};
}
inline detail::FrameWait nextFrame() { return {}; }
inline detail::PhysicsWait nextPhysicsStep() { return {}; }
template <class F>
detail::UntilWait<std::decay_t<F>> waitUntil(F&& test) {
  return {std::forward<F>(test)};
}
template <class F>
auto waitWhile(F&& test) {
  return waitUntil([t = std::decay_t<F>(std::forward<F>(test))]() mutable { return !t(); });
}
// Waits until another sequence has ended.
detail::UntilWait<detail::SequenceEnded> waitFor(SequenceHandle other);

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
  // The names of the script's running sequences (a stopped one that has not yet returned from its
  // step left out) and of its pending delayed calls, sorted by name (twice when started twice).
  std::vector<std::string> sequenceNames(const Script* owner) const;
  std::vector<std::string> invokeNames(const Script* owner) const;

  // Delayed calls by method name. period <= 0 means once.
  void invoke(Script* owner, std::string_view method, double delay, double period = 0);
  void cancelInvoke(Script* owner, std::string_view method);
  void cancelInvokes(Script* owner);
  bool isInvoking(const Script* owner, std::string_view method) const;
  bool isInvoking(const Script* owner) const;

  // The engine advances the clock once per frame before any script runs.
  void setClock(const Clock& c) {
    // One-frame waits made before this point were made in an earlier frame.
    if (c.frame != clock_.frame) {
      frameBoundary_ = frameList_.size();
      frameStartOrder_ = order_;
    }
    // A cohort is of one frame and one time.
    if (c.frame != clock_.frame || c.gameTime != clock_.gameTime) gameQueue_.joinRing = nullptr;
    if (c.frame != clock_.frame || c.realTime != clock_.realTime) realQueue_.joinRing = nullptr;
    clock_ = c;
  }
  const Clock& clock() const { return clock_; }

  // Frame order step 6: frame waits, then game-time waits and delayed calls by due time, then
  // real-time waits, then conditions. Only entries made before this frame are considered.
  void runFramePass();
  // After each physics step.
  void runPhysicsPass();

  // The scheduler whose call is running a step on this thread (a step runs only inside start() or
  // a pass), or null.
  static Scheduler* active() { return active_; }
  // Called by the awaiters.
  void scheduleTimed(const Sequence::promise_type& p, WaitKind kind, double seconds);
  void scheduleCondition(const Sequence::promise_type& p, bool (*holds)(void*), void* test);

 private:
  // The sequence's frame and the generation that handles compare with; owner and name live
  // apart in `cold_`.
  struct Record {
    Sequence::Handle h;
    uint32_t gen = 1;
    uint32_t nextFree = 0;
    bool live = false;
  };
  // Makes this scheduler the active one for the length of a call that runs steps.
  struct Activation {
    Scheduler* previous;
    explicit Activation(Scheduler* s) : previous(active_) { active_ = s; }
    ~Activation() { active_ = previous; }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;
  };
  static thread_local Scheduler* active_;
  struct ColdRecord {
    Script* owner = nullptr;
    std::string name;
  };
  // Every wait and delayed call gets the next number of `order_` when it is made: the order of
  // making, which settles equal due times, and which also tells what was made in this frame
  // (numbers from `frameStartOrder_` on) and so is not due before the next.
  struct Entry {
    double due;
    uint64_t order;
    uint32_t slot;
    uint32_t gen;
    bool isCall;  // delayed call (slot indexes calls_) or sequence wait
  };
  struct EntryLater {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };
  // Waits on one clock. Waits of one length made one after another fall due one after another
  // too (a clock never runs back), so each length has a ring of its own in which due order is
  // the order of making. Within a ring, the waits made in one frame, one straight after the other
  // with nothing else of the same clock made in between, share one due time and form a cohort:
  // the cohort keeps the due time and the order of making once, each wait only names its
  // sequence. Waiting costs one 8-byte write at the ring's end, and the pass walks a cohort as a
  // plain list, as it does the list of one-frame waits. Cohorts of different rings (and the heap's
  // entries) never interleave in order among equal due times, so the pass takes whole cohorts, by
  // due time and then by order, and resumes exactly what one heap of everything would. The heap
  // takes what the rings do not: delayed calls, lengths beyond the rings there are, and waits made
  // after a clock was set back.
  struct Cohort {
    double due;
    uint64_t order;
    uint32_t begin;  // position of its first wait in the ring
  };
  // A ring buffer on positions that only count up (wrapping at 2^32): a position keeps naming the
  // same element when the buffer grows, so a walk can go on across a step that added to it.
  template <class T>
  struct Fifo {
    std::unique_ptr<T[]> data;
    uint32_t mask = 0;  // capacity - 1, the capacity a power of two (no buffer before the first)
    uint32_t read = 0, write = 0;
    uint32_t size() const { return write - read; }
    bool empty() const { return write == read; }
    bool full() const { return !data || write - read > mask; }
    T& at(uint32_t pos) const { return data[pos & mask]; }
    T& front() const { return at(read); }
    T& back() const { return at(write - 1); }
    void grow() {
      const uint32_t capacity = data ? (mask + 1) * 2 : 64;
      auto next = std::make_unique<T[]>(capacity);
      for (uint32_t p = read; p != write; ++p) next[p & (capacity - 1)] = at(p);
      data = std::move(next);
      mask = capacity - 1;
    }
    T& push() {
      if (full()) grow();
      return at(write++);
    }
    T& pushFront() {
      if (full()) grow();
      return at(--read);
    }
  };
  // A cohort that is the only one of its ring and whose sequences wait as long again stays where
  // it is: only its due time and order change, and each sequence that waits again costs nothing
  // but its step (see walkCohort). Those that leave leave empty places; a ring that was left mostly
  // empty that way is walked the ordinary way next time, which closes it up.
  struct Ring {
    double seconds = 0;
    Fifo<Sequence::Handle> waits;  // null where a sequence was stopped or left
    Fifo<Cohort> cohorts;
    bool sparse = false;  // its last cohort kept in place was more empty places than waits
    bool idle() const { return waits.empty() && cohorts.empty(); }
  };
  struct TimedQueue {
    std::vector<Ring> rings;  // at most kRings, never shrinks, so ring numbers stay valid
    uint32_t lastRing = 0;    // where the last wait of this clock went
    // The ring whose back cohort the last wait of this clock went into in this frame, so that the
    // next wait of the same length and due time may join that cohort; null when it may not.
    // Any change of the clock clears it too, so that joining needs no comparison of due times.
    Ring* joinRing = nullptr;
    uint32_t joinSeconds = 0;  // the bits of the float seconds: one integer comparison
    uint8_t joinIndex = 0;
    // Counts every wait and call placed on this clock, so a walk can tell that nothing else was
    // placed during a step (a cohort kept in place may only go on growing while nothing was).
    uint64_t placed = 0;
    std::vector<Entry> heap;
  };
  static constexpr size_t kRings = 16;
  struct Key {
    double due;
    uint64_t order;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : order < o.order; }
  };
  struct Call {
    Script* owner = nullptr;
    const MethodInfo* method = nullptr;  // the registered method: its name is kept there, once
    double period = 0;
    uint32_t gen = 1;
    uint32_t nextFree = 0;
    bool live = false;
  };
  // A sequence waiting until a test holds: the test is the awaiter's, in the sequence's frame.
  struct Condition {
    uint32_t slot;
    uint32_t gen;
    uint64_t order;
    bool (*holds)(void*);
    void* test;
  };

  void resume(uint32_t slot);
  // Carries out what the step that just returned asked for: ends the sequence, or places the wait
  // it ended in. `st` is the state the step left.
  void afterStep(uint32_t slot, Sequence::promise_type& p, uint8_t st);
  void finish(uint32_t slot);
  void pushHeap(std::vector<Entry>& heap, const Entry& e);
  Entry popHeap(std::vector<Entry>& heap);
  bool entryLive(const Entry& e) const;
  bool waitLive(uint32_t slot, uint32_t gen) const { return liveGen_[slot] == gen; }
  void addTimed(TimedQueue& q, uint8_t waitState, double now, Sequence::promise_type& p, double seconds);
  void addTimedElsewhere(TimedQueue& q, uint8_t waitState, double due, Sequence::promise_type& p,
                         double seconds);
  void dropTimedWait(Sequence::promise_type& p);
  void addCondition(uint32_t slot);
  void pushQueueHeap(TimedQueue& q, const Entry& e);
  Ring* ringFor(TimedQueue& q, double seconds);
  void runDue(TimedQueue& q, double now, uint8_t waitState);
  bool settleHeap(std::vector<Entry>& heap, double now);
  template <uint8_t WaitState>
  void walkCohort(TimedQueue& q, uint32_t ring);
  void runConditions();
  void callDelayed(uint32_t slot, double due);
  void freeCall(uint32_t slot);

  Clock clock_;
  uint64_t order_ = 0;
  uint64_t frameStartOrder_ = 0;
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
  TimedQueue gameQueue_;
  TimedQueue realQueue_;
  // One-frame waits, the commonest wait by far, are one flat list of handles in the order the
  // sequences began waiting. A sequence that the pass resumes and that waits one more frame keeps
  // its place: its awaiter only sets a bit in the frame (detail::FrameWait) and the pass writes
  // nothing. A sequence that leaves the list, or is stopped while on it, leaves an empty entry; the
  // list is closed up once those are many. New waits go at the end; the first `frameBoundary_`
  // entries were made before the current frame. While the pass walks the list, new waits collect
  // in `frameAdded_` (their indices already count from the list's end) and join it afterwards, so
  // the list never moves under the pass.
  std::vector<Sequence::Handle> frameList_;
  std::vector<Sequence::Handle> frameAdded_;
  bool walkingFrameList_ = false;
  size_t frameBoundary_ = 0;
  size_t frameHoles_ = 0;
  // Lists a sequence whose step, resumed by the scheduler, ended in a one-frame wait.
  void queueFrameWait(Sequence::promise_type& p);
  void dropFrameWait(Sequence::promise_type& p);
  void compactFrameList();
  void runFrameWaits();
  std::vector<Entry> physicsWaits_;
  std::vector<Condition> conditions_;
  // Scratch lists reused every pass so that steady play allocates nothing.
  std::vector<Entry> scratch_;
  std::vector<Entry> carry_;
  std::vector<Condition> conditionScratch_;
};

// A one-frame or timed wait only marks the frame; whoever resumed the step (always the scheduler)
// places it when the step returns, so the awaiter, inlined into every sequence, is a store or two.
template <WaitKind K>
inline void detail::TimedWait<K>::await_suspend(Sequence::Handle h) {
  using P = Sequence::promise_type;
  if (seconds > 0) {
    waitSeconds = seconds;
    h.promise().state = K == WaitKind::GameTime ? P::kGameWait : P::kRealWait;
  } else {
    markFrameWait(h.promise());
  }
}
inline void detail::PhysicsWait::await_suspend(Sequence::Handle h) {
  Scheduler::active()->scheduleTimed(h.promise(), WaitKind::PhysicsStep, 0);
}
template <class F>
inline void detail::UntilWait<F>::await_suspend(Sequence::Handle h) {
  waitHolds = &UntilWait::holds;
  waitTest = this;
  h.promise().state = Sequence::promise_type::kUntilWait;
}
namespace detail {
struct SequenceEnded {
  const Scheduler* scheduler;
  SequenceHandle sequence;
  bool operator()() const { return !scheduler->running(sequence); }
};
}  // namespace detail

}  // namespace fl
