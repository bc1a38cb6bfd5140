/*
 * Checks the analytics layer against real threads, real SQLite files and real child processes.
 * Dependency checks run their continuations on a worker; logged events take their time in the call
 * and are stored later by a writer, so tests flush, close or reopen before they look at a file. A
 * store that cannot be used leaves the object working with events in memory, and isPersistent
 * tells the two apart. Several tests damage the surroundings on purpose, with a foreign lock,
 * foreign files, lost permissions, a full disk or a kill, and then check what the file still
 * holds.
 */
#include "packages/analytics/analytics.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/full_disk_vfs.h"
#include "platform/log.h"
#include "platform/store_report.h"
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
    // Long enough that the continuation cannot have run by the time the call returns, which the
    // first expectation after the call relies on.
    config.checkDuration = 100ms;
    config.collectionEnabled = false;
    Analytics analytics(config);
    std::atomic<bool> called{false};
    // Plain variables are enough for got and thread: the worker writes them before it sets the
    // atomic called, and the test reads them after seeing it true.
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

// The failure is thrown to the caller before any work is queued, so the continuation is not run
// later either, and the wait below has nothing to wait for.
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
  // A second check on the same object shows that the exception did not end the worker thread,
  // which would leave this continuation waiting forever.
  std::atomic<bool> second{false};
  analytics.checkAndFixDependenciesAsync([&](DependencyStatus) { second = true; });
  analytics.waitForDependencyChecks();
  EXPECT_TRUE(second.load());  // the worker survived
  EXPECT_TRUE(log.containsSubstring("oops"));
}

// Four checks of 60 ms are queued and the object is destroyed about 10 ms in. The one in progress
// may or may not run its continuation; the other three must not, even after another 100 ms.
TEST(AnalyticsDependencies, ClosingDropsChecksThatHaveNotStarted) {
  // Declared outside the inner scope because it is read after the object is gone, and a
  // continuation that ran late would still write to it.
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

// Every store opened here reads its time from now, so a test sets the time by assigning it before
// logging. The time source captures the fixture, which outlives the stores the tests hold as
// locals.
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
    // now changes with no flush after the first event, so the expected 0.5 and 0.625 hold only if
    // the time is taken inside logEvent and not when the writer gets to it.
    now = {12.25, 13.5};
    a->logEvent("关卡0_Completed");
    a->setCollectionEnabled(false);
    // Dropped events use up no id: the next one stored gets 3. Numbering continues across the
    // reopen, so the first event of the second run gets 4.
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

// The loop is meant to outrun the writer, leaving a backlog for the destructor to store.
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
  // Samples eleven events from 0 to 4990. Comparing the name and the frame time together shows
  // that the two stay paired through the queue.
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(events[i].name, "e" + std::to_string(i));
    EXPECT_EQ(events[i].frameTime, i);
  }
}

TEST_F(AnalyticsStore, LoggingDoesNotWaitForABusyStore) {
  auto a = open(path);
  a->logEvent("first");
  // Waits until the first event is stored, so the writer is idle and the exclusive lock below can
  // be taken at once.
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
    // The sleep comes after the measurement, so its 20 ms do not count towards longest.
    if (i == 0) std::this_thread::sleep_for(20ms);  // let the writer run into the lock
  }
  // Keeps the lock held well after the last event, so the writer is kept waiting for a good while
  // before it can store the backlog.
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(longest, 100ms);  // a logEvent that waited for the store would take seconds
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // The count covers the first event and the 200 logged under the lock, whether the writer has
  // caught up by now or not.
  auto events = a->events();
  ASSERT_EQ(events.size(), 201u);
  EXPECT_EQ(events.back().name, "while busy 199");
}

// Runs the SQL in a new database file. The error text is copied before it is freed, and the
// connection is closed before the result is asserted, so a failing script leaves no open handle. A
// failed assertion returns from this helper, not from the calling test.
void makeDb(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  std::string text = msg ? msg : "";
  sqlite3_free(msg);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Files that are not an event store of this game: each is refused before anything is written,
// stays byte for byte (no WAL switch, no new table, nothing beside it), is reported once on the
// report line, and the run keeps its events in memory.
TEST_F(AnalyticsStore, AFileThatIsNotOursIsRefusedLeftByteForByteAndReported) {
  struct Bad {
    const char* name;
    const char* sql;  // null: written as bytes
  };
  // The cases move from clearly foreign to nearly right: the lookalike has an events table with
  // plausible columns, and the prefs store carries an application id but a different table.
  // Neither a matching table name nor the mere presence of an id may be enough.
  const Bad bad[] = {
      {"notes.db", "CREATE TABLE notes(b); INSERT INTO notes VALUES('x')"},
      {"wal.db", "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)"},
      {"lookalike.db", "CREATE TABLE events(id INTEGER PRIMARY KEY, name TEXT, frame_time REAL, real_time REAL)"},
      {"other-events.db", "CREATE TABLE events(when_ INTEGER, what TEXT)"},
      {"prefs-store.db", "PRAGMA application_id = 1179406418; CREATE TABLE prefs(key, type, value)"},
      {"notes.txt", nullptr},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string p = dir.file(b.name);
    if (b.sql) {
      makeDb(p, b.sql);
    } else {
      test::writeBytes(p, std::string(4096, 'n') + "not a database\n");
    }
    // makeDb has closed its connection, so SQLite has folded the WAL of wal.db back into the main
    // file and removed it. The bytes read here are the whole database.
    const std::string before = test::readBytes(p);
    std::vector<std::string> reports;
    // The sink refers to reports, which ends with this loop pass, so the previous sink must be put
    // back before then. It is put back after the store is destroyed, so a second report made on
    // closing would be counted too.
    StoreReportSink saved = setStoreReportSink([&](std::string_view t) { reports.emplace_back(t); });
    {
      auto a = open(p);
      EXPECT_FALSE(a->isPersistent());
      now = {3, 4};
      a->logEvent("kept in memory");
      EXPECT_EQ(a->events(), (std::vector<Event>{{1, "kept in memory", 3, 4}}));
    }
    setStoreReportSink(std::move(saved));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("analytics: cannot use event store '" + p + "'"), std::string::npos) << reports[0];
    EXPECT_EQ(test::readBytes(p), before);
    EXPECT_FALSE(std::filesystem::exists(p + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(p + "-shm"));
  }
}

TEST_F(AnalyticsStore, AMissingFolderIsReportedAndNothingIsCreated) {
  const std::string missingDir = dir.file("no/such/dir/events.db");
  LogCapture log;
  QuietStoreReports quiet;
  {
    auto a = open(missingDir);
    EXPECT_FALSE(a->isPersistent());
    EXPECT_TRUE(log.containsSubstring("analytics: cannot use event store"));
  }
  // Tests the outermost missing folder, which rules out a partly created path as well.
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// Every name is a plain file name: "file:..." is no URI, ":memory:" no memory database.
TEST_F(AnalyticsStore, NamesThatLookLikeUrisAreFiles) {
  const auto cwd = std::filesystem::current_path();
  // The names are given as relative paths, since a leading folder would hide the "file:" or
  // ":memory:" at the start. The old working directory is restored at the end.
  std::filesystem::current_path(dir.file(""));
  for (const char* name : {"file:ev.db", "file:x.db?mode=memory", ":memory:"}) {
    SCOPED_TRACE(name);
    {
      auto a = open(name);
      EXPECT_TRUE(a->isPersistent());
      a->logEvent("Main_menu");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(name)));
    std::string error;
    auto events = readEvents(name, error);
    ASSERT_TRUE(events) << error;
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].name, "Main_menu");
  }
  // These are the names that would appear if the "file:" prefix had been read as a URI scheme.
  EXPECT_FALSE(std::filesystem::exists(dir.file("ev.db")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.db")));
  std::filesystem::current_path(cwd);
}

// A store of ours in a folder of another user: the game cannot add to it (reported, events in
// memory, the file untouched), and the events tool still reads it.
TEST_F(AnalyticsStore, AStoreInAFolderOfAnotherUserIsReadByTheToolAndLeftAlone) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to play another user";
  {
    auto a = open(path);
    now = {1.5, 2};
    a->logEvent("Main_menu");
  }
  // With no WAL left beside it, the main file holds the event itself, so comparing its bytes
  // before and after covers the entire store.
  ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
  // Others may now enter and read the folder but not create files in it, so the child can open the
  // store but cannot add to it.
  ASSERT_EQ(chmod(dir.file("").c_str(), 0755), 0);
  const std::string before = test::readBytes(path);
  // Giving up root cannot be undone within a process, so it happens in a child. An empty string
  // means success, and a text starting with SKIP means the surroundings did not allow the test.
  FL_EXPECT_CHILD_PASSES(fl::test::runInChild([&]() -> std::string {
    if (!fl::test::becomeNobody()) return "SKIP: cannot become another user";
    // The folder itself is readable now, but a parent folder may still shut out other users.
    if (access(path.c_str(), R_OK) != 0) return "SKIP: the temporary folder is private to root";
    std::ostringstream out, err;
    int code = eventsToolMain({"--db", path}, out, err);
    FL_CHILD_EXPECT(code == 0, "events tool: " + err.str());
    // The tool prints the frame time with three decimals, so 1.5 becomes 1.500; the second time,
    // 2, is not printed.
    FL_CHILD_EXPECT(out.str() == "1.500\tMain_menu\n", out.str());
    std::vector<std::string> reports;
    setStoreReportSink([&](std::string_view t) { reports.emplace_back(t); });
    {
      auto a = open(path);
      FL_CHILD_EXPECT(!a->isPersistent(), "claims to store events it cannot write");
      a->logEvent("x");
      FL_CHILD_EXPECT(a->events().size() == 1, "events in memory");
    }
    FL_CHILD_EXPECT(reports.size() == 1, "reports: " + std::to_string(reports.size()));
    return "";
  }));
  EXPECT_EQ(test::readBytes(path), before);
}

// A store of ours on a disk that is full: the events tool reads it, the game's events are said
// not to be stored rather than lost in silence, and what the file held stays whole.
TEST_F(AnalyticsStore, AStoreOnAFullDiskIsReadByTheToolAndKeepsWhatItHeld) {
  {
    auto a = open(path);
    now = {1.5, 2};
    a->logEvent("Main_menu");
  }
  std::string error;
  {
    // The full disk lasts as long as this object, so the file is read back below under normal
    // conditions.
    fl::test::FullDiskVfs disk;
    disk.setFull(true);
    std::ostringstream out, err;
    EXPECT_EQ(eventsToolMain({"--db", path}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "1.500\tMain_menu\n");
    QuietStoreReports quiet;
    LogCapture log;
    {
      auto a = open(path);
      a->logEvent("Go_To_GamePlay");
      // Forces the attempt to store the event while the log capture is still in place.
      a->flush();
    }
    EXPECT_TRUE(log.containsSubstring("could not store 1 events")) << "the lost event was not reported";
  }
  auto events = readEvents(path, error);
  ASSERT_TRUE(events) << error;
  // The new event may or may not have reached the file; the old one must be there and come first.
  ASSERT_GE(events->size(), 1u);
  EXPECT_EQ((*events)[0].name, "Main_menu");
}

// A kill at any moment of play: what the store holds is a prefix of what was logged, at least
// everything flushed before the kill, and the file passes its integrity check.
TEST_F(AnalyticsStore, AKillDuringPlayLeavesAPrefixOfTheLoggedEvents) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The previous round ended in a kill, which can leave the WAL and its index behind. All three
    // files go, so that old pages cannot mix with the new store.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      QuietStoreReports quiet;
      AnalyticsConfig config;
      config.dbPath = path;
      Analytics a(config);
      // The loop has no end of its own: the child logs until it is killed. After every 50 events
      // it flushes and then reports the total, so at n = 49 it sends 50, and a number in the pipe
      // stands for events already flushed.
      for (int n = 0;; ++n) {
        a.logEvent("e" + std::to_string(n));
        if (n % 50 == 49) {
          a.flush();
          int flushed = n + 1;
          // _exit ends the child without running destructors or the test framework's exit code
          // inherited from the parent. The status check below would notice it, because the child
          // must have died from a signal.
          if (write(fds[1], &flushed, sizeof flushed) != sizeof flushed) _exit(13);
        }
      }
    }
    // The parent has to drop its own write end, or the reads would not see the end of the pipe
    // once the child is dead.
    close(fds[1]);
    // The targets are 300, 550 and 800, so the kill falls at a different stage of the store's
    // growth in each round.
    const int target = 300 + 250 * round;
    int flushed = 0;
    int got = 0;
    while (flushed < target && read(fds[0], &got, sizeof got) == sizeof got) flushed = got;
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    while (read(fds[0], &got, sizeof got) == sizeof got) flushed = got;
    close(fds[0]);
    ASSERT_GE(flushed, target);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    std::string error;
    auto events = readEvents(path, error);
    ASSERT_TRUE(events) << error;
    // More events than flushed is fine, since the writer may have stored some after the last
    // report. Names and ids are then checked one by one to rule out a gap or a change of order.
    EXPECT_GE(events->size(), static_cast<size_t>(flushed));
    for (size_t n = 0; n < events->size(); ++n) {
      ASSERT_EQ((*events)[n].name, "e" + std::to_string(n)) << "not a prefix at " << n;
      ASSERT_EQ((*events)[n].id, static_cast<int64_t>(n + 1));
    }
  }
}

TEST_F(AnalyticsStore, AnEmptyPathKeepsEventsInMemory) {
  auto a = open("");
  EXPECT_FALSE(a->isPersistent());
  a->logEvent("x");
  a->logEvent("y");
  auto events = a->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "y");
  // Closing also lets go of the events held in memory, so the list is empty afterwards and not
  // just missing the late event.
  a->close();
  a->logEvent("after close");  // ignored, no crash
  EXPECT_TRUE(a->events().empty());
}

}  // namespace
}  // namespace fl::analytics
