#pragma once
// The inspector (F4): the loaded scenes' object trees, and the selected object's components with
// every registered field. Bool, number, string, enum, vector, rotation (as Euler degrees) and colour
// fields can be edited, as can the object's local position, rotation and scale, and methods callable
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
  void drawTree(SceneObject& obj);
  void drawComponent(Component& c, size_t index);
  void drawField(Component& c, const FieldView& f);
  void drawValue(const Json& v, bool holdsReference, const char* label);
  void drawTransform(SceneObject& obj);
  // Euler degrees in a drag widget. While the drag is held the angles being dragged are shown, not
  // the ones read back from the rotation, which would jump where two sets of angles name the same
  // rotation (past a pitch of 90). True when they changed.
  bool dragDegrees(const std::string& key, Vec3& degrees);
  void apply();

  Ref<SceneObject> selected_;
  Change change_;
  std::string error_;
  // The text field or rotation being edited: its key (component instance and field, or the
  // transform) and the text or angles so far.
  std::string editKey_;
  std::string editText_;
  Vec3 editDegrees_{0};
  int editFrame_ = -1;  // the ImGui frame the angles were last held in
  bool pointerTaken_ = false;
};

}  // namespace fl::window
