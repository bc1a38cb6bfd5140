/*
 * Gathers touch, button, key and axis readings into plain fields that other code can read at any
 * point of the frame. KitInputSystem calls refresh on each entry of running(), a list kept by
 * onEnable and onDisable, and readers find their state through current(). refresh overwrites all
 * channels, so nothing carries over from the frame before. When input is off or the state is
 * disabled, clear puts the same channels to rest.
 */
#include "packages/fpskit/input_state.h"

#include <algorithm>
#include <vector>

#include "packages/fpskit/player_controller.h"
#include "platform/input.h"

namespace fl {

FL_REGISTER(InputState) {
  r.field("mouseLookScale", &InputState::mouseLookScale);
  r.field("inputEnabled", &InputState::inputEnabled);
  r.field("moveX", &InputState::moveX, FieldRuntime);
  r.field("moveY", &InputState::moveY, FieldRuntime);
  r.field("lookX", &InputState::lookX, FieldRuntime);
  r.field("lookY", &InputState::lookY, FieldRuntime);
  r.field("fireHold", &InputState::fireHold, FieldRuntime);
  r.field("firePress", &InputState::firePress, FieldRuntime);
  r.field("zoomHold", &InputState::zoomHold, FieldRuntime);
  r.field("zoomPress", &InputState::zoomPress, FieldRuntime);
  r.field("reloadPress", &InputState::reloadPress, FieldRuntime);
  r.field("meleePress", &InputState::meleePress, FieldRuntime);
  r.field("fireModePress", &InputState::fireModePress, FieldRuntime);
  r.field("flashlightPress", &InputState::flashlightPress, FieldRuntime);
  r.field("grenadeHold", &InputState::grenadeHold, FieldRuntime);
  r.field("grenadePress", &InputState::grenadePress, FieldRuntime);
  r.field("jumpPress", &InputState::jumpPress, FieldRuntime);
  r.field("crouchPress", &InputState::crouchPress, FieldRuntime);
  r.field("pronePress", &InputState::pronePress, FieldRuntime);
  r.field("sprintHold", &InputState::sprintHold, FieldRuntime);
  r.field("selectNextPress", &InputState::selectNextPress, FieldRuntime);
  r.field("selectWeapon", &InputState::selectWeapon, FieldRuntime);
  r.field("gamepadUpPress", &InputState::gamepadUpPress, FieldRuntime);
  r.field("usePress", &InputState::usePress, FieldRuntime);
}

namespace {

// Every running input state, refreshed by the kit's system below. Scenes hold one, so the list
// stays tiny; it is only changed when a state is enabled or disabled.
std::vector<InputState*>& running() {
  // Built on first use, so it is ready whichever static object or script asks for it first.
  static std::vector<InputState*> list;
  return list;
}

bool touchOrKey(const char* touch, Key key) { return TouchControls::button(touch) || Input::getKey(key); }
// Either source's press counts by itself: the key going down while the touch button is already
// held still reports a press.
bool touchOrKeyDown(const char* touch, Key key) {
  return TouchControls::buttonDown(touch) || Input::getKeyDown(key);
}

// Refreshes the input states right after input is sampled, so every frame call of the frame
// reads the same answer.
class KitInputSystem : public EngineSystem {
 public:
  explicit KitInputSystem(Engine&) {}
  void frameStage(float) override {
    // refresh must not enable or disable an InputState, because changing the list would invalidate
    // this loop.
    for (InputState* s : running()) s->refresh();
  }
};
// Constructing this constant during static initialisation registers the system; no other call is
// needed.
const Engine::SystemRegistration<KitInputSystem> kitInputSystem(40);

}  // namespace

InputState* InputState::current() {
  // The player's state counts only while it is active and enabled, since a disabled one has been
  // cleared and is no longer refreshed.
  if (PlayerController* p = PlayerController::instance.get())
    if (InputState* s = p->input.get(); s && s->isActiveAndEnabled()) return s;
  // The front is the state that has been enabled longest. With none running the result is null, so
  // callers must check it.
  return running().empty() ? nullptr : running().front();
}

void InputState::onEnable() {
  auto& list = running();
  // A second entry for the same state would have it refreshed twice a frame.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void InputState::onDisable() {
  auto& list = running();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // refresh no longer reaches a state that has left the list, so a key held at this moment would
  // otherwise read as held until the state is enabled again.
  clear();
}

void InputState::clear() {
  moveX = moveY = lookX = lookY = 0;
  fireHold = firePress = zoomHold = zoomPress = reloadPress = meleePress = false;
  fireModePress = flashlightPress = grenadeHold = grenadePress = jumpPress = jumpHold = false;
  crouchPress = pronePress = sprintHold = selectNextPress = gamepadUpPress = usePress = false;
  selectWeapon = -1;
}

void InputState::refresh() {
  // Clearing rather than just returning keeps the fields from freezing at their last values.
  if (!inputEnabled || !Input::get()) {
    clear();
    return;
  }
  Vec2 stick = TouchControls::stick(TouchControls::moveStick);
  // Stick and axis add up before the clamp: 0.7 and 0.6 give 1, while 1 and -1 cancel to 0.
  moveX = std::clamp(stick.x + Input::getAxis("Horizontal"), -1.0f, 1.0f);
  moveY = std::clamp(stick.y + Input::getAxis("Vertical"), -1.0f, 1.0f);
  Vec2 look = TouchControls::look();
  // Look values are deltas, so they are not clamped, and the scale applies to the mouse alone: a
  // touch delta of 3 and a mouse delta of 1 at scale 2 give 5.
  lookX = look.x + Input::getAxis("Mouse X") * mouseLookScale;
  lookY = look.y + Input::getAxis("Mouse Y") * mouseLookScale;

  fireHold = TouchControls::button(TouchControls::fire) || Input::getButton("Fire1");
  firePress = TouchControls::buttonDown(TouchControls::fire) || Input::getButtonDown("Fire1");
  zoomHold = TouchControls::button(TouchControls::aim) || Input::getButton("Fire2");
  zoomPress = TouchControls::buttonDown(TouchControls::aim) || Input::getButtonDown("Fire2");
  reloadPress = touchOrKeyDown(TouchControls::reload, Key::R);
  meleePress = touchOrKeyDown(TouchControls::melee, Key::V);
  fireModePress = touchOrKeyDown(TouchControls::fireMode, Key::B);
  flashlightPress = touchOrKeyDown(TouchControls::flashlight, Key::F);
  grenadeHold = touchOrKey(TouchControls::grenade, Key::G);
  grenadePress = touchOrKeyDown(TouchControls::grenade, Key::G);
  jumpHold = TouchControls::button(TouchControls::jump) || Input::getButton("Jump");
  jumpPress = TouchControls::buttonDown(TouchControls::jump) || Input::getButtonDown("Jump");
  crouchPress = touchOrKeyDown(TouchControls::crouch, Key::C);
  pronePress = Input::getKeyDown(Key::Z);
  sprintHold = touchOrKey(TouchControls::sprint, Key::LeftShift);
  selectNextPress = touchOrKeyDown(TouchControls::switchWeapon, Key::Q);
  gamepadUpPress = Input::getKeyDown(Key::UpArrow);
  usePress = touchOrKeyDown(TouchControls::use, Key::E);
  // The loop below writes only on a press, so last frame's choice has to be dropped first.
  selectWeapon = -1;
  static constexpr Key digits[] = {Key::Alpha1, Key::Alpha2, Key::Alpha3, Key::Alpha4, Key::Alpha5,
                                   Key::Alpha6, Key::Alpha7, Key::Alpha8, Key::Alpha9};
  // There is no break, so the highest digit wins: 2 and 5 pressed in the same frame select 5.
  for (int i = 0; i < 9; ++i)
    if (Input::getKeyDown(digits[i])) selectWeapon = i + 1;
}

}  // namespace fl
