#pragma once
// The interface drawn with Dear ImGui: every active canvas's texts, images, buttons, toggles,
// sliders, scroll bars and text inputs, in canvas order, and the touch controls (a move stick and
// buttons) over them.
//
// The player's pointer acts through the same calls the headless driver and the tests make
// (`ui::click`, `ui::drag`, `ui::type`, `ui::endEdit`, the Input system's touch injection), so a
// hidden or disabled widget does nothing here either. A press goes to the topmost element under
// the pointer that takes touches and then up to the first parent with a widget, as a press on a
// button's icon reaches the button.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ref.h"
#include "platform/ui.h"

struct ImDrawList;

namespace fl::window {

// The name of the full-screen ImGui window the interface is drawn in.
inline constexpr const char* kInterfaceWindow = "##interface";

// Whether the pointer is over an ImGui window other than the interface (the inspector, the frame
// counters, an open drop-down list or popup): such a window takes the pointer from the game.
bool pointerOverAnotherWindow();

class Panels {
 public:
  // Call between ImGui::NewFrame and ImGui::Render. width/height: the window in pixels.
  void draw(Engine& engine, int width, int height);
  // The pointer was over the interface or the touch controls in the last draw, or a press that
  // began there is still held: the game should not take the mouse.
  bool pointerTaken() const { return pointerTaken_; }
  // A text input has the keyboard.
  bool typing() const { return typing_; }
  // The scene's on-screen play controls are drawn while their object is active (F1 switches
  // them off and on again).
  bool showTouchControls = true;
  // Another panel (the inspector) is under the pointer: a press there starts nothing here.
  bool pointerElsewhere = false;
  // How a finished press on a button or toggle reaches it (the window sends it through the run,
  // which writes it down); empty: ui::click.
  std::function<bool(SceneObject&)> press;

 private:
  struct Target {
    Ref<SceneObject> object;
    UiBox box;  // ImGui coordinates (y down)
  };
  void drawCanvasTree(ImDrawList& dl, SceneObject& obj, const Vec2& screen, float height, float scale);
  void drawInputField(InputField& field, SceneObject& obj, const UiBox& box);
  void pointerOnCanvases(const Vec2& mouse, bool pressed, bool held, bool released);
  // The play controls to show: the first active ones of the scene, unless switched off (F1).
  const OnScreenControls* shownControls(Engine& engine) const;
  bool touchControls(ImDrawList& dl, Input& input, const OnScreenControls* controls, const Vec2& mouse, bool pressed,
                     bool held, bool released, int width, int height);
  void letGoOfTouch(Input& input);

  std::vector<Target> targets_;
  Ref<SceneObject> pressed_;  // the widget a press on the canvases began on
  bool pressOnTouch_ = false;
  std::string touchHeld_;  // the touch button held down, or "stick"
  struct Edit {
    std::string text;
    bool active = false;  // the player was editing it in the last draw
    bool seen = false;
  };
  std::unordered_map<uint64_t, Edit> edits_;
  bool pointerTaken_ = false;
  bool typing_ = false;
};

}  // namespace fl::window
