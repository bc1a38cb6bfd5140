#pragma once
// Input: named axes and buttons, keys, mouse buttons, the mouse position, the on-screen touch
// controls (sticks, buttons, a look pad and their own cursor) and the system cursor.
//
// Scripts read through the statics (`Input::getAxis("Horizontal")`, `Input::getButtonDown("Fire1")`,
// `Input::getKey(Key::Space)`, `Input::getMouseButtonDown(0)`, `TouchControls::stick("Move")`, ...).
// Drivers and tests feed it through the injection calls of `Input::get()`: the window front-end
// from its window events, the headless driver and the bot from their own plans.
//
// Timing. Everything injected is applied in the input stage of the next frame (frame order step 3),
// so a press made between two ticks, or by a script during a frame, is seen from the next frame on.
// A press shows `...Down` for exactly that one frame, a release shows `...Up` for exactly one frame,
// and `getKey`/`getButton` read held in between. Each key or button changes at most once per frame:
// a press and a release injected before the same frame are seen as a one-frame press followed by
// the release in the frame after, so no tap is ever lost. `hold...(n)` keeps a control down for n
// frames. Axis values set with `setAxis` stay until changed; deltas (mouse movement, scroll, the
// touch look pad) count for one frame only and add up when several arrive before a frame.
//
// Axes are read without smoothing (getAxis and getAxisRaw agree), so a run replays exactly. Key
// axes add +1/-1 per held key to any injected value and are kept within -1..1.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"

namespace fl {

enum class Key : uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

// Key names as the game writes them: "a", "7", "space", "return", "escape", "left shift",
// "right ctrl", "up", "f1", ... (any letter case). keyFromName gives Key::None for an unknown name.
const char* keyName(Key k);
Key keyFromName(std::string_view name);

enum class CursorLockMode : uint8_t { None, Locked, Confined };

// One injection call of the Input system, as a recorder of a run keeps it and a replay makes it
// again (Input::inject).
struct InputInjection {
  enum class Op : uint8_t {
    PressKey, ReleaseKey, HoldKey, PressButton, ReleaseButton, HoldButton, PressMouseButton,
    ReleaseMouseButton, HoldMouseButton, MousePosition, SetAxis, HoldAxis, AxisDelta, MouseDelta, Scroll,
    SetStick, HoldStick, PressTouchButton, ReleaseTouchButton, HoldTouchButton, Look, ReleaseAll,
  };
  Op op = Op::ReleaseAll;
  Key key = Key::None;
  std::string name;  // button, axis, stick or touch button
  int mouseButton = 0;
  int frames = 0;
  float value = 0;
  Vec2 vec{0, 0};
};

class Input : public EngineSystem {
 public:
  explicit Input(Engine& e);

  // The current engine's input, or null when no engine runs.
  static Input* get();

  // ---- reading, for scripts
  // An axis or button that was never set up reads 0 / false and is reported once in the log.
  static float getAxis(std::string_view name);
  static float getAxisRaw(std::string_view name) { return getAxis(name); }
  static bool getButton(std::string_view name);
  static bool getButtonDown(std::string_view name);
  static bool getButtonUp(std::string_view name);
  static bool getKey(Key k);
  static bool getKeyDown(Key k);
  static bool getKeyUp(Key k);
  // By name ("space", "left shift", ...); an unknown name reads false and is reported once.
  static bool getKey(std::string_view name);
  static bool getKeyDown(std::string_view name);
  static bool getKeyUp(std::string_view name);
  // Buttons 0 (left), 1 (right), 2 (middle); others read false.
  static bool getMouseButton(int button);
  static bool getMouseButtonDown(int button);
  static bool getMouseButtonUp(int button);
  static Vec2 mousePosition();  // pixels from the bottom-left of the screen
  static bool anyKey();          // a key or mouse button is held
  static bool anyKeyDown();      // a key or mouse button went down this frame

  // ---- set-up (the standard axes and buttons exist from the start)
  // Horizontal (a/d, left/right), Vertical (s/w, down/up), Mouse X, Mouse Y, Mouse ScrollWheel;
  // Fire1 (left ctrl, mouse 0), Fire2 (left alt, mouse 1), Fire3 (left shift, mouse 2),
  // Jump (space), Submit (return), Cancel (escape).
  void defineKeyAxis(std::string_view name, std::vector<Key> negative, std::vector<Key> positive);
  void defineDeltaAxis(std::string_view name);
  void defineButton(std::string_view name, std::vector<Key> keys, std::vector<int> mouseButtons = {});
  bool hasAxis(std::string_view name) const { return axes_.find(name) != axes_.end(); }
  bool hasButton(std::string_view name) const { return buttons_.find(name) != buttons_.end(); }

  // ---- injection (applied at the next input stage)
  void pressKey(Key k);
  void releaseKey(Key k);
  void holdKey(Key k, int frames);  // down for `frames` frames (at least 1), then released
  void pressButton(std::string_view name);  // an unknown name sets up a new button
  void releaseButton(std::string_view name);
  void holdButton(std::string_view name, int frames);
  void pressMouseButton(int button);
  void releaseMouseButton(int button);
  void holdMouseButton(int button, int frames);
  void setMousePosition(const Vec2& p);
  void setAxis(std::string_view name, float value);  // stays until changed; sets up unknown axes
  void holdAxis(std::string_view name, float value, int frames);  // then back to 0
  void addAxisDelta(std::string_view name, float delta);          // this frame only
  void addMouseDelta(const Vec2& d);                              // Mouse X / Mouse Y
  void addScroll(float d);                                        // Mouse ScrollWheel
  // Touch controls.
  void setStick(std::string_view name, const Vec2& v);  // stays until changed
  void holdStick(std::string_view name, const Vec2& v, int frames);
  void pressTouchButton(std::string_view name);
  void releaseTouchButton(std::string_view name);
  void holdTouchButton(std::string_view name, int frames);
  void addLook(const Vec2& d);  // the look pad's drag, this frame only
  // Lets go of everything held and forgets what is still queued (focus lost, a driver reset).
  void releaseAll();

  // ---- recording: the observer is told of every injection call above as it is made, before it
  // takes effect (a call made on behalf of another, as addMouseDelta's axis deltas, is told once,
  // as the outer call). At most one observer; an empty function removes it.
  void setInjectionObserver(std::function<void(const InputInjection&)> fn) { observer_ = std::move(fn); }
  // Makes the call an injection describes.
  void inject(const InputInjection& in);

  void inputStage() override;

 private:
  friend struct TouchControls;
  friend struct Cursor;

  // A two-state control whose changes are queued; at most one change is applied per frame.
  struct Switch {
    struct Change {
      bool on;
      int wait;  // frames after the previous change was applied
    };
    bool held = false, down = false, up = false;
    std::deque<Change> queue;
    int since = 1 << 20;
    void push(bool on, int wait = 0) { queue.push_back({on, wait}); }
    void step();
    void reset();
  };
  // A value that holds until changed; changes due in the same frame collapse to the last one.
  template <class T>
  struct Level {
    struct Change {
      T value;
      int wait;
    };
    T value{};
    std::deque<Change> queue;
    int since = 1 << 20;
    void push(const T& v, int wait = 0) { queue.push_back({v, wait}); }
    void step();
    void reset() {
      value = T{};
      queue.clear();
      since = 1 << 20;
    }
  };
  struct Axis {
    bool keyDriven = false;
    std::vector<Key> negative, positive;
    Level<float> injected;
    float pendingDelta = 0;
    float value = 0;
  };
  struct Button {
    std::vector<Key> keys;
    std::vector<int> mouse;
    Switch injected;
    bool held = false, down = false, up = false;
  };
  struct Stick {
    Level<Vec2> level;
  };

  static constexpr int mouseButtonCount = 3;
  static size_t keyIndex(Key k) { return static_cast<size_t>(k); }
  const Axis* axis(std::string_view name) const;
  const Button* button(std::string_view name) const;
  Axis& axisForInjection(std::string_view name);
  Button& buttonForInjection(std::string_view name);
  Switch& touchButton(std::string_view name);
  void reportUnknown(std::string_view what, std::string_view name) const;
  static Key keyArg(std::string_view name);

  std::array<Switch, static_cast<size_t>(Key::Count)> keys_;
  std::array<Switch, mouseButtonCount> mouse_;
  Level<Vec2> mousePos_;
  std::map<std::string, Axis, std::less<>> axes_;
  std::map<std::string, Button, std::less<>> buttons_;
  std::map<std::string, Stick, std::less<>> sticks_;
  std::map<std::string, Switch, std::less<>> touchButtons_;
  Vec2 pendingLook_{0, 0};
  Vec2 look_{0, 0};
  // Cursors.
  bool cursorVisible_ = true;
  CursorLockMode cursorLock_ = CursorLockMode::None;
  Vec2 touchCursorPos_{0, 0};
  bool touchCursorVisible_ = true;
  bool touchCursorLocked_ = false;
  mutable std::set<std::string, std::less<>> reported_;

  // Recording.
  struct Nesting {
    int* depth;
    ~Nesting() { --*depth; }
  };
  template <class Fill>
  [[nodiscard]] Nesting told(InputInjection::Op op, Fill fill) {
    if (observer_ && injecting_ == 0) {
      InputInjection in;
      in.op = op;
      fill(in);
      observer_(in);
    }
    ++injecting_;
    return Nesting{&injecting_};
  }
  std::function<void(const InputInjection&)> observer_;
  int injecting_ = 0;
};

// The on-screen controls of the touch-controls package. Sticks and buttons are named by the
// content; the player-character kit uses the names below. A name nobody injected reads as
// released / centred.
struct TouchControls {
  static constexpr const char* moveStick = "Move";
  static constexpr const char* fire = "Fire";
  static constexpr const char* aim = "Aim";
  static constexpr const char* reload = "Reload";
  static constexpr const char* jump = "Jump";
  static constexpr const char* crouch = "Crouch";
  static constexpr const char* sprint = "Sprint";
  static constexpr const char* grenade = "Grenade";
  static constexpr const char* melee = "Melee";
  static constexpr const char* fireMode = "FireMode";
  static constexpr const char* flashlight = "Flashlight";
  static constexpr const char* switchWeapon = "Switch";
  static constexpr const char* use = "Use";

  static Vec2 stick(std::string_view name);  // each component in -1..1
  static bool button(std::string_view name);
  static bool buttonDown(std::string_view name);
  static bool buttonUp(std::string_view name);
  static Vec2 look();  // this frame's drag on the look pad, in look units

  // The package's own cursor (a pointer drawn over the controls).
  static Vec2 cursorPosition();
  static void setCursorPosition(const Vec2& p);
  static bool cursorVisible();
  static void setCursorVisible(bool v);
  static bool cursorLocked();
  static void setCursorLocked(bool locked);
};

// The system pointer: visible or hidden, free, locked to the window centre or confined to it.
struct Cursor {
  static bool visible();
  static void setVisible(bool v);
  static CursorLockMode lockState();
  static void setLockState(CursorLockMode m);
};

}  // namespace fl
