/*
 * Translates between live components and what the inspector shows, without any drawing. Reading
 * goes through readField, which saves a field to JSON, classifies it and adds a text for display.
 * Writing goes through applyChange, which checks that the target still exists and then sets a
 * field, a transform part or the active flag, or calls a method. Both directions use the JSON
 * forms of the save codecs, so a value that was read can be edited and handed back.
 */
#include "inspector_model.h"

#include <cstdio>
#include <typeinfo>

namespace fl::window {

namespace {

// Compares against typeid's name, whose text depends on the compiler, so typeName must hold that
// same form and not a readable type name.
bool typeIs(const FieldInfo& f, const std::type_info& t) { return f.typeName == t.name(); }

// The order decides the kind. Declared types are tested before the JSON shape, because a Vec3 and
// a list of three numbers both arrive as arrays, and an enum's value may be a string. A null
// counts as a reference only in a field that holds references; otherwise it falls through to
// Other.
FieldKind classify(const FieldInfo& f, const Json& v) {
  if (typeIs(f, typeid(Template))) return FieldKind::Other;
  if (typeIs(f, typeid(Vec2)) || typeIs(f, typeid(Vec3)) || typeIs(f, typeid(Vec4))) return FieldKind::Vector;
  if (typeIs(f, typeid(Quat))) return FieldKind::Rotation;
  if (typeIs(f, typeid(Color))) return FieldKind::Colour;
  if (typeIs(f, typeid(std::string))) return FieldKind::String;
  if (!f.enumNames.empty()) return FieldKind::Enum;
  if (v.is_boolean()) return FieldKind::Bool;
  if (v.is_number_integer() || v.is_number_unsigned()) return FieldKind::Int;
  if (v.is_number_float()) return typeIs(f, typeid(double)) ? FieldKind::Double : FieldKind::Float;
  if (f.holdsReference && (v.is_null() || (v.is_object() && (v.contains("ref") || v.contains("handle")))))
    return FieldKind::Reference;
  if (v.is_array()) return FieldKind::List;
  if (v.is_object()) return FieldKind::Record;
  return FieldKind::Other;
}

// Six significant digits hide float noise: 0.1f widened to a double prints as "0.1".
std::string number(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", d);
  return buf;
}

std::string count(size_t n, const char* one, const char* many) {
  return n == 0 ? "empty" : std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Lists the kinds for which Inspector::drawField has an editing widget; a change to one needs the
// other to follow.
bool FieldView::editable() const {
  switch (kind) {
    case FieldKind::Bool:
    case FieldKind::Int:
    case FieldKind::Float:
    case FieldKind::Double:
    case FieldKind::String:
    case FieldKind::Enum:
    case FieldKind::Vector:
    case FieldKind::Rotation:
    case FieldKind::Colour: return true;
    default: return false;
  }
}

std::string objectPath(const SceneObject& obj) {
  std::string path;
  // Climbs from the object to its root and puts each name in front: "Hand", then "Arm/Hand", then
  // "Player/Arm/Hand".
  for (const Transform* t = &obj.transform(); t; t = t->parent()) {
    const std::string& n = t->gameObject().name;
    path = (n.empty() ? std::string("(unnamed)") : n) + (path.empty() ? "" : "/" + path);
  }
  return path;
}

std::string describe(const Json& v, bool holdsReference) {
  switch (v.type()) {
    case Json::value_t::null: return "None";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(v.get<int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
    case Json::value_t::number_float: return number(v.get<double>());
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::array: {
      // Two to four numbers are written out as a tuple: [1, 0.5, 2] gives "(1, 0.5, 2)". Five
      // numbers, or a mix with other values, give a count such as "5 items". Inspector::drawValue
      // relies on the leading bracket to recognise a tuple.
      bool numbers = v.size() >= 2 && v.size() <= 4;
      for (const Json& x : v) numbers = numbers && x.is_number();
      if (!numbers) return count(v.size(), "item", "items");
      std::string s = "(";
      for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + number(v[i].get<double>());
      return s + ")";
    }
    case Json::value_t::object: {
      // The reference forms come before the field count, which would otherwise hide them. {"ref":
      // "Yard/Gate", "component": "Door"} reads "Yard/Gate (Door)".
      if (holdsReference && v.contains("ref") && v["ref"].is_string()) {
        std::string s = v["ref"].get<std::string>();
        if (auto c = v.find("component"); c != v.end() && c->is_string()) s += " (" + c->get<std::string>() + ")";
        return s;
      }
      if (holdsReference && v.contains("handle")) return "(outside the scene)";
      return count(v.size(), "field", "fields");
    }
    default: return "?";
  }
}

FieldView readField(const Component& c, const FieldInfo& f) {
  FieldView view;
  // The view keeps a pointer to the field's description, which must therefore outlive it.
  view.info = &f;
  SaveContext ctx;
  ctx.pathOf = [](const SceneObject* o) { return o ? objectPath(*o) : std::string(); };
  view.value = f.save(c, ctx);
  view.kind = classify(f, view.value);
  if (view.kind == FieldKind::Rotation && view.value.is_array() && view.value.size() == 4) {
    const Json& q = view.value;
    // The saved array's last element goes in first, since the constructor's order differs from the
    // saved one.
    view.degrees = quatToEuler(Quat(q[3].get<float>(), q[0].get<float>(), q[1].get<float>(), q[2].get<float>()));
    view.text = describe(Json::array({view.degrees.x, view.degrees.y, view.degrees.z}), false) + " deg";
  } else if (view.kind == FieldKind::List) {
    view.text = count(view.value.size(), "item", "items");  // a list of 3 numbers is no vector
  } else {
    view.text = describe(view.value, f.holdsReference);
  }
  return view;
}

std::vector<FieldView> readFields(const Component& c) {
  std::vector<FieldView> out;
  for (const FieldInfo* f : c.type().allFields()) out.push_back(readField(c, *f));
  return out;
}

bool writeField(Component& c, const FieldInfo& field, const Json& value, std::string& error) {
  // The codecs check a whole value before storing it, so a refused write leaves the field as it was.
  return setField(c, field.name, value, &error);
}

Json rotationValue(const Vec3& degrees) {
  SaveContext none;
  // Uses the quaternion's own codec, so the result has the form a rotation field is saved in.
  return Codec<Quat>::save(eulerToQuat(degrees), none);
}

bool editTransform(Transform& t, TransformPart part, const Json& value, std::string& error) {
  const char* name = part == TransformPart::Position ? "position" : part == TransformPart::Rotation ? "rotation" : "scale";
  LoadContext ctx;
  ctx.file = "(set)";
  // The value is loaded into a local first, so a LoadError returns its message and leaves the
  // transform as it was.
  Vec3 v;
  try {
    LoadContext::Scope s(ctx, name);
    Codec<Vec3>::load(v, value, ctx);
  } catch (const LoadError& e) {
    error = e.what();
    return false;
  }
  switch (part) {
    case TransformPart::Position: t.setLocalPosition(v); break;
    case TransformPart::Rotation: t.setLocalEulerAngles(v); break;
    case TransformPart::Scale: t.setLocalScale(v); break;
  }
  return true;
}

Outcome applyChange(const Change& c, std::string& error) {
  error.clear();
  SceneObject* obj = c.object.get();
  // A change whose object is gone is dropped quietly; it is not reported as refused.
  if (c.kind == Change::None || !obj || obj->destroyed()) return Outcome::Nothing;
  Component* comp = c.component.get();
  switch (c.kind) {
    case Change::None: break;
    case Change::SetActive:
      if (!c.value.is_boolean()) break;
      obj->setActive(c.value.get<bool>());
      return Outcome::Applied;
    case Change::SetField:
      // The component must still exist and belong to the recorded object; otherwise the break
      // leads to Nothing. A refusal gets the field's name in front, so the message says what was
      // not set.
      if (!comp || comp->gameObjectPtr() != obj || !c.field) break;
      if (writeField(*comp, *c.field, c.value, error)) return Outcome::Applied;
      error = c.field->name + ": " + error;
      return Outcome::Refused;
    case Change::Call:
      if (!comp || comp->gameObjectPtr() != obj) break;
      if (callMethod(*comp, c.method)) return Outcome::Applied;
      error = c.method + ": the call was refused (see the log)";
      return Outcome::Refused;
    case Change::SetTransform:
      return editTransform(obj->transform(), c.part, c.value, error) ? Outcome::Applied : Outcome::Refused;
  }
  return Outcome::Nothing;
}

std::vector<const MethodInfo*> buttonMethods(const TypeInfo& type) {
  // Collected from the derived type up to its base and then walked backwards, so inherited methods
  // come first. The returned pointers refer into the type descriptions.
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = &type; t; t = t->base) chain.push_back(t);
  std::vector<const MethodInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const MethodInfo& m : (*it)->methods)
      if (m.arg == ArgKind::None) out.push_back(&m);
  return out;
}

std::vector<SceneObject*> sceneRoots(const Engine& engine, int sceneHandle) {
  std::vector<SceneObject*> roots;
  // Scans the engine's whole object list on each call. Destroyed objects can still be in it and
  // are skipped.
  for (SceneObject* o : engine.objects())
    if (o && !o->destroyed() && !o->transform().parent() && o->sceneHandle() == sceneHandle) roots.push_back(o);
  return roots;
}

}  // namespace fl::window
