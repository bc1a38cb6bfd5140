/*
 * Drives the preference store through its public calls and, where a result has to be seen from
 * outside, through raw SQLite connections, file bytes and forked child processes. The cases go
 * from a store held in memory to reopened files, killed processes, files that are not a store and
 * databases locked by another connection. The persistence cases mostly write through one Prefs,
 * let it close or die, and check with a second one what reached the file. Expected contents are
 * lists of Prefs::Entry, which setEntry writes and expectSameEntries compares.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/store_report.h"
#include "prefs_fixture.h"

namespace fl {
namespace {

namespace fs = std::filesystem;
using Type = Prefs::Type;
using namespace prefs_test;

// Runs SQL over a connection of its own, so a test can plant content that does not come from
// Prefs. The error text is copied, then freed, and the connection closed before the result is
// asserted, so a failing statement leaves nothing open. An ASSERT here returns from this function
// only; the calling test goes on unless it checks HasFatalFailure.
void rawExec(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  std::string text = msg ? msg : "";
  sqlite3_free(msg);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Both texts must occur in the same Error line; finding them spread over two lines, or at a lower
// level, does not count.
bool errorNames(const LogCapture& log, const std::string& a, const std::string& b) {
  for (const auto& l : log.lines()) {
    if (l.level == LogLevel::Error && l.text.find(a) != std::string::npos &&
        l.text.find(b) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Keys and values that a careless store would mangle: quotes and SQL, case, unicode, control
// characters, embedded NULs, the empty string, long text, and floats whose bits a REAL column or a
// text round trip would change.
std::vector<Prefs::Entry> oddEntries() {
  // The initializers fill key, type, int, float and string in that order. Fields that the type
  // does not use stay zero or empty, and expectSameEntries does not compare them.
  auto i = [](std::string k, int v) { return Prefs::Entry{std::move(k), Type::Int, v, 0, {}}; };
  auto f = [](std::string k, float v) { return Prefs::Entry{std::move(k), Type::Float, 0, v, {}}; };
  auto s = [](std::string k, std::string v) {
    return Prefs::Entry{std::move(k), Type::String, 0, 0, std::move(v)};
  };
  using L = std::numeric_limits<float>;
  // Strings with an embedded NUL are given an explicit length, 3 + 1 + 6 = 10 for "nul\0inside";
  // built from the bare literal they would end at the NUL. The two NaNs come from bit patterns, so
  // that sign and payload are known exactly.
  return {
      i("", 5),
      i("'", INT_MIN),
      i("\"", INT_MAX),
      i("'; DROP TABLE prefs; --", -1),
      i("LevelToLoad", 3),
      i("LeveltoLoad", 9),
      i("LevelUnlocked12", 1),
      i("手榴弹", 25),
      i(std::string("nul\0inside", 10), 7),
      i("tab\tand\nnewline", 8),
      i(std::string(5000, 'k'), 42),
      f("CurrentValue", 0.1f),
      f("negzero", -0.0f),
      f("denorm", L::denorm_min()),
      f("max", FLT_MAX),
      f("-inf", -L::infinity()),
      f("nan payload", std::bit_cast<float>(0x7fc12345u)),
      f("negative nan", std::bit_cast<float>(0xffc00001u)),
      s("Name", "Player"),
      s("empty value", ""),
      s("Modes", "关卡 🎯 'x' \"y\""),
      s("nul value", std::string("a\0b\0", 4)),
      s("long", std::string(100000, 'v')),
  };
}

// Takes want by value because it sorts it by key. got is not sorted, so the comparison also
// requires entries() to return its keys in std::string order. Keys in want must be unique, since
// the sort leaves the order of equal keys open.
void expectSameEntries(const std::vector<Prefs::Entry>& got, std::vector<Prefs::Entry> want) {
  std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.key < b.key; });
  // Has to stop the function on a mismatch: the loop indexes both vectors with the same n.
  ASSERT_EQ(got.size(), want.size());
  for (size_t n = 0; n < got.size(); ++n) {
    // Cut to 40 characters so that the 5000-character key does not flood a failure message.
    SCOPED_TRACE("key " + want[n].key.substr(0, 40));
    EXPECT_EQ(got[n].key, want[n].key);
    EXPECT_EQ(got[n].type, want[n].type);
    switch (want[n].type) {
      case Type::Int: EXPECT_EQ(got[n].i, want[n].i); break;
      // Compared as bits because == would accept 0.0 for -0.0 and would reject a NaN even against
      // itself.
      case Type::Float: EXPECT_EQ(bits(got[n].f), bits(want[n].f)); break;
      case Type::String: EXPECT_EQ(got[n].s, want[n].s); break;
    }
  }
}

// Contains no gtest assertion, so a forked child can use it as well as the test itself.
void setEntry(Prefs& p, const Prefs::Entry& e) {
  switch (e.type) {
    case Type::Int: p.setInt(e.key, e.i); break;
    case Type::Float: p.setFloat(e.key, e.f); break;
    case Type::String: p.setString(e.key, e.s); break;
  }
}

// ---- reads and the type rule

TEST(Prefs, MissingKeysReadAsTheDefault) {
  Prefs p;
  p.setInt("present", 1);
  EXPECT_EQ(p.getInt("TotalCoins"), 0);
  EXPECT_EQ(p.getInt("TotalCoins", -7), -7);
  EXPECT_EQ(bits(p.getFloat("Sensitivity")), bits(0.0f));
  EXPECT_EQ(p.getFloat("SoundExpose", 1.0f), 1.0f);
  EXPECT_EQ(p.getString("Name"), "");
  EXPECT_EQ(p.getString("Name", "Player"), "Player");
  EXPECT_FALSE(p.hasKey("TotalCoins"));
  EXPECT_FALSE(p.hasKey("presen"));  // no prefix matching
}

TEST(Prefs, AKeyReadWithAnotherTypeReadsAsTheDefault) {
  Prefs p;
  p.setInt("k", 12);
  EXPECT_EQ(p.getInt("k", 5), 12);
  // A stored int 12 is converted neither to 12.0f nor to "12"; a read of another type gets the
  // caller's default, just like a missing key.
  EXPECT_EQ(p.getFloat("k", 2.5f), 2.5f);
  EXPECT_EQ(p.getString("k", "d"), "d");

  p.setString("k", "12");  // a set takes the new type
  EXPECT_EQ(p.getInt("k", 5), 5);
  EXPECT_EQ(p.getString("k"), "12");

  p.setFloat("k", 12.0f);
  EXPECT_EQ(p.getInt("k", -1), -1);
  EXPECT_EQ(p.getString("k", "d"), "d");
  EXPECT_EQ(p.getFloat("k"), 12.0f);
  EXPECT_TRUE(p.hasKey("k"));
  // Three sets with three types leave one entry: the type belongs to the value and is not part of
  // the key's identity.
  ASSERT_EQ(p.entries().size(), 1u);
  EXPECT_EQ(p.entries()[0].type, Type::Float);
}

TEST(Prefs, DirtyUntilCommitted) {
  Prefs p;  // memory only
  EXPECT_FALSE(p.dirty());
  p.setInt("a", 1);
  EXPECT_TRUE(p.dirty());
  // With no file open a commit still succeeds and clears the dirty flag, so callers need no
  // special case for a store in memory.
  EXPECT_TRUE(p.commit());
  EXPECT_FALSE(p.dirty());
  p.deleteKey("missing");  // nothing to delete: nothing changes
  EXPECT_FALSE(p.dirty());
  p.setInt("a", 1);  // the value it holds: nothing changes
  EXPECT_FALSE(p.dirty());
  p.setFloat("a", 1.0f);  // same number, other type: a change
  EXPECT_TRUE(p.dirty());
  EXPECT_TRUE(p.commit());
  p.setFloat("a", -0.0f);
  EXPECT_TRUE(p.commit());
  p.setFloat("a", 0.0f);  // equal as numbers, not as bits: a change
  EXPECT_TRUE(p.dirty());
  EXPECT_EQ(bits(p.getFloat("a")), bits(0.0f));
  EXPECT_TRUE(p.commit());
  p.deleteKey("a");
  EXPECT_TRUE(p.dirty());
  EXPECT_FALSE(p.hasKey("a"));
  EXPECT_TRUE(p.commit());
  EXPECT_FALSE(p.dirty());
  EXPECT_EQ(p.size(), 0u);
}

// ---- persistence

using PrefsFile = TempDir;

TEST_F(PrefsFile, EveryTypeAndOddKeySurvivesAReopen) {
  const auto want = oddEntries();
  {
    // The inner scope matters: the destructor has to commit and close before the second Prefs
    // opens the file, or the later entries would be missing there.
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    EXPECT_EQ(p.path(), path_);
    // Half of the keys in one commit, the rest left for the destructor to commit.
    for (size_t n = 0; n < want.size(); ++n) {
      setEntry(p, want[n]);
      // With 23 entries this is n == 11, so the first 12 are committed here and the other 11
      // depend on the destructor.
      if (n == want.size() / 2) {
        ASSERT_TRUE(p.commit());
      }
    }
  }
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  expectSameEntries(p.entries(), want);
  EXPECT_EQ(p.getInt(std::string("nul\0inside", 10)), 7);
  // Would give 7 if the key "nul\0inside" were cut at its NUL on the way to the file or back.
  EXPECT_EQ(p.getInt("nul"), 0);
  EXPECT_EQ(p.getInt("LeveltoLoad"), 9);
  EXPECT_EQ(p.getInt(""), 5);
  EXPECT_EQ(bits(p.getFloat("negzero", 1.0f)), bits(-0.0f));
  EXPECT_TRUE(p.hasKey("empty value"));
  // A stored empty string is a value, so the default must not take its place.
  EXPECT_EQ(p.getString("empty value", "default"), "");

  // Overwriting with another type also survives.
  p.setString("LevelToLoad", "three");
  // "Name" held a string and "LevelToLoad" an int. The size check after the reopen shows that a
  // change of type replaces the row instead of adding a second one under the same key.
  p.setFloat("Name", 1.5f);
  ASSERT_TRUE(p.commit());
  p.close();
  ASSERT_TRUE(p.open(path_));
  EXPECT_EQ(p.getString("LevelToLoad"), "three");
  EXPECT_EQ(p.getInt("LevelToLoad", -1), -1);
  EXPECT_EQ(p.getFloat("Name"), 1.5f);
  EXPECT_EQ(p.size(), want.size());
}

TEST_F(PrefsFile, DeletionsPersist) {
  {
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    for (const char* k : {"a", "b", "c", "d"}) p.setInt(k, 1);
    ASSERT_TRUE(p.commit());
    // From here each of the four committed keys takes its own path within one commit: "a" and "b"
    // disappear, "c" changes type, and "d" stays untouched at 1. Only the last state of a key may
    // reach the file.
    p.deleteKey("a");          // committed key deleted
    p.setInt("b", 2);
    p.deleteKey("b");          // changed and deleted in one frame
    p.setInt("new", 3);
    p.deleteKey("new");        // never reaches the file
    p.deleteKey("c");
    p.setString("c", "back");  // deleted and set again in one frame
    ASSERT_TRUE(p.commit());
  }
  {
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    expectSameEntries(p.entries(), {{"c", Type::String, 0, 0, "back"}, {"d", Type::Int, 1, 0, {}}});
    p.deleteAll();
    p.setInt("after", 4);  // a key set after deleteAll in the same frame stays
    // The deletion shows in reads at once, before any commit.
    EXPECT_EQ(p.getInt("d", -1), -1);
    ASSERT_TRUE(p.commit());
  }
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  expectSameEntries(p.entries(), {{"after", Type::Int, 4, 0, {}}});
}

TEST_F(PrefsFile, CommitWithoutChangesWritesNothing) {
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  p.setInt("k", 1);
  ASSERT_TRUE(p.commit());
  // The WAL's size serves as the witness: here a write transaction would append frames to it, so
  // an equal size after 21 further commits means that none of them wrote. It has to be measured
  // while p is open, as a clean close removes the WAL.
  const auto walSize = fs::file_size(path_ + "-wal");
  for (int n = 0; n < 20; ++n) EXPECT_TRUE(p.commit());
  p.deleteKey("never there");
  EXPECT_TRUE(p.commit());
  EXPECT_EQ(fs::file_size(path_ + "-wal"), walSize);
}

TEST_F(PrefsFile, StoreFileIsInWalModeAndMarkedAsOurs) {
  {
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    p.setInt("k", 1);
    ASSERT_TRUE(p.commit());
    EXPECT_TRUE(fs::exists(path_ + "-wal"));
  }
  // A clean close folds the WAL back into the file.
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
  // A raw connection reads the settings from the file itself. WAL mode is recorded in the database
  // file, so it is still reported after the store has closed.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // SQLite reports 0 for a database whose application_id was never set, so any other value shows
  // that the store marked the file.
  EXPECT_NE(sqlite3_column_int(st, 0), 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// ---- a killed process

using PrefsKill = TempDir;

// Turns a waitpid status into text for failure messages. The children below exit with 10 for a
// failed open, 11 for a failed commit or statement, 12 if raise returned, and 13 for a failed pipe
// write.
std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

TEST_F(PrefsKill, CommittedKeysSurviveSigkillRightAfterTheCommit) {
  const auto want = oddEntries();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child reports failure through _exit and not through gtest: a failed ASSERT would only
  // return from the test body, leaving a second copy of the test program running. _exit also skips
  // destructors, so p cannot commit on the way out.
  if (pid == 0) {
    Prefs p;
    if (!p.open(path_)) _exit(10);
    p.setInt("deleted later", 1);
    if (!p.commit()) _exit(11);
    for (const auto& e : want) setEntry(p, e);
    p.deleteKey("deleted later");
    if (!p.commit()) _exit(11);
    p.setInt("not committed", 1);  // may be lost
    // SIGKILL cannot be caught, so neither the destructor of p nor any exit handler gets a chance
    // to save or to fold the WAL into the file.
    raise(SIGKILL);
    _exit(12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << describeStatus(status);
  // The commits are still in the WAL: the reopen has to recover them from there.
  ASSERT_TRUE(fs::exists(path_ + "-wal"));

  Prefs p;
  ASSERT_TRUE(p.open(path_));
  auto got = p.entries();
  // Whether the uncommitted key reached the file is left open, so it is dropped if present and the
  // rest must match exactly.
  std::erase_if(got, [](const Prefs::Entry& e) { return e.key == "not committed"; });
  expectSameEntries(got, want);
}

// The child commits frame after frame, each setting 20 keys to the frame number and toggling one
// key's presence, and reports every commit through a pipe; it is killed at an arbitrary moment. The
// file must then hold one whole frame, no older than the last one reported. Several rounds, each
// going on from what the last one left, since one kill may well land between two commits.
TEST_F(PrefsKill, AKillDuringFramesLeavesTheLastWholeFrame) {
  constexpr int kKeys = 20;
  // The frame found in the file after the last round. The next child starts one above it, so frame
  // numbers keep rising and an old frame cannot pass for a new one.
  int stored = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // With the child's read end closed, its writes fail once the parent is gone, so the endless
      // loop cannot outlive the test.
      close(fds[0]);
      Prefs p;
      if (!p.open(path_)) _exit(10);
      for (int frame = stored + 1;; ++frame) {
        for (int k = 0; k < kKeys; ++k) p.setInt("Frame" + std::to_string(k), frame);
        p.setString("Note", "frame " + std::to_string(frame));
        // A key that comes and goes makes deletions part of each frame: odd frames set it, even
        // ones delete it, so a half-applied frame could show the wrong presence.
        if (frame % 2) {
          p.setInt("Odd", frame);
        } else {
          p.deleteKey("Odd");
        }
        if (!p.commit()) _exit(11);
        // Sent only after the commit has returned, which makes each number read by the parent a
        // lower bound for what the file holds. A write this small to a pipe is atomic, so no
        // partial number arrives.
        if (write(fds[1], &frame, sizeof frame) != sizeof frame) _exit(13);
      }
    }
    // The parent must drop its own write end, or the reads after the kill would wait for ever
    // instead of seeing the end of the pipe.
    close(fds[1]);
    // The distance grows by round, 100, 137, 174 and 211 frames, so that the kills do not come at
    // the same point each time.
    const int target = stored + 100 + 37 * round;
    // Ends as the newest frame reported. The first loop reads up to the target; the second, after
    // the child is dead, drains the reports that were still in the pipe.
    int last = stored;
    int frame = 0;
    while (last < target && read(fds[0], &frame, sizeof frame) == sizeof frame) last = frame;
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << describeStatus(status);
    while (read(fds[0], &frame, sizeof frame) == sizeof frame) last = frame;
    close(fds[0]);
    // Fails if the child stopped by itself before it reached the target.
    ASSERT_GE(last, target);

    Prefs p;
    ASSERT_TRUE(p.open(path_));
    const int f = p.getInt("Frame0");
    EXPECT_GE(f, last);
    EXPECT_LE(f, last + 1);  // one more commit may have finished before its report
    // All 20 keys were set in the same commit, so a single differing number would mean that a
    // frame was stored in part.
    for (int k = 1; k < kKeys; ++k) EXPECT_EQ(p.getInt("Frame" + std::to_string(k)), f) << k;
    EXPECT_EQ(p.getString("Note"), "frame " + std::to_string(f));
    EXPECT_EQ(p.hasKey("Odd"), f % 2 == 1);
    // Taken from the file and not from last, since the file may be one ahead: with 100 reported
    // and 101 stored, the next child begins at 102.
    stored = f;
  }
}

// ---- files that are not a store

using PrefsCorrupt = TempDir;

// A real store with enough keys to fill many pages, cleanly closed.
void makeRealStore(const std::string& path) {
  // The 400 values of 100 bytes make 40,000 bytes, more than nine times 4096, so cutting the file
  // in half or writing at offset 4096 hits stored data. The Prefs closes at the end of the
  // function, before the caller damages the file.
  Prefs p;
  ASSERT_TRUE(p.open(path));
  for (int n = 0; n < 400; ++n) p.setString("LevelComplete" + std::to_string(n), std::string(100, 'x'));
  ASSERT_TRUE(p.commit());
}

// make is a plain function pointer, so the lambdas in the table cannot capture anything; they get
// the path as their argument.
struct BadFile {
  const char* name;
  void (*make)(const std::string& path);
};

const BadFile kBadFiles[] = {
    {"garbage bytes",
     [](const std::string& path) {
       std::string bytes;
       // Gives the same bytes on each run: 7, 138, 13 and so on. As 131 is odd, all 256 byte
       // values occur.
       for (int n = 0; n < 5000; ++n) bytes.push_back(static_cast<char>((n * 131 + 7) % 256));
       writeBytes(path, bytes);
     }},
    {"a text file", [](const std::string& path) { writeBytes(path, "TotalCoins=500\n"); }},
    {"a real store cut to 50 bytes",
     [](const std::string& path) {
       makeRealStore(path);
       // Shorter than SQLite's 100-byte database header, so not even the header is whole.
       fs::resize_file(path, 50);
     }},
    {"a real store cut in half",
     [](const std::string& path) {
       makeRealStore(path);
       // Here the header survives and the pages behind it are missing.
       fs::resize_file(path, fs::file_size(path) / 2);
     }},
    {"a real store with a page overwritten",
     [](const std::string& path) {
       makeRealStore(path);
       std::string bytes = readBytes(path);
       // Overwrites offsets 4096 to 4159 and leaves the header in front intact, so looking at the
       // start of the file is not enough to notice the damage.
       for (size_t n = 4096; n < 4096 + 64; ++n) bytes[n] = '\x5a';
       writeBytes(path, bytes);
     }},
    {"a database of another program",
     [](const std::string& path) {
       // This and the next are sound SQLite databases, so they have to be refused for not being a
       // store, not for being damaged.
       rawExec(path, "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('a', 1)");
     }},
    {"another program's table named prefs",
     [](const std::string& path) {
       // Table and column names look like the store's own, but the file carries no application_id,
       // so finding a table called prefs must not be enough.
       rawExec(path, "CREATE TABLE prefs(key TEXT, type INT, value); INSERT INTO prefs VALUES('k', 0, 1)");
     }},
    {"a store of a newer version",
     [](const std::string& path) {
       makeRealStore(path);
       // Only the version number differs from a good store; the keys inside are intact, and the
       // whole file must still be kept aside.
       rawExec(path, "PRAGMA user_version = 99");
     }},
};

TEST_F(PrefsCorrupt, AnInvalidFileIsMovedAsideReportedAndTheStoreStartsEmpty) {
  for (const auto& bad : kBadFiles) {
    SCOPED_TRACE(bad.name);
    // Each case gets an empty directory. A ".corrupt" file left by the previous case would push
    // this one to another name and break the checks below.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    bad.make(path_);
    // An ASSERT that fails inside make ends only that helper, so the test has to stop here itself.
    if (HasFatalFailure()) return;
    const std::string original = readBytes(path_);
    const std::string aside = path_ + ".corrupt";

    LogCapture log;
    {
      Prefs p;
      ASSERT_TRUE(p.open(path_));
      EXPECT_EQ(p.path(), path_);
      EXPECT_TRUE(errorNames(log, path_, aside)) << "no error naming both files";
      EXPECT_EQ(p.size(), 0u);
      // Compared inside EXPECT_TRUE so that a mismatch prints this message and not the bytes of
      // both files.
      EXPECT_TRUE(readBytes(aside) == original) << "the moved file differs from the original";
      p.setInt("TotalCoins", 250);
      ASSERT_TRUE(p.commit());
    }
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    expectSameEntries(p.entries(), {{"TotalCoins", Type::Int, 250, 0, {}}});
    EXPECT_TRUE(readBytes(aside) == original);
    // The second open finds a valid store and must not move anything again.
    EXPECT_FALSE(fs::exists(path_ + ".corrupt.1"));
  }
}

// Whatever the log settings, a store moved aside is said once on the report line (stderr).
TEST_F(PrefsCorrupt, AMovedStoreIsReportedOnceOnTheReportLine) {
  writeBytes(path_, "garbage garbage garbage");
  std::vector<std::string> reports;
  // Replaces the report sink and keeps the previous one, which is put back before the count is
  // checked. The lambda holds a reference to reports, so it must not stay installed beyond this
  // test.
  StoreReportSink saved = setStoreReportSink([&](std::string_view t) { reports.emplace_back(t); });
  {
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    p.setInt("k", 1);
    ASSERT_TRUE(p.commitFrame());
  }
  setStoreReportSink(std::move(saved));
  // Covers the open, a frame commit and the close: only moving the file is reported.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(path_ + ".corrupt"), std::string::npos) << reports[0];
}

TEST_F(PrefsCorrupt, MovedAsideFilesNeverReplaceEarlierOnes) {
  writeBytes(path_ + ".corrupt", "first");
  writeBytes(path_ + ".corrupt.1", "second");
  // In the first pass ".corrupt" and ".corrupt.1" are taken, so the file becomes ".corrupt.2";
  // that one then forces the second pass on to ".corrupt.3". The name is written into each file's
  // content to tell them apart.
  for (const char* expected : {".corrupt.2", ".corrupt.3"}) {
    writeBytes(path_, std::string("junk ") + expected);
    LogCapture log;
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    EXPECT_TRUE(errorNames(log, path_, path_ + expected));
    EXPECT_EQ(readBytes(path_ + expected), std::string("junk ") + expected);
  }
  EXPECT_EQ(readBytes(path_ + ".corrupt"), "first");
  EXPECT_EQ(readBytes(path_ + ".corrupt.1"), "second");
}

// Another program's database whose last writes are still in its WAL: the WAL moves with it, so the
// file kept aside is whole, and none of it leaks into the new store.
TEST_F(PrefsCorrupt, TheWalOfAMovedFileGoesWithIt) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK) _exit(10);
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE scores(name TEXT, points INT); "
                     "INSERT INTO scores VALUES('late', 7)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(11);
    }
    // Dies with the connection open on purpose: a normal close would copy the WAL into the
    // database and delete it, leaving nothing to test.
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << describeStatus(status);
  ASSERT_TRUE(fs::exists(path_ + "-wal"));

  LogCapture log;
  {
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    EXPECT_TRUE(errorNames(log, path_, path_ + ".corrupt"));
    EXPECT_EQ(p.size(), 0u);
    p.setInt("k", 1);
    ASSERT_TRUE(p.commit());
  }
  // SQLite looks for a WAL under the database's name plus "-wal", so it must follow the new name
  // to be found. This is checked before the raw connection opens the file, because closing that
  // connection can remove the WAL.
  EXPECT_TRUE(fs::exists(path_ + ".corrupt-wal"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((path_ + ".corrupt").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT points FROM scores WHERE name = 'late'", -1, &st, nullptr),
            SQLITE_OK);
  // Both the table and the row were written in WAL mode, so this query works only if the moved WAL
  // is picked up.
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 7);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(PrefsCorrupt, AnEmptyFileIsANewStore) {
  writeBytes(path_, "");
  LogCapture log;
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  // A file of zero bytes counts as new, not as damaged, so nothing is logged or moved.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
}

TEST_F(PrefsCorrupt, AnUnusablePlaceFallsBackToMemory) {
  // Two places that cannot hold a store: a file whose parent directories do not exist, and a path
  // that is itself a directory.
  for (std::string path : {dir_ + "/missing/dir/prefs.db", dir_}) {
    SCOPED_TRACE(path);
    LogCapture log;
    Prefs p;
    EXPECT_FALSE(p.open(path));
    EXPECT_TRUE(errorNames(log, path, "memory only"));
    // After a failed open the path is empty, while set, get and commit go on working in memory.
    EXPECT_EQ(p.path(), "");
    p.setInt("k", 3);
    EXPECT_TRUE(p.commit());
    EXPECT_EQ(p.getInt("k"), 3);
  }
  EXPECT_TRUE(fs::is_directory(dir_));  // a directory is never moved aside
  EXPECT_FALSE(fs::exists(dir_ + ".corrupt"));
}

TEST_F(PrefsCorrupt, ReadOnlyOpenReportsButNeverMoves) {
  writeBytes(path_, "not a store at all");
  LogCapture log;
  Prefs p;
  // A default open would move this file aside and succeed with an empty store; in this mode the
  // open fails and the file keeps its name and content.
  EXPECT_FALSE(p.open(path_, Prefs::OpenMode::ReadOnly));
  EXPECT_TRUE(errorNames(log, path_, "not a valid store"));
  EXPECT_EQ(readBytes(path_), "not a store at all");
  EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
}

// ---- a busy database

TEST_F(PrefsFile, ACommitAgainstALockedDatabaseFailsKeepsItsChangesAndRetries) {
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  p.setInt("coins", 1);
  ASSERT_TRUE(p.commit());
  // Keeps the wait on the lock short, since three commits in a row are going to run into it.
  p.setBusyTimeout(20);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once without changing anything, so in WAL mode a
  // second writer finds the database busy.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  LogCapture log;
  p.setInt("coins", 2);
  p.setString("name", "x");
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(p.commit());
  EXPECT_TRUE(p.dirty());
  EXPECT_EQ(p.getInt("coins"), 2);  // memory keeps the new value meanwhile
  size_t errors = 0;
  for (const auto& l : log.lines()) errors += l.level == LogLevel::Error;
  EXPECT_EQ(errors, 1u) << "a failing commit is reported once, not every frame";
  EXPECT_TRUE(errorNames(log, path_, "locked"));

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // No value is set again before this call, so it can only succeed in saving 2 and "x" if the
  // failed commits kept their changes pending.
  EXPECT_TRUE(p.commit());
  EXPECT_FALSE(p.dirty());
  EXPECT_TRUE(log.containsSubstring("saving works again"));
  p.close();

  ASSERT_TRUE(p.open(path_));
  EXPECT_EQ(p.getInt("coins"), 2);
  EXPECT_EQ(p.getString("name"), "x");
}

TEST_F(PrefsFile, AnUnreadableRowIsSkippedAndTheRestLoads) {
  {
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    p.setInt("TotalCoins", 900);
    p.setString("Name", "Ace");
    ASSERT_TRUE(p.commit());
  }
  // Three rows the store refuses to load: 4294967296 is 2^32 and would become 0 if cut to 32 bits,
  // 'x' is text under the int type, and 1.5 is a REAL under the float type.
  rawExec(path_,
          "INSERT INTO prefs VALUES('int too big', 0, 4294967296);"
          "INSERT INTO prefs VALUES('string as int', 0, 'x');"
          "INSERT INTO prefs VALUES('float as real', 1, 1.5);");
  LogCapture log;
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  expectSameEntries(p.entries(),
                    {{"Name", Type::String, 0, 0, "Ace"}, {"TotalCoins", Type::Int, 900, 0, {}}});
  EXPECT_TRUE(log.containsSubstring("int too big"));
  EXPECT_TRUE(log.containsSubstring("float as real"));
  EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
  // The key was skipped on loading, so p does not hold it although its row is in the file; the
  // commit has to replace that row and not fail on the duplicate.
  p.setInt("int too big", 1);  // the game's own write replaces the odd row
  ASSERT_TRUE(p.commit());
  p.close();
  ASSERT_TRUE(p.open(path_));
  EXPECT_EQ(p.getInt("int too big"), 1);
}

// A database that another process holds locked is busy, not broken: it is neither moved aside nor
// waited on for ever.
TEST_F(PrefsFile, AStoreHeldLockedByAnotherConnectionIsNotTakenForCorrupt) {
  {
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    p.setInt("coins", 5);
    ASSERT_TRUE(p.commit());
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // In WAL mode BEGIN EXCLUSIVE alone still lets others read. The exclusive locking mode shuts
  // readers out too, so even opening the store meets a lock.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  {
    LogCapture log;
    Prefs p;
    // Set before open, because here it is the open itself that has to wait.
    p.setBusyTimeout(20);
    EXPECT_FALSE(p.open(path_));
    EXPECT_TRUE(errorNames(log, path_, "locked"));
    EXPECT_EQ(p.path(), "");
    p.setInt("coins", 6);  // goes on in memory
    EXPECT_EQ(p.getInt("coins"), 6);
  }
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  // Exclusive locking mode can hold its lock beyond the COMMIT; closing the connection releases
  // it, so the store can be opened below.
  sqlite3_close(other);
  EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  // The 6 was set on a store that had fallen back to memory, so the file still holds 5.
  EXPECT_EQ(p.getInt("coins"), 5);
}

}  // namespace
}  // namespace fl
