#pragma once
// The inspector (F4): the loaded scenes' object trees, and the selected object's components with
// every registered field. Bool, number, string and enum fields can be edited, and methods callable
// by name without an argument get a button.
//
// Everything is read anew each frame through weak handles: an object destroyed while selected
// just leaves the panel empty. Drawing never changes the game; a click or an edit is kept as one
// pending change and applied after the panel is drawn, after its handles have been checked again.
#include <cstdint>
#include <string>

#include "inspector_model.h"
#include "platform/engine.h"
#include "platform/ref.h"

namespace fl::window {

class Inspector {
 public:
  // Call between ImGui::NewFrame and ImGui::Render. width/height: the window in pixels.
  void draw(Engine& engine, int width, int height);
  // The pointer was over the panel in the last draw, or one of its widgets is held.
  bool pointerTaken() const { return visible && pointerTaken_; }
  bool visible = false;

  SceneObject* selected() const { return selected_.get(); }
  void select(SceneObject* obj) { selected_ = obj; }
  // The reason the last edit was refused, or empty.
  const std::string& lastError() const { return error_; }

 private:
  struct Change {
    enum Kind { None, SetActive, SetField, Call } kind = None;
    Ref<SceneObject> object;
    Ref<Component> component;
    FieldView field;
    Json value;
    std::string method;
  };
  void drawTree(SceneObject& obj);
  void drawComponent(Component& c, size_t index);
  void drawField(Component& c, const FieldView& f);
  void drawValue(const Json& v, bool holdsReference, const char* label);
  void apply();

  Ref<SceneObject> selected_;
  Change change_;
  std::string error_;
  // The text field being edited: its key (component instance and field) and the text so far.
  std::string editKey_;
  std::string editText_;
  bool pointerTaken_ = false;
};

}  // namespace fl::window
