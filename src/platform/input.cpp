/*
 * Queues injected key, mouse, axis, stick and touch input and turns it into per-frame state that
 * scripts poll. Injection calls append changes to a control's queue or add to a pending delta;
 * nothing becomes readable until inputStage() runs, once per frame, and applies what is due. That
 * stage steps raw keys and mouse buttons first, then derives named buttons and axes from them. The
 * static readers find the Input system of the current engine and return the stored result, or a
 * neutral value when there is none. Cursor settings bypass the queues and take effect at once.
 */
#include "platform/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/log.h"

namespace fl {

namespace {
// Input is sampled before any other system looks at the frame.
Engine::SystemRegistration<Input> registration(-100);

// Indexed by the numeric value of Key, so the order must match the enum. An entry left out at the
// end would be a null pointer, which keyFromName() would then compare against.
constexpr std::array<const char*, static_cast<size_t>(Key::Count)> keyNames{
    "none",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "space", "return", "escape", "tab", "backspace", "delete", "insert", "home", "end", "page up", "page down",
    "up", "down", "left", "right",
    "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
};

// The cast to unsigned char is required because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Lower bound for hold lengths. With a wait of 0, Level::step() would apply the value and its
// return to zero in the same frame, and no reader would see the value.
int atLeastOne(int frames) { return frames < 1 ? 1 : frames; }
}  // namespace

// Key::Count and values beyond it fall outside the table and give "none".
const char* keyName(Key k) {
  auto i = static_cast<size_t>(k);
  return i < keyNames.size() ? keyNames[i] : "none";
}

// Case is ignored and a few alternative spellings are mapped to the table's own: "PageUp" becomes
// "pageup", then "page up". Key::None is the answer for an unknown name.
Key keyFromName(std::string_view name) {
  std::string n = lowered(name);
  if (n == "enter") n = "return";
  if (n == "left control") n = "left ctrl";
  if (n == "right control") n = "right ctrl";
  if (n == "pageup") n = "page up";
  if (n == "pagedown") n = "page down";
  // Starts at 1 to skip the "none" entry, which gives Key::None through the final return anyway.
  for (size_t i = 1; i < keyNames.size(); ++i)
    if (n == keyNames[i]) return static_cast<Key>(i);
  return Key::None;
}

// ---------------------------------------------------------------------------------------------
// Queued controls

void Input::Switch::step() {
  // Edges last one frame: they are cleared here before a new change may set one of them again.
  down = up = false;
  // Counts frames since the last queue entry was taken. The cap keeps a control that is idle for a
  // long time from overflowing the counter.
  if (since < (1 << 20)) ++since;
  // An entry's wait is measured from the entry before it, not from the time it was queued. For a
  // hold of 3 frames whose press is applied in frame 1, since reaches 3 in frame 4 and the release
  // is applied there, so held reads true in frames 1, 2 and 3.
  while (!queue.empty() && since >= queue.front().wait) {
    Change c = queue.front();
    queue.pop_front();
    // Restarted even when the entry turns out to change nothing, so holding a control that is
    // already down still releases it the full number of frames later.
    since = 0;
    if (c.on == held) continue;  // no change: the next one may still be due this frame
    held = c.on;
    down = c.on;
    up = !c.on;
    break;  // one change per frame, so every press is seen
  }
}

// Drops state and queue at once, without an up edge; releaseAll() is the way to let go so that
// scripts notice. The counter is set to its cap so that the next queued change need not wait for
// it to build up.
void Input::Switch::reset() {
  held = down = up = false;
  queue.clear();
  since = 1 << 20;
}

// Unlike Switch::step(), this applies all entries that are due in the same frame, so the last one
// wins: two positions set between frames leave the second. A later entry with a wait of 1 or more
// stops the loop, because since has just gone back to 0.
template <class T>
void Input::Level<T>::step() {
  if (since < (1 << 20)) ++since;
  while (!queue.empty() && since >= queue.front().wait) {
    value = queue.front().value;
    queue.pop_front();
    since = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Set-up

Input::Input(Engine&) {
  // Negative keys come first: A or the left arrow gives -1, D or the right arrow gives +1.
  defineKeyAxis("Horizontal", {Key::A, Key::LeftArrow}, {Key::D, Key::RightArrow});
  defineKeyAxis("Vertical", {Key::S, Key::DownArrow}, {Key::W, Key::UpArrow});
  defineDeltaAxis("Mouse X");
  defineDeltaAxis("Mouse Y");
  defineDeltaAxis("Mouse ScrollWheel");
  defineButton("Fire1", {Key::LeftControl}, {0});
  defineButton("Fire2", {Key::LeftAlt}, {1});
  defineButton("Fire3", {Key::LeftShift}, {2});
  defineButton("Jump", {Key::Space});
  defineButton("Submit", {Key::Return});
  defineButton("Cancel", {Key::Escape});
}

// Defining an existing name replaces its keys but keeps its entry, including any queued injected
// value.
void Input::defineKeyAxis(std::string_view name, std::vector<Key> negative, std::vector<Key> positive) {
  Axis& a = axes_[std::string(name)];
  a.keyDriven = true;
  a.negative = std::move(negative);
  a.positive = std::move(positive);
}

// A delta axis has no keys and is not clamped, so a large mouse movement in one frame comes
// through whole.
void Input::defineDeltaAxis(std::string_view name) {
  Axis& a = axes_[std::string(name)];
  a.keyDriven = false;
  a.negative.clear();
  a.positive.clear();
}

void Input::defineButton(std::string_view name, std::vector<Key> keys, std::vector<int> mouseButtons) {
  Button& b = buttons_[std::string(name)];
  b.keys = std::move(keys);
  b.mouse.clear();
  // Numbers out of range are dropped here because inputStage() uses the stored ones as indices
  // into mouse_ without checking again.
  for (int m : mouseButtons)
    if (m >= 0 && m < mouseButtonCount) b.mouse.push_back(m);
}

// ---------------------------------------------------------------------------------------------
// The input stage

void Input::inputStage() {
  // Keys and mouse buttons must step before the named buttons and axes below, which read their
  // held state; the other way round, those would lag one frame behind.
  for (auto& k : keys_) k.step();
  for (auto& m : mouse_) m.step();
  mousePos_.step();

  for (auto& [name, b] : buttons_) {
    b.injected.step();
    bool held = b.injected.held;
    for (Key k : b.keys) held = held || keys_[keyIndex(k)].held;
    for (int m : b.mouse) held = held || mouse_[static_cast<size_t>(m)].held;
    // Edges come from the merged state, not from the single sources. If left ctrl already holds
    // "Fire1" and mouse button 0 is pressed too, there is no second down, and up comes when the
    // last source is released.
    b.down = held && !b.held;
    b.up = !held && b.held;
    b.held = held;
  }

  for (auto& [name, a] : axes_) {
    a.injected.step();
    // The injected value stays until another one replaces it, while the pending delta counts for
    // this frame alone and is cleared at once.
    float v = a.injected.value + a.pendingDelta;
    a.pendingDelta = 0;
    if (a.keyDriven) {
      // The break makes each side count once however many of its keys are held: D with the right
      // arrow gives 1, and D with A gives 0.
      for (Key k : a.positive)
        if (keys_[keyIndex(k)].held) {
          v += 1;
          break;
        }
      for (Key k : a.negative)
        if (keys_[keyIndex(k)].held) {
          v -= 1;
          break;
        }
      // Keys add to the injected value, so 0.5 injected with D held makes 1.5 and is cut to 1.
      v = std::clamp(v, -1.0f, 1.0f);
    }
    // Checked after the clamp because std::clamp passes NaN through unchanged.
    a.value = std::isfinite(v) ? v : 0.0f;
  }

  for (auto& [name, s] : sticks_) s.level.step();
  for (auto& [name, b] : touchButtons_) b.step();
  // Look movement added since the last stage is readable for one frame, then falls back to zero
  // unless more arrives.
  look_ = pendingLook_;
  pendingLook_ = {0, 0};
}

// ---------------------------------------------------------------------------------------------
// Injection

void Input::pressKey(Key k) {
  // The injection calls hand told() their arguments as given, before any limiting or filtering.
  // Passing such a record to inject() repeats the same call and so the same limiting.
  auto n = told(InputInjection::Op::PressKey, [&](InputInjection& x) { x.key = k; });
  if (k != Key::None && k != Key::Count) keys_[keyIndex(k)].push(true);
}
void Input::releaseKey(Key k) {
  auto n = told(InputInjection::Op::ReleaseKey, [&](InputInjection& x) { x.key = k; });
  if (k != Key::None && k != Key::Count) keys_[keyIndex(k)].push(false);
}
// Queues a press and a release that waits for the given number of frames, at least 1. Holds queued
// back to back run one after the other, since each wait starts at the entry before it.
void Input::holdKey(Key k, int frames) {
  auto n = told(InputInjection::Op::HoldKey, [&](InputInjection& x) {
    x.key = k;
    x.frames = frames;
  });
  if (k == Key::None || k == Key::Count) return;
  keys_[keyIndex(k)].push(true);
  keys_[keyIndex(k)].push(false, atLeastOne(frames));
}

// Creates a missing button, so injecting a name also makes it known to getButton() and its
// siblings, which then no longer report it.
Input::Button& Input::buttonForInjection(std::string_view name) {
  auto it = buttons_.find(name);
  if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Button{}).first;
  return it->second;
}
void Input::pressButton(std::string_view name) {
  auto n = told(InputInjection::Op::PressButton, [&](InputInjection& x) { x.name = name; });
  buttonForInjection(name).injected.push(true);
}
void Input::releaseButton(std::string_view name) {
  auto n = told(InputInjection::Op::ReleaseButton, [&](InputInjection& x) { x.name = name; });
  buttonForInjection(name).injected.push(false);
}
void Input::holdButton(std::string_view name, int frames) {
  auto n = told(InputInjection::Op::HoldButton, [&](InputInjection& x) {
    x.name = name;
    x.frames = frames;
  });
  Switch& s = buttonForInjection(name).injected;
  s.push(true);
  s.push(false, atLeastOne(frames));
}

// Mouse button numbers out of range are passed to told() but change no state.
void Input::pressMouseButton(int b) {
  auto n = told(InputInjection::Op::PressMouseButton, [&](InputInjection& x) { x.mouseButton = b; });
  if (b >= 0 && b < mouseButtonCount) mouse_[static_cast<size_t>(b)].push(true);
}
void Input::releaseMouseButton(int b) {
  auto n = told(InputInjection::Op::ReleaseMouseButton, [&](InputInjection& x) { x.mouseButton = b; });
  if (b >= 0 && b < mouseButtonCount) mouse_[static_cast<size_t>(b)].push(false);
}
void Input::holdMouseButton(int b, int frames) {
  auto n = told(InputInjection::Op::HoldMouseButton, [&](InputInjection& x) {
    x.mouseButton = b;
    x.frames = frames;
  });
  if (b < 0 || b >= mouseButtonCount) return;
  mouse_[static_cast<size_t>(b)].push(true);
  mouse_[static_cast<size_t>(b)].push(false, atLeastOne(frames));
}
void Input::setMousePosition(const Vec2& p) {
  auto n = told(InputInjection::Op::MousePosition, [&](InputInjection& x) { x.vec = p; });
  mousePos_.push(p);
}

// As with buttons, an axis that was not defined is created by its first injection.
Input::Axis& Input::axisForInjection(std::string_view name) {
  auto it = axes_.find(name);
  if (it == axes_.end()) it = axes_.emplace(std::string(name), Axis{}).first;
  return it->second;
}
void Input::setAxis(std::string_view name, float value) {
  auto n = told(InputInjection::Op::SetAxis, [&](InputInjection& x) {
    x.name = name;
    x.value = value;
  }); axisForInjection(name).injected.push(value); }
// Sets the value and queues a return to zero. A hold of 2 frames applied in frame 1 reads as the
// value in frames 1 and 2 and as zero from frame 3, apart from what keys or deltas add.
void Input::holdAxis(std::string_view name, float value, int frames) {
  auto n = told(InputInjection::Op::HoldAxis, [&](InputInjection& x) {
    x.name = name;
    x.value = value;
    x.frames = frames;
  });
  Level<float>& l = axisForInjection(name).injected;
  l.push(value);
  l.push(0.0f, atLeastOne(frames));
}
void Input::addAxisDelta(std::string_view name, float delta) {
  auto n = told(InputInjection::Op::AxisDelta, [&](InputInjection& x) {
    x.name = name;
    x.value = delta;
  });
  // Deltas arriving between two frames add up: 3 and then 4 read as 7 in the next frame. A value
  // that is not finite is dropped here, as it would spoil the whole sum.
  if (std::isfinite(delta)) axisForInjection(name).pendingDelta += delta;
}
// Split over the two mouse axes, so a bad x does not stop a good y from being added.
void Input::addMouseDelta(const Vec2& d) {
  auto n = told(InputInjection::Op::MouseDelta, [&](InputInjection& x) { x.vec = d; });
  addAxisDelta("Mouse X", d.x);
  addAxisDelta("Mouse Y", d.y);
}
void Input::addScroll(float d) {
  auto n = told(InputInjection::Op::Scroll, [&](InputInjection& x) { x.value = d; });
  addAxisDelta("Mouse ScrollWheel", d);
}

namespace {
// Limits each component by itself, so (2, 0.5) becomes (1, 0.5) and a full diagonal (1, 1) stays
// longer than 1. If either component is not finite, the stick is centred.
Vec2 clampStick(const Vec2& v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return {0, 0};
  return {std::clamp(v.x, -1.0f, 1.0f), std::clamp(v.y, -1.0f, 1.0f)};
}
}  // namespace

void Input::setStick(std::string_view name, const Vec2& v) {
  auto n = told(InputInjection::Op::SetStick, [&](InputInjection& x) {
    x.name = name;
    x.vec = v;
  });
  auto it = sticks_.find(name);
  if (it == sticks_.end()) it = sticks_.emplace(std::string(name), Stick{}).first;
  it->second.level.push(clampStick(v));
}
void Input::holdStick(std::string_view name, const Vec2& v, int frames) {
  auto n = told(InputInjection::Op::HoldStick, [&](InputInjection& x) {
    x.name = name;
    x.vec = v;
    x.frames = frames;
  });
  setStick(name, v);
  // The lookup cannot fail, because setStick() has just created the entry if it was missing.
  sticks_.find(name)->second.level.push(Vec2{0, 0}, atLeastOne(frames));
}

Input::Switch& Input::touchButton(std::string_view name) {
  auto it = touchButtons_.find(name);
  if (it == touchButtons_.end()) it = touchButtons_.emplace(std::string(name), Switch{}).first;
  return it->second;
}
void Input::pressTouchButton(std::string_view name) {
  auto n = told(InputInjection::Op::PressTouchButton, [&](InputInjection& x) { x.name = name; });
  touchButton(name).push(true);
}
void Input::releaseTouchButton(std::string_view name) {
  auto n = told(InputInjection::Op::ReleaseTouchButton, [&](InputInjection& x) { x.name = name; });
  touchButton(name).push(false);
}
void Input::holdTouchButton(std::string_view name, int frames) {
  auto n = told(InputInjection::Op::HoldTouchButton, [&](InputInjection& x) {
    x.name = name;
    x.frames = frames;
  });
  Switch& s = touchButton(name);
  s.push(true);
  s.push(false, atLeastOne(frames));
}
void Input::addLook(const Vec2& d) {
  auto n = told(InputInjection::Op::Look, [&](InputInjection& x) { x.vec = d; });
  // Unlike addMouseDelta(), one component that is not finite discards the whole movement.
  if (std::isfinite(d.x) && std::isfinite(d.y)) pendingLook_ += d;
}

// Lets go of keys, buttons, axes, sticks and touch buttons at the next input stage and forgets
// movement still pending. The mouse position and the cursor settings stay as they are.
void Input::releaseAll() {
  auto n = told(InputInjection::Op::ReleaseAll, [](InputInjection&) {});
  // Held controls go up through the queue, so scripts still see one frame of "up" for each.
  auto letGo = [](Switch& s) {
    // Emptied first, so that presses still waiting never happen and the release is not held back
    // behind older entries.
    s.queue.clear();
    if (s.held) s.push(false);
  };
  for (auto& k : keys_) letGo(k);
  for (auto& m : mouse_) letGo(m);
  for (auto& [n, b] : buttons_) letGo(b.injected);
  for (auto& [n, b] : touchButtons_) letGo(b);
  for (auto& [n, a] : axes_) {
    a.injected.queue.clear();
    a.injected.push(0.0f);
    a.pendingDelta = 0;
  }
  for (auto& [n, s] : sticks_) {
    s.level.queue.clear();
    s.level.push(Vec2{0, 0});
  }
  pendingLook_ = {0, 0};
}

// Replays one record through the public call it names, so a replayed input takes the same path as
// a direct one. An op that matches no case does nothing.
void Input::inject(const InputInjection& in) {
  using Op = InputInjection::Op;
  switch (in.op) {
    case Op::PressKey: pressKey(in.key); break;
    case Op::ReleaseKey: releaseKey(in.key); break;
    case Op::HoldKey: holdKey(in.key, in.frames); break;
    case Op::PressButton: pressButton(in.name); break;
    case Op::ReleaseButton: releaseButton(in.name); break;
    case Op::HoldButton: holdButton(in.name, in.frames); break;
    case Op::PressMouseButton: pressMouseButton(in.mouseButton); break;
    case Op::ReleaseMouseButton: releaseMouseButton(in.mouseButton); break;
    case Op::HoldMouseButton: holdMouseButton(in.mouseButton, in.frames); break;
    case Op::MousePosition: setMousePosition(in.vec); break;
    case Op::SetAxis: setAxis(in.name, in.value); break;
    case Op::HoldAxis: holdAxis(in.name, in.value, in.frames); break;
    case Op::AxisDelta: addAxisDelta(in.name, in.value); break;
    case Op::MouseDelta: addMouseDelta(in.vec); break;
    case Op::Scroll: addScroll(in.value); break;
    case Op::SetStick: setStick(in.name, in.vec); break;
    case Op::HoldStick: holdStick(in.name, in.vec, in.frames); break;
    case Op::PressTouchButton: pressTouchButton(in.name); break;
    case Op::ReleaseTouchButton: releaseTouchButton(in.name); break;
    case Op::HoldTouchButton: holdTouchButton(in.name, in.frames); break;
    case Op::Look: addLook(in.vec); break;
    case Op::ReleaseAll: releaseAll(); break;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

Input* Input::get() {
  Engine* e = Engine::currentOrNull();
  return e ? e->system<Input>() : nullptr;
}

// Logs each pair of kind and name once per Input, since scripts may ask for the same name every
// frame. The kind is part of the key, so an axis and a button sharing a name are reported
// separately.
void Input::reportUnknown(std::string_view what, std::string_view name) const {
  std::string key = std::string(what) + ":" + std::string(name);
  if (reported_.insert(key).second) Log::error(std::string(what) + " \"" + std::string(name) + "\" is not set up");
}

const Input::Axis* Input::axis(std::string_view name) const {
  auto it = axes_.find(name);
  if (it == axes_.end()) {
    reportUnknown("Input axis", name);
    return nullptr;
  }
  return &it->second;
}

const Input::Button* Input::button(std::string_view name) const {
  auto it = buttons_.find(name);
  if (it == buttons_.end()) {
    reportUnknown("Input button", name);
    return nullptr;
  }
  return &it->second;
}

// Reports through get() because it is static; without an engine an unknown name quietly gives
// Key::None.
Key Input::keyArg(std::string_view name) {
  Key k = keyFromName(name);
  if (k == Key::None)
    if (Input* in = get()) in->reportUnknown("Key", name);
  return k;
}

float Input::getAxis(std::string_view name) {
  Input* in = get();
  const Axis* a = in ? in->axis(name) : nullptr;
  return a ? a->value : 0.0f;
}
bool Input::getButton(std::string_view name) {
  Input* in = get();
  const Button* b = in ? in->button(name) : nullptr;
  return b && b->held;
}
// True from one input stage to the next. Fixed steps run before the input stage of a frame, so
// onPhysicsStep sees the edge of the previous frame: twice if two steps run, not at all if none
// does. Scripts that must not miss a press should read it in onFrame.
bool Input::getButtonDown(std::string_view name) {
  Input* in = get();
  const Button* b = in ? in->button(name) : nullptr;
  return b && b->down;
}
bool Input::getButtonUp(std::string_view name) {
  Input* in = get();
  const Button* b = in ? in->button(name) : nullptr;
  return b && b->up;
}

// None and Count are no real keys and are refused before indexing, which also makes an unknown
// name read as not held.
bool Input::getKey(Key k) {
  Input* in = get();
  return in && k != Key::None && k != Key::Count && in->keys_[keyIndex(k)].held;
}
bool Input::getKeyDown(Key k) {
  Input* in = get();
  return in && k != Key::None && k != Key::Count && in->keys_[keyIndex(k)].down;
}
bool Input::getKeyUp(Key k) {
  Input* in = get();
  return in && k != Key::None && k != Key::Count && in->keys_[keyIndex(k)].up;
}
bool Input::getKey(std::string_view name) { return getKey(keyArg(name)); }
bool Input::getKeyDown(std::string_view name) { return getKeyDown(keyArg(name)); }
bool Input::getKeyUp(std::string_view name) { return getKeyUp(keyArg(name)); }

bool Input::getMouseButton(int b) {
  Input* in = get();
  return in && b >= 0 && b < mouseButtonCount && in->mouse_[static_cast<size_t>(b)].held;
}
bool Input::getMouseButtonDown(int b) {
  Input* in = get();
  return in && b >= 0 && b < mouseButtonCount && in->mouse_[static_cast<size_t>(b)].down;
}
bool Input::getMouseButtonUp(int b) {
  Input* in = get();
  return in && b >= 0 && b < mouseButtonCount && in->mouse_[static_cast<size_t>(b)].up;
}
Vec2 Input::mousePosition() {
  Input* in = get();
  return in ? in->mousePos_.value : Vec2{0, 0};
}

// Looks at raw keys and mouse buttons; named buttons injected directly, touch buttons and sticks
// do not count.
bool Input::anyKey() {
  Input* in = get();
  if (!in) return false;
  for (auto& k : in->keys_)
    if (k.held) return true;
  for (auto& m : in->mouse_)
    if (m.held) return true;
  return false;
}
bool Input::anyKeyDown() {
  Input* in = get();
  if (!in) return false;
  for (auto& k : in->keys_)
    if (k.down) return true;
  for (auto& m : in->mouse_)
    if (m.down) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Touch controls and cursors

Vec2 TouchControls::stick(std::string_view name) {
  Input* in = Input::get();
  if (!in) return {0, 0};
  auto it = in->sticks_.find(name);
  return it == in->sticks_.end() ? Vec2{0, 0} : it->second.level.value;
}
bool TouchControls::button(std::string_view name) {
  Input* in = Input::get();
  if (!in) return false;
  auto it = in->touchButtons_.find(name);
  return it != in->touchButtons_.end() && it->second.held;
}
bool TouchControls::buttonDown(std::string_view name) {
  Input* in = Input::get();
  if (!in) return false;
  auto it = in->touchButtons_.find(name);
  return it != in->touchButtons_.end() && it->second.down;
}
bool TouchControls::buttonUp(std::string_view name) {
  Input* in = Input::get();
  if (!in) return false;
  auto it = in->touchButtons_.find(name);
  return it != in->touchButtons_.end() && it->second.up;
}
Vec2 TouchControls::look() {
  Input* in = Input::get();
  return in ? in->look_ : Vec2{0, 0};
}

// The touch cursor has its own position, visibility and lock, kept apart from those of Cursor
// below, so setting one does not change the other.
Vec2 TouchControls::cursorPosition() {
  Input* in = Input::get();
  return in ? in->touchCursorPos_ : Vec2{0, 0};
}
void TouchControls::setCursorPosition(const Vec2& p) {
  if (Input* in = Input::get()) in->touchCursorPos_ = p;
}
bool TouchControls::cursorVisible() {
  Input* in = Input::get();
  return in ? in->touchCursorVisible_ : true;
}
void TouchControls::setCursorVisible(bool v) {
  if (Input* in = Input::get()) in->touchCursorVisible_ = v;
}
bool TouchControls::cursorLocked() {
  Input* in = Input::get();
  return in && in->touchCursorLocked_;
}
void TouchControls::setCursorLocked(bool locked) {
  if (Input* in = Input::get()) in->touchCursorLocked_ = locked;
}

// Without an engine the cursor counts as visible and unlocked, and the setters have no effect.
bool Cursor::visible() {
  Input* in = Input::get();
  return in ? in->cursorVisible_ : true;
}
void Cursor::setVisible(bool v) {
  if (Input* in = Input::get()) in->cursorVisible_ = v;
}
CursorLockMode Cursor::lockState() {
  Input* in = Input::get();
  return in ? in->cursorLock_ : CursorLockMode::None;
}
void Cursor::setLockState(CursorLockMode m) {
  if (Input* in = Input::get()) in->cursorLock_ = m;
}

}  // namespace fl
