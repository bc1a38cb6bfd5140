// Interface components: loading from scene files, value clamping, notifications with and without
// a bound argument, and presses that a hidden or locked widget refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fl {

// Records what the widgets' actions deliver.
class UiTestReceiver : public Script {
  FL_OBJECT(UiTestReceiver, Script)
 public:
  // calls takes an entry for each delivery whatever its type, so it shows the order of actions
  // across methods, while the typed vectors below hold just the values. They are separate, so a
  // test can clear one and keep the rest.
  std::vector<std::string> calls;
  std::vector<float> floats;
  std::vector<int> ints;
  std::vector<bool> bools;
  std::vector<std::string> strings;
  void Plain() { calls.push_back("Plain"); }
  void TakeFloat(float v) {
    calls.push_back("TakeFloat");
    floats.push_back(v);
  }
  void TakeInt(int v) {
    calls.push_back("TakeInt");
    ints.push_back(v);
  }
  void TakeBool(bool v) {
    calls.push_back("TakeBool");
    bools.push_back(v);
  }
  void TakeString(std::string v) {
    calls.push_back("TakeString");
    strings.push_back(std::move(v));
  }
};

// Scene data names these handlers as strings, so each name here must match the one a test passes
// to action().
FL_REGISTER(UiTestReceiver) {
  r.method("Plain", &UiTestReceiver::Plain);
  r.method("TakeFloat", &UiTestReceiver::TakeFloat);
  r.method("TakeInt", &UiTestReceiver::TakeInt);
  r.method("TakeBool", &UiTestReceiver::TakeBool);
  r.method("TakeString", &UiTestReceiver::TakeString);
}

namespace {

Engine::Options quiet() {
  Engine::Options o;
  o.loadBuildTable = false;
  return o;
}

// A canvas with one widget object ("Canvas/W") and a receiver at the root.
struct UiScene : ::testing::Test {
  Engine e{quiet()};

  // The given components become those of Canvas/W. ASSERT_TRUE can only be used in a function
  // returning void, so load hands nothing back and tests reach the objects through widget() and
  // receiver(). Loading again replaces the earlier scene, which the button test relies on to start
  // each case with an empty receiver.
  void load(const Json& widgetComponents) {
    // The brace depth matters: a list whose items are all pairs starting with a string becomes an
    // object, and one more level of braces around it makes an array of such objects.
    Json doc = {{"objects",
                 {{{"name", "Receiver"}, {"components", {{{"type", "UiTestReceiver"}}}}},
                  {{"name", "Canvas"},
                   {"components", {{{"type", "Canvas"}}}},
                   {"children", {{{"name", "W"}, {"components", widgetComponents}}}}}}}};
    LoadResult r = e.scenes().loadDocumentNow("ui.json", doc);
    ASSERT_TRUE(r.ok) << r.error;
  }
  // Looks the object up anew on each call, so it follows a reload. A scene must have been loaded
  // first.
  SceneObject& widget() { return *e.find("Canvas/W"); }
  UiTestReceiver& receiver() { return *e.find("Receiver")->getComponent<UiTestReceiver>(); }
};

// A null arg leaves the "arg" key out, and its absence makes the widget pass its own value. With a
// slider set to 3.6, action("TakeFloat") delivers 3.6 and action("TakeFloat", 0.25) delivers 0.25.
Json action(const char* method, Json arg = nullptr) {
  Json a = {{"target", "Receiver"}, {"method", method}};
  if (!arg.is_null()) a["arg"] = arg;
  return a;
}

// ---------------------------------------------------------------------------------------------

TEST_F(UiScene, EveryComponentLoadsFromASceneFile) {
  Json doc = {{"objects",
               {{{"name", "Canvas"},
                 {"components", {{{"type", "Canvas"}, {"sortingOrder", 3}}}},
                 {"children",
                  {{{"name", "Title"},
                    {"components",
                     {{{"type", "UiRect"}, {"anchoredPosition", {10, -20}}, {"size", {300, 40}}},
                      {{"type", "Text"},
                       {"text", "关卡 3"},
                       {"fontSize", 28},
                       {"color", "#ff000080"},
                       {"alignment", "MiddleCenter"}}}}},
                   {{"name", "Bar"},
                    {"components",
                     {{{"type", "Image"},
                       {"sprite", "bar_fill"},
                       {"imageType", "Filled"},
                       {"fillAmount", 0.4},
                       {"enabled", false}}}}},
                   {{"name", "Slider"},
                    {"components",
                     {{{"type", "Slider"}, {"minValue", 1}, {"maxValue", 10}, {"wholeNumbers", true}, {"value", 3.7}}}}},
                   {{"name", "Toggle"}, {"components", {{{"type", "Toggle"}, {"isOn", false}}}}},
                   {{"name", "Button"}, {"components", {{{"type", "Button"}, {"interactable", false}}}}},
                   {{"name", "Bar2"}, {"components", {{{"type", "Scrollbar"}, {"value", 0.3}, {"size", 0.5}, {"numberOfSteps", 0}}}}},
                   {{"name", "Content"}, {"components", {{{"type", "UiRect"}, {"size", {900, 100}}}}}},
                   {{"name", "View"},
                    {"components",
                     {{{"type", "ScrollRect"},
                       {"content", "Canvas/Content"},
                       {"vertical", false},
                       {"normalizedPosition", {0.25, 1}}}}}},
                   {{"name", "Name"},
                    {"components",
                     {{{"type", "Text"}},
                      {{"type", "InputField"},
                       {"textComponent", "Canvas/Name"},
                       {"characterLimit", 8},
                       {"text", "Player"}}}}}}}}}}};
  LoadResult r = e.scenes().loadDocumentNow("all.json", doc);
  ASSERT_TRUE(r.ok) << r.error;

  EXPECT_EQ(e.find("Canvas")->getComponent<Canvas>()->sortingOrder, 3);
  auto* rect = e.find("Canvas/Title")->getComponent<UiRect>();
  EXPECT_EQ(rect->anchoredPosition(), Vec2(10, -20));
  EXPECT_EQ(rect->size(), Vec2(300, 40));
  auto* title = e.find("Canvas/Title")->getComponent<Text>();
  EXPECT_EQ(title->text, "关卡 3");
  EXPECT_EQ(title->fontSize, 28);
  EXPECT_EQ(title->alignment, TextAnchor::MiddleCenter);
  // The last two hex digits of "#ff000080" are the alpha: 0x80 is 128, and 128 / 255 is about
  // 0.502.
  EXPECT_NEAR(title->color.a, 128 / 255.0f, 1e-6);
  auto* bar = e.find("Canvas/Bar")->getComponent<Image>();
  EXPECT_EQ(bar->sprite, "bar_fill");
  EXPECT_EQ(bar->imageType, ImageType::Filled);
  EXPECT_FLOAT_EQ(bar->fillAmount(), 0.4f);
  EXPECT_FALSE(bar->enabled());
  auto* slider = e.find("Canvas/Slider")->getComponent<Slider>();
  EXPECT_FLOAT_EQ(slider->minValue(), 1);
  EXPECT_FLOAT_EQ(slider->maxValue(), 10);
  EXPECT_FLOAT_EQ(slider->value(), 4);  // whole numbers round 3.7
  EXPECT_FALSE(e.find("Canvas/Toggle")->getComponent<Toggle>()->isOn());
  EXPECT_FALSE(e.find("Canvas/Button")->getComponent<Button>()->interactable);
  auto* sb = e.find("Canvas/Bar2")->getComponent<Scrollbar>();
  // numberOfSteps 0 turns snapping off, so 0.3 survives; with five steps it would become 0.25.
  EXPECT_FLOAT_EQ(sb->value(), 0.3f);
  EXPECT_FLOAT_EQ(sb->size(), 0.5f);
  auto* view = e.find("Canvas/View")->getComponent<ScrollRect>();
  // The path string from the file has been resolved to the component on that object, so this
  // compares pointers.
  EXPECT_EQ(view->content.get(), e.find("Canvas/Content")->getComponent<UiRect>());
  EXPECT_FALSE(view->vertical);
  EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0.25f);
  auto* input = e.find("Canvas/Name")->getComponent<InputField>();
  EXPECT_EQ(input->text(), "Player");
  EXPECT_EQ(input->characterLimit(), 8);
}

TEST_F(UiScene, BadWidgetDataIsRefusedWithItsPath) {
  Json doc = {{"objects", {{{"name", "S"}, {"components", {{{"type", "Slider"}, {"value", "high"}}}}}}}};
  LoadResult r = e.scenes().loadDocumentNow("bad.json", doc);
  EXPECT_FALSE(r.ok);
  // The error locates the field by position: first object, its first component, then the field
  // name.
  EXPECT_NE(r.error.find("/objects/0/components/0/value"), std::string::npos) << r.error;
  // The refusal covers the whole document: the object that held the bad field is not left behind
  // half built.
  EXPECT_EQ(e.find("S"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Fill amount

TEST(ImageFill, CodeWritesAreKeptWithinZeroToOne) {
  // The last row is the subtle one. Comparisons with NaN are false, so a clamp made of two plain
  // comparisons would let it through; the setter has to turn it into 0. The expected values are
  // exactly representable as floats, which is why the loop can compare with EXPECT_EQ.
  struct Case {
    float in, out;
  } cases[] = {{0.25f, 0.25f},
               {0, 0},
               {1, 1},
               {-0.5f, 0},
               {1.7f, 1},
               {std::numeric_limits<float>::infinity(), 1},
               {-std::numeric_limits<float>::infinity(), 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  Engine e(quiet());
  auto& img = e.createObject("Bar").addComponent<Image>();
  for (const Case& c : cases) {
    img.setFillAmount(c.in);
    EXPECT_EQ(img.fillAmount(), c.out) << "written " << c.in;
  }
}

TEST_F(UiScene, FileWritesOfFillAmountAreClampedToo) {
  Json doc = {{"objects",
               {{{"name", "Over"}, {"components", {{{"type", "Image"}, {"fillAmount", 3.5}}}}},
                {{"name", "Under"}, {"components", {{{"type", "Image"}, {"fillAmount", -2}}}}}}}};
  ASSERT_TRUE(e.scenes().loadDocumentNow("fill.json", doc).ok);
  EXPECT_EQ(e.find("Over")->getComponent<Image>()->fillAmount(), 1);
  EXPECT_EQ(e.find("Under")->getComponent<Image>()->fillAmount(), 0);
  std::string err;
  // Writing a field by name is a third route beside the setter and the file, and it must clamp as
  // well: 7 reads back as 1.
  ASSERT_TRUE(setField(*e.find("Over")->getComponent<Image>(), "fillAmount", 7, &err)) << err;
  EXPECT_EQ(e.find("Over")->getComponent<Image>()->fillAmount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Slider

TEST_F(UiScene, SliderValueStaysInItsRangeWhateverWritesIt) {
  load({{{"type", "Slider"}, {"minValue", -1}, {"maxValue", 2}, {"value", 9}}});
  Slider& s = *widget().getComponent<Slider>();
  EXPECT_FLOAT_EQ(s.value(), 2);  // from the file
  s.setValue(-5);
  EXPECT_FLOAT_EQ(s.value(), -1);
  s.setValueWithoutNotify(1.5f);
  EXPECT_FLOAT_EQ(s.value(), 1.5f);
  // NaN falls to the slider's own minimum, here -1, and not to zero.
  s.setValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(s.value(), -1);
  // Half of the way through -1 to 2 is -1 + 0.5 * 3 = 0.5, so value and normalized value happen to
  // coincide here.
  s.setNormalizedValue(0.5f);
  EXPECT_FLOAT_EQ(s.value(), 0.5f);
  EXPECT_FLOAT_EQ(s.normalizedValue(), 0.5f);
  s.setMaxValue(0.25f);  // narrowing the range pulls the value in
  EXPECT_FLOAT_EQ(s.value(), 0.25f);
  // Turning whole numbers on rounds the value already held, without waiting for the next write:
  // 0.25 becomes 0.
  s.setWholeNumbers(true);
  EXPECT_FLOAT_EQ(s.value(), 0);
}

TEST_F(UiScene, SliderPassesItsValueToActionsWithoutAnArgAndTheBoundArgOtherwise) {
  load({{{"type", "Slider"},
         {"maxValue", 10},
         {"value", 2},
         {"onValueChanged", {action("TakeFloat"), action("TakeFloat", 0.25), action("Plain"), action("TakeInt")}}}});
  Slider& s = *widget().getComponent<Slider>();
  UiTestReceiver& rec = receiver();
  EXPECT_TRUE(rec.calls.empty()) << "loading the value must not notify";

  std::vector<float> heard;
  // Listeners come in two kinds: this one receives the new value, while the one added to
  // onValueChanged below takes no argument. Both must fire once for each change.
  s.addValueListener([&](float v) { heard.push_back(v); });
  int plainListener = 0;
  s.onValueChanged.addListener([&] { ++plainListener; });

  s.setValue(3.6f);
  // One change runs all four actions in the order the file lists them. The first TakeFloat has no
  // arg and gets 3.6, the second gets its bound 0.25.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"TakeFloat", "TakeFloat", "Plain", "TakeInt"}));
  EXPECT_EQ(rec.floats, (std::vector<float>{3.6f, 0.25f}));
  EXPECT_EQ(rec.ints, (std::vector<int>{4}));  // an int method gets the value rounded
  EXPECT_EQ(heard, (std::vector<float>{3.6f}));
  EXPECT_EQ(plainListener, 1);

  // floats is not cleared along with calls, so the checks below read it from the end.
  rec.calls.clear();
  s.setValue(3.6f);               // unchanged: nobody is told
  s.setValue(42);                 // clamped to 10: a change
  s.setValue(11);                 // still 10 after clamping: no change
  s.setValueWithoutNotify(1);
  // Four calls are one round of the four actions, so of the four writes above just the 42
  // notified. That round appended 10 and then the bound 0.25 to floats.
  EXPECT_EQ(rec.calls.size(), 4u);
  EXPECT_FLOAT_EQ(rec.floats.back(), 0.25f);
  EXPECT_FLOAT_EQ(rec.floats[rec.floats.size() - 2], 10);
  EXPECT_EQ(heard, (std::vector<float>{3.6f, 10}));
  EXPECT_EQ(plainListener, 2);
}

TEST_F(UiScene, SliderDragByThePlayerIsRefusedWhenLocked) {
  load({{{"type", "Slider"}, {"interactable", false}, {"onValueChanged", {action("TakeFloat")}}}});
  Slider& s = *widget().getComponent<Slider>();
  EXPECT_FALSE(ui::drag(widget(), 0.7f));
  EXPECT_FLOAT_EQ(s.value(), 0);
  s.interactable = true;
  EXPECT_TRUE(ui::drag(widget(), 0.7f));
  // The single entry also shows that the refused drag delivered nothing.
  EXPECT_EQ(receiver().floats, (std::vector<float>{0.7f}));
}

TEST_F(UiScene, ACopiedSliderKeepsItsRangeValueAndActions) {
  load({{{"type", "Slider"},
         {"minValue", 0},
         {"maxValue", 5},
         {"value", 4},
         {"onValueChanged", {action("TakeFloat")}}}});
  SceneObject* copy = instantiate(*e.find("Canvas"));
  ASSERT_NE(copy, nullptr);
  // The search starts from the copy's own transform, because the original Canvas/W is still in the
  // scene under the same path.
  Slider& s = *copy->transform().find("W")->gameObject().getComponent<Slider>();
  EXPECT_FLOAT_EQ(s.maxValue(), 5);
  EXPECT_FLOAT_EQ(s.value(), 4);
  s.setValue(1);
  // The receiver lies outside the copied tree, so the copied action must still reach the original
  // one. The original slider was never written, so the 1 can only come from the copy.
  EXPECT_EQ(receiver().floats, (std::vector<float>{1}));
}

// ---------------------------------------------------------------------------------------------
// Toggle

TEST_F(UiScene, ToggleClickFlipsAndTellsTheNewState) {
  load({{{"type", "Toggle"}, {"isOn", false}, {"onValueChanged", {action("TakeBool"), action("Plain"), action("TakeBool", true)}}}});
  Toggle& t = *widget().getComponent<Toggle>();
  std::vector<bool> heard;
  t.addValueListener([&](bool v) { heard.push_back(v); });

  EXPECT_TRUE(ui::click(widget()));
  EXPECT_TRUE(t.isOn());
  EXPECT_TRUE(ui::click(widget()));
  EXPECT_FALSE(t.isOn());
  // Each click appends two values, the new state and then the bound true: true, true for switching
  // on, then false, true for switching off. A bound arg ignores the state.
  EXPECT_EQ(receiver().bools, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));

  t.setIsOn(false);  // unchanged
  // The silent setter does change the state, as the isOn check further down confirms, but heard
  // stays at two entries.
  t.setIsOnWithoutNotify(true);
  EXPECT_EQ(heard.size(), 2u);
  t.interactable = false;
  EXPECT_FALSE(ui::click(widget()));
  EXPECT_TRUE(t.isOn());
  EXPECT_EQ(heard.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Button

TEST_F(UiScene, ButtonClickRunsItsActionsOnlyWhenAPlayerCouldPressIt) {
  enum class Block { None, ParentInactive, SelfInactive, ComponentDisabled, NotInteractable, BeingDestroyed };
  struct Case {
    Block block;
    bool taken;
  } cases[] = {{Block::None, true},
               {Block::ParentInactive, false},
               {Block::SelfInactive, false},
               {Block::ComponentDisabled, false},
               {Block::NotInteractable, false},
               {Block::BeingDestroyed, false}};
  for (const Case& c : cases) {
    // Adds the case's number to a failure message: 0 is None and 5 is BeingDestroyed.
    SCOPED_TRACE(static_cast<int>(c.block));
    // A new scene for each case keeps one block from leaking into the next and gives each a
    // receiver with empty records.
    load({{{"type", "Button"}, {"onClick", {action("TakeInt", 3), action("TakeString", "Arena")}}}});
    Button& b = *widget().getComponent<Button>();
    switch (c.block) {
      case Block::None: break;
      // The receiver sits at the root and not under Canvas, so hiding the canvas does not touch
      // it; a missing call is the button's refusal.
      case Block::ParentInactive: e.find("Canvas")->setActive(false); break;
      case Block::SelfInactive: widget().setActive(false); break;
      case Block::ComponentDisabled: b.setEnabled(false); break;
      case Block::NotInteractable: b.interactable = false; break;
      // b is used again right below with no tick in between, so the component has to stay usable
      // after destroy and refuse the press by itself.
      case Block::BeingDestroyed: e.destroy(widget()); break;
    }
    // This calls the component's own click and not the ui::click helper, so the refusal is shown
    // to lie in the button.
    EXPECT_EQ(b.click(), c.taken);
    UiTestReceiver& rec = receiver();
    if (c.taken) {
      EXPECT_EQ(rec.ints, (std::vector<int>{3}));
      EXPECT_EQ(rec.strings, (std::vector<std::string>{"Arena"}));
    } else {
      EXPECT_TRUE(rec.calls.empty());
    }
  }
}

TEST_F(UiScene, ClickHelperFindsTheWidgetAndIgnoresObjectsWithout) {
  load({{{"type", "Button"}, {"onClick", {action("Plain")}}}});
  // An object with no clickable component must give false and not an error.
  auto& plain = e.createObject("NoButton");
  EXPECT_FALSE(ui::click(plain));
  int listener = 0;
  widget().getComponent<Button>()->onClick.addListener([&] { ++listener; });
  EXPECT_TRUE(ui::click(widget()));
  EXPECT_EQ(receiver().calls, (std::vector<std::string>{"Plain"}));
  EXPECT_EQ(listener, 1);
}

TEST_F(UiScene, AnActionThatHidesItsOwnButtonStopsTheNextPress) {
  // The common menu pattern: the button's action closes the panel it sits on.
  load({{{"type", "Button"}, {"onClick", {action("Plain")}}}});
  SceneObject& w = widget();
  SceneObject& canvas = *e.find("Canvas");
  // The canvas is hidden while the first click is still being handled. That click still counts as
  // taken; the second is refused because the button's parent is now inactive, although the button
  // itself was not switched off.
  w.getComponent<Button>()->onClick.addListener([&] { canvas.setActive(false); });
  EXPECT_TRUE(ui::click(w));
  EXPECT_FALSE(ui::click(w));
  EXPECT_EQ(receiver().calls.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Text input, scroll bar, scroll view

TEST_F(UiScene, InputFieldCutsAtTheLimitInCharactersAndReportsEdits) {
  load({{{"type", "Text"}},
        {{"type", "InputField"},
         {"textComponent", "Canvas/W"},
         {"characterLimit", 4},
         {"text", "士兵玩家一号"},
         {"onValueChanged", {action("TakeString")}},
         {"onEndEdit", {action("TakeString"), action("Plain")}}}});
  InputField& f = *widget().getComponent<InputField>();
  EXPECT_EQ(f.text(), "士兵玩家");  // four characters, twelve bytes
  EXPECT_TRUE(receiver().calls.empty());

  f.setText("ab");
  // Typing appends and then cuts: "ab" plus "cde" is "abcde", which the limit of 4 shortens to
  // "abcd".
  EXPECT_TRUE(ui::type(widget(), "cde"));
  EXPECT_EQ(f.text(), "abcd");
  // The linked Text shows the cut string, not what was typed.
  EXPECT_EQ(widget().getComponent<Text>()->text, "abcd");
  EXPECT_TRUE(ui::endEdit(widget()));
  // setText gives "ab", typing gives one "abcd" for the whole string and not one for each
  // character, and ending the edit gives "abcd" again.
  EXPECT_EQ(receiver().strings, (std::vector<std::string>{"ab", "abcd", "abcd"}));
  EXPECT_EQ(receiver().calls.back(), "Plain");

  // Lowering the limit cuts the text already held, so the field never keeps more than its limit.
  f.setCharacterLimit(2);
  EXPECT_EQ(f.text(), "ab");
  f.interactable = false;
  EXPECT_FALSE(ui::type(widget(), "x"));
  EXPECT_FALSE(ui::endEdit(widget()));
  EXPECT_EQ(f.text(), "ab");
}

TEST(Utf8, LengthAndTruncationNeverSplitACharacter) {
  EXPECT_EQ(ui::utf8Length("金币不足"), 4u);
  EXPECT_EQ(ui::utf8Truncate("金币不足", 2), "金币");
  // The limit counts characters: this string has three but takes five bytes, and it is kept whole.
  EXPECT_EQ(ui::utf8Truncate("ab金", 3), "ab金");
  EXPECT_EQ(ui::utf8Truncate("ab金", 2), "ab");
  EXPECT_EQ(ui::utf8Truncate("", 3), "");
}

TEST_F(UiScene, ScrollbarSnapsToStepsAndNotifiesChanges) {
  load({{{"type", "Scrollbar"}, {"numberOfSteps", 5}, {"onValueChanged", {action("TakeFloat")}}}});
  Scrollbar& b = *widget().getComponent<Scrollbar>();
  // Five steps leave four gaps, each 1 / 4 = 0.25 wide. 0.3 / 0.25 is 1.2, which rounds to step 1;
  // the 0.26 below rounds to the same step.
  b.setValue(0.3f);  // steps of 0.25
  EXPECT_FLOAT_EQ(b.value(), 0.25f);
  b.setValue(0.26f);  // same step: no change
  b.setValue(7);
  EXPECT_FLOAT_EQ(b.value(), 1);
  EXPECT_EQ(receiver().floats, (std::vector<float>{0.25f, 1}));
  b.setSize(-1);
  EXPECT_FLOAT_EQ(b.size(), 0);
}

TEST_F(UiScene, ScrollViewPositionIsClampedAndMovesLinkedBarsQuietly) {
  // This test needs its own document because the bar and the view are two objects, linked by the
  // name "H". No vertical bar is linked, so vertical scrolling must work without one.
  Json doc = {{"objects",
               {{{"name", "Receiver"}, {"components", {{{"type", "UiTestReceiver"}}}}},
                {{"name", "H"}, {"components", {{{"type", "Scrollbar"}, {"onValueChanged", {action("TakeFloat")}}}}}},
                {{"name", "V"}, {"components", {{{"type", "ScrollRect"}, {"horizontalScrollbar", "H"}}}}}}}};
  ASSERT_TRUE(e.scenes().loadDocumentNow("sv.json", doc).ok);
  ScrollRect& v = *e.find("V")->getComponent<ScrollRect>();
  v.setHorizontalNormalizedPosition(1.4f);
  EXPECT_FLOAT_EQ(v.horizontalNormalizedPosition(), 1);
  v.setVerticalNormalizedPosition(-3);
  EXPECT_EQ(v.normalizedPosition(), Vec2(1, 0));
  EXPECT_FLOAT_EQ(e.find("H")->getComponent<Scrollbar>()->value(), 1);
  // The bar has moved to 1, yet its TakeFloat action did not run: the view sets it without
  // notifying.
  EXPECT_TRUE(receiver().calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Placement

// A panel in the top-right corner of the canvas, a button in the panel's bottom-left corner behind
// an object without a UiRect, and a highlight in the middle of the canvas. The panel's components
// come after its children in the file, as they do in every loaded scene.
Json cornerPanel() {
  Json button = {{"name", "Button"},
                 {"components",
                  {{{"type", "UiRect"}, {"size", {100, 50}}, {"anchor", {0, 0}}, {"pivot", {0, 0}},
                    {"anchoredPosition", {10, 20}}}}}};
  Json panel = {{"name", "Panel"},
                {"children", {{{"name", "Group"}, {"children", {button}}}}},
                {"components", {{{"type", "UiRect"}, {"size", {400, 200}}, {"anchor", {1, 1}}, {"pivot", {1, 1}}}}}};
  // The highlight gives no anchor or pivot, so it takes the defaults, which put its centre at the
  // canvas's centre.
  Json highlight = {{"name", "Highlight"}, {"components", {{{"type", "UiRect"}, {"size", {120, 70}}}}}};
  return {{"objects", {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {panel, highlight}}}}}};
}

TEST_F(UiScene, CanvasBoxesFollowAnchorsPivotsAndParents) {
  ASSERT_TRUE(e.scenes().loadDocumentNow("box.json", cornerPanel()).ok);
  SceneObject& panel = *e.find("Canvas/Panel");
  // The canvas is 960 x 540 with y pointing up. The panel's pivot, its top-right corner, sits at
  // (960, 540), so its box starts at (960 - 400, 540 - 200) = (560, 340). The button adds its
  // offset (10, 20) to that corner and starts at (570, 360).
  SceneObject& button = *e.find("Canvas/Panel/Group/Button");
  EXPECT_EQ(ui::canvasBox(panel).min, Vec2(560, 340));
  EXPECT_EQ(ui::canvasBox(panel).max, Vec2(960, 540));
  // "Group" has no UiRect and passes its parent's box through.
  EXPECT_EQ(ui::canvasBox(button).min, Vec2(570, 360));
  EXPECT_EQ(ui::canvasBox(button).max, Vec2(670, 410));

  // The canvas keeps its shape on any screen: scaled to fit and centred.
  struct Case {
    // The scale is the smaller of width / 960 and height / 540, and leftover space is split
    // evenly. At 1920 x 1080 it is 2, so 570 becomes 1140. At 1280 x 540 it is 1 with 320 to
    // spare, so x shifts by 160 to 730. At 960 x 1080 y shifts by 270, from 360 to 630.
    Vec2 screen;
    Vec2 min, max;
  } cases[] = {
      {{960, 540}, {570, 360}, {670, 410}},
      {{1920, 1080}, {1140, 720}, {1340, 820}},
      {{1280, 540}, {730, 360}, {830, 410}},  // wider: bars left and right
      {{960, 1080}, {570, 630}, {670, 680}},  // taller: bars above and below
  };
  for (const Case& c : cases) {
    UiBox b = ui::screenBox(button, c.screen);
    EXPECT_EQ(b.min, c.min) << c.screen.x << "x" << c.screen.y;
    EXPECT_EQ(b.max, c.max) << c.screen.x << "x" << c.screen.y;
  }
}

TEST_F(UiScene, TheTransformIsThePlacementSeenFromTheParentsPivot) {
  ASSERT_TRUE(e.scenes().loadDocumentNow("box.json", cornerPanel()).ok);
  SceneObject& panel = *e.find("Canvas/Panel");
  SceneObject& button = *e.find("Canvas/Panel/Group/Button");
  SceneObject& highlight = *e.find("Canvas/Highlight");
  // Written when the scene was built: the panel's pivot is the canvas's corner, 480 x 270 from its
  // centre; the button's pivot is 400 x 200 left and down from the panel's, plus its offset.
  EXPECT_EQ(panel.transform().localPosition(), Vec3(480, 270, 0));
  EXPECT_EQ(button.transform().localPosition(), Vec3(-390, -180, 0));

  // A script moves the highlight onto the button, as the menu does with its selection marks:
  // their pivots meet although their parents and anchors differ.
  highlight.transform().setPosition(button.transform().position());
  UiBox h = ui::canvasBox(highlight), b = ui::canvasBox(button);
  // The left side is the highlight's pivot point: (510, 325) + (60, 35) = (570, 360). The button's
  // pivot is (0, 0), so its pivot point is simply its min.
  EXPECT_EQ(h.min + highlight.getComponent<UiRect>()->pivot() * h.size(), b.min);
  // The anchored position reads the move back, and writing it moves the transform.
  UiRect& hr = *highlight.getComponent<UiRect>();
  // The highlight is anchored at the canvas's centre, (480, 270), and its pivot is now at (570,
  // 360), hence 90 each way.
  EXPECT_EQ(hr.anchoredPosition(), Vec2(90, 90));
  hr.setAnchoredPosition({-100, 0});
  EXPECT_EQ(highlight.transform().localPosition(), Vec3(-100, 0, 0));
  // The pivot goes to (480 - 100, 270) = (380, 270), and half the size, (60, 35), is taken off to
  // reach the min.
  EXPECT_EQ(ui::canvasBox(highlight).min, Vec2(320, 235));
}

TEST_F(UiScene, ResizingOrReanchoringKeepsAnchoredPositions) {
  ASSERT_TRUE(e.scenes().loadDocumentNow("box.json", cornerPanel()).ok);
  UiRect& panel = *e.find("Canvas/Panel")->getComponent<UiRect>();
  SceneObject& button = *e.find("Canvas/Panel/Group/Button");
  // The panel's pivot stays at (960, 540), so shrinking moves its bottom-left corner to (660, 440)
  // and carries the button along.
  panel.setSize({300, 100});
  EXPECT_EQ(button.getComponent<UiRect>()->anchoredPosition(), Vec2(10, 20));
  EXPECT_EQ(ui::canvasBox(button).min, Vec2(670, 460));  // still 10, 20 from the panel's corner
  // The pivot point stays at the canvas corner, so the panel is now centred on it and spans (810,
  // 490) to (1110, 590).
  panel.setPivot({0.5f, 0.5f});
  EXPECT_EQ(ui::canvasBox(button).min, Vec2(820, 510));  // the panel moved, the button with it
  UiRect& b = *button.getComponent<UiRect>();
  // The button now measures its unchanged offset from the panel's top-right corner: (1110 + 10,
  // 590 + 20). The result lies outside the 960 x 540 canvas and is not clamped to it.
  b.setAnchor({1, 1});
  EXPECT_EQ(b.anchoredPosition(), Vec2(10, 20));
  EXPECT_EQ(ui::canvasBox(button).min, Vec2(1120, 610));
}

TEST_F(UiScene, AnElementMadeDuringPlayIsLaidOutBeforeTheNextFrameDraws) {
  ASSERT_TRUE(e.scenes().loadDocumentNow("box.json", cornerPanel()).ok);
  SceneObject& made = e.createObject("Made", &e.find("Canvas/Panel")->transform());
  UiRect& r = made.addComponent<UiRect>();
  // The anchor is the panel's top-left corner, (560, 540); with the offset (50, -50) the centre
  // belongs at (610, 490).
  r.setAnchor({0, 1});
  r.setAnchoredPosition({50, -50});
  EXPECT_FALSE(r.laidOut());
  // Placed from its anchored position in the meantime.
  EXPECT_EQ(ui::canvasBox(made).center(), Vec2(610, 490));
  e.tick(1.0f / 60);
  EXPECT_TRUE(r.laidOut());
  // The tick writes the transform, measured from the panel's pivot at (960, 540): 610 - 960 = -350
  // and 490 - 540 = -50. The box is the same before and after, so the element does not jump.
  EXPECT_EQ(made.transform().localPosition(), Vec3(-350, -50, 0));
  EXPECT_EQ(ui::canvasBox(made).center(), Vec2(610, 490));
}

}  // namespace
}  // namespace fl
