#include "packages/adnetworks/ad_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "ad_test_util.h"
#include "platform/log.h"

namespace fl::ads {
namespace {

using namespace std::chrono_literals;

struct DrivenHost : ::testing::Test {
  std::shared_ptr<AdClock> clock = std::make_shared<AdClock>(AdClock::Mode::Driven);
  std::vector<std::string> ran;  // written only by the worker, read after advanceTo returns
  std::vector<std::thread::id> ranOn;
  ServiceHost host{clock, "test"};  // last, so its worker stops before the vectors go

  ServiceHost::Job record(std::string name) {
    return [this, name] {
      ran.push_back(name);
      ranOn.push_back(std::this_thread::get_id());
    };
  }
};

TEST_F(DrivenHost, JobsRunOnTheWorkerInDueOrderAndNeverBeforeTheirTime) {
  host.post(0.3, nullptr, record("c"));
  host.post(0.1, nullptr, record("a1"));
  host.post(0.2, nullptr, record("b"));
  host.post(0.1, nullptr, record("a2"));  // same due time: after a1, posted earlier

  clock->advanceTo(0.05);
  EXPECT_TRUE(ran.empty());
  clock->advanceTo(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a2"}));
  clock->advanceTo(0.25);
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a2", "b"}));
  clock->advanceTo(5);
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a2", "b", "c"}));

  ASSERT_EQ(ranOn.size(), 4u);
  for (auto id : ranOn) {
    EXPECT_EQ(id, host.workerThreadId());
    EXPECT_NE(id, std::this_thread::get_id());
  }
  EXPECT_EQ(host.pendingJobs(), 0u);
}

TEST_F(DrivenHost, AJobDueAtOnceWaitsForTheNextAdvance) {
  host.post(0, nullptr, record("now"));
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(ran.empty());  // the worker only works inside advanceTo
  clock->advanceTo(clock->now());
  EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
}

TEST_F(DrivenHost, TheClockNeverGoesBack) {
  clock->advanceTo(2);
  clock->advanceTo(1);
  EXPECT_EQ(clock->now(), 2);
  host.post(0.5, nullptr, record("x"));
  clock->advanceTo(2.25);
  EXPECT_TRUE(ran.empty());
  clock->advanceTo(2.5);
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(DrivenHost, AdvanceWaitsUntilSlowJobsHaveHandedTheirWorkOver) {
  // A slow handler on the worker: advanceTo must not return before its hand-over is queued.
  for (int i = 0; i < 20; ++i) {
    const double t = 0.125 * (i + 1);
    host.post(0.125, nullptr, [this] {
      std::this_thread::sleep_for(2ms);
      host.runOnMainThread([] {});
    });
    clock->advanceTo(t);
    ASSERT_EQ(host.pendingMainThreadActions(), 1u) << "frame " << i;
    EXPECT_EQ(host.dispatchMainThread(), 1u);
  }
}

TEST_F(DrivenHost, HandedOverActionsRunInOrderAndOnesQueuedDuringDispatchWait) {
  std::vector<std::string> mainOrder;
  host.post(0.1, nullptr, [this, &mainOrder] {
    host.runOnMainThread([&mainOrder] { mainOrder.push_back("first"); });
    host.runOnMainThread([this, &mainOrder] {
      mainOrder.push_back("second");
      host.runOnMainThread([&mainOrder] { mainOrder.push_back("queued during dispatch"); });
    });
  });
  clock->advanceTo(0.1);
  EXPECT_EQ(host.dispatchMainThread(), 2u);
  EXPECT_EQ(mainOrder, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(host.dispatchMainThread(), 1u);  // joins the next pass, not the one that queued it
  EXPECT_EQ(mainOrder.back(), "queued during dispatch");
}

TEST(AdClock, MergedDispatchRunsEveryNetworksActionsInDueOrderOnTheMainThread) {
  auto clock = std::make_shared<AdClock>(AdClock::Mode::Driven);
  ServiceHost a(clock, "a"), b(clock, "b");
  std::vector<std::string> order;
  std::vector<std::thread::id> where;
  auto handOver = [&](ServiceHost& host, std::string name) {
    return [&host, &order, &where, name] {
      host.runOnMainThread([&order, &where, name] {
        order.push_back(name);
        where.push_back(std::this_thread::get_id());
      });
    };
  };
  a.post(0.375, nullptr, handOver(a, "a@0.375"));
  a.post(0.125, nullptr, handOver(a, "a@0.125"));
  b.post(0.25, nullptr, handOver(b, "b@0.25"));
  b.post(0.125, nullptr, handOver(b, "b@0.125"));
  clock->advanceTo(1);
  EXPECT_EQ(clock->dispatchMainThread(), 4u);
  // Ties keep the networks' order (a was made first).
  EXPECT_EQ(order, (std::vector<std::string>{"a@0.125", "b@0.125", "b@0.25", "a@0.375"}));
  for (auto id : where) EXPECT_EQ(id, std::this_thread::get_id());
}

// The game may tear a network down from one of its own dispatched actions; the actions of that
// network still waiting in the same pass must not run.
TEST(AdClock, AnActionThatDestroysANetworkStopsThatNetworksRemainingActions) {
  auto clock = std::make_shared<AdClock>(AdClock::Mode::Driven);
  auto a = std::make_unique<ServiceHost>(clock, "a");
  auto b = std::make_unique<ServiceHost>(clock, "b");
  std::vector<std::string> ran;
  a->runOnMainThread([&] {
    ran.push_back("a1 destroys b");
    b.reset();
  });
  b->runOnMainThread([&] { ran.push_back("b1"); });
  a->runOnMainThread([&] { ran.push_back("a2"); });
  EXPECT_EQ(clock->dispatchMainThread(), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"a1 destroys b", "a2"}));

  // And from a network's own dispatch, destroying itself.
  ran.clear();
  a->runOnMainThread([&] {
    ran.push_back("a3 destroys a");
    a.reset();
  });
  a->runOnMainThread([&] { ran.push_back("a4"); });
  ServiceHost* self = a.get();
  EXPECT_EQ(self->dispatchMainThread(), 1u);
  EXPECT_EQ(ran, (std::vector<std::string>{"a3 destroys a"}));
}

TEST_F(DrivenHost, ACancelledOwnerNeverRuns) {
  auto owner = std::make_shared<Lifeline>();
  host.post(0.1, owner, record("owned"));
  host.post(0.1, nullptr, record("free"));
  host.cancel(*owner);
  EXPECT_EQ(host.pendingJobs(), 1u);
  clock->advanceTo(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"free"}));
}

TEST(ServiceHost, CancelWaitsForTheOwnersRunningJob) {
  auto clock = std::make_shared<AdClock>(AdClock::Mode::RealTime);
  ServiceHost host(clock, "real");
  auto owner = std::make_shared<Lifeline>();
  std::atomic<bool> started{false}, finished{false};
  host.post(0, owner, [&] {
    started = true;
    std::this_thread::sleep_for(80ms);
    finished = true;
  });
  while (!started) std::this_thread::sleep_for(1ms);
  host.cancel(*owner);
  EXPECT_TRUE(finished.load());
}

TEST(ServiceHost, ShutdownDropsPendingJobsAndQueuedActions) {
  auto clock = std::make_shared<AdClock>(AdClock::Mode::Driven);
  std::atomic<int> calls{0};
  {
    ServiceHost host(clock, "gone");
    host.post(0.1, nullptr, [&] { host.runOnMainThread([&] { ++calls; }); });
    host.post(5, nullptr, [&] { ++calls; });
    clock->advanceTo(0.1);  // the first job hands an action over that is never dispatched
    EXPECT_EQ(host.pendingMainThreadActions(), 1u);
    host.shutdown();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(host.dispatchMainThread(), 0u);
    host.post(0, nullptr, [&] { ++calls; });  // ignored after shutdown
    host.runOnMainThread([&] { ++calls; });
    EXPECT_EQ(host.pendingJobs(), 0u);
  }
  clock->advanceTo(10);  // the clock has forgotten the host
  EXPECT_EQ(clock->dispatchMainThread(), 0u);
  EXPECT_EQ(calls.load(), 0);
}

TEST(ServiceHost, DestroyingWhileAJobRunsJoinsCleanly) {
  auto clock = std::make_shared<AdClock>(AdClock::Mode::RealTime);
  std::atomic<bool> started{false}, leaving{false};
  std::atomic<int> after{0};
  {
    ServiceHost host(clock, "busy");
    // The running job lasts until well after the host's destruction has begun, however long the
    // main thread is kept off the processor on a loaded machine before it gets there.
    host.post(0, nullptr, [&] {
      started = true;
      while (!leaving) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(200ms);
    });
    for (int i = 0; i < 10; ++i) host.post(0, nullptr, [&] { ++after; });
    while (!started) std::this_thread::sleep_for(1ms);
    leaving = true;
  }
  EXPECT_EQ(after.load(), 0);
}

TEST_F(DrivenHost, AThrowingHandlerIsReportedOnTheMainThreadAndTheWorkerGoesOn) {
  LogCapture log;
  host.post(0.1, nullptr, [] { throw std::runtime_error("bad handler"); });
  host.post(0.2, nullptr, record("later"));
  clock->advanceTo(1);
  EXPECT_TRUE(log.lines().empty());  // nothing written from the worker
  host.dispatchMainThread();
  EXPECT_TRUE(log.containsSubstring("bad handler"));
  EXPECT_EQ(ran, (std::vector<std::string>{"later"}));
}

TEST(ServiceHost, RealTimeJobsRunByThemselvesNotBeforeTheirTime) {
  auto clock = std::make_shared<AdClock>(AdClock::Mode::RealTime);
  ServiceHost host(clock, "real");
  const double posted = clock->now();
  std::atomic<double> ranAt{-1};
  host.post(0.05, nullptr, [&] { host.runOnMainThread([&] { ranAt = clock->now(); }); });
  clock->advanceTo(100);  // no effect on a real-time clock
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (ranAt.load() < 0 && std::chrono::steady_clock::now() < deadline) {
    host.dispatchMainThread();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(ranAt.load(), 0) << "the job never ran";
  EXPECT_GE(ranAt.load() - posted, 0.05);
}

}  // namespace
}  // namespace fl::ads
