#pragma once
// What the inspector shows, read through the reflection and nothing else: the scene trees, and
// for a component every field its class (and its base classes) registers, with its value as the
// field's codec writes it and the kind of editor it gets. Writes and calls go back through the
// reflection's setField and callMethod, so a value the scene files would refuse is refused here
// too. Nothing here draws; inspector.cpp puts it on the screen with Dear ImGui.
//
// An edit asked for while the panel is drawn is kept as a Change holding weak handles only, and
// applied after drawing; applyChange reads the handles again, so an object or component destroyed
// in between turns the change into nothing.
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
  Vec3 degrees{0};   // a rotation's Euler angles (x pitch, y yaw, z roll), each in [0, 360)
  // bool, number, string, enum, vector, rotation and colour fields take edits.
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

// Writes a field through the reflection. False with the reason when the value does not fit; the
// field then keeps the value it had.
bool writeField(Component& c, const FieldInfo& field, const Json& value, std::string& error);

// The value a rotation field is written with: the quaternion [x,y,z,w] of these Euler degrees.
Json rotationValue(const Vec3& degrees);

// The three parts of an object's local placement the inspector edits.
enum class TransformPart { Position, Rotation, Scale };
// Sets one part through the transform's own setters; rotation is Euler degrees. value is [x,y,z],
// read as the scene files read an object's placement: anything they would refuse is refused here,
// false with the reason.
bool editTransform(Transform& t, TransformPart part, const Json& value, std::string& error);

// One edit the panel asked for, kept until it is drawn.
struct Change {
  enum Kind { None, SetActive, SetField, Call, SetTransform } kind = None;
  Ref<SceneObject> object;           // every kind: the object the edit is for
  Ref<Component> component;          // SetField, Call
  const FieldInfo* field = nullptr;  // SetField
  Json value;                        // SetActive: a bool; SetField: the field's value; SetTransform: [x,y,z]
  std::string method;                // Call
  TransformPart part = TransformPart::Position;  // SetTransform
};
enum class Outcome {
  Nothing,  // no change, or its object or component is gone (or going, queued for destruction)
  Applied,
  Refused,  // the value or call was refused; the reason is in error
};
// Applies a change if its handles still lead to a live object (and component).
Outcome applyChange(const Change& change, std::string& error);

// Methods callable by name without an argument, base classes first: the inspector's buttons.
std::vector<const MethodInfo*> buttonMethods(const TypeInfo& type);

// The roots of one loaded scene by its handle (-1: the objects kept across loads), in creation
// order, without destroyed ones.
std::vector<SceneObject*> sceneRoots(const Engine& engine, int sceneHandle);

}  // namespace fl::window
