// Reading data files with a bound on their nesting: the limit itself, the path of the first
// container too deep (keys escaped as JSON pointers), and syntax errors with their byte.
#include <gtest/gtest.h>

#include <string>

#include "platform/reflect.h"

namespace fl {
namespace {

// nested(2) gives "[[]]": the number of levels includes the outermost list.
std::string nested(int levels) { return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']'); }

TEST(JsonText, NestingUpToTheLimitIsReadAndOneMoreIsRefusedWhereItStarts) {
  Json doc;
  JsonTextFault fault;
  EXPECT_TRUE(parseJsonText(nested(kMaxDocumentDepth), kMaxDocumentDepth, doc, fault)) << fault.what;

  ASSERT_FALSE(parseJsonText(nested(kMaxDocumentDepth + 1), kMaxDocumentDepth, doc, fault));
  std::string path;
  // The root has an empty path and each level below adds "/0", so container 257, the first too
  // deep, sits behind 256 steps.
  for (int i = 0; i < kMaxDocumentDepth; ++i) path += "/0";
  EXPECT_EQ(fault.where, path);
  // The message spells the limit out, so changing kMaxDocumentDepth means changing this text too.
  EXPECT_EQ(fault.what, "expected at most 256 levels of nested lists and objects");
  EXPECT_TRUE(doc.is_null()) << "nothing of a refused document is kept";
}

TEST(JsonText, ThePathCountsElementsAndEscapesKeys) {
  struct Case {
    const char* text;
    const char* where;
  };
  // The limit here is 3. In the first case the root, "b/c" and "x" use it up, so element 0 of "x"
  // is refused. In keys "/" is written "~1" and "~" is written "~0".
  const Case cases[] = {
      {R"({"a": 1, "b/c": {"x": [[]]}})", "/b~1c/x/0"},
      {R"([1, "two", {"k": 3}, [4], [[[]]]])", "/4/0/0"},
      {R"({"m~n": [{}, {"deep": [[]]}]})", "/m~0n/1/deep"},
  };
  for (const Case& c : cases) {
    Json doc;
    JsonTextFault fault;
    EXPECT_FALSE(parseJsonText(c.text, 3, doc, fault)) << c.text;
    EXPECT_EQ(fault.where, c.where) << c.text;
  }
}

TEST(JsonText, BadJsonNamesTheByteAndParseDocumentTheFile) {
  Json doc;
  JsonTextFault fault;
  ASSERT_FALSE(parseJsonText("{\"a\": tru}", kMaxDocumentDepth, doc, fault));
  // Bytes count from 1: the closing brace, where "tru" breaks off, is the tenth.
  EXPECT_EQ(fault.where, "byte 10");
  EXPECT_EQ(fault.what.rfind("expected valid JSON (", 0), 0u) << fault.what;

  try {
    parseDocument("scenes/Deep.json", nested(300));
    // Reached only if nothing was thrown.
    FAIL() << "a document 300 deep was read";
  } catch (const LoadError& e) {
    EXPECT_EQ(e.file, "scenes/Deep.json");
    EXPECT_EQ(e.path.substr(0, 6), "/0/0/0");
  }
}

}  // namespace
}  // namespace fl
