// Input: injected presses show their edges for exactly one frame, holds last their frames, axes and
// deltas, the touch controls, and what scripts see inside the frame.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

namespace fl {

// Reads input in its frame call, as game scripts do, and can press a key from there.
class InputTestReader : public Script {
  // One reader collects the samples of one key, so a test can compare what a script saw with the
  // frame it was called in.
  FL_OBJECT(InputTestReader, Script)
 public:
  // The order down, held, up matches the braces in onFrame; swapping members would mix up edges
  // silently, since all three are bool.
  struct Seen {
    bool down, held, up;
  };
  // Gets one entry per frame call, so space[0] is the first frame after the component was added
  // and space[4] the fifth.
  std::vector<Seen> space;
  // One-shot request: the test sets it between frames and the next frame call consumes it.
  bool pressFromScript = false;
  void onFrame() override {
    // Sampled before the press below, so an entry holds the state the frame began with.
    space.push_back({Input::getKeyDown(Key::Space), Input::getKey(Key::Space), Input::getKeyUp(Key::Space)});
    if (pressFromScript) {
      // Cleared before queueing so that one request gives one press; left set, each later frame
      // call would queue another.
      pressFromScript = false;
      Input::get()->holdKey(Key::Space, 1);
    }
  }
};
FL_REGISTER(InputTestReader) {}

namespace {

struct InputFixture : ::testing::Test {
  // Options are filled in a lambda because a member initializer takes a single expression. The
  // engine lives as long as the fixture, so each test starts with fresh input state.
  Engine e{[] {
    Engine::Options o;
    o.loadBuildTable = false;
    return o;
  }()};
  // Must stay declared after the engine: members are built in order, and Input::get() is null
  // while no engine exists.
  Input& in = *Input::get();
  // Injected input becomes readable only through a tick, so tests inject first and call this
  // before they read.
  void frame() { e.tick(1 / 60.0f); }
};

// What one control showed over successive frames: "d" down, "h" held, "u" up, "-" nothing.
template <class Read>
std::string trace(InputFixture& f, int frames, Read read) {
  // The frame runs before the read, so input injected just before the call already shows in the
  // first entry. A key held for three frames and traced over five gives "dh h h u -".
  std::string s;
  for (int i = 0; i < frames; ++i) {
    f.frame();
    // Read must return three values in the order down, held, up.
    auto [down, held, up] = read();
    std::string c;
    if (down) c += 'd';
    if (held) c += 'h';
    if (up) c += 'u';
    // The separator is left out after the last frame, so expected strings carry no trailing space.
    s += (c.empty() ? "-" : c) + (i + 1 < frames ? " " : "");
  }
  return s;
}

auto keyReader(Key k) {
  // Captures the key by value because the returned lambda outlives this call's parameter.
  return [k] { return std::tuple{Input::getKeyDown(k), Input::getKey(k), Input::getKeyUp(k)}; };
}

// A press is only queued when injected. Both the held state and the edge stay false until a tick
// takes it in.
TEST_F(InputFixture, NothingShowsBeforeTheFirstInputStage) {
  in.pressKey(Key::R);
  EXPECT_FALSE(Input::getKey(Key::R));
  EXPECT_FALSE(Input::getKeyDown(Key::R));
  frame();
  EXPECT_TRUE(Input::getKeyDown(Key::R));
}

TEST_F(InputFixture, KeyEdgesLastExactlyOneFrame) {
  // Each case injects once, before five traced frames. A tap inside one frame still shows "dh" and
  // then "u", so a quick press is not lost, and a second hold waits for the first one's up frame,
  // which gives "dh u dh u -".
  struct Case {
    const char* name;
    std::function<void(Input&)> inject;
    std::string expected;
  } cases[] = {
      {"press, later release", [](Input& i) { i.pressKey(Key::Escape); }, "dh h h h h"},
      {"tap within one frame", [](Input& i) { i.pressKey(Key::Escape); i.releaseKey(Key::Escape); }, "dh u - - -"},
      {"hold three frames", [](Input& i) { i.holdKey(Key::Escape, 3); }, "dh h h u -"},
      {"hold zero frames counts as one", [](Input& i) { i.holdKey(Key::Escape, 0); }, "dh u - - -"},
      {"two taps in a row", [](Input& i) { i.holdKey(Key::Escape, 1); i.holdKey(Key::Escape, 1); }, "dh u dh u -"},
      {"press while already pressed", [](Input& i) { i.pressKey(Key::Escape); i.pressKey(Key::Escape); }, "dh h h h h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases leave Escape held. The first frame after the release shows its up edge and the
    // second is quiet, so the next case starts from "-" and its press counts as a new one.
    in.releaseAll();
    frame();
    frame();
    c.inject(in);
    EXPECT_EQ(trace(*this, 5, keyReader(Key::Escape)), c.expected);
  }
}

TEST_F(InputFixture, ScriptsSeeThisFramesInputAndTheirOwnPressesNextFrame) {
  auto& r = e.createObject("Reader").addComponent<InputTestReader>();
  frame();  // first frame call
  in.pressKey(Key::Space);
  frame();
  // Set before the third frame: the reader records the release of Space first, then queues its own
  // press, which can show in the fourth frame at the earliest.
  r.pressFromScript = true;
  in.releaseKey(Key::Space);
  frame();  // frame 3: space up; the reader then queues a one-frame press
  frame();  // frame 4: down again
  frame();  // frame 5: up
  // Asserted rather than expected, because the lambda below indexes the vector without a check.
  ASSERT_EQ(r.space.size(), 5u);
  auto s = [&](size_t i) {
    std::string c;
    if (r.space[i].down) c += 'd';
    if (r.space[i].held) c += 'h';
    if (r.space[i].up) c += 'u';
    return c.empty() ? std::string("-") : c;
  };
  EXPECT_EQ(s(0), "-");
  EXPECT_EQ(s(1), "dh");
  EXPECT_EQ(s(2), "u");
  EXPECT_EQ(s(3), "dh");
  EXPECT_EQ(s(4), "u");
}

TEST_F(InputFixture, KeysByNameMatchTheEnumAndUnknownNamesAreReported) {
  // Starts at 1, leaving out the enum's zero value, and stops before Count, which is the bound and
  // not a key.
  for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
    Key k = static_cast<Key>(i);
    ASSERT_NE(keyName(k), nullptr);
    EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
  }
  // Lookup ignores case, as "Left Shift" and "left shift" both work, and "enter" is a second name
  // for Return. Spaces do count: "leftshift" is unknown.
  EXPECT_EQ(keyFromName("Left Shift"), Key::LeftShift);
  EXPECT_EQ(keyFromName("enter"), Key::Return);
  EXPECT_EQ(keyFromName("R"), Key::R);

  in.pressKey(Key::LeftShift);
  frame();
  EXPECT_TRUE(Input::getKey("left shift"));
  EXPECT_TRUE(Input::getKeyDown("left shift"));
  // Capturing starts here so that only the two failed lookups can add lines.
  LogCapture log;
  EXPECT_FALSE(Input::getKey("leftshift"));
  EXPECT_FALSE(Input::getKey("leftshift"));
  EXPECT_EQ(log.lines().size(), 1u);  // reported once, not every frame
}

TEST_F(InputFixture, MouseButtonsHaveEdgesAndOutOfRangeButtonsReadReleased) {
  in.holdMouseButton(1, 2);
  auto read = [] {
    return std::tuple{Input::getMouseButtonDown(1), Input::getMouseButton(1), Input::getMouseButtonUp(1)};
  };
  EXPECT_EQ(trace(*this, 4, read), "dh h u -");
  // Presses of buttons outside the range must be dropped without harm, and reads of them give
  // false.
  in.pressMouseButton(7);
  in.pressMouseButton(-1);
  frame();
  EXPECT_FALSE(Input::getMouseButton(7));
  EXPECT_FALSE(Input::getMouseButtonDown(-1));
  in.setMousePosition({320, 200});
  // The position is taken over by a tick like the presses, so it still reads as the origin here.
  EXPECT_EQ(Input::mousePosition(), Vec2(0, 0));
  frame();
  EXPECT_EQ(Input::mousePosition(), Vec2(320, 200));
}

TEST_F(InputFixture, NamedButtonsCombineTheirKeysMouseButtonsAndInjectedPresses) {
  // Edges come from the combined state of all sources and not from each one. Mouse button 0 gives
  // "dh", adding left Control gives "h", letting go of the mouse still gives "h", and only the
  // release of Control gives "u".
  auto fire = [] { return std::tuple{Input::getButtonDown("Fire1"), Input::getButton("Fire1"), Input::getButtonUp("Fire1")}; };
  in.pressMouseButton(0);
  EXPECT_EQ(trace(*this, 1, fire), "dh");
  in.pressKey(Key::LeftControl);  // a second source while held: no second press
  EXPECT_EQ(trace(*this, 1, fire), "h");
  in.releaseMouseButton(0);
  EXPECT_EQ(trace(*this, 1, fire), "h");
  in.releaseKey(Key::LeftControl);
  EXPECT_EQ(trace(*this, 2, fire), "u -");

  in.holdButton("Jump", 2);
  auto jump = [] { return std::tuple{Input::getButtonDown("Jump"), Input::getButton("Jump"), Input::getButtonUp("Jump")}; };
  EXPECT_EQ(trace(*this, 3, jump), "dh h u");

  // Injecting under a new name is enough to make that name readable.
  in.holdButton("Grenade", 1);  // a button the game names itself
  frame();
  EXPECT_TRUE(Input::getButtonDown("Grenade"));

  LogCapture log;
  EXPECT_FALSE(Input::getButton("Fire9"));
  EXPECT_TRUE(log.containsSubstring("Fire9"));
}

TEST_F(InputFixture, AxesHoldInjectedValuesAddKeysAndStayInRange) {
  in.setAxis("Horizontal", 0.5f);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f) << "a set axis stays until changed";
  in.pressKey(Key::D);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 1) << "0.5 + 1 is kept at 1";
  // D is still down, so the sum is 0 + 1 - 1 = 0.
  in.setAxis("Horizontal", 0);
  in.pressKey(Key::LeftArrow);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0) << "left and right cancel";
  in.releaseKey(Key::D);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), -1);
  // The raw and the plain value agree in the same frame, so key axes jump to their value without
  // smoothing.
  EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), -1);

  // The value lasts for two frames and then falls back to 0 by itself, unlike one given to
  // setAxis.
  in.holdAxis("Vertical", -0.3f, 2);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), -0.3f);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), -0.3f);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 0);

  in.setAxis("Horizontal", 0.2f);
  in.setAxis("Horizontal", 0.7f);  // the last value before a frame wins
  // Left is still held from above; without this release the axis would read 0.7 - 1 = -0.3.
  in.releaseKey(Key::LeftArrow);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.7f);
}

TEST_F(InputFixture, LookDeltasCountForOneFrameAndAddUp) {
  in.addMouseDelta({2, -1});
  in.addMouseDelta({3, 0.5f});
  in.addScroll(0.1f);
  // Deltas queued between two frames are summed: 2 + 3 = 5 and -1 + 0.5 = -0.5. The next frame
  // starts again from 0.
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 5);  // deltas are not kept within -1..1
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), -0.5f);
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.1f);
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 0);
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0);

  in.addLook({4, 1});
  frame();
  EXPECT_EQ(TouchControls::look(), Vec2(4, 1));
  frame();
  EXPECT_EQ(TouchControls::look(), Vec2(0, 0));

  LogCapture log;
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse Z"), 0);
  EXPECT_TRUE(log.containsSubstring("Mouse Z"));
}

TEST_F(InputFixture, TouchSticksAndButtons) {
  // The y value 3 is cut to 1, and the stick keeps its position through the three frames traced
  // below.
  in.setStick(TouchControls::moveStick, {0.4f, 3});
  in.holdTouchButton(TouchControls::fire, 2);
  auto fire = [] {
    return std::tuple{TouchControls::buttonDown(TouchControls::fire), TouchControls::button(TouchControls::fire),
                      TouchControls::buttonUp(TouchControls::fire)};
  };
  EXPECT_EQ(trace(*this, 3, fire), "dh h u");
  EXPECT_EQ(TouchControls::stick(TouchControls::moveStick), Vec2(0.4f, 1)) << "kept within -1..1, held";
  EXPECT_EQ(TouchControls::stick("NoSuchStick"), Vec2(0, 0));
  EXPECT_FALSE(TouchControls::button("NoSuchButton"));

  in.holdStick("Aim", {-1, 0}, 1);
  frame();
  EXPECT_EQ(TouchControls::stick("Aim"), Vec2(-1, 0));
  frame();
  EXPECT_EQ(TouchControls::stick("Aim"), Vec2(0, 0));
}

TEST_F(InputFixture, ReleaseAllLetsGoWithOneFrameOfUp) {
  in.pressKey(Key::W);
  in.pressTouchButton(TouchControls::aim);
  in.setStick(TouchControls::moveStick, {0, 1});
  // Ten frames are asked for, but releaseAll ends the hold after one; otherwise Q would show no up
  // edge here.
  in.holdKey(Key::Q, 10);
  frame();
  in.releaseAll();
  frame();
  EXPECT_TRUE(Input::getKeyUp(Key::W));
  EXPECT_TRUE(Input::getKeyUp(Key::Q));
  EXPECT_TRUE(TouchControls::buttonUp(TouchControls::aim));
  EXPECT_EQ(TouchControls::stick(TouchControls::moveStick), Vec2(0, 0));
  EXPECT_FALSE(Input::anyKey());
  frame();
  EXPECT_FALSE(Input::getKeyUp(Key::W));
}

TEST_F(InputFixture, CursorStateIsKeptForBothCursorsSeparately) {
  EXPECT_TRUE(Cursor::visible());
  EXPECT_EQ(Cursor::lockState(), CursorLockMode::None);
  EXPECT_TRUE(TouchControls::cursorVisible());
  EXPECT_FALSE(TouchControls::cursorLocked());

  TouchControls::setCursorVisible(false);
  TouchControls::setCursorLocked(true);
  TouchControls::setCursorPosition({10, 20});
  EXPECT_FALSE(TouchControls::cursorVisible());
  EXPECT_TRUE(TouchControls::cursorLocked());
  EXPECT_EQ(TouchControls::cursorPosition(), Vec2(10, 20));
  EXPECT_TRUE(Cursor::visible());
  EXPECT_EQ(Cursor::lockState(), CursorLockMode::None);

  Cursor::setVisible(false);
  Cursor::setLockState(CursorLockMode::Locked);
  EXPECT_FALSE(Cursor::visible());
  EXPECT_EQ(Cursor::lockState(), CursorLockMode::Locked);
  // Checks the other direction: showing the touch cursor again must leave the hidden one hidden.
  TouchControls::setCursorVisible(true);
  EXPECT_FALSE(Cursor::visible());
}

// Uses TEST and not the fixture, since the fixture would create an engine. The reads must cope
// with a null Input::get() and give released keys, zero axes and a visible cursor.
TEST(InputWithoutEngine, ReadsAreQuietDefaults) {
  ASSERT_EQ(Engine::currentOrNull(), nullptr);
  EXPECT_EQ(Input::get(), nullptr);
  EXPECT_FALSE(Input::getKey(Key::A));
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0);
  EXPECT_TRUE(Cursor::visible());
}

}  // namespace
}  // namespace fl
