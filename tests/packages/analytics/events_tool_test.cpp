/*
 * Runs the event-listing command in process against real files in a per-test directory and checks
 * its exit code, output and error text. The fixture writes events through a real Analytics object
 * and then calls the tool with string streams, so writer and reader meet only in the SQLite file.
 * A good run returns 0 and prints one line per event: seconds with three decimals, a tab and the
 * escaped name. A refused run returns 2, prints nothing to the output and explains itself on the
 * error stream.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "packages/analytics/analytics.h"
#include "temp_dir.h"

namespace fl::analytics {
namespace {

struct EventsTool : ::testing::Test {
  test::TempDir dir;
  std::string path = dir.file("events.db");
  std::ostringstream out, err;

  // Both streams are emptied first, so out and err hold the text of the latest run alone and a
  // test may call this repeatedly.
  int run(const std::vector<std::string>& args) {
    out.str("");
    err.str("");
    return eventsToolMain(args, out, err);
  }
  // The time source captures t by reference, so each event gets the time set just before its
  // logEvent call. There is no flush: the tests rely on the Analytics object going out of scope
  // here to have everything in the file.
  void store(const std::vector<std::pair<double, std::string>>& events) {
    AnalyticsConfig config;
    config.dbPath = path;
    Analytics a(config);
    double t = 0;
    a.setTimeSource([&] { return EventTime{t, t + 100}; });
    for (auto& [time, name] : events) {
      t = time;
      a.logEvent(name);
    }
  }
};

TEST_F(EventsTool, ListsEveryEventWithItsFrameTimeInOrder) {
  // The last event is logged last with an earlier time, which shows that lines follow logging
  // order and are not sorted by time. 10.0416 shows the rounding to 10.042.
  store({{0, "Main_menu"}, {2.5, "MaineMenu_To_Mode_Selection"}, {10.0416, "关卡0_Completed"},
         {1.25, "logged later, earlier time"}});
  EXPECT_EQ(run({"--db", path}), 0);
  EXPECT_EQ(out.str(),
            "0.000\tMain_menu\n"
            "2.500\tMaineMenu_To_Mode_Selection\n"
            "10.042\t关卡0_Completed\n"
            "1.250\tlogged later, earlier time\n");
  EXPECT_EQ(err.str(), "");
  // The sub-command's own name in front is accepted too.
  EXPECT_EQ(run({"events", "--db", path}), 0);
  EXPECT_EQ(out.str().substr(0, 15), "0.000\tMain_menu");
}

TEST_F(EventsTool, AnEmptyStoreListsNothing) {
  // Opening and closing a store without events must still leave a valid file, since a missing one
  // makes the tool return 2.
  store({});
  EXPECT_EQ(run({"--db", path}), 0);
  EXPECT_EQ(out.str(), "");
}

TEST_F(EventsTool, ControlCharactersCannotBreakALine) {
  store({{1, "two\nlines"}, {2, "tab\there"}, {3, "back\\slash"}, {4, "\x1b[31mred"},
         {5, std::string("nul\0x", 5)}});
  EXPECT_EQ(run({"--db", path}), 0);
  EXPECT_EQ(out.str(),
            "1.000\ttwo\\nlines\n"
            "2.000\ttab\\there\n"
            "3.000\tback\\\\slash\n"
            "4.000\t\\x1b[31mred\n"
            "5.000\tnul\\x00x\n");
}

TEST_F(EventsTool, ReadsAStoreTheGameStillHasOpen) {
  AnalyticsConfig config;
  config.dbPath = path;
  Analytics a(config);
  a.setTimeSource([] { return EventTime{4, 5}; });
  a.logEvent("TDM_START");
  // The Analytics object is still alive when the tool reads, so this flush, not destruction, has
  // to put the event in the file.
  a.flush();
  EXPECT_EQ(run({"--db", path}), 0);
  EXPECT_EQ(out.str(), "4.000\tTDM_START\n");
}

TEST_F(EventsTool, BadArgumentsAndBadFilesExitWithTwoAndCreateNothing) {
  const std::string missing = dir.file("missing.db");
  const std::string text = dir.file("text.db");
  test::writeBytes(text, "hello, not sqlite\n");
  const std::string foreign = dir.file("foreign.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs(k TEXT, v TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string textBefore = test::readBytes(text), foreignBefore = test::readBytes(foreign);
  // This store has to be good, so that the cases with extra, repeated or misspelled arguments fail
  // for their arguments and not for the file.
  store({{1, "x"}});
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--db"},
      {"--db", ""},
      {"--db", missing},
      {"--db", text},
      {"--db", foreign},
      {"--db", dir.file("")},  // a directory
      {"--db", path, "extra"},
      {"--db", path, "--db", path},
      {"--database", path},
  };
  for (auto& args : cases) {
    std::string shown;
    for (auto& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(run(args), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str(), "");
  }
  // A plain sqlite3_open creates a file that does not exist, so a lookup of a wrong path could
  // easily leave an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(test::readBytes(text), textBefore);
  EXPECT_EQ(test::readBytes(foreign), foreignBefore);
  run({"--db", foreign});
  EXPECT_NE(err.str().find("not an event store"), std::string::npos) << err.str();
  run({"--db", missing});
  EXPECT_NE(err.str().find("no event store"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace fl::analytics
