// Timed sequences and delayed calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "runtime_fixture.h"

namespace fl {

// Writes what it is called for into a shared log; its method name is longer than a string keeps
// without the heap.
class Timeline : public Script {
  FL_OBJECT(Timeline, Script)
 public:
  std::string* log = nullptr;
  void MarkTheTimelineHere() { *log += 'D'; }
};
FL_REGISTER(Timeline) { r.method("MarkTheTimelineHere", &Timeline::MarkTheTimelineHere); }

namespace {

constexpr float kDt = 1.0f / 60.0f;

class Sequences : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }
  Engine engine{fixtureOptions()};
  Recorder& make(const char* name = "O") { return engine.createObject(name).addComponent<Recorder>(); }
};

Sequence stepsThenWait(std::vector<std::string>& log, double seconds) {
  log.push_back("first");
  co_await wait(seconds);
  log.push_back("second");
}

TEST_F(Sequences, FirstStepRunsInsideTheCaller) {
  auto& r = make();
  std::vector<std::string> log;
  SequenceHandle h = r.startSequence("s", stepsThenWait(log, 1));
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  EXPECT_TRUE(r.isSequenceRunning(h));
}

// Seconds of game time until a 1 s wait resumes, under different time scales.
TEST_F(Sequences, GameTimeWaitsFollowTheTimeScale) {
  struct Case {
    float scale;
    int framesToResume;  // at 1/60 s per frame; -1 = never within 10 s
  };
  const Case cases[] = {{1.0f, 60}, {3.0f, 20}, {0.0f, -1}};
  for (const Case& c : cases) {
    Engine e(fixtureOptions());
    auto& r = e.createObject("O").addComponent<Recorder>();
    Time::setTimeScale(c.scale);
    std::vector<std::string> log;
    r.startSequence("s", stepsThenWait(log, 1.0));
    int frames = 0;
    while (log.size() < 2 && frames < 600) {
      e.tick(kDt);
      ++frames;
    }
    if (c.framesToResume < 0) EXPECT_EQ(log.size(), 1u) << "scale " << c.scale;
    else EXPECT_NEAR(frames, c.framesToResume, 1) << "scale " << c.scale;
  }
}

TEST_F(Sequences, RealTimeWaitIgnoresTimeScale) {
  auto& r = make();
  Time::setTimeScale(0);
  bool done = false;
  auto seq = [](bool& d) -> Sequence {
    co_await waitRealtime(0.5);
    d = true;
  };
  r.startSequence("s", seq(done));
  engine.run(0.49);
  EXPECT_FALSE(done);
  engine.run(0.05);
  EXPECT_TRUE(done);
}

TEST_F(Sequences, ZeroAndOneFrameWaitsResumeOnTheNextFrame) {
  auto& r = make();
  for (double w : {0.0, -1.0}) {
    int step = 0;
    auto seq = [](int& s, double secs) -> Sequence {
      s = 1;
      co_await wait(secs);
      s = 2;
    };
    r.startSequence("s", seq(step, w));
    EXPECT_EQ(step, 1);
    engine.tick(kDt);
    EXPECT_EQ(step, 2) << "wait(" << w << ")";
  }
  int frames = 0;
  auto counting = [](int& f) -> Sequence {
    for (;;) {
      ++f;
      co_await nextFrame();
    }
  };
  r.startSequence("c", counting(frames));
  for (int i = 0; i < 5; ++i) engine.tick(kDt);
  EXPECT_EQ(frames, 6) << "once at the start, then once per frame, never twice in a pass";
}

TEST_F(Sequences, SequenceStartedDuringThePassWaitsForItsOwnDueTime) {
  auto& r = make();
  std::vector<int> log;
  auto inner = [](std::vector<int>& l) -> Sequence {
    l.push_back(2);
    co_await nextFrame();
    l.push_back(3);
  };
  auto outer = [&](std::vector<int>& l) -> Sequence {
    co_await nextFrame();
    l.push_back(1);
    r.startSequence("inner", inner(l));
  };
  r.startSequence("outer", outer(log));
  engine.tick(kDt);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  engine.tick(kDt);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST_F(Sequences, StopByNameStopAllAndHandles) {
  auto& r = make();
  int a = 0, b = 0;
  auto loop = [](int& n) -> Sequence {
    for (;;) {
      ++n;
      co_await nextFrame();
    }
  };
  auto h1 = r.startSequence("A", loop(a));
  auto h2 = r.startSequence("A", loop(a));
  auto h3 = r.startSequence("B", loop(b));
  using Names = std::vector<std::string>;
  EXPECT_EQ(engine.scheduler().sequenceNames(&r), (Names{"A", "A", "B"}));
  engine.tick(kDt);
  EXPECT_EQ(a, 4);
  r.stopSequence("A");
  EXPECT_EQ(engine.scheduler().sequenceNames(&r), (Names{"B"}));
  EXPECT_FALSE(r.isSequenceRunning(h1));
  EXPECT_FALSE(r.isSequenceRunning(h2));
  EXPECT_TRUE(r.isSequenceRunning(h3));
  engine.tick(kDt);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 3);
  r.stopAllSequences();
  engine.tick(kDt);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(engine.scheduler().runningCount(), 0u);
  EXPECT_TRUE(engine.scheduler().sequenceNames(&r).empty());
}

TEST_F(Sequences, StoppingItselfMidStepFinishesAfterTheStep) {
  auto& r = make();
  int after = 0;
  auto self = [](Recorder& rec, int& n) -> Sequence {
    co_await nextFrame();
    rec.stopSequence("self");
    ++n;  // the step goes on to its next wait
    co_await nextFrame();
    ++n;
  };
  r.startSequence("self", self(r, after));
  engine.tick(kDt);
  engine.tick(kDt);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(engine.scheduler().runningCount(), 0u);
}

TEST_F(Sequences, DestroyingTheOwnerEndsItsSequences) {
  auto& r = make();
  int n = 0;
  auto loop = [](int& c) -> Sequence {
    for (;;) {
      ++c;
      co_await wait(0.1);
    }
  };
  r.startSequence("l", loop(n));
  engine.destroy(r.gameObject());
  engine.tick(kDt);
  EXPECT_EQ(engine.scheduler().runningCount(), 0u);
  engine.run(1);
  EXPECT_EQ(n, 1);
}

// Ending many sequences and calls of one script at once stays linear (it used to search the
// script's list once per sequence).
TEST_F(Sequences, ManySequencesOfOneScriptEndTogether) {
  auto& r = make();
  auto loop = []() -> Sequence {
    for (;;) co_await nextFrame();
  };
  for (int i = 0; i < 50000; ++i) r.startSequence("l", loop());
  for (int i = 0; i < 50000; ++i) r.invoke("Hit", 10);
  engine.tick(kDt);
  EXPECT_EQ(engine.scheduler().runningCount(), 50000u);
  engine.destroy(r.gameObject());
  engine.tick(kDt);
  EXPECT_EQ(engine.scheduler().runningCount(), 0u);
  engine.run(11);  // the cancelled calls must not reach the freed script (ASan watches this)
}

// One-frame waits resume in the order the sequences began waiting; one that keeps waiting keeps
// its place, one that waited on something else in between goes to the end. Stops made by another
// step during the pass reach sequences both behind and ahead of it in that order, and a sequence
// started there (perhaps in a record just freed) waits for the next frame.
TEST_F(Sequences, OneFrameWaitsKeepTheirOrderThroughStopsAndRestarts) {
  auto& r = make();
  std::string log;
  int frame = 0;
  SequenceHandle handles[5];
  std::function<Sequence(int)> looper_ref;
  auto looper = [&](int id) -> Sequence {
    for (int k = 0;; ++k) {
      log += char('0' + id);
      if (id == 1 && frame == 2) {
        r.stopSequence(handles[3]);  // behind it this pass
        r.stopSequence(handles[0]);  // ahead of it, already resumed this pass
        handles[4] = r.startSequence("l", looper_ref(4));
      }
      if (id == 2 && frame == 3) co_await wait(0.001);  // leaves the frame list for once
      else co_await nextFrame();
    }
  };
  looper_ref = looper;
  for (int id = 0; id < 4; ++id) handles[id] = r.startSequence("l", looper(id));
  EXPECT_EQ(log, "0123");
  const char* expected[] = {"0123", "0142", "124", "142", "142"};
  for (const char* want : expected) {
    ++frame;
    log.clear();
    engine.tick(kDt);
    EXPECT_EQ(log, want) << "frame " << frame;
  }
  EXPECT_FALSE(r.isSequenceRunning(handles[0]));
  EXPECT_FALSE(r.isSequenceRunning(handles[3]));
  EXPECT_EQ(engine.scheduler().runningCount(), 3u);
}

// Sequences that swap between one-frame waits and short timed waits, and stops from outside the
// pass, leave holes in the frame list and make it close up; through all of it every sequence
// resumes exactly once a frame.
TEST_F(Sequences, FrameWaitsStayExactUnderChurn) {
  auto& r = make();
  constexpr int kCount = 300;
  std::vector<int> resumes(kCount, 0);
  std::vector<int> lastFrame(kCount, 0);
  int frame = 0;
  bool gapSeen = false;
  auto churn = [&](int id) -> Sequence {
    for (int k = 0;; ++k) {
      if (resumes[id]++ > 0 && lastFrame[id] != frame - 1) gapSeen = true;
      lastFrame[id] = frame;
      if ((k + id) % 3 == 0) co_await wait(kDt * 0.5);
      else co_await nextFrame();
    }
  };
  std::vector<SequenceHandle> handles;
  for (int id = 0; id < kCount; ++id) handles.push_back(r.startSequence("c", churn(id)));
  for (frame = 1; frame <= 120; ++frame) {
    engine.tick(kDt);
    if (frame == 60)
      for (int id = 0; id < kCount; id += 5) r.stopSequence(handles[id]);
  }
  EXPECT_FALSE(gapSeen);
  for (int id = 0; id < kCount; ++id) EXPECT_EQ(resumes[id], id % 5 == 0 ? 61 : 121) << "sequence " << id;
  EXPECT_EQ(engine.scheduler().runningCount(), size_t(kCount - kCount / 5));
}

// The scheduler's pass driven on a clock of exact binary fractions, so that waits of different
// lengths, delayed calls and real-time waits fall due at exactly the same moment.
class ScheduledPasses : public Sequences {
 protected:
  Scheduler& sched = engine.scheduler();
  Scheduler::Clock clock;
  void pass(double t) {
    ++clock.frame;
    clock.gameTime = clock.realTime = t;
    sched.setClock(clock);
    sched.runFramePass();
  }
};

TEST_F(ScheduledPasses, EqualDueTimesResumeInTheOrderTheWaitsWereMade) {
  auto& t = engine.createObject("T").addComponent<Timeline>();
  std::string log;
  t.log = &log;
  auto once = [](std::string& l, double secs, char mark) -> Sequence {
    co_await wait(secs);
    l += mark;
  };
  auto twice = [](std::string& l) -> Sequence {
    co_await wait(0.25);
    l += 'b';
    co_await wait(0.25);  // due at 0.5 too, but made last
    l += 'B';
  };
  auto real = [](std::string& l) -> Sequence {
    co_await waitRealtime(0.5);
    l += 'R';
  };
  pass(0);
  t.startSequence("a", once(log, 0.5, 'A'));
  t.startSequence("b", twice(log));
  t.startSequence("c", once(log, 0.5, 'C'));
  t.invoke("MarkTheTimelineHere", 0.5);
  t.startSequence("e", once(log, 0.75, 'E'));
  t.startSequence("r", real(log));
  const char* expected[] = {"b", "ACDBR", "E"};
  for (int i = 0; i < 3; ++i) {
    log.clear();
    pass(0.25 * (i + 1));
    EXPECT_EQ(log, expected[i]) << "at " << 0.25 * (i + 1);
  }
}

// More lengths than there are rings for, each twice, started in a scrambled order: one late pass
// resumes them all, by due time and, for equal ones, in the order they started.
TEST_F(ScheduledPasses, ManyWaitLengthsResumeInDueOrder) {
  auto& r = make();
  std::vector<int> log;
  auto seq = [](std::vector<int>& l, int id, double secs) -> Sequence {
    co_await wait(secs);
    l.push_back(id);
  };
  pass(0);
  std::vector<std::pair<int, int>> expected;  // (length step, start index)
  for (int i = 0; i < 40; ++i) {
    const int step = (i * 7) % 20 + 1;
    r.startSequence("s", seq(log, i, step * 0.0625));
    expected.push_back({step, i});
  }
  std::sort(expected.begin(), expected.end());
  pass(0.03125);
  EXPECT_TRUE(log.empty());
  pass(2);
  ASSERT_EQ(log.size(), expected.size());
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i], expected[i].second) << "place " << i;
}

// Stops of sequences resting in a timed wait, from outside and from a step of the same pass,
// leave them unresumed; a sequence started in the pass, perhaps in a freed record, waits its own
// time, and so does one stopping itself from inside.
TEST_F(ScheduledPasses, StopsOfTimedWaitsThroughAPass) {
  auto& r = make();
  std::string log;
  SequenceHandle h[4];
  std::function<Sequence(char)> looper;
  looper = [&](char id) -> Sequence {
    for (;;) {
      log += id;
      if (id == 'a' && clock.frame == 2) {
        r.stopSequence(h[2]);  // behind it in the same cohort
        h[3] = r.startSequence("l", looper('n'));
      }
      if (id == 'd' && clock.frame == 3) r.stopSequence(h[1]);  // itself, inside its step
      co_await wait(0.25);
    }
  };
  pass(0);
  h[0] = r.startSequence("l", looper('a'));
  h[1] = r.startSequence("l", looper('d'));
  h[2] = r.startSequence("l", looper('c'));
  EXPECT_EQ(log, "adc");
  log.clear();
  pass(0.25);
  EXPECT_EQ(log, "and") << "n's first step runs inside a's";
  log.clear();
  pass(0.5);
  EXPECT_EQ(log, "nad") << "n's wait was made before a waited again";
  log.clear();
  pass(0.75);
  EXPECT_EQ(log, "na");
  EXPECT_FALSE(r.isSequenceRunning(h[1]));
  EXPECT_FALSE(r.isSequenceRunning(h[2]));
  EXPECT_EQ(sched.runningCount(), 2u);
}

// A cohort whose sequences wait as long again stays where it is; what happens in its pass still
// orders the waits as if each had been made afresh: a wait placed by a step (a sequence started
// there) comes after the ones kept before it and ahead of those that wait again after it, a
// sequence that waits one frame in between leaves its place, and one already kept that a later
// step stops does not resume.
TEST_F(ScheduledPasses, ACohortThatWaitsAgainKeepsItsPlaceAndItsOrder) {
  auto& r = make();
  std::string log;
  SequenceHandle h[6];
  auto starter = [&]() -> Sequence {
    for (;;) {
      co_await wait(0.25);
      log += 'n';
    }
  };
  auto looper = [&](int id) -> Sequence {
    for (;;) {
      co_await wait(0.25);
      log += char('0' + id);
      if (clock.frame != 2) continue;
      if (id == 2) r.startSequence("n", starter());
      if (id == 4) co_await nextFrame();
      if (id == 5) r.stopSequence(h[1]);
    }
  };
  pass(0);
  for (int i = 0; i < 6; ++i) h[i] = r.startSequence("l", looper(i));
  const char* expected[] = {"012345", "0n235", "40n235"};
  for (int i = 0; i < 3; ++i) {
    log.clear();
    pass(0.25 * (i + 1));
    EXPECT_EQ(log, expected[i]) << "at " << 0.25 * (i + 1);
  }
  EXPECT_FALSE(r.isSequenceRunning(h[1]));
}

// Sequences on an exact clock that mostly wait as long again (whole cohorts then stay where they
// are), and now and then wait another length or one frame, start a sequence, stop another or end,
// calmly for a while and then busily: every pass resumes exactly the waits made before it that
// are due by then (one-frame waits first, then timed waits by due time and, for equal ones, in
// the order they were made), and nothing else.
TEST_F(ScheduledPasses, TimedWaitsStayExactUnderChurn) {
  auto& r = make();
  struct Wait {
    double due;
    long made;
    bool oneFrame;
  };
  std::vector<std::optional<Wait>> waiting;  // by sequence, while it waits
  std::vector<SequenceHandle> handles;
  std::vector<bool> inStep;
  std::vector<std::pair<int, Wait>> resumed;
  std::vector<int> stopped;
  long made = 0, passStart = 0;
  uint32_t churn = 2, seed = 7;
  auto roll = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::function<Sequence(int)> body;
  auto launch = [&] {
    const int id = static_cast<int>(handles.size());
    handles.emplace_back();
    waiting.emplace_back();
    inStep.push_back(false);
    const SequenceHandle h = r.startSequence("s", body(id));
    handles[size_t(id)] = h;
  };
  body = [&](int id) -> Sequence {
    double seconds = 0.0625 * (1 + id % 3);
    for (;;) {
      inStep[size_t(id)] = true;
      const uint32_t what = roll(100);
      if (what < churn) {
        inStep[size_t(id)] = false;
        co_return;
      }
      if (what < 3 * churn) {
        if (handles.size() < 4000) launch();
      } else if (what < 4 * churn) {
        const size_t other = roll(static_cast<uint32_t>(handles.size()));
        if (!inStep[other] && r.isSequenceRunning(handles[other])) {
          r.stopSequence(handles[other]);
          // A wait of the pass before that the pass has not reached is due no more.
          if (waiting[other] && waiting[other]->made < passStart) stopped.push_back(static_cast<int>(other));
          waiting[other].reset();
        }
      }
      const bool oneFrame = what >= 4 * churn && what < 5 * churn;
      if (what >= 5 * churn && what < 6 * churn) seconds = 0.0625 * (1 + roll(4));
      waiting[size_t(id)] = Wait{clock.gameTime + seconds, made++, oneFrame};
      inStep[size_t(id)] = false;
      if (oneFrame) co_await nextFrame();
      else co_await wait(seconds);
      resumed.push_back({id, *waiting[size_t(id)]});
      waiting[size_t(id)].reset();
    }
  };
  auto key = [](const std::pair<int, Wait>& a) { return std::make_tuple(!a.second.oneFrame, a.second.due, a.second.made); };
  pass(0);
  for (int i = 0; i < 300; ++i) launch();
  for (int n = 1; n <= 240; ++n) {
    if (n == 120) churn = 6;
    const double t = n * 0.0625;
    std::vector<std::pair<int, Wait>> expected;
    for (size_t id = 0; id < waiting.size(); ++id)
      if (waiting[id] && (waiting[id]->oneFrame || waiting[id]->due <= t)) expected.push_back({int(id), *waiting[id]});
    resumed.clear();
    stopped.clear();
    passStart = made;
    pass(t);
    std::erase_if(expected, [&](const auto& e) { return std::find(stopped.begin(), stopped.end(), e.first) != stopped.end(); });
    std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    // One-frame waits resume in an order of their own; compare them as a set.
    auto firstTimed = [](std::vector<std::pair<int, Wait>>& v) {
      auto it = std::find_if(v.begin(), v.end(), [](const auto& e) { return !e.second.oneFrame; });
      std::sort(v.begin(), it, [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    ASSERT_TRUE(std::is_partitioned(resumed.begin(), resumed.end(), [](const auto& e) { return e.second.oneFrame; }))
        << "pass " << n;
    firstTimed(expected);
    firstTimed(resumed);
    ASSERT_EQ(resumed.size(), expected.size()) << "pass " << n;
    for (size_t i = 0; i < resumed.size(); ++i)
      ASSERT_EQ(resumed[i].first, expected[i].first) << "pass " << n << ", place " << i;
  }
  EXPECT_GT(sched.runningCount(), 100u);
}

TEST_F(Sequences, WaitUntilPolledOncePerFrame) {
  auto& r = make();
  int polls = 0;
  bool flag = false, done = false;
  auto seq = [&]() -> Sequence {
    co_await waitUntil([&] {
      ++polls;
      return flag;
    });
    done = true;
  };
  r.startSequence("u", seq());
  engine.tick(kDt);
  engine.tick(kDt);
  EXPECT_FALSE(done);
  flag = true;
  engine.tick(kDt);
  EXPECT_TRUE(done);
  EXPECT_EQ(polls, 3);
}

TEST_F(Sequences, DelayedCallsOnceRepeatingAndCancelled) {
  auto& r = make();
  r.invoke("Hit", 0.5);
  engine.run(0.49);
  EXPECT_EQ(r.hits, 0);
  EXPECT_TRUE(r.isInvoking("Hit"));
  engine.run(0.05);
  EXPECT_EQ(r.hits, 1);
  EXPECT_FALSE(r.isInvoking("Hit"));

  // Repeating: the period is added to the due time, so 10 periods of 0.1 s give 10 calls in 1 s
  // even though frames do not fall on the due times.
  r.hits = 0;
  r.invokeRepeating("Hit", 0.1, 0.1);
  engine.run(1.05);
  EXPECT_EQ(r.hits, 10);
  r.cancelInvoke("Hit");
  engine.run(1);
  EXPECT_EQ(r.hits, 10);

  // Cancel by name leaves other names alone; cancel all stops everything.
  r.hits = 0;
  r.invoke("Hit", 0.2);
  r.invoke("Frame", 0.2);  // unknown method: refused at once
  EXPECT_FALSE(r.isInvoking("Frame"));
  r.invoke("Hit", 0.3);
  EXPECT_EQ(engine.scheduler().invokeNames(&r), (std::vector<std::string>{"Hit", "Hit"}));
  r.cancelInvoke();
  EXPECT_TRUE(engine.scheduler().invokeNames(&r).empty());
  engine.run(1);
  EXPECT_EQ(r.hits, 0);
}

// A test may stop sequences, its own among them; a stopped sequence is not tested again and its
// test, which lives in its frame, is not called after the frame is gone.
TEST_F(Sequences, ConditionTestsThatStopSequences) {
  auto& r = make();
  int polls[3] = {0, 0, 0};
  SequenceHandle h[3];
  auto seq = [&](int id) -> Sequence {
    co_await waitUntil([&, id] {
      ++polls[id];
      if (id == 0 && polls[0] == 2) r.stopSequence(h[0]);  // itself
      if (id == 1 && polls[1] == 2) r.stopSequence(h[2]);  // the one behind it
      return false;
    });
  };
  for (int id = 0; id < 3; ++id) h[id] = r.startSequence("u", seq(id));
  for (int i = 0; i < 4; ++i) engine.tick(kDt);
  EXPECT_EQ(polls[0], 2);
  EXPECT_EQ(polls[1], 4);
  EXPECT_EQ(polls[2], 1);
  EXPECT_EQ(engine.scheduler().runningCount(), 1u);
}

TEST_F(Sequences, DelayedCallsByLongNames) {
  auto& t = engine.createObject("T").addComponent<Timeline>();
  std::string log;
  t.log = &log;
  t.invokeRepeating("MarkTheTimelineHere", 0.1, 0.1);
  EXPECT_TRUE(t.isInvoking("MarkTheTimelineHere"));
  EXPECT_FALSE(t.isInvoking("MarkTheTimeline"));
  engine.run(0.55);
  EXPECT_EQ(log, "DDDDD");
  t.cancelInvoke("MarkTheTimeline");  // another name: nothing happens
  EXPECT_TRUE(t.isInvoking("MarkTheTimelineHere"));
  t.cancelInvoke("MarkTheTimelineHere");
  engine.run(0.5);
  EXPECT_EQ(log, "DDDDD");
}

TEST_F(Sequences, DelayedCallsRunOnGameTime) {
  auto& r = make();
  r.invoke("Hit", 0.5);
  Time::setTimeScale(0);
  engine.run(2);
  EXPECT_EQ(r.hits, 0);
  Time::setTimeScale(1);
  engine.run(0.6);
  EXPECT_EQ(r.hits, 1);
}

}  // namespace
}  // namespace fl
