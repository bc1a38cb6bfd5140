// Timed sequences and delayed calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime_fixture.h"

namespace fl {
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
  engine.tick(kDt);
  EXPECT_EQ(a, 4);
  r.stopSequence("A");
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
  r.cancelInvoke();
  engine.run(1);
  EXPECT_EQ(r.hits, 0);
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
