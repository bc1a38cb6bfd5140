// Data files other than scenes: animation controllers, the clip list, mixers and materials. Every
// kind is read by the registered records, so a bad file is refused as a whole with the file, the
// JSON path and what was expected, and the content the game ships reads as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/render.h"

namespace fl {
namespace {

// Picks the loader that refusal() calls and the file name that fileOf() gives it. A new kind needs
// a case in both switches and a place in the loop that feeds cut-off text to each loader.
enum class Kind { Controller, ClipList, Mixer, Material };

// These names open the messages the tests compare with, so renaming one here means editing its
// rows in the table below as well.
const char* fileOf(Kind k) {
  switch (k) {
    case Kind::Controller: return "c.json";
    case Kind::ClipList: return "clips.json";
    case Kind::Mixer: return "m.json";
    case Kind::Material: return "mat.json";
  }
  // Reached only by a value outside the enumerators. It keeps a return on every path.
  return "?";
}

// The error a file of that kind is refused with, or "" when it reads.
std::string refusal(Kind k, std::string_view text) {
  // Only LoadError becomes text. An exception of another type leaves this function and fails the
  // test that called it, so a loader cannot pass by throwing something less exact.
  try {
    // The loaded object is dropped, since the callers ask only whether the text was accepted.
    // fileOf(k) goes in as the file name and comes back as the first part of the message.
    switch (k) {
      case Kind::Controller: AnimatorController::fromText("C", fileOf(k), text); break;
      case Kind::ClipList: AudioClipList::fromText(fileOf(k), text); break;
      case Kind::Mixer: AudioMixer::fromText("M", fileOf(k), text); break;
      case Kind::Material: Material::fromText("Mat", fileOf(k), text); break;
    }
  } catch (const LoadError& e) {
    // The text is copied into the returned string before the exception object is gone.
    return e.what();
  }
  return "";
}

// Nesting deeper than any reader walks: refused at the first level the record does not take.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Messages are compared whole, so the wording is part of what is fixed here. Each is the file
// name, the JSON path of the offending value and the expectation. A missing key has no place of
// its own, so the object that lacks it is named instead, with "/" for the root.
TEST(DataFiles, BadFilesAreRefusedWithTheirPathAndWhatWasExpected) {
  // The text is a std::string because some rows are joined with the nested arrays at run time. The
  // expected messages are literals, so a pointer is enough for them.
  struct Case {
    Kind kind;
    std::string text;
    const char* error;
  };
  // 200 opening and 200 closing brackets are still valid JSON, so the refusal has to come from the
  // record. For "states" the outermost array passes as the list and its first element is refused,
  // which gives /states/0. For "clips" an object is wanted, so the value itself is refused.
  const std::string deep = nested(200);
  // Indices count from 0, so /states/2 is the third state. A path writes "~" in a key as "~0" and
  // "/" as "~1", which turns the clip "a/b~c" into a~1b~0c. The number 1e39 fits a double but not
  // a float, whose largest value is about 3.4e38, and 3000000000 is past an int's 2147483647. Both
  // parse as JSON, so the records must catch them.
  const Case cases[] = {
      // Controllers.
      {Kind::Controller,
       R"({"states": [{"name": "A"}, {"name": "B"}, {"name": "C", "events": [{"method": "M", "time": 1.5}]}]})",
       "c.json: /states/2/events/0/time: expected a normalised time from 0 to 1, found the number 1.5"},
      {Kind::Controller, R"({"states": [{"name": "A", "events": [{"time": 0.5}]}]})",
       "c.json: /states/0/events/0: expected a key \"method\""},
      {Kind::Controller, R"({"state": []})",
       "c.json: /state: expected one of the keys \"parameters\", \"states\", \"transitions\", \"defaultState\" "
       "(no key \"state\")"},
      {Kind::Controller, "[1]", "c.json: /: expected a controller object, found an array of 1"},
      {Kind::Controller, R"({"parameters": [{"name": "F", "type": "float", "default": 1e39}], "states": [{"name": "A"}]})",
       "c.json: /parameters/0/default: expected a finite number, found the number 1e+39"},
      {Kind::Controller,
       R"({"parameters": [{"name": "N", "type": "int", "default": 3000000000}], "states": [{"name": "A"}]})",
       "c.json: /parameters/0/default: expected an integer in range, found the number 3000000000"},
      {Kind::Controller, R"({"parameters": [{"name": "N", "type": "int", "default": "2"}], "states": [{"name": "A"}]})",
       "c.json: /parameters/0/default: expected a number or a boolean, found the string \"2\""},
      {Kind::Controller, R"({"parameters": [{"name": "N", "type": "double"}], "states": [{"name": "A"}]})",
       "c.json: /parameters/0/type: expected one of \"float\" \"int\" \"bool\" \"trigger\", found the string \"double\""},
      {Kind::Controller,
       R"({"parameters": [{"name": "N", "type": "int"}, {"name": "N", "type": "bool"}], "states": [{"name": "A"}]})",
       "c.json: /parameters/1/name: expected a parameter name not used before (\"N\" is)"},
      {Kind::Controller, R"({"states": [{"name": "A", "events": [{"time": 0, "method": "M", "argument": 1e39}]}]})",
       "c.json: /states/0/events/0/argument: expected a finite number, found the number 1e+39"},
      {Kind::Controller, R"({"states": [{"name": "A", "events": [{"time": 0, "method": "M", "argument": {"x": 1}}]}]})",
       "c.json: /states/0/events/0/argument: expected an argument that is a number, a string or a boolean, found "
       "an object"},
      {Kind::Controller,
       R"({"parameters": [{"name": "B", "type": "bool"}], "states": [{"name": "A"}, {"name": "Z"}],
           "transitions": [{"from": "A", "to": "Z", "conditions": [{"parameter": "B", "value": 1}]}]})",
       "c.json: /transitions/0/conditions/0/value: expected a boolean, found the number 1"},
      {Kind::Controller,
       R"({"parameters": [{"name": "F", "type": "float"}], "states": [{"name": "A"}],
           "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "F", "mode": "less"}]}]})",
       "c.json: /transitions/0/conditions/0: expected a key \"value\""},
      {Kind::Controller, R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "exitTime": -1}]})",
       "c.json: /transitions/0/exitTime: expected a normalised time of 0 or more, found the number -1"},
      {Kind::Controller, R"({"states": [{"name": "*"}]})",
       "c.json: /states/0/name: expected a state name other than \"*\" (it stands for any state)"},
      {Kind::Controller, R"({"states": )" + deep + "}", "c.json: /states/0: expected a state object, found an array of 1"},
      // The clip list.
      {Kind::ClipList, R"({"clips": {"shot": -1}})",
       "clips.json: /clips/shot: expected a length of 0 seconds or more, found the number -1"},
      {Kind::ClipList, R"({"clips": {"shot": 0.4, "theme": "long"}})",
       "clips.json: /clips/theme: expected a number, found the string \"long\""},
      {Kind::ClipList, R"({"clips": {"a/b~c": 1e39}})",
       "clips.json: /clips/a~1b~0c: expected a finite number, found the number 1e+39"},
      {Kind::ClipList, "{}", "clips.json: /: expected a key \"clips\""},
      {Kind::ClipList, R"({"clips": {}, "lengths": {}})",
       "clips.json: /lengths: expected one of the keys \"clips\" (no key \"lengths\")"},
      {Kind::ClipList, R"({"clips": )" + deep + "}", "clips.json: /clips: expected an object, found an array of 1"},
      // Mixers.
      {Kind::Mixer, R"({"groups": [{"name": "Music"}, {"name": "Menu", "parent": "Menu"}]})",
       "m.json: /groups/1/parent: expected the name of a group listed earlier (no group \"Menu\")"},
      {Kind::Mixer, R"({"groups": [{"name": "Music"}, {"name": "Music"}]})",
       "m.json: /groups/1/name: expected a group name not used before (\"Music\" is)"},
      {Kind::Mixer, R"({"groups": [{"name": "Music", "colume": -3}]})",
       "m.json: /groups/0/colume: expected one of the keys \"name\", \"parent\", \"volume\" (no key \"colume\")"},
      {Kind::Mixer, R"({"groups": [{"name": ""}]})",
       "m.json: /groups/0/name: expected a non-empty string, found the string \"\""},
      {Kind::Mixer, R"({"groups": [{"name": "Master", "parent": "Music"}]})",
       "m.json: /groups/0: expected no parent for the \"Master\" group"},
      {Kind::Mixer, R"({"exposed": [{"name": "Vol", "default": 1e39}]})",
       "m.json: /exposed/0/default: expected a finite number, found the number 1e+39"},
      {Kind::Mixer, R"({"exposed": [{"name": "Vol", "group": "Sfx"}]})",
       "m.json: /exposed/0/group: expected the name of a group (no group \"Sfx\")"},
      {Kind::Mixer, R"({"exposed": [{"name": "Vol"}, {"name": "Vol"}]})",
       "m.json: /exposed/1/name: expected a parameter name not used before (\"Vol\" is)"},
      {Kind::Mixer, R"({"groups": )" + deep + "}", "m.json: /groups/0: expected a group object, found an array of 1"},
      // Materials.
      {Kind::Material, R"({"shader": "Default/Lit", "properties": {"_Color": [1, 0, "red"]}})",
       "mat.json: /properties/_Color/2: expected a number, found the string \"red\""},
      {Kind::Material, R"({"shader": null})", "mat.json: /shader: expected a shader name, found null"},
      {Kind::Material, R"({"properties": {}})", "mat.json: /: expected a key \"shader\""},
      {Kind::Material, R"({"shader": "Default/Lit", "colour": [1, 1, 1]})",
       "mat.json: /colour: expected one of the keys \"name\", \"shader\", \"properties\" (no key \"colour\")"},
      {Kind::Material, R"({"shader": "Default/Lit", "properties": {"_Shine": -1e39}})",
       "mat.json: /properties/_Shine: expected a finite number, found the number -1e+39"},
      {Kind::Material, R"({"shader": "Default/Lit", "properties": {"_Glow": null}})",
       "mat.json: /properties/_Glow: expected a colour [r,g,b(,a)], a number or a texture name, found null"},
      {Kind::Material, R"({"shader": "Default/Lit", "properties": {"_Color": )" + deep + "}}",
       "mat.json: /properties/_Color: expected a colour [r,g,b(,a)] or \"#rrggbb\", found an array of 1"},
      {Kind::Material, "\"Brick\"", "mat.json: /: expected a material object, found the string \"Brick\""},
  };
  // EXPECT lets the remaining rows run after a mismatch. The echo stops at 200 characters because
  // the nested rows are over 400 long.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.kind, c.text), c.error) << c.text.substr(0, 200);
}

// Broken syntax is met before any record looks at the content, so the same two texts serve all
// four kinds even though none of them has a key "a".
TEST(DataFiles, TextThatIsNotJsonNamesTheFileAndTheByte) {
  for (Kind k : {Kind::Controller, Kind::ClipList, Kind::Mixer, Kind::Material}) {
    // The text is 11 bytes long and ends inside the array. The error is at byte 12, one past the
    // end, with bytes counted from 1.
    std::string cut = refusal(k, R"({"a": [1, 2)");
    // With a start position of 0, rfind can match only at the front, so this is a "starts with"
    // test. What follows the prefix is left open.
    EXPECT_EQ(cut.rfind(std::string(fileOf(k)) + ": byte 12: expected valid JSON", 0), 0u) << cut;
    // A number past a double's range has no byte of its own; it is refused all the same.
    std::string huge = refusal(k, R"({"a": 1e400})");
    // The message must still have the form with a byte in it, but which number it gives is not
    // fixed.
    EXPECT_EQ(huge.rfind(std::string(fileOf(k)) + ": byte ", 0), 0u) << huge;
    EXPECT_NE(huge.find("expected valid JSON"), std::string::npos) << huge;
  }
}

// In these files entries refer to each other by name. The checks follow those names to the
// indices, modes and gains they turn into once loaded.
TEST(DataFiles, GoodFilesReadWithTheirNamesTiedTogether) {
  // Idle is state 0 and Walk is state 1, by their order in the list. Several entries are out of
  // their natural order on purpose for the checks below: the default state is not the first one,
  // and the later event is listed before the earlier.
  auto c = AnimatorController::fromText("Soldier", "s.json", R"({
    "parameters": [{"name": "Speed", "type": "float", "default": 0.5}, {"name": "Go", "type": "trigger"},
                   {"name": "N", "type": "int", "default": 3.0}, {"name": "On", "type": "bool", "default": true}],
    "defaultState": "Walk",
    "states": [{"name": "Idle"},
               {"name": "Walk", "length": 0.8, "loop": true, "speed": 2,
                "events": [{"time": 0.75, "method": "B"}, {"time": 0.25, "method": "A", "argument": 7}]}],
    "transitions": [{"from": "*", "to": "Idle", "conditions": [{"parameter": "Go"}]},
                    {"from": "Walk", "to": "Idle", "exitTime": 0.5, "conditions": [
                      {"parameter": "N", "mode": "notEquals", "value": 2}, {"parameter": "On", "value": false},
                      {"parameter": "Speed", "mode": "greater", "value": 1.5}]}]})");
  // ASSERT, because the lines below index the list and would run past the end of a shorter one.
  ASSERT_EQ(c->parameters().size(), 4u);
  EXPECT_FLOAT_EQ(c->parameters()[0].defaultFloat, 0.5f);
  EXPECT_EQ(c->parameters()[2].defaultInt, 3) << "a whole float is an integer, as in scenes";
  EXPECT_TRUE(c->parameters()[3].defaultBool);
  // Walk is second in the list. A loader that ignored "defaultState" and took the first state
  // would give 0.
  EXPECT_EQ(c->defaultState(), 1);
  const auto& walk = c->states()[1];
  EXPECT_TRUE(walk.loop);
  EXPECT_FLOAT_EQ(walk.speed, 2.0f);
  ASSERT_EQ(walk.events.size(), 2u);
  // The file lists B at 0.75 before A at 0.25, so A comes first only if the events were sorted.
  EXPECT_EQ(walk.events[0].method, "A") << "events sorted by time";
  // The argument 7 has no decimal point and keeps its integer kind.
  EXPECT_EQ(walk.events[0].argument.kind, ArgKind::Int);
  ASSERT_EQ(c->transitions().size(), 2u);
  const auto& t = c->transitions()[1];
  // From Walk (1) to Idle (0): the direction is checked as well as the lookup.
  EXPECT_EQ(t.from, 1);
  EXPECT_EQ(t.to, 0);
  EXPECT_TRUE(t.hasExitTime);
  ASSERT_EQ(t.conditions.size(), 3u);
  EXPECT_EQ(t.conditions[0].mode, AnimatorConditionMode::NotEquals);
  // The condition on the bool "On" names no mode. Its value false selects IfNot.
  EXPECT_EQ(t.conditions[1].mode, AnimatorConditionMode::IfNot);
  EXPECT_EQ(t.conditions[2].mode, AnimatorConditionMode::Greater);
  // "*" stands for any state and has no index, so it is held as -1.
  EXPECT_EQ(c->transitions()[0].from, -1);

  // Menu lies under Music and is also the target of the exposed MenuVolume. Its own volume of -200
  // is so low that using it by mistake would push the gain almost to zero.
  AudioMixer m = AudioMixer::fromText("Main", "m.json", R"({
    "groups": [{"name": "Music", "volume": -6}, {"name": "Menu", "parent": "Music", "volume": -200}],
    "exposed": [{"name": "MenuVolume", "default": -10, "group": "Menu"}]})");
  EXPECT_TRUE(m.hasGroup("Menu"));
  EXPECT_FLOAT_EQ(m.groupVolumeDb("Music"), -6.0f);
  // MenuVolume's default of -10 takes the place of the -200, and Music adds -6. That makes -16 dB,
  // a gain of 10^(-16/20), or about 0.158.
  EXPECT_NEAR(m.groupGain("Menu"), std::pow(10.0f, -16.0f / 20.0f), 1e-5f) << "driven by its parameter, parents count";
  m.setFloat("MenuVolume", 0);
  // Setting the parameter after loading changes the gain at once: 0 and -6 make -6 dB, or about
  // 0.501.
  EXPECT_NEAR(m.groupGain("Menu"), std::pow(10.0f, -6.0f / 20.0f), 1e-5f);

  // The text holds no "name", and its colour is a hex string with two extra digits for alpha.
  Material mat = Material::fromText("Brick", "mat.json",
                                    R"({"shader": "Default/Lit", "properties": {"_Color": "#ff000080", "_Shine": 2}})");
  EXPECT_EQ(mat.name(), "Brick") << "named after its file when it gives no name";
  EXPECT_EQ(mat.assetName(), "Brick");
  // This shows only that the string gave some colour other than all zeros. It does not check the
  // channels.
  EXPECT_NE(mat.getColor("_Color"), (Color{0, 0, 0, 0})) << "a colour may be written as hex";
  EXPECT_FLOAT_EQ(mat.getFloat("_Shine"), 2.0f);
  EXPECT_EQ(mat.getTexture("_Texture"), "") << "the shader's default";
}

// Every data file the game and its tests ship reads as it is.
TEST(DataFiles, ShippedFilesRead) {
  namespace fs = std::filesystem;
  // Counts the files that were checked, so that wrong root folders cannot let the test pass with
  // nothing read.
  int read = 0;
  for (const char* root : {FIRELINE_CONTENT_DIR, FIRELINE_FIXTURES_DIR}) {
    // Takes the files directly inside one folder and does not go into subfolders. It captures by
    // reference so that it can add to the count.
    auto each = [&](const fs::path& dir, Kind kind) {
      // A root need not have every folder, and directory_iterator would throw on one that does not
      // exist.
      if (!fs::is_directory(dir)) return;
      for (const auto& f : fs::directory_iterator(dir)) {
        // Files named Broken.json are left out, in whichever folder they lie.
        if (f.path().extension() != ".json" || f.path().stem() == "Broken") continue;
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        // An empty refusal means the file was read. The path is printed because the loader was
        // given the name from fileOf(), not the real one.
        EXPECT_EQ(refusal(kind, text.str()), "") << f.path();
        ++read;
      }
    };
    // The folder decides the kind. A file put in the wrong folder would be read by the wrong
    // loader and refused.
    each(fs::path(root) / "animation", Kind::Controller);
    each(fs::path(root) / "audio" / "mixers", Kind::Mixer);
    each(fs::path(root) / "materials", Kind::Material);
    fs::path clips = fs::path(root) / "audio" / "clips.json";
    // The clip list is a single file for each root, and a root may do without it.
    if (fs::exists(clips)) {
      std::ifstream in(clips);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(refusal(Kind::ClipList, text.str()), "") << clips;
      ++read;
    }
  }
  // One file in total is enough. A root or a kind that contributes nothing does not fail the test.
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace fl
