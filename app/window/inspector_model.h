#pragma once
// What the inspector shows, read through the reflection and nothing else: the scene trees, and
// for a component every field its class (and its base classes) registers, with its value as the
// field's codec writes it and the kind of editor it gets. Writes and calls go back through the
// reflection's setField and callMethod, so a value the scene files would refuse is refused here
// too. Nothing here draws; inspector.cpp puts it on the screen with Dear ImGui.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/reflect.h"

namespace fl::window {

enum class FieldKind {
  Bool,
  Int,       // any integer, and enums without registered names
  Float,
  Double,
  String,
  Enum,      // a named enum: one of FieldInfo::enumNames
  Vector,    // Vec2, Vec3, Vec4
  Rotation,  // a quaternion, shown as Euler degrees
  Colour,
  Reference, // an object or component, or None
  List,
  Record,
  Other,     // templates, action lists and anything else: shown, not edited
};

struct FieldView {
  const FieldInfo* info = nullptr;
  FieldKind kind = FieldKind::Other;
  Json value;        // as the field's codec writes it, references as paths from the scene root
  std::string text;  // one line for the value: "None", "Canvas/Panel (Image)", "3 items", ...
  // bool, int, float, double, string and enum fields take edits.
  bool editable() const;
};

// "Canvas/Panel/Play": the names from the root down ("(unnamed)" for an empty name).
std::string objectPath(const SceneObject& obj);

// The value of one field, classified.
FieldView readField(const Component& c, const FieldInfo& f);
// Every registered field, base classes first.
std::vector<FieldView> readFields(const Component& c);

// One line for a value as a codec writes it: references as their path or "None", 2 to 4 numbers
// as "(x, y, z)", other arrays as their size, numbers and strings as themselves.
std::string describe(const Json& value, bool holdsReference);

// Writes a field through the reflection. False with the reason when the value does not fit.
bool writeField(Component& c, const FieldView& field, const Json& value, std::string& error);

// Methods callable by name without an argument, base classes first: the inspector's buttons.
std::vector<const MethodInfo*> buttonMethods(const TypeInfo& type);

// The roots of one loaded scene by its handle (-1: the objects kept across loads), in creation
// order, without destroyed ones.
std::vector<SceneObject*> sceneRoots(const Engine& engine, int sceneHandle);

}  // namespace fl::window
