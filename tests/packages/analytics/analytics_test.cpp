#include "packages/analytics/analytics.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "platform/log.h"
#include "temp_dir.h"

namespace fl::analytics {
namespace {

using namespace std::chrono_literals;

TEST(AnalyticsDependencies, TheCheckReportsOnItsWorkerThread) {
  const DependencyStatus results[] = {DependencyStatus::Available,
                                      DependencyStatus::UnavailableMissing,
                                      DependencyStatus::UnavailableOther};
  for (DependencyStatus result : results) {
    SCOPED_TRACE(toString(result));
    AnalyticsConfig config;
    config.dependencyResult = result;
    config.checkDuration = 100ms;
    config.collectionEnabled = false;
    Analytics analytics(config);
    std::atomic<bool> called{false};
    std::optional<DependencyStatus> got;
    std::thread::id thread;
    // As the game does: the continuation only records the result and switches collection on.
    analytics.checkAndFixDependenciesAsync([&](DependencyStatus status) {
      got = status;
      thread = std::this_thread::get_id();
      if (status == DependencyStatus::Available) analytics.setCollectionEnabled(true);
      called = true;
    });
    EXPECT_FALSE(called.load()) << "the check ran inside the call";
    analytics.waitForDependencyChecks();
    ASSERT_TRUE(called.load());
    EXPECT_EQ(got, result);
    EXPECT_EQ(thread, analytics.workerThreadId());
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(analytics.isCollectionEnabled(), result == DependencyStatus::Available);
  }
}

TEST(AnalyticsDependencies, ABrokenInstallationThrowsWhenTheCheckStarts) {
  AnalyticsConfig config;
  config.checkStartFailure = "service library missing";
  Analytics analytics(config);
  bool called = false;
  try {
    analytics.checkAndFixDependenciesAsync([&](DependencyStatus) { called = true; });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "service library missing");
  }
  analytics.waitForDependencyChecks();
  EXPECT_FALSE(called);
}

TEST(AnalyticsDependencies, AThrowingContinuationIsReportedOnTheMainThread) {
  LogCapture log;
  Analytics analytics;
  analytics.checkAndFixDependenciesAsync([](DependencyStatus) { throw std::runtime_error("oops"); });
  std::atomic<bool> second{false};
  analytics.checkAndFixDependenciesAsync([&](DependencyStatus) { second = true; });
  analytics.waitForDependencyChecks();
  EXPECT_TRUE(second.load());  // the worker survived
  EXPECT_TRUE(log.containsSubstring("oops"));
}

TEST(AnalyticsDependencies, ClosingDropsChecksThatHaveNotStarted) {
  std::atomic<int> ran{0};
  {
    AnalyticsConfig config;
    config.checkDuration = 60ms;
    Analytics analytics(config);
    for (int i = 0; i < 4; ++i) analytics.checkAndFixDependenciesAsync([&](DependencyStatus) { ++ran; });
    std::this_thread::sleep_for(10ms);  // the first is running
  }
  const int atClose = ran.load();
  EXPECT_LE(atClose, 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ran.load(), atClose);
}

struct AnalyticsStore : ::testing::Test {
  test::TempDir dir;
  std::string path = dir.file("events.db");
  EventTime now;

  std::unique_ptr<Analytics> open(const std::string& p) {
    AnalyticsConfig config;
    config.dbPath = p;
    auto a = std::make_unique<Analytics>(config);
    a->setTimeSource([this] { return now; });
    return a;
  }
};

TEST_F(AnalyticsStore, EventsKeepTheirTimesAndSurviveAReopen) {
  {
    auto a = open(path);
    EXPECT_TRUE(a->isPersistent());
    now = {0.5, 0.625};
    a->logEvent("Main_menu");
    now = {12.25, 13.5};
    a->logEvent("关卡0_Completed");
    a->setCollectionEnabled(false);
    a->logEvent("dropped while off");
    a->setCollectionEnabled(true);
    now = {20, 21.75};
    a->logEvent("TDM_Win");
  }
  auto a = open(path);
  EXPECT_EQ(a->events(), (std::vector<Event>{
                             {1, "Main_menu", 0.5, 0.625},
                             {2, "关卡0_Completed", 12.25, 13.5},
                             {3, "TDM_Win", 20, 21.75},
                         }));
  now = {1, 2};
  a->logEvent("Main_menu");
  auto events = a->events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.back(), (Event{4, "Main_menu", 1, 2}));
  // A reader that follows the store gets only what came after the last id it saw, the newest
  // event included before the writer has stored it.
  a->logEvent("TDM_Lose");
  EXPECT_EQ(a->events(3), (std::vector<Event>{{4, "Main_menu", 1, 2}, {5, "TDM_Lose", 1, 2}}));
  EXPECT_TRUE(a->events(5).empty());
}

TEST_F(AnalyticsStore, NamesAreStoredExactly) {
  const std::string names[] = {
      "",
      "'); DROP TABLE events; --",
      "quote \" and ' and ?1 :name @x $y",
      std::string("nul\0inside", 10),
      "line\nbreak\ttab\\",
      "\xff\xfe not utf-8",
      "SnowLevel" + std::to_string(19) + "_Started",
      std::string(10000, 'x'),
  };
  {
    auto a = open(path);
    for (auto& n : names) a->logEvent(n);
  }
  auto events = open(path)->events();
  ASSERT_EQ(events.size(), std::size(names));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].name, names[i]) << "event " << i;
    EXPECT_EQ(events[i].id, static_cast<int64_t>(i + 1));
  }
}

TEST_F(AnalyticsStore, NothingLoggedIsLostOnClose) {
  {
    auto a = open(path);
    for (int i = 0; i < 5000; ++i) {
      now.frameTime = i;
      a->logEvent("e" + std::to_string(i));
    }
  }  // no flush: closing writes the rest
  auto events = open(path)->events();
  ASSERT_EQ(events.size(), 5000u);
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(events[i].name, "e" + std::to_string(i));
    EXPECT_EQ(events[i].frameTime, i);
  }
}

TEST_F(AnalyticsStore, LoggingDoesNotWaitForABusyStore) {
  auto a = open(path);
  a->logEvent("first");
  a->flush();
  // Another process holds the store: the writer has to wait for it; the game must not.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 200; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    a->logEvent("while busy " + std::to_string(i));
    longest = std::max(longest, std::chrono::steady_clock::now() - t0);
    if (i == 0) std::this_thread::sleep_for(20ms);  // let the writer run into the lock
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(longest, 100ms);  // a logEvent that waited for the store would take seconds
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  auto events = a->events();
  ASSERT_EQ(events.size(), 201u);
  EXPECT_EQ(events.back().name, "while busy 199");
}

TEST_F(AnalyticsStore, AnUnusableFileIsReportedLeftAloneAndEventsStayInMemory) {
  const std::string text = dir.file("notes.txt");
  test::writeBytes(text, std::string(4096, 'n') + "not a database\n");
  const std::string other = dir.file("other.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE events(when_ INTEGER, what TEXT)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string missingDir = dir.file("no/such/dir/events.db");
  for (const std::string& p : {text, other, missingDir}) {
    SCOPED_TRACE(p);
    const std::string before = test::readBytes(p);
    LogCapture log;
    {
      auto a = open(p);
      EXPECT_FALSE(a->isPersistent());
      EXPECT_TRUE(log.containsSubstring("analytics: cannot use event store"));
      now = {3, 4};
      a->logEvent("kept in memory");
      EXPECT_EQ(a->events(), (std::vector<Event>{{1, "kept in memory", 3, 4}}));
    }
    EXPECT_EQ(test::readBytes(p), before);
  }
  EXPECT_FALSE(std::filesystem::exists(missingDir));
}

TEST_F(AnalyticsStore, AnEmptyPathKeepsEventsInMemory) {
  auto a = open("");
  EXPECT_FALSE(a->isPersistent());
  a->logEvent("x");
  a->logEvent("y");
  auto events = a->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "y");
  a->close();
  a->logEvent("after close");  // ignored, no crash
  EXPECT_TRUE(a->events().empty());
}

}  // namespace
}  // namespace fl::analytics
