// The frame's commit: handed to the store's writer thread, so a frame never waits on the file,
// and what a crash may lose stays within the documented bound.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/full_disk_vfs.h"
#include "platform/prefs.h"
#include "platform/prefs_committer.h"
#include "platform/store_report.h"

namespace fl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PrefsFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "fl-prefs-frames-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/prefs.db";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // What another connection sees in the file right now.
  int storedInt(const std::string& key) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
  }
  std::string dir_;
  std::string path_;
};

// Another program holds the file locked, so the writer's turn hangs in SQLite for two seconds;
// the frames meanwhile hand their changes and go on, and a direct commit afterwards saves them.
TEST_F(PrefsFrames, AFrameGoesOnWhileTheWriterWaitsForTheFile) {
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  p.setInt("TotalCoins", 1);
  ASSERT_TRUE(p.commit());
  p.setBusyTimeout(2000);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto t0 = std::chrono::steady_clock::now();
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int frame = 2; frame < 2 + static_cast<int>(prefs_file::Committer::kMaxQueuedFrames); ++frame) {
    p.setInt("TotalCoins", frame);
    auto f0 = std::chrono::steady_clock::now();
    p.commitFrame();
    longest = std::max(longest, std::chrono::steady_clock::now() - f0);
    EXPECT_EQ(p.getInt("TotalCoins"), frame);  // reads come from memory
  }
  EXPECT_LT(longest, 200ms) << "a frame waited for the locked file";
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
  EXPECT_TRUE(p.dirty());
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  QuietStoreReports quiet;  // the first turn may have timed out
  ASSERT_TRUE(p.commit());  // as on pause, quit and scene load: at once, and waited for
  EXPECT_FALSE(p.dirty());
  const int last = 1 + static_cast<int>(prefs_file::Committer::kMaxQueuedFrames);
  EXPECT_EQ(storedInt("TotalCoins"), last);
}

// Frames that hand their changes faster than a slow disk takes them, killed at an arbitrary
// moment: the file holds one whole frame, at most the documented number of frames behind the last
// frame that ended, and never older than the last direct commit.
TEST_F(PrefsFrames, AKillLosesAtMostTheFramesNotYetCommitted) {
  constexpr int kKeys = 20;
  const int bound = static_cast<int>(2 * prefs_file::Committer::kMaxQueuedFrames);
  int stored = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      test::FullDiskVfs disk;
      disk.setWriteDelay(std::chrono::microseconds(300 + 400 * round));
      QuietStoreReports quiet;
      Prefs p;
      if (!p.open(path_)) _exit(10);
      for (int frame = stored + 1;; ++frame) {
        for (int k = 0; k < kKeys; ++k) p.setInt("Frame" + std::to_string(k), frame);
        int report = frame;
        if (frame % 25 == 0) {
          if (!p.commit()) _exit(11);
          report = -frame;  // committed and waited for
        } else {
          p.commitFrame();
        }
        if (write(fds[1], &report, sizeof report) != sizeof report) _exit(13);
      }
    }
    close(fds[1]);
    const int target = stored + 60 + 23 * round;
    int last = stored;
    int committed = stored;
    int got = 0;
    auto take = [&](int r) {
      last = r < 0 ? -r : r;
      if (r < 0) committed = -r;
    };
    while (last < target && read(fds[0], &got, sizeof got) == sizeof got) take(got);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    while (read(fds[0], &got, sizeof got) == sizeof got) take(got);
    close(fds[0]);
    ASSERT_GE(last, target);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    Prefs p;
    ASSERT_TRUE(p.open(path_));
    const int f = p.getInt("Frame0");
    for (int k = 1; k < kKeys; ++k) EXPECT_EQ(p.getInt("Frame" + std::to_string(k)), f) << "a torn frame";
    EXPECT_GE(f, committed);
    EXPECT_GE(f, last - bound) << "lost more than " << bound << " frames";
    EXPECT_LE(f, last + 1);
    stored = std::max(f, last + 1);
    p.setInt("Frame0", stored);  // the next round goes on from here, whole
    for (int k = 1; k < kKeys; ++k) p.setInt("Frame" + std::to_string(k), stored);
    ASSERT_TRUE(p.commit());
  }
}

}  // namespace
}  // namespace fl
