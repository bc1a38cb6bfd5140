// Costs of the runtime's hot paths: frame calls, sequences, delayed calls and allocations per frame.
// Ends with one line per figure: `NAME ratio=X` or `NAME value=X unit`.
#include <benchmark/benchmark.h>

#include <atomic>
#include <coroutine>
#include <functional>
#include <cstdlib>
#include <new>

#include "bench_util.h"
#include "platform/engine.h"

#include "alloc_count.h"

namespace fl {

// Four script classes with a little work each, as game scripts have.
struct Work {
  float a = 1, b = 2, acc = 0;
  void step() {
    acc += a * 0.5f + b;
    a = acc * 0.001f;
  }
};
class ScriptA : public Script { FL_OBJECT(ScriptA, Script) public: Work w; void onFrame() override { w.step(); } };
class ScriptB : public Script { FL_OBJECT(ScriptB, Script) public: Work w; void onFrame() override { w.step(); w.step(); } };
class ScriptC : public Script { FL_OBJECT(ScriptC, Script) public: Work w; int n = 0; void onFrame() override { if (++n & 1) w.step(); } };
class ScriptD : public Script { FL_OBJECT(ScriptD, Script) public: Work w; void onFrame() override { w.b += 1; w.step(); } };
class Idle : public Script { FL_OBJECT(Idle, Script) public: int value = 0; void Ping() { ++value; } void PingByALongerName() { ++value; } };
FL_REGISTER(ScriptA) {}
FL_REGISTER(ScriptB) {}
FL_REGISTER(ScriptC) {}
FL_REGISTER(ScriptD) {}
FL_REGISTER(Idle) {
  r.method("Ping", &Idle::Ping);
  r.method("PingByALongerName", &Idle::PingByALongerName);
}

namespace {

Engine::Options benchOptions() {
  Engine::Options o;
  o.loadBuildTable = false;
  return o;
}

std::vector<Script*> makeMixed(Engine& e, int n) {
  std::vector<Script*> out;
  for (int i = 0; i < n; ++i) {
    auto& o = e.createObject("S");
    switch ((i * 7) % 4) {
      case 0: out.push_back(&o.addComponent<ScriptA>()); break;
      case 1: out.push_back(&o.addComponent<ScriptB>()); break;
      case 2: out.push_back(&o.addComponent<ScriptC>()); break;
      default: out.push_back(&o.addComponent<ScriptD>()); break;
    }
  }
  return out;
}

Sequence waiter() {
  for (;;) co_await wait(0.0);
}

// Plain coroutine, the reference for resuming.
struct RawTask {
  struct promise_type {
    RawTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> h;
};
RawTask rawLoop() {
  for (;;) co_await std::suspend_always{};
}

void BM_StartSequence(benchmark::State& state) {
  Engine e(benchOptions());
  auto& s = e.createObject("O").addComponent<Idle>();
  for (auto _ : state) {
    auto h = s.startSequence("w", waiter());
    s.stopSequence(h);
  }
}
BENCHMARK(BM_StartSequence);

void BM_DelayedCall(benchmark::State& state) {
  Engine e(benchOptions());
  auto& s = e.createObject("O").addComponent<Idle>();
  for (auto _ : state) {
    s.invoke("Ping", 0);
    e.tick(1.0f / 60);
  }
  benchmark::DoNotOptimize(s.value);
}
BENCHMARK(BM_DelayedCall);

// The same comparison as the resume figure below, as per-pass timings.
void BM_ResumePass(benchmark::State& state) {
  Engine e(benchOptions());
  auto& s = e.createObject("O").addComponent<Idle>();
  for (int i = 0; i < 10000; ++i) s.startSequence("w", waiter());
  e.tick(1.0f / 60);
  Scheduler& sched = e.scheduler();
  Scheduler::Clock clock = sched.clock();
  for (auto _ : state) {
    ++clock.frame;
    sched.setClock(clock);
    sched.runFramePass();
  }
}
BENCHMARK(BM_ResumePass);

// Resuming 10,000 sequences that wait one frame's worth of game time, as a per-pass timing.
Sequence secondsLoop() {
  for (;;) co_await wait(1.0f / 60);
}
void BM_ResumeSecondsPass(benchmark::State& state) {
  Engine e(benchOptions());
  auto& s = e.createObject("O").addComponent<Idle>();
  for (int i = 0; i < 10000; ++i) s.startSequence("w", secondsLoop());
  e.tick(1.0f / 60);
  Scheduler& sched = e.scheduler();
  Scheduler::Clock clock = sched.clock();
  for (auto _ : state) {
    ++clock.frame;
    clock.gameTime += 1.0f / 60;
    sched.setClock(clock);
    sched.runFramePass();
  }
}
BENCHMARK(BM_ResumeSecondsPass);

// The game's mix (see mixWaiter below) as a per-pass timing.
Sequence mixLoop(int phase) {
  for (int i = phase;; ++i) {
    switch (i % 3) {
      case 0: co_await wait(1.0f / 60); break;
      case 1: co_await nextFrame(); break;
      default: co_await wait(0.5f / 60); break;
    }
  }
}
void BM_ResumeMixPass(benchmark::State& state) {
  Engine e(benchOptions());
  auto& s = e.createObject("O").addComponent<Idle>();
  for (int i = 0; i < 10000; ++i) s.startSequence("w", mixLoop(i % 3));
  e.tick(1.0f / 60);
  Scheduler& sched = e.scheduler();
  Scheduler::Clock clock = sched.clock();
  for (auto _ : state) {
    ++clock.frame;
    clock.gameTime += 1.0f / 60;
    sched.setClock(clock);
    sched.runFramePass();
  }
}
BENCHMARK(BM_ResumeMixPass);

void BM_RawResumes(benchmark::State& state) {
  std::vector<RawTask> raw;
  for (int i = 0; i < 10000; ++i) raw.push_back(rawLoop());
  for (auto _ : state)
    for (auto& t : raw) t.h.resume();
  for (auto& t : raw) t.h.destroy();
}
BENCHMARK(BM_RawResumes);

void BM_EmptyFrame(benchmark::State& state) {
  Engine e(benchOptions());
  for (auto _ : state) e.tick(1.0f / 60);
}
BENCHMARK(BM_EmptyFrame);

}  // namespace
}  // namespace fl

namespace {

using namespace fl;

// ---- resuming waiting sequences
// Every figure drives the scheduler's own pass frame after frame on a clock that advances one
// frame of 1/60 s, with every sequence due in every pass, so both sides resume 10,000 coroutines
// per round. The raw side runs coroutines with the same bodies as the sequences, on bare awaiters
// that leave what they wait for where a hand-written loop reads it (as the scheduler's awaiters
// do), and keeps per coroutine what that loop needs: nothing for a frame wait, a due time for a
// timed wait, the test for a condition. Both sides count their resumes, and a figure whose sides
// did not resume the same number of times is an error, not a ratio.

constexpr int kWaiters = 10000;
constexpr int kRounds = 401;
constexpr float kFrame = 1.0f / 60;

struct WaitFigures {
  double frame = 0, seconds = 0, realtime = 0, until = 0, mix = 0;
};

long oursResumed = 0;
long rawResumed = 0;

Sequence frameWaiter() {
  for (;;) {
    co_await wait(0.0);
    ++oursResumed;
  }
}
Sequence secondsWaiter() {
  for (;;) {
    co_await wait(kFrame);
    ++oursResumed;
  }
}
Sequence realtimeWaiter() {
  for (;;) {
    co_await waitRealtime(kFrame);
    ++oursResumed;
  }
}
Sequence untilWaiter(const bool& go) {
  for (;;) {
    co_await waitUntil([&go] { return go; });
    ++oursResumed;
  }
}
// The game's shape: two waits on seconds for every one-frame wait. Sequences start at different
// points of the cycle, so every pass sees all three kinds.
Sequence mixWaiter(int phase) {
  for (int i = phase;; ++i) {
    switch (i % 3) {
      case 0: co_await wait(kFrame); break;
      case 1: co_await nextFrame(); break;
      default: co_await wait(kFrame * 0.5f); break;
    }
    ++oursResumed;
  }
}

// The bare awaiters: a wait leaves its seconds (0 for one frame), a condition its test.
namespace raw {
thread_local float waitSeconds = 0;
thread_local bool (*waitHolds)(void*) = nullptr;
thread_local void* waitTest = nullptr;
struct Wait {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept { waitSeconds = seconds; }
  void await_resume() const noexcept {}
};
Wait wait(float seconds) { return {seconds}; }
Wait nextFrame() { return {0}; }
template <class F>
struct Until {
  F test;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) noexcept {
    waitHolds = &Until::holds;
    waitTest = this;
  }
  void await_resume() const noexcept {}
  static bool holds(void* self) { return static_cast<Until*>(self)->test(); }
};
template <class F>
Until<F> waitUntil(F test) {
  return {test};
}

RawTask frameWaiter() {
  for (;;) {
    co_await wait(0);
    ++rawResumed;
  }
}
RawTask secondsWaiter() {
  for (;;) {
    co_await wait(kFrame);
    ++rawResumed;
  }
}
RawTask untilWaiter(const bool& go) {
  for (;;) {
    co_await waitUntil([&go] { return go; });
    ++rawResumed;
  }
}
RawTask mixWaiter(int phase) {
  for (int i = phase;; ++i) {
    switch (i % 3) {
      case 0: co_await wait(kFrame); break;
      case 1: co_await nextFrame(); break;
      default: co_await wait(kFrame * 0.5f); break;
    }
    ++rawResumed;
  }
}

struct Timed {
  std::coroutine_handle<> h;
  double due;
};
struct Condition {
  std::coroutine_handle<> h;
  bool (*holds)(void*);
  void* test;
};

// Coroutines made by `make`, each run to its first wait, as starting a sequence does.
template <class Make>
std::vector<std::coroutine_handle<>> started(Make make) {
  std::vector<std::coroutine_handle<>> out;
  for (int i = 0; i < kWaiters; ++i) out.push_back(make(i).h);
  return out;
}
}  // namespace raw

// One figure: the scheduler's pass over the sequences made by `make`, against `rawPass`.
template <class Make, class Raw>
double compareWait(const char* what, Make make, Raw rawPass) {
  Engine e(benchOptions());
  auto& s = e.createObject("O").addComponent<Idle>();
  for (int i = 0; i < kWaiters; ++i) s.startSequence("w", make(i));
  e.tick(kFrame);
  Scheduler& sched = e.scheduler();
  Scheduler::Clock clock = sched.clock();
  oursResumed = rawResumed = 0;
  auto cmp = bench::compare(
      kRounds,
      [&] {
        ++clock.frame;
        clock.gameTime += kFrame;
        clock.realTime += kFrame;
        sched.setClock(clock);
        sched.runFramePass();
      },
      rawPass);
  const long expected = long(kRounds) * kWaiters;
  if (oursResumed != expected || rawResumed != expected) {
    std::fprintf(stderr, "%s: the scheduler resumed %ld times and the raw loop %ld, not %ld each\n",
                 what, oursResumed, rawResumed, expected);
    std::exit(1);
  }
  std::printf("resuming %d sequences on %s: %.1f us, raw resumes %.1f us\n", kWaiters, what,
              cmp.ours * 1e6, cmp.theirs * 1e6);
  return cmp.ratio();
}

// The hand-written loop for timed and one-frame waits: a coroutine is due once the clock reaches
// its due time; after its step it is due again after the seconds it asked for, or next frame.
struct RawTimedLoop {
  std::vector<raw::Timed> waits;
  double now = 0;
  template <class Make>
  explicit RawTimedLoop(Make make) {
    for (auto h : raw::started(make)) {
      h.resume();
      waits.push_back({h, now + raw::waitSeconds});
    }
  }
  ~RawTimedLoop() {
    for (const raw::Timed& t : waits) t.h.destroy();
  }
  void operator()() {
    now += kFrame;
    for (raw::Timed& t : waits) {
      if (t.due > now) continue;
      t.h.resume();
      t.due = now + raw::waitSeconds;
    }
  }
};

WaitFigures compareWaits() {
  WaitFigures out;

  {
    std::vector<std::coroutine_handle<>> frames = raw::started([](int) { return raw::frameWaiter(); });
    for (auto h : frames) h.resume();
    out.frame = compareWait("one-frame waits", [](int) { return frameWaiter(); }, [&] {
      for (auto h : frames) h.resume();
    });
    for (auto h : frames) h.destroy();
  }
  {
    RawTimedLoop timed([](int) { return raw::secondsWaiter(); });
    out.seconds = compareWait("game-time waits", [](int) { return secondsWaiter(); }, std::ref(timed));
    out.realtime = compareWait("real-time waits", [](int) { return realtimeWaiter(); }, std::ref(timed));
  }
  {
    bool go = true;
    std::vector<raw::Condition> conditions;
    for (auto h : raw::started([&](int) { return raw::untilWaiter(go); })) {
      h.resume();
      conditions.push_back({h, raw::waitHolds, raw::waitTest});
    }
    out.until = compareWait("conditions", [&](int) { return untilWaiter(go); }, [&] {
      for (raw::Condition& c : conditions) {
        if (!c.holds(c.test)) continue;
        c.h.resume();
        c.holds = raw::waitHolds;
        c.test = raw::waitTest;
      }
    });
    for (const raw::Condition& c : conditions) c.h.destroy();
  }
  {
    RawTimedLoop mixed([](int i) { return raw::mixWaiter(i % 3); });
    out.mix = compareWait("the game's mix", [](int i) { return mixWaiter(i % 3); }, std::ref(mixed));
  }
  return out;
}

void report() {
  const float dt = 1.0f / 60;
  // 1. frame calls of 10,000 mixed scripts against a hand-written loop of virtual calls.
  double frameRatio = 0;
  {
    Engine e(benchOptions());
    auto scripts = makeMixed(e, 10000);
    e.tick(dt);
    auto cmp = bench::compare(
        201, [&] { e.tick(dt); },
        [&] {
          for (Script* s : scripts) s->onFrame();
        });
    frameRatio = cmp.ratio();
    std::printf("frame of 10000 scripts: %.1f us, raw loop %.1f us\n", cmp.ours * 1e6, cmp.theirs * 1e6);
  }
  // 2. 10,000 scripts without frame calls: what they add to a frame.
  double idleCost = 0;
  {
    Engine empty(benchOptions());
    Engine full(benchOptions());
    for (int i = 0; i < 10000; ++i) full.createObject("I").addComponent<Idle>();
    full.tick(dt);
    empty.tick(dt);
    auto cmp = bench::compare(401, [&] { full.tick(dt); }, [&] { empty.tick(dt); });
    idleCost = (cmp.ours - cmp.theirs) * 1e3;
  }
  // 3. resuming 10,000 waiting sequences, one kind of wait at a time and the game's mix, against
  // raw coroutine-handle resumes that keep what a hand-written loop needs for the same waits.
  const WaitFigures waits = compareWaits();
  // 4. allocations per frame in a steady state of 1,000 scripts with running sequences.
  double allocsPerFrame = 0;
  {
    Engine e(benchOptions());
    auto scripts = makeMixed(e, 1000);
    for (Script* s : scripts) s->startSequence("w", waiter());
    auto& idle = e.createObject("Pinger").addComponent<Idle>();
    idle.invokeRepeating("Ping", 0.05, 0.05);
    for (int i = 0; i < 120; ++i) e.tick(dt);
    allocations = 0;
    counting = true;
    const int frames = 600;
    for (int i = 0; i < frames; ++i) e.tick(dt);
    counting = false;
    allocsPerFrame = static_cast<double>(allocations.load()) / frames;
    std::printf("allocations in %d steady frames: %ld\n", frames, allocations.load());
  }
  // 5. a repeating delayed call whose name is longer than a string holds without the heap.
  double allocsPerCall = 0;
  {
    Engine e(benchOptions());
    auto& idle = e.createObject("Pinger").addComponent<Idle>();
    idle.invokeRepeating("PingByALongerName", dt, dt);
    for (int i = 0; i < 10; ++i) e.tick(dt);
    const int before = idle.value;
    allocations = 0;
    counting = true;
    for (int i = 0; i < 600; ++i) e.tick(dt);
    counting = false;
    const int calls = idle.value - before;
    allocsPerCall = calls > 0 ? static_cast<double>(allocations.load()) / calls : -1;
    std::printf("allocations in %d calls of PingByALongerName: %ld\n", calls, allocations.load());
  }
  std::printf("frame_calls_10000_scripts ratio=%.3f\n", frameRatio);
  std::printf("idle_scripts_10000_frame_cost value=%.4f ms\n", idleCost);
  std::printf("resume_10000_sequences ratio=%.3f\n", waits.frame);
  std::printf("resume_frame_vs_raw ratio=%.3f\n", waits.frame);
  std::printf("resume_seconds_vs_raw ratio=%.3f\n", waits.seconds);
  std::printf("resume_realtime_vs_raw ratio=%.3f\n", waits.realtime);
  std::printf("resume_until_vs_raw ratio=%.3f\n", waits.until);
  std::printf("resume_mix_vs_raw ratio=%.3f\n", waits.mix);
  std::printf("steady_frame_allocations value=%.3f allocations\n", allocsPerFrame);
  std::printf("delayed_call_long_name_allocations value=%.3f allocations\n", allocsPerCall);
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
