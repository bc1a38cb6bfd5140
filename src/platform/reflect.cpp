/*
 * Turns JSON into object state and back, and calls methods by name, using the type records that
 * registration blocks add to one name map. A load walks the JSON with a LoadContext whose Scopes
 * track the current path, so a LoadError can say where it failed. References are only checked for
 * form during that walk; they are queued as fixups, and resolve() must run once the objects exist
 * and before the context or the loaded fields go away. Saving runs the same codecs the other way,
 * and action lists use the method lookup both to validate bindings and to fire them.
 */
#include "platform/reflect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/engine.h"
#include "platform/log.h"

namespace fl {

// The base class is initialised before the members, so what() is built from the three strings
// while they are still whole; only then are they moved into the fields.
LoadError::LoadError(std::string f, std::string p, std::string m)
    : std::runtime_error(f + ": " + p + ": " + m), file(std::move(f)), path(std::move(p)), message(std::move(m)) {}

Json parseDocument(const std::string& file, std::string_view text) {
  Json doc;
  JsonTextFault fault;
  if (!parseJsonText(text, kMaxDocumentDepth, doc, fault)) throw LoadError(file, fault.where, fault.what);
  return doc;
}

namespace {
// A key holding a slash would otherwise look like two levels of the path. Working one character at
// a time keeps the escapes from being escaped again: a/b~c becomes a~1b~0c.
std::string escapePointer(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Words a found value for the end of an error message. Strings are cut after 40 bytes and
// containers are only named or counted, so a large value does not flood the message.
std::string describe(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return j.get<bool>() ? "true" : "false";
    case Json::value_t::string: {
      std::string s = j.get<std::string>();
      if (s.size() > 40) s = s.substr(0, 40) + "...";
      return "the string \"" + s + "\"";
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "the number " + j.dump();
    case Json::value_t::array: return "an array of " + std::to_string(j.size());
    case Json::value_t::object: return "an object";
    default: return "an unreadable value";
  }
}
}  // namespace

// Remembers the path length before adding its own step, which is all the destructor needs to undo
// it. Scopes must therefore end in reverse order of creation, as nested locals do.
LoadContext::Scope::Scope(LoadContext& c, std::string_view key) : ctx(c), oldSize(c.path_.size()) {
  c.path_ += '/';
  c.path_ += escapePointer(key);
}
LoadContext::Scope::Scope(LoadContext& c, size_t index) : ctx(c), oldSize(c.path_.size()) {
  c.path_ += '/';
  c.path_ += std::to_string(index);
}
// Also runs while a LoadError unwinds; the error took its own copy of the path when it was thrown,
// so cutting the path here does not change the message.
LoadContext::Scope::~Scope() { ctx.path_.resize(oldSize); }

void LoadContext::fail(std::string_view expected) const {
  throw LoadError(file, path(), "expected " + std::string(expected));
}
void LoadContext::failFound(std::string_view expected, const Json& found) const {
  throw LoadError(file, path(), "expected " + std::string(expected) + ", found " + describe(found));
}

// The list is moved out before it is run, so a fixup that queues another one does not disturb the
// loop; the new one waits for the next resolve(). Each fixup runs under the path recorded when it
// was queued, since the Scopes of that moment are gone.
void LoadContext::resolve() {
  auto list = std::move(fixups_);
  fixups_.clear();
  for (auto& f : list) {
    std::string saved = std::move(path_);
    path_ = f.path;
    f.fn();
    path_ = std::move(saved);
  }
}

// ---------------------------------------------------------------------------------------------
// Types

namespace {
// A function-local static, because registration blocks in other source files run during static
// initialisation in no fixed order, and the map must exist for whichever comes first. The
// transparent std::less<> lets find() take a string_view without building a string.
std::map<std::string, const TypeInfo*, std::less<>>& typeMap() {
  static std::map<std::string, const TypeInfo*, std::less<>> m;
  return m;
}
}  // namespace

const TypeInfo* Types::find(std::string_view name) {
  auto& m = typeMap();
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}
// The map keeps the bare pointer, so the record must outlive every lookup. A second type with the
// same name replaces the first.
void Types::add(const TypeInfo* t) { typeMap()[t->name] = t; }
// Sorted by name, as the map is, and so independent of registration order.
std::vector<const TypeInfo*> Types::all() {
  std::vector<const TypeInfo*> v;
  for (auto& [k, t] : typeMap()) v.push_back(t);
  return v;
}

// Walks from this class towards the root, so a field in a derived class hides one of the same name
// in a base.
const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}
const MethodInfo* TypeInfo::method(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& m : t->methods)
      if (m.name == n) return &m;
  return nullptr;
}
// Compares addresses, not names, so it relies on each class having a single TypeInfo. A type
// counts as being itself.
bool TypeInfo::isA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}
// The chain is collected from derived to base and then read backwards. A name declared in both a
// base and a derived class appears twice here, while field() finds only the derived one. The
// pointers aim into the fields vectors, which must not grow while they are in use.
std::vector<const FieldInfo*> TypeInfo::allFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& f : (*it)->fields) out.push_back(&f);
  return out;
}
const Component* TypeInfo::prototype() const {
  if (!prototypeMade_) {
    // Set before create() runs, so a constructor that asks for its own prototype gets null instead
    // of recursing without end. It also remembers that an abstract class has none.
    prototypeMade_ = true;
    if (create) prototype_ = create();
  }
  return prototype_.get();
}

// Returns the first match in component order; a component of a derived type matches too.
Component* findComponentOfType(const SceneObject& obj, const TypeInfo& type) {
  for (const auto& c : obj.components())
    if (c->type().isA(type)) return c.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Calls and fields by name

const char* argKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::Int: return "an int";
    case ArgKind::Float: return "a float";
    case ArgKind::String: return "a string";
    case ArgKind::Bool: return "a bool";
  }
  return "?";
}

bool Arg::fromJson(const Json& j, Arg& out) {
  if (j.is_null()) out = Arg::none();
  else if (j.is_boolean()) out = Arg::ofBool(j.get<bool>());
  else if (j.is_number_integer() || j.is_number_unsigned()) {
    auto v = j.get<int64_t>();
    // Range check before narrowing to int: 3000000000 is above INT32_MAX, so it returns false and
    // leaves out untouched.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = Arg::ofInt(static_cast<int>(v));
  } else if (j.is_number_float()) out = Arg::ofFloat(j.get<float>());
  else if (j.is_string()) out = Arg::ofString(j.get<std::string>());
  else return false;
  return true;
}

namespace {
// Widening goes one way: an int fits a float method, but a float does not fit an int one, nor a
// bool a number. A missing argument does not fit a method that takes one.
bool argFits(ArgKind want, const Arg& a) {
  if (want == a.kind) return true;
  if (want == ArgKind::Float && a.kind == ArgKind::Int) return true;
  // A method without an argument may be called with one from scene data (it is ignored), as
  // button bindings often carry a leftover value.
  if (want == ArgKind::None) return true;
  return false;
}
}  // namespace

// The kind check has to come before the call, because the registered wrapper reads the Arg member
// for its own parameter type without looking at the kind, except to tell int from float.
bool callMethod(Object& obj, std::string_view method, const Arg& arg) {
  auto* c = dynamic_cast<Component*>(&obj);
  if (!c) return false;
  const MethodInfo* m = c->type().method(method);
  if (!m) {
    Log::error("no method " + std::string(method) + " on " + c->type().name);
    return false;
  }
  if (!argFits(m->arg, arg)) {
    Log::error(c->type().name + "." + std::string(method) + " takes " + argKindName(m->arg) + ", given " +
               argKindName(arg.kind));
    return false;
  }
  m->call(obj, arg);
  return true;
}

bool getField(const Object& obj, std::string_view field, Json& out) {
  auto* c = dynamic_cast<const Component*>(&obj);
  if (!c) return false;
  const FieldInfo* f = c->type().field(field);
  if (!f) return false;
  SaveContext s;
  // There is no saved tree here to make a path from, so a reference reads as the bare name of its
  // target, and an empty one as null.
  s.pathOf = [](const SceneObject* o) { return o ? o->name : std::string(); };
  out = f->save(obj, s);
  return true;
}

bool setField(Object& obj, std::string_view field, const Json& value, std::string* error) {
  auto* c = dynamic_cast<Component*>(&obj);
  if (!c) return false;
  const FieldInfo* f = c->type().field(field);
  if (!f) {
    if (error) *error = "no field " + std::string(field) + " on " + c->type().name;
    return false;
  }
  // A one-field load: the context lives only for this call, so the references must be resolved
  // before it ends. Paths are looked up in the running engine rather than in a file.
  LoadContext ctx;
  ctx.file = "(set)";
  ctx.findPath = [](std::string_view path) { return Engine::current().find(path); };
  ctx.findTemplate = [](std::string_view name) { return Engine::current().scenes().templates().find(name); };
  try {
    // Makes a failure name the field, as in "(set): /levelTime: expected ...".
    LoadContext::Scope s(ctx, field);
    f->load(obj, value, ctx);
    ctx.resolve();
  } catch (const LoadError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Codecs with bodies

namespace detail {
// Completes the "expected ..." sentence of LoadContext::fail. For keys a and b and a found c it
// gives: one of the keys "a", "b" (no key "c").
std::string unknownKeyMessage(const std::vector<std::string_view>& keys, const std::string& found) {
  std::string list;
  for (std::string_view k : keys) {
    if (!list.empty()) list += ", ";
    list += '"';
    list += k;
    list += '"';
  }
  return "one of the keys " + list + " (no key \"" + found + "\")";
}
}  // namespace detail

// Numbers go through the int and float codecs, so those decide what is accepted and how a refusal
// reads. Null falls through to fromJson and gives an argument of kind None.
void Codec<Arg>::load(Arg& v, const Json& j, LoadContext& ctx) {
  if (j.is_number_integer() || j.is_number_unsigned()) {
    int i = 0;
    Codec<int>::load(i, j, ctx);
    v = Arg::ofInt(i);
    return;
  }
  if (j.is_number_float()) {
    float f = 0;
    Codec<float>::load(f, j, ctx);
    v = Arg::ofFloat(f);
    return;
  }
  if (j.is_structured() || !Arg::fromJson(j, v)) ctx.failFound("an argument that is a number, a string or a boolean", j);
}

// None is written as null, which load turns back into None, so an empty argument survives a round
// trip.
Json Codec<Arg>::save(const Arg& v, const SaveContext&) {
  switch (v.kind) {
    case ArgKind::None: return nullptr;
    case ArgKind::Int: return v.i;
    case ArgKind::Float: return v.f;
    case ArgKind::String: return v.s;
    case ArgKind::Bool: return v.b;
  }
  return nullptr;
}

// The array length picks the form: three numbers are Euler angles, four a quaternion.
void Codec<Quat>::load(Quat& q, const Json& j, LoadContext& ctx) {
  if (j.is_array() && j.size() == 3) {
    Vec3 e;
    detail::loadFloats<3>(&e.x, j, ctx, "Euler angles [x,y,z] or a quaternion [x,y,z,w]");
    q = eulerToQuat(e);
    return;
  }
  if (j.is_array() && j.size() == 4) {
    float v[4];
    detail::loadFloats<4>(v, j, ctx, "a quaternion [x,y,z,w]");
    // Files put w last while the glm constructor takes it first, hence v[3] in front.
    Quat r(v[3], v[0], v[1], v[2]);
    float len = glm::length(r);
    // Written as a negated "greater than" so that a NaN length is refused along with one too short
    // to divide by. Other lengths are normalised: [0,0,0,2] has length 2 and becomes [0,0,0,1].
    if (!(len > 1e-6f)) ctx.fail("a non-zero quaternion");
    q = r / len;
    return;
  }
  ctx.failFound("Euler angles [x,y,z] or a quaternion [x,y,z,w]", j);
}

void Codec<Color>::load(Color& c, const Json& j, LoadContext& ctx) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    // Reads two hex digits starting at i as a fraction of 255. In "#ff8000", hex(1) is 15*16+15 =
    // 255, giving 1.0, and hex(3) is 8*16+0 = 128, giving about 0.502.
    auto hex = [&](size_t i) -> float {
      auto digit = [&](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        ctx.failFound("a colour \"#rrggbb\" or \"#rrggbbaa\"", j);
      };
      return static_cast<float>(digit(s[i]) * 16 + digit(s[i + 1])) / 255.0f;
    };
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      // Built apart from c, so a bad digit throws before the target colour changes. Without the
      // last two digits alpha is 1.
      Color read{hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
      c = read;
      return;
    }
    ctx.failFound("a colour \"#rrggbb\" or \"#rrggbbaa\"", j);
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // Alpha starts at 1, so a three-number colour is opaque.
    float v[4] = {0, 0, 0, 1};
    if (j.size() == 3) detail::loadFloats<3>(v, j, ctx, "a colour [r,g,b,a]");
    else detail::loadFloats<4>(v, j, ctx, "a colour [r,g,b,a]");
    c = Color{v[0], v[1], v[2], v[3]};
    return;
  }
  ctx.failFound("a colour [r,g,b(,a)] or \"#rrggbb\"", j);
}

// Unlike object references, a template is looked up at once rather than through a fixup, so
// findTemplate must already know it when the field is read.
void Codec<Template>::load(Template& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = Template();
    return;
  }
  if (!j.is_string()) ctx.failFound("a template name", j);
  std::string name = j.get<std::string>();
  const Template* t = ctx.findTemplate ? ctx.findTemplate(name) : nullptr;
  if (!t) ctx.fail("the name of a template in content/templates (no template \"" + name + "\")");
  v = *t;
}

namespace detail {

// Accepts null, a path string, a {"ref", "component"} object or, when allowed, a handle. Null and
// handles are assigned on the spot; paths wait for resolve(), since the target may come later in
// the file. assign returns false when the object lacks what the field needs.
void loadReference(const Json& j, LoadContext& ctx, const TypeInfo* componentType, const char* expectedKind,
                   std::function<bool(SceneObject*)> assign) {
  if (j.is_null()) {
    assign(nullptr);
    return;
  }
  std::string path;
  std::string typeName;
  if (j.is_string()) {
    path = j.get<std::string>();
  } else if (j.is_object()) {
    if (j.contains("handle") && ctx.allowHandles) {
      const Json& h = j["handle"];
      if (!h.is_array() || h.size() != 2 || !h[0].is_number_unsigned() || !h[1].is_number_unsigned())
        ctx.failFound("a handle [index, generation]", h);
      uint64_t idx = h[0].get<uint64_t>(), gen = h[1].get<uint64_t>();
      SceneObject* target = nullptr;
      auto& slots = fl::detail::handleTable.slots;
      // Index and generation must both match the slot. A handle to a destroyed object therefore
      // loads as an empty reference instead of failing or picking up the slot's next owner.
      if (idx < slots.size() && slots[idx].gen == gen) target = dynamic_cast<SceneObject*>(slots[idx].ptr);
      assign(target);
      return;
    }
    auto it = j.find("ref");
    if (it == j.end() || !it->is_string()) ctx.failFound(std::string("a reference {\"ref\": \"path\"} to ") + expectedKind, j);
    path = it->get<std::string>();
    auto ct = j.find("component");
    if (ct != j.end()) {
      if (!ct->is_string()) ctx.failFound("a component type name", *ct);
      typeName = ct->get<std::string>();
    }
    for (auto k = j.begin(); k != j.end(); ++k)
      if (k.key() != "ref" && k.key() != "component") ctx.fail("only \"ref\" and \"component\" in a reference (found \"" + k.key() + "\")");
  } else {
    ctx.failFound(std::string("a reference to ") + expectedKind, j);
  }
  const TypeInfo* wanted = componentType;
  if (!typeName.empty()) {
    const TypeInfo* t = Types::find(typeName);
    if (!t) ctx.fail("a registered component type (no type \"" + typeName + "\")");
    // A named type may only narrow what the field takes: it must be the field's component type or
    // derive from it. From here on the object must carry that narrower type.
    if (componentType && !t->isA(*componentType)) ctx.fail("a component of type " + componentType->name);
    wanted = t;
  }
  // The context is captured by reference and expectedKind as a bare pointer, so both must still be
  // valid when resolve() runs; the path is copied. fail() reports the field's own path, which
  // resolve() puts back first.
  ctx.addFixup([&ctx, path, wanted, assign = std::move(assign), expectedKind]() {
    SceneObject* o = ctx.findPath ? ctx.findPath(path) : nullptr;
    if (!o) ctx.fail(std::string("a path to ") + expectedKind + " in this file (nothing at \"" + path + "\")");
    if (wanted && !findComponentOfType(*o, *wanted))
      ctx.fail("an object with a " + wanted->name + " at \"" + path + "\"");
    if (!assign(o)) ctx.fail("an object with the referenced component at \"" + path + "\"");
  });
}

Json saveReference(const SceneObject* obj, const Component* comp, const SaveContext& s) {
  // pathOf gives "" for objects outside the saved tree and "." for a template's own root.
  std::string path = s.pathOf ? s.pathOf(obj) : std::string();
  if (path.empty()) {
    // Without writeHandles, a target outside the saved tree is written as null and the link is
    // lost from the output.
    if (s.writeHandles && obj) return Json{{"handle", {obj->handleIndex(), obj->handleGeneration()}}};
    return nullptr;
  }
  Json j{{"ref", path}};
  if (comp) j["component"] = comp->type().name;
  return j;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Actions

void ActionList::invokeWith(const Arg& value) const {
  // Copy: an action may change this list (a panel rebinding its buttons).
  auto acts = actions;
  // Listeners are copied for the same reason: one added or removed during this call takes effect
  // from the next one.
  auto ls = listeners_;
  auto vls = valueListeners_;
  for (const Action& a : acts) {
    SceneObject* o = a.target.get();
    // Checked when its turn comes, so an action whose target was destroyed, even by an earlier
    // action of this list, is skipped without a message.
    if (!o) continue;
    Component* target = nullptr;
    // With no component named, the first one on the object that has the method is called, so
    // component order decides between several.
    if (a.component.empty()) {
      for (auto& c : o->components())
        if (c->type().method(a.method)) {
          target = c.get();
          break;
        }
      if (!target) Log::error("no script on " + o->name + " has " + a.method);
    } else {
      target = o->getComponentByTypeName(a.component);
      if (!target) Log::error(o->name + " has no " + a.component);
    }
    if (!target) continue;
    // An argument fixed in the action wins over the value passed in.
    if (a.arg.kind != ArgKind::None) {
      callMethod(*target, a.method, a.arg);
      continue;
    }
    // The dynamic value in the form the bound method takes: dropped for a method without an
    // argument, rounded for an int, a bool as 0/1.
    const MethodInfo* m = target->type().method(a.method);
    // A slider value of 2.5 reaches an int method as 3, since lround rounds halves away from zero.
    // Pairs not listed here, such as a float for a string method, pass unchanged, and callMethod
    // refuses and logs them.
    Arg fitted = value;
    if (m) {
      if (m->arg == ArgKind::None) fitted = Arg::none();
      else if (m->arg == ArgKind::Int && value.kind == ArgKind::Float)
        fitted = Arg::ofInt(static_cast<int>(std::lround(value.f)));
      else if (m->arg == ArgKind::Int && value.kind == ArgKind::Bool) fitted = Arg::ofInt(value.b ? 1 : 0);
      else if (m->arg == ArgKind::Float && value.kind == ArgKind::Bool) fitted = Arg::ofFloat(value.b ? 1.0f : 0.0f);
    }
    callMethod(*target, a.method, fitted);
  }
  for (auto& fn : ls) fn();
  for (auto& fn : vls) fn(value);
}

void Codec<ActionList>::load(ActionList& v, const Json& j, LoadContext& ctx) {
  if (!j.is_array()) ctx.failFound("an array of actions", j);
  v.actions.clear();
  // Sized once before the loop, because the fixups queued below keep pointers to these elements.
  // The list must not be resized or moved element by element until resolve() has run.
  v.actions.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    LoadContext::Scope s(ctx, i);
    const Json& a = j[i];
    if (!a.is_object()) ctx.failFound("an action {\"target\", \"method\", ...}", a);
    Action& act = v.actions[i];
    for (auto k = a.begin(); k != a.end(); ++k) {
      const std::string& key = k.key();
      if (key != "target" && key != "component" && key != "method" && key != "arg")
        ctx.fail("an action key target, component, method or arg (found \"" + key + "\")");
    }
    auto m = a.find("method");
    if (m == a.end() || !m->is_string()) {
      // The key is absent or wrong, so its step is added by hand to make the error point at
      // /method rather than at the whole action.
      LoadContext::Scope ms(ctx, "method");
      ctx.fail("a method name");
    }
    act.method = m->get<std::string>();
    if (auto c = a.find("component"); c != a.end()) {
      LoadContext::Scope cs(ctx, "component");
      if (!c->is_string()) ctx.failFound("a component type name", *c);
      act.component = c->get<std::string>();
      // With a component named, the method can be checked while reading. Without one, the check
      // has to wait for the object, in the fixup below.
      const TypeInfo* t = Types::find(act.component);
      if (!t) ctx.fail("a registered component type (no type \"" + act.component + "\")");
      const MethodInfo* mi = t->method(act.method);
      if (!mi) ctx.fail("a method of " + act.component + " (no method \"" + act.method + "\")");
    }
    if (auto g = a.find("arg"); g != a.end()) {
      LoadContext::Scope gs(ctx, "arg");
      if (!Arg::fromJson(*g, act.arg)) ctx.failFound("an argument: number, string, bool or null", *g);
      if (!act.component.empty()) {
        // The lookup cannot come back null: the same type and method were found a few lines above.
        const MethodInfo* mi = Types::find(act.component)->method(act.method);
        if (!argFits(mi->arg, act.arg))
          ctx.fail(std::string(argKindName(mi->arg)) + " for " + act.component + "." + act.method);
      }
    }
    auto t = a.find("target");
    if (t == a.end()) {
      LoadContext::Scope ts(ctx, "target");
      ctx.fail("a target object");
    }
    LoadContext::Scope ts(ctx, "target");
    Ref<SceneObject>* slot = &act.target;
    std::string comp = act.component, method = act.method;
    // The target may be any object, so no component type is passed; the callback does the check
    // instead. It needs the named component, or some component with the method. A null target is
    // accepted and leaves the action without effect.
    detail::loadReference(*t, ctx, nullptr, "an object", [slot, comp, method](SceneObject* o) {
      *slot = o;
      if (!o) return true;
      if (!comp.empty()) return o->getComponentByTypeName(comp) != nullptr;
      for (auto& c : o->components())
        if (c->type().method(method)) return true;
      return false;
    });
  }
}

Json Codec<ActionList>::save(const ActionList& v, const SaveContext& s) {
  Json a = Json::array();
  for (const Action& act : v.actions) {
    Json o;
    // A target that has been destroyed reads as empty and is written as null. The key is still
    // written, because load refuses an action without it.
    o["target"] = act.target ? detail::saveReference(act.target.get(), nullptr, s) : Json(nullptr);
    if (!act.component.empty()) o["component"] = act.component;
    o["method"] = act.method;
    switch (act.arg.kind) {
      // Leaving the key out keeps the action open to the value given to invokeWith.
      case ArgKind::None: break;
      case ArgKind::Int: o["arg"] = act.arg.i; break;
      case ArgKind::Float: o["arg"] = act.arg.f; break;
      case ArgKind::String: o["arg"] = act.arg.s; break;
      case ArgKind::Bool: o["arg"] = act.arg.b; break;
    }
    a.push_back(o);
  }
  return a;
}

}  // namespace fl
