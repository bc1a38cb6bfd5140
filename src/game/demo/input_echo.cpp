/*
 * Polls the listed inputs every frame and logs what changed. Buttons, keys and touch buttons come
 * with their own down and up tests, while axes and sticks give just a current value, so the last
 * one is kept per name for comparison.
 */
#include "game/demo/input_echo.h"

#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace fl {

FL_REGISTER(DemoInputEcho) {
  r.field("buttons", &DemoInputEcho::buttons);
  r.field("axes", &DemoInputEcho::axes);
  r.field("keys", &DemoInputEcho::keys);
  r.field("mouseButtons", &DemoInputEcho::mouseButtons);
  r.field("touchButtons", &DemoInputEcho::touchButtons);
  r.field("sticks", &DemoInputEcho::sticks);
  r.field("look", &DemoInputEcho::look);
}

namespace {
std::string pair(const Vec2& v) { return formatFloat(v.x) + "," + formatFloat(v.y); }
}  // namespace

void DemoInputEcho::onFrame() {
  for (const std::string& b : buttons) {
    if (Input::getButtonDown(b)) Log::info(b + " down");
    if (Input::getButtonUp(b)) Log::info(b + " up");
  }
  for (const std::string& k : keys) {
    if (Input::getKeyDown(k)) Log::info("key " + k + " down");
    if (Input::getKeyUp(k)) Log::info("key " + k + " up");
  }
  for (int m : mouseButtons) {
    if (Input::getMouseButtonDown(m)) Log::info("mouse " + std::to_string(m) + " down");
    if (Input::getMouseButtonUp(m)) Log::info("mouse " + std::to_string(m) + " up");
  }
  for (const std::string& a : axes) {
    float v = Input::getAxis(a);
    // A name met for the first time starts from 0: an axis at rest logs nothing, one already at 1
    // logs at once.
    auto it = axisSeen_.try_emplace(a, 0.0f).first;
    // The comparison is exact, so an axis easing from 0 through 0.5 to 1 logs two lines.
    if (v != it->second) Log::info(a + " " + formatFloat(v));
    it->second = v;
  }
  for (const std::string& b : touchButtons) {
    if (TouchControls::buttonDown(b)) Log::info("touch " + b + " down");
    if (TouchControls::buttonUp(b)) Log::info("touch " + b + " up");
  }
  for (const std::string& s : sticks) {
    Vec2 v = TouchControls::stick(s);
    auto it = stickSeen_.try_emplace(s, Vec2(0, 0)).first;
    if (v != it->second) Log::info("stick " + s + " " + pair(v));
    it->second = v;
  }
  if (look) {
    Vec2 d = TouchControls::look();
    // A drag is logged in each frame it is not zero, even if equal to the last, and its end logs
    // nothing.
    if (d != Vec2(0, 0)) Log::info("look " + pair(d));
  }
}

}  // namespace fl
