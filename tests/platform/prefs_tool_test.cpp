// The preference store's command-line tool: set, get, list and delete, the exit codes of bad use,
// and files that are not a store.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/prefs.h"
#include "prefs_fixture.h"

namespace fl {
namespace {

namespace fs = std::filesystem;
using namespace prefs_test;

// The result of one tool run, with the two output streams kept apart so that a case can check that
// an error leaves out empty.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

class PrefsTool : public TempDir {
 protected:
  // Calls the tool's main function in the test process with string streams. args holds the
  // arguments without a program name.
  ToolRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = prefsToolMain(args, out, err);
    return {code, out.str(), err.str()};
  }
  // Puts --prefs and the test's file in front of the arguments; cases about a missing or empty
  // path call run directly.
  ToolRun runOn(std::vector<std::string> args) {
    args.insert(args.begin(), {"--prefs", path_});
    return run(std::move(args));
  }
};

TEST_F(PrefsTool, SetGetListDelete) {
  EXPECT_EQ(runOn({"set", "TotalCoins", "int", "-1500"}).code, 0);
  EXPECT_EQ(runOn({"set", "Sensitivity", "float", "3.7"}).code, 0);
  EXPECT_EQ(runOn({"set", "Name", "string", "关卡 one"}).code, 0);
  EXPECT_EQ(runOn({"set", "Empty", "string", ""}).code, 0);
  // The "--" ends the options, so "--odd" is taken as a key and not as an unknown option.
  EXPECT_EQ(runOn({"set", "--", "--odd", "int", "-3"}).code, 0);

  ToolRun list = runOn({"list"});
  EXPECT_EQ(list.code, 0);
  // The list is sorted by key bytes, not by order of setting: '-' comes before the capital
  // letters, so "--odd" is first.
  EXPECT_EQ(list.out,
            "--odd\tint\t-3\n"
            "Empty\tstring\t\n"
            "Name\tstring\t关卡 one\n"
            "Sensitivity\tfloat\t3.7\n"
            "TotalCoins\tint\t-1500\n");

  ToolRun get = runOn({"get", "Sensitivity"});
  EXPECT_EQ(get.code, 0);
  EXPECT_EQ(get.out, "3.7\n");
  EXPECT_EQ(runOn({"get", "TotalCoins"}).out, "-1500\n");

  ToolRun missing = runOn({"get", "Nope"});
  // A key that is not there gives 1, while bad usage gives 2, so a script can tell the two apart.
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("Nope"), std::string::npos);

  EXPECT_EQ(runOn({"delete", "Name"}).code, 0);
  EXPECT_EQ(runOn({"get", "Name"}).code, 1);
  EXPECT_EQ(runOn({"delete", "Name"}).code, 1);

  // What the tool wrote is what the game reads.
  Prefs p;
  ASSERT_TRUE(p.open(path_));
  EXPECT_EQ(p.getInt("TotalCoins"), -1500);
  EXPECT_EQ(p.getFloat("Sensitivity"), 3.7f);
  EXPECT_EQ(p.getInt("--odd"), -3);
  EXPECT_TRUE(p.hasKey("Empty"));
  EXPECT_FALSE(p.hasKey("Name"));
}

// A key or value holding a newline or tab cannot forge a line of the list: control characters and
// backslashes are escaped (as the events tool does), so every key is one line; get stays exact.
TEST_F(PrefsTool, ListEscapesControlCharactersSoEachKeyIsOneLine) {
  ASSERT_EQ(runOn({"set", "two\nlines", "string", "v\tx\nnext\tint\t5"}).code, 0);
  // The length is explicit because of the embedded NUL: 3 + 1 + 1 + 4 + 1 + 1 = 11 bytes.
  ASSERT_EQ(runOn({"set", "back\\slash", "string", std::string("nul\0\x1b[31m\x7f\r", 11)}).code, 0);
  ASSERT_EQ(runOn({"set", "Name", "string", "关卡 one"}).code, 0);
  ToolRun list = runOn({"list"});
  EXPECT_EQ(list.code, 0);
  // Tab, newline, carriage return and backslash get short escapes, other control bytes become
  // \xNN, and UTF-8 text stays readable. Capitals sort before small letters, hence "Name" first.
  EXPECT_EQ(list.out,
            "Name\tstring\t关卡 one\n"
            "back\\\\slash\tstring\tnul\\x00\\x1b[31m\\x7f\\r\n"
            "two\\nlines\tstring\tv\\tx\\nnext\\tint\\t5\n");
  EXPECT_EQ(runOn({"get", "two\nlines"}).out, "v\tx\nnext\tint\t5\n");
  const std::string usage = run({"--help"}).out;
  EXPECT_NE(usage.find("\\xNN"), std::string::npos) << usage;
}

TEST_F(PrefsTool, FloatsPrintSoTheyReadBackExactly) {
  struct Case {
    const char* in;
    const char* printed;
  };
  // Input and printed text differ where a float cannot hold the input: 16777217 is 2^24 + 1 and
  // rounds to 16777216, and 0.3333333333 needs only eight digits to be identified.
  const Case cases[] = {
      {"0.1", "0.1"},           {"1e-45", "1e-45"},         {"-0", "-0"},
      {"3.4028235e38", "3.4028235e+38"}, {"16777217", "16777216"}, {"0.3333333333", "0.33333334"},
      {"inf", "inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    ASSERT_EQ(runOn({"set", "f", "float", c.in}).code, 0);
    ToolRun get = runOn({"get", "f"});
    EXPECT_EQ(get.out, std::string(c.printed) + "\n");
    EXPECT_EQ(runOn({"list"}).out, std::string("f\tfloat\t") + c.printed + "\n");
    Prefs p;
    ASSERT_TRUE(p.open(path_));
    // Parses the printed text again and compares bits, which also tells "-0" from 0.
    EXPECT_EQ(bits(p.getFloat("f")), bits(std::strtof(c.printed, nullptr)));
  }
}

TEST_F(PrefsTool, BadUsageAndBadValuesExit2AndLeaveTheFileAlone) {
  ASSERT_EQ(runOn({"set", "keep", "int", "1"}).code, 0);
  const std::string before = readBytes(path_);
  // Covers text that is not wholly a number, values just outside the 32-bit int range, a float
  // beyond about 3.4e38, an unknown type and wrong argument counts. The set with "extra" names the
  // existing key, so wrongly accepting it would change the file.
  const std::vector<std::vector<std::string>> bad = {
      {"set", "K", "int", "12x"},
      {"set", "K", "int", "2147483648"},
      {"set", "K", "int", "-2147483649"},
      {"set", "K", "int", ""},
      {"set", "K", "int", " 1"},
      {"set", "K", "int", "1.0"},
      {"set", "K", "float", "abc"},
      {"set", "K", "float", "1.5x"},
      {"set", "K", "float", "1e39"},
      {"set", "K", "bool", "1"},
      {"set", "K", "int"},
      {"set", "keep", "int", "2", "extra"},
      {"get"},
      {"delete"},
      {"list", "extra"},
      {"frobnicate"},
      {},
      {"--verbose", "list"},
  };
  for (const auto& args : bad) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    // For the empty list this still passes --prefs and the path, so what is tested there is a
    // missing command.
    ToolRun r = runOn(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(run({"list"}).code, 2);              // no --prefs
  EXPECT_EQ(run({"list", "--prefs"}).code, 2);   // --prefs without a path
  EXPECT_EQ(run({"--prefs", "", "list"}).code, 2);
  EXPECT_EQ(readBytes(path_), before);
  EXPECT_EQ(runOn({"list"}).out, "keep\tint\t1\n");

  // A bad set on a file that does not exist yet does not create it.
  const std::string other = dir_ + "/other.db";
  // The value has to be checked before the store is opened for writing, or a new file would be
  // left behind.
  EXPECT_EQ(run({"--prefs", other, "set", "K", "int", "x"}).code, 2);
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(PrefsTool, AMissingFileIsEmptyAndNotCreatedByReading) {
  EXPECT_EQ(runOn({"list"}).code, 0);
  EXPECT_EQ(runOn({"list"}).out, "");
  EXPECT_EQ(runOn({"get", "k"}).code, 1);
  // Delete would write, yet with no file there is nothing to delete, so it answers as for a
  // missing key and creates nothing.
  EXPECT_EQ(runOn({"delete", "k"}).code, 1);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(PrefsTool, AFileThatIsNotAStoreIsReportedAndLeftAsItIs) {
  writeBytes(path_, "garbage garbage garbage");
  for (std::vector<std::string> args : {std::vector<std::string>{"list"},
                                        {"get", "k"},
                                        {"set", "k", "int", "1"},
                                        {"delete", "k"}}) {
    SCOPED_TRACE(args[0]);
    ToolRun r = runOn(args);
    // The arguments are fine and the file is not, so the code is 1 and not 2. Even set must refuse
    // here instead of moving the file aside, as a default Prefs open would.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not a valid store"), std::string::npos) << r.err;
  }
  EXPECT_EQ(readBytes(path_), "garbage garbage garbage");
  EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
}

}  // namespace
}  // namespace fl
