// The preference store in places that do not let it write: a folder of another user, a full
// disk; and the names it is given, which are always plain file names.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "platform/child_process.h"
#include "platform/full_disk_vfs.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/store_report.h"

namespace fl {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts what reaches the report sink (the stderr line) while it lives.
class ReportCount {
 public:
  ReportCount()
      : saved_(setStoreReportSink([this](std::string_view t) { lines_.emplace_back(t); })) {}
  ~ReportCount() { setStoreReportSink(std::move(saved_)); }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string joined() const {
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

 private:
  StoreReportSink saved_;
  std::vector<std::string> lines_;
};

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

ToolRun prefsTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = prefsToolMain(args, out, err);
  return {code, out.str(), err.str()};
}

class PrefsPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "fl-prefs-place-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/prefs.db";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A store holding some progress, cleanly closed (nothing left in a WAL beside it).
  void makeStore(const std::string& path) {
    Prefs p;
    ASSERT_TRUE(p.open(path));
    p.setInt("TotalCoins", 1234);
    p.setString("Name", "Ace");
    ASSERT_TRUE(p.commit());
  }
  std::string dir_;
  std::string path_;
};

// A store in a folder that belongs to someone else: the game reads it and plays with it, says once
// that changes cannot be saved, and saves them as soon as the folder lets it. The tool lists it.
TEST_F(PrefsPlace, AStoreInAFolderOfAnotherUserIsReadAndSavedOnceItCanBe) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to play another user";
  makeStore(path_);
  ASSERT_FALSE(fs::exists(path_ + "-wal"));
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string before = readBytes(path_);

  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto body = [&]() -> std::string {
      if (!test::becomeNobody()) return "SKIP: cannot become another user";
      if (access(path_.c_str(), R_OK) != 0) return "SKIP: the temporary folder is private to root";
      FL_CHILD_EXPECT(access(dir_.c_str(), W_OK) != 0, "the folder is writable");
      ReportCount reports;
      Prefs p;
      FL_CHILD_EXPECT(p.open(path_), "open refused a readable store");
      FL_CHILD_EXPECT(p.getInt("TotalCoins") == 1234 && p.getString("Name") == "Ace", "progress not read");
      FL_CHILD_EXPECT(!p.canSave(), "claims it can save");
      FL_CHILD_EXPECT(reports.lines().size() == 1, "reports: " + reports.joined());
      FL_CHILD_EXPECT(reports.lines()[0].find("cannot be saved") != std::string::npos, reports.joined());
      p.setInt("TotalCoins", 1500);
      FL_CHILD_EXPECT(!p.commit(), "a commit got through");
      FL_CHILD_EXPECT(!p.commitFrame() && !p.commit(), "a commit got through");
      FL_CHILD_EXPECT(reports.lines().size() == 1, "reported again: " + reports.joined());
      FL_CHILD_EXPECT(p.getInt("TotalCoins") == 1500, "the change is gone from memory");

      ToolRun list = prefsTool({"--prefs", path_, "list"});
      FL_CHILD_EXPECT(list.code == 0, "prefs list: " + list.err);
      FL_CHILD_EXPECT(list.out == "Name\tstring\tAce\nTotalCoins\tint\t1234\n", list.out);
      ToolRun set = prefsTool({"--prefs", path_, "set", "TotalCoins", "int", "7"});
      FL_CHILD_EXPECT(set.code == 1, "prefs set on a store it cannot write: exit " + std::to_string(set.code));

      char c = 'r';
      if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1) return "pipe";
      // The folder is the player's again.
      FL_CHILD_EXPECT(p.commit(), "the commit failed after the folder was opened");
      FL_CHILD_EXPECT(p.canSave(), "still cannot save");
      p.close();
      return "";
    };
    std::string text = body();
    if (!text.empty() && !text.starts_with("SKIP: ")) text = "FAIL: " + text;
    if (write(toParent[1], text.empty() ? "." : text.c_str(), text.empty() ? 1 : text.size()) < 0) _exit(3);
    _exit(0);
  }
  close(toParent[1]);
  close(toChild[0]);
  char c = 0;
  std::string message;
  if (read(toParent[0], &c, 1) == 1 && c == 'r') {
    EXPECT_EQ(readBytes(path_), before) << "the store changed while it could not be written";
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
  } else {
    message.push_back(c);
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(toParent[0], buf, sizeof buf)) > 0) message.append(buf, static_cast<size_t>(n));
  close(toParent[0]);
  close(toChild[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (message.starts_with("SKIP: ")) GTEST_SKIP() << message;
  ASSERT_EQ(message, ".");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Prefs p;
  ASSERT_TRUE(p.open(path_));
  EXPECT_EQ(p.getInt("TotalCoins"), 1500);
  EXPECT_EQ(p.getString("Name"), "Ace");
}

// A full disk, for real: a small file system of the child's own (its own mount namespace, so
// nothing outlives the test), filled up.
TEST_F(PrefsPlace, AStoreOnAFullDiskIsReadAndSavedOnceThereIsRoom) {
  const std::string mnt = dir_ + "/small";
  FL_EXPECT_CHILD_PASSES(test::runInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return "SKIP: no mount namespace here";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "SKIP: mounts not private";
    fs::create_directory(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) return "SKIP: cannot mount a tmpfs";
    const std::string store = mnt + "/prefs.db";
    {
      Prefs p;
      FL_CHILD_EXPECT(p.open(store), "cannot make the store");
      p.setInt("TotalCoins", 1234);
      FL_CHILD_EXPECT(p.commit(), "cannot fill the store");
    }
    const std::string filler = mnt + "/filler";
    {
      FILE* f = std::fopen(filler.c_str(), "wb");
      FL_CHILD_EXPECT(f != nullptr, "no filler");
      char block[4096] = {};
      while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
      }
      std::fclose(f);
    }
    const std::string before = readBytes(store);
    ReportCount reports;
    Prefs p;
    FL_CHILD_EXPECT(p.open(store), "open refused a readable store");
    FL_CHILD_EXPECT(p.getInt("TotalCoins") == 1234, "progress not read");
    FL_CHILD_EXPECT(!p.canSave(), "claims it can save on a full disk");
    FL_CHILD_EXPECT(reports.lines().size() == 1, "reports: " + reports.joined());
    p.setInt("TotalCoins", 99);
    FL_CHILD_EXPECT(!p.commit() && !p.commit(), "a commit got through");
    FL_CHILD_EXPECT(reports.lines().size() == 1, "reported again: " + reports.joined());

    ToolRun list = prefsTool({"--prefs", store, "list"});
    FL_CHILD_EXPECT(list.code == 0 && list.out == "TotalCoins\tint\t1234\n", list.out + list.err);
    // A failed set leaves the folder as it was: no half-made store for a new name.
    const std::string other = mnt + "/other.db";
    ToolRun set = prefsTool({"--prefs", other, "set", "k", "int", "1"});
    FL_CHILD_EXPECT(set.code == 1, "set on a full disk: exit " + std::to_string(set.code));
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
      FL_CHILD_EXPECT(!fs::exists(other + side), std::string("left behind: other.db") + side);
    }
    FL_CHILD_EXPECT(prefsTool({"--prefs", store, "set", "k", "int", "1"}).code == 1, "set on the full store");
    FL_CHILD_EXPECT(readBytes(store) == before, "the store changed on a full disk");

    fs::remove(filler);
    FL_CHILD_EXPECT(p.commit(), "no save once there was room");
    p.close();
    Prefs again;
    FL_CHILD_EXPECT(again.open(store) && again.getInt("TotalCoins") == 99, "the saved change is not there");
    return "";
  }));
}

// The same on any machine, through a disk that fills on demand: commits fail, are reported once and
// retried; what is kept is saved when there is room; a failed tool set leaves nothing behind.
TEST_F(PrefsPlace, CommitsOnAFullDiskAreKeptReportedOnceAndSavedLater) {
  makeStore(path_);
  {
    test::FullDiskVfs disk;
    ReportCount reports;
    LogCapture log;
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    disk.setFull(true);
    for (int frame = 0; frame < 5; ++frame) {
      p.setInt("TotalCoins", 2000 + frame);
      EXPECT_FALSE(frame == 0 ? p.commit() : p.commitFrame());
    }
    EXPECT_TRUE(p.dirty());
    ASSERT_EQ(reports.lines().size(), 1u) << reports.joined();
    EXPECT_NE(reports.lines()[0].find("saving failed"), std::string::npos) << reports.lines()[0];

    const std::string other = dir_ + "/other.db";
    ToolRun set = prefsTool({"--prefs", other, "set", "k", "int", "1"});
    EXPECT_EQ(set.code, 1);
    for (const char* side : {"", "-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(other + side)) << side;

    // Room again: the frames alone get the kept changes saved, within about a second.
    disk.setFull(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (p.dirty() && std::chrono::steady_clock::now() < until) {
      p.commitFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(p.dirty());
    EXPECT_TRUE(p.commitFrame());
    EXPECT_TRUE(p.canSave());
    EXPECT_TRUE(log.containsSubstring("saving works again"));
    EXPECT_EQ(reports.lines().size(), 1u);
    p.close();
  }
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  EXPECT_EQ(p.getInt("TotalCoins"), 2004);
}

// Every name is a plain file name: nothing is read as a URI or a memory database.
TEST_F(PrefsPlace, NamesThatLookLikeUrisAreFiles) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  const char* names[] = {"file:p.db", "file:q.db?mode=memory", ":memory:", "file:r.db?vfs=none&cache=shared"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    {
      Prefs p;
      ASSERT_TRUE(p.open(name));
      p.setInt("k", 5);
      ASSERT_TRUE(p.commit());
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir_) / name));
    Prefs p;
    ASSERT_TRUE(p.open(name));
    EXPECT_EQ(p.getInt("k"), 5);
    ToolRun get = prefsTool({"--prefs", name, "get", "k"});
    EXPECT_EQ(get.out, "5\n");
  }
  // Nothing else appeared beside them (a URI's path part would have been p.db, q.db, r.db).
  for (const char* plain : {"p.db", "q.db", "r.db"}) EXPECT_FALSE(fs::exists(fs::path(dir_) / plain)) << plain;
  fs::current_path(cwd);
}

}  // namespace
}  // namespace fl
