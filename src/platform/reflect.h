#pragma once
// Reflection: one registration block per class, next to the class.
//
//     class LevelController : public Script {
//       FL_OBJECT(LevelController, Script)
//      public:
//       float levelTime = 120;
//       void LoadMian();
//     };
//     // in the .cpp
//     FL_REGISTER(LevelController) {
//       r.field("levelTime", &LevelController::levelTime);
//       r.method("LoadMian", &LevelController::LoadMian);
//     }
//
// That one list serves loading scenes and templates from JSON, saving (defaults are skipped),
// copying a template or a live object, the window front-end's inspector, scenarios that read fields
// and call methods by name, delayed calls by name, button actions and animation events.
// Field values are JSON; every type below has a codec: bool, int, float, double, string, Vec2/3/4,
// Quat (Euler degrees [x,y,z] or [x,y,z,w]), Color ([r,g,b(,a)] or "#rrggbb(aa)"), enums (number or
// registered name), references (`Ref<SceneObject>`, `Ref<Transform>`, `Ref<AnyComponent>`: a path
// inside the file, see LoadContext), templates, lists of any of these (`std::vector`), action lists,
// and plain records that declare `static void reflect(fl::Fields<Record>& r)`.
// Methods take at most one argument: none, int, float, string or bool.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/schedule.h"

namespace fl {

using Json = nlohmann::json;

// A bad file: which file, where in it (a JSON pointer such as /objects/3/components/1/levelTime)
// and what was expected there.
struct LoadError : std::runtime_error {
  LoadError(std::string file, std::string path, std::string what);
  std::string file;
  std::string path;
  std::string message;
};

// Parses the text of a data file. Bad JSON throws LoadError naming the file and the byte where it
// went wrong (0 when the fault has no place, such as a number too large for a double); a document
// nested deeper than kMaxDocumentDepth throws naming the JSON path of the first container too deep.
Json parseDocument(const std::string& file, std::string_view text);

// The deepest nesting of arrays and objects a data file may have (the root container is level 1).
// Copying, comparing and writing a document recurse once per level, so a deeper one is refused
// while it is read, before any of it is built.
constexpr int kMaxDocumentDepth = 256;
struct JsonTextFault {
  std::string where;  // "byte N" for bad JSON, the JSON path of the container for one too deep
  std::string what;   // what was expected
};
// parseDocument without the throw: false, with the fault, for bad JSON or a document nested
// deeper than maxDepth.
bool parseJsonText(std::string_view text, int maxDepth, Json& out, JsonTextFault& fault);

class Template;

// State of one load: the file, the current JSON path, and the references still to resolve once
// every object of the file exists.
class LoadContext {
 public:
  std::string file;
  // Finds an object by a name path inside the file being loaded ("Canvas/Panel/Play"). Set by the
  // loader; without one every reference fails to resolve.
  std::function<SceneObject*(std::string_view path)> findPath;
  // Finds a live object by its handle (used when copying a live object: references that point
  // outside the copied tree keep pointing at the same objects).
  bool allowHandles = false;
  // Loads a template by name (set by the loader; scenarios and tests may leave it empty).
  std::function<const Template*(std::string_view name)> findTemplate;

  std::string path() const { return path_.empty() ? "/" : path_; }
  [[noreturn]] void fail(std::string_view expected) const;
  [[noreturn]] void failFound(std::string_view expected, const Json& found) const;

  struct Scope {
    Scope(LoadContext& c, std::string_view key);
    Scope(LoadContext& c, size_t index);
    ~Scope();
    LoadContext& ctx;
    size_t oldSize;
  };

  void addFixup(std::function<void()> f) { fixups_.push_back({std::move(f), path()}); }
  // Runs every pending reference resolution; a failure reports the path of the field.
  void resolve();

 private:
  struct Fixup {
    std::function<void()> fn;
    std::string path;
  };
  std::string path_;
  std::vector<Fixup> fixups_;
  friend struct Scope;
};

// State of one save: which objects are inside the saved tree, so references can be written as paths.
class SaveContext {
 public:
  // Path of obj relative to the saved roots, or empty when obj is outside them.
  std::function<std::string(const SceneObject* obj)> pathOf;
  // Copying a live object: references outside the tree are written as handles.
  bool writeHandles = false;
};

template <class T>
struct Codec;  // specialised below for every field type

template <class T>
concept Record = requires(T t) { T::reflect; };

template <class E>
struct EnumNames {
  // Specialise with `static constexpr std::array<const char*, N> names{...}` to allow names in files.
};

template <class T>
concept NamedEnum = std::is_enum_v<T> && requires { EnumNames<T>::names; };

// ---------------------------------------------------------------------------------------------
// Method arguments

enum class ArgKind : uint8_t { None, Int, Float, String, Bool };

struct Arg {
  ArgKind kind = ArgKind::None;
  int i = 0;
  float f = 0;
  bool b = false;
  std::string s;
  static Arg none() { return {}; }
  static Arg ofInt(int v) { Arg a; a.kind = ArgKind::Int; a.i = v; a.f = static_cast<float>(v); return a; }
  static Arg ofFloat(float v) { Arg a; a.kind = ArgKind::Float; a.f = v; return a; }
  static Arg ofString(std::string v) { Arg a; a.kind = ArgKind::String; a.s = std::move(v); return a; }
  static Arg ofBool(bool v) { Arg a; a.kind = ArgKind::Bool; a.b = v; return a; }
  // null/absent -> None; numbers, strings and booleans as themselves; anything else is an error.
  static bool fromJson(const Json& j, Arg& out);
};
const char* argKindName(ArgKind k);

// ---------------------------------------------------------------------------------------------
// Type information

enum FieldFlags : uint32_t {
  FieldSaved = 1u << 0,    // written by save and copy
  FieldShown = 1u << 1,    // shown in the inspector
  FieldRuntime = 1u << 2,  // run-time state: readable by name, never loaded from or saved to files
  FieldDefault = FieldSaved | FieldShown,
};

struct FieldInfo {
  std::string name;
  std::string typeName;
  uint32_t flags = FieldDefault;
  bool holdsReference = false;
  std::vector<std::string> enumNames;  // a named enum's values by number, for the inspector's choices
  std::function<void(Object&, const Json&, LoadContext&)> load;
  std::function<Json(const Object&, const SaveContext&)> save;
};

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  bool startsSequence = false;  // returns a Sequence: calling it by name starts it under this name
  std::function<void(Object&, const Arg&)> call;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract classes
  uint32_t callMask = 0;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  const FieldInfo* field(std::string_view n) const;    // searches the base classes too
  const MethodInfo* method(std::string_view n) const;  // likewise
  bool isA(const TypeInfo& other) const;
  // Every field, base classes first.
  std::vector<const FieldInfo*> allFields() const;
  // A default-made instance, for "is this the default" when saving (null for abstract classes).
  const Component* prototype() const;

 private:
  mutable std::unique_ptr<Component> prototype_;
  mutable bool prototypeMade_ = false;
};

class Types {
 public:
  static const TypeInfo* find(std::string_view name);
  static void add(const TypeInfo* t);
  static std::vector<const TypeInfo*> all();
};

// Calls a registered method by name. Checks the argument kind (an int is accepted where a float is
// taken). Returns false, logging why, when the method does not exist or the argument does not fit.
bool callMethod(Object& obj, std::string_view method, const Arg& arg = Arg::none());
// Reads and writes a field by name as JSON (scenarios, inspector). set returns false with a message.
bool getField(const Object& obj, std::string_view field, Json& out);
bool setField(Object& obj, std::string_view field, const Json& value, std::string* error = nullptr);

namespace detail {
template <class M, class Valid>
void checkValue(const M& v, const Json& j, LoadContext& ctx, const Valid& valid, const char* expected);
}  // namespace detail

// Plain-record field lists. The same records describe whole data files (animation controllers,
// mixers, materials, the clip list): a data record says what it is called in messages, which keys
// it must have and which values it takes, and the codecs do the rest.
//
//     static void reflect(fl::Fields<State>& r) {
//       r.dataRecord("a state object");
//       r.field("name", &State::name, nonEmpty, "a non-empty string").required();
//       r.field("length", &State::length, [](float s) { return s > 0; }, "a number of seconds above 0");
//     }
template <class R>
class Fields {
 public:
  struct Entry {
    std::string name;
    std::function<void(R&, const Json&, LoadContext&)> load;
    std::function<Json(const R&, const SaveContext&)> save;
    bool required = false;
  };
  template <class C, class M>
  Fields& field(const char* name, M C::*member) {
    entries.push_back({name,
                       [member](R& r, const Json& j, LoadContext& ctx) { Codec<M>::load(r.*member, j, ctx); },
                       [member](const R& r, const SaveContext& s) { return Codec<M>::save(r.*member, s); }});
    return *this;
  }
  // A field whose value must also pass `valid`: one that does not is refused with "expected
  // <expected>, found <the value>". A check that takes one item of a list, a map or an optional
  // field is applied to every item there is, at the item's own path.
  template <class C, class M, class Valid>
  Fields& field(const char* name, M C::*member, Valid valid, const char* expected) {
    entries.push_back({name,
                       [member, valid, expected](R& r, const Json& j, LoadContext& ctx) {
                         Codec<M>::load(r.*member, j, ctx);
                         detail::checkValue(r.*member, j, ctx, valid, expected);
                       },
                       [member](const R& r, const SaveContext& s) { return Codec<M>::save(r.*member, s); }});
    return *this;
  }
  // The field listed last must be in the file.
  Fields& required() {
    entries.back().required = true;
    return *this;
  }
  // A record of a data file: a value that is not an object is refused as `noun` ("a state
  // object"), and an unknown key with the list of the keys the record takes, before any field is
  // read.
  Fields& dataRecord(const char* nounForErrors) {
    noun = nounForErrors;
    listKeys = true;
    return *this;
  }
  std::vector<Entry> entries;
  std::string noun;
  bool listKeys = false;
};

template <class R>
const Fields<R>& recordFields() {
  static const Fields<R> f = [] {
    Fields<R> x;
    R::reflect(x);
    return x;
  }();
  return f;
}

// ---------------------------------------------------------------------------------------------
// Registrar: what a registration block talks to.

template <class T>
class Registrar {
 public:
  explicit Registrar(TypeInfo& t) : info_(t) {}

  template <class C, class M>
  Registrar& field(const char* name, M C::*member, uint32_t flags = FieldDefault) {
    static_assert(std::is_base_of_v<C, T>, "member of another class");
    FieldInfo f;
    f.name = name;
    f.typeName = typeid(M).name();
    f.flags = flags;
    f.holdsReference = Codec<M>::holdsReference;
    f.enumNames = enumNamesOf<M>();
    f.load = [member](Object& o, const Json& j, LoadContext& ctx) {
      Codec<M>::load(static_cast<T&>(o).*member, j, ctx);
    };
    f.save = [member](const Object& o, const SaveContext& s) {
      return Codec<M>::save(static_cast<const T&>(o).*member, s);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field reached through a getter and a setter.
  template <class G, class S>
  Registrar& property(const char* name, G getter, S setter, uint32_t flags = FieldDefault) {
    using V = std::decay_t<std::invoke_result_t<G, const T&>>;
    FieldInfo f;
    f.name = name;
    f.typeName = typeid(V).name();
    f.flags = flags;
    f.holdsReference = Codec<V>::holdsReference;
    f.enumNames = enumNamesOf<V>();
    f.load = [setter](Object& o, const Json& j, LoadContext& ctx) {
      V v{};
      Codec<V>::load(v, j, ctx);
      std::invoke(setter, static_cast<T&>(o), v);
    };
    f.save = [getter](const Object& o, const SaveContext& s) {
      return Codec<V>::save(std::invoke(getter, static_cast<const T&>(o)), s);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class C, class... A>
  Registrar& method(const char* name, R (C::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "methods callable by name take at most one argument");
    static_assert(std::is_base_of_v<C, T>, "method of another class");
    MethodInfo m;
    m.name = name;
    m.startsSequence = std::is_same_v<R, Sequence>;
    if constexpr (sizeof...(A) == 0) {
      m.arg = ArgKind::None;
    } else {
      m.arg = argKindOf<First<A...>>();
    }
    std::string seqName = name;
    m.call = [fn, seqName](Object& o, const Arg& a) {
      T& self = static_cast<T&>(o);
      if constexpr (std::is_same_v<R, Sequence>) {
        if constexpr (sizeof...(A) == 0) {
          self.startSequence(seqName, (self.*fn)());
        } else {
          self.startSequence(seqName, (self.*fn)(argValue<First<A...>>(a)));
        }
      } else if constexpr (sizeof...(A) == 0) {
        (void)a;
        (self.*fn)();
      } else {
        (self.*fn)(argValue<First<A...>>(a));
      }
    };
    info_.methods.push_back(std::move(m));
    return *this;
  }

  static TypeInfo* build(const char* name, void (*reflectFn)(Registrar<T>&)) {
    auto* info = new TypeInfo();  // lives for the program, like the class itself
    info->name = name;
    if constexpr (!std::is_same_v<T, typename T::Super>) info->base = &T::Super::staticType();
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      info->create = [] { return std::unique_ptr<Component>(new T()); };
    }
    info->callMask = scriptCallMask<T>();
    Registrar<T> r(*info);
    reflectFn(r);
    Types::add(info);
    return info;
  }

 private:
  template <class V>
  static std::vector<std::string> enumNamesOf() {
    if constexpr (NamedEnum<V>) return {EnumNames<V>::names.begin(), EnumNames<V>::names.end()};
    else return {};
  }
  template <class... A>
  using First = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
  template <class P>
  static constexpr ArgKind argKindOf() {
    if constexpr (std::is_same_v<P, bool>) return ArgKind::Bool;
    else if constexpr (std::is_integral_v<P>) return ArgKind::Int;
    else if constexpr (std::is_floating_point_v<P>) return ArgKind::Float;
    else if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, std::string_view>) return ArgKind::String;
    else static_assert(sizeof(P) == 0, "argument must be int, float, string or bool");
  }
  template <class P>
  static P argValue(const Arg& a) {
    if constexpr (std::is_same_v<P, bool>) return a.b;
    else if constexpr (std::is_integral_v<P>) return static_cast<P>(a.i);
    else if constexpr (std::is_floating_point_v<P>) return static_cast<P>(a.kind == ArgKind::Int ? static_cast<float>(a.i) : a.f);
    else return P(a.s);
  }
  TypeInfo& info_;
};

}  // namespace fl

// Put at the top of a component class body.
#define FL_OBJECT(T, Base)                                \
 public:                                                  \
  using Super = Base;                                     \
  static const ::fl::TypeInfo& staticType();              \
  const ::fl::TypeInfo& type() const override;            \
                                                          \
 public:

// The registration block, in the class's .cpp, inside the class's namespace.
#define FL_REGISTER(T)                                                                      \
  static void flReflect_##T(::fl::Registrar<T>& r);                                         \
  const ::fl::TypeInfo& T::staticType() {                                                   \
    static const ::fl::TypeInfo* info = ::fl::Registrar<T>::build(#T, &flReflect_##T);      \
    return *info;                                                                           \
  }                                                                                         \
  const ::fl::TypeInfo& T::type() const { return staticType(); }                            \
  [[maybe_unused]] static const ::fl::TypeInfo& flRegistered_##T = T::staticType();         \
  static void flReflect_##T([[maybe_unused]] ::fl::Registrar<T>& r)

#include "platform/codecs.h"
