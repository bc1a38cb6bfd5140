#pragma once
// Field codecs: how each field type is read from and written to scene, template and save files.
// Included by reflect.h; not meant to be included on its own.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace fl {

// A template: an object tree from content/templates/NAME.json, copied into the scene on demand.
class Template {
 public:
  Template() = default;
  Template(std::string name, std::string file, std::shared_ptr<const Json> tree)
      : name_(std::move(name)), file_(std::move(file)), tree_(std::move(tree)) {}
  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }
  const Json* tree() const { return tree_.get(); }
  bool valid() const { return tree_ != nullptr; }
  explicit operator bool() const { return valid(); }
  friend bool operator==(const Template& a, const Template& b) { return a.name_ == b.name_; }

 private:
  std::string name_;
  std::string file_;
  std::shared_ptr<const Json> tree_;
};

// A method call set in scene data (button clicks, toggles, slider changes, scene events), plus
// listeners added by code at run time.
struct Action {
  Ref<SceneObject> target;
  std::string component;  // type name; empty: every script of the target that has the method
  std::string method;
  Arg arg;
};

class ActionList {
 public:
  std::vector<Action> actions;
  void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  // A listener that receives the widget's value (sliders, toggles, text inputs).
  void addListener(std::function<void(const Arg&)> fn) { valueListeners_.push_back(std::move(fn)); }
  void removeAllListeners() {
    listeners_.clear();
    valueListeners_.clear();
  }
  void invoke() const { invokeWith(Arg::none()); }
  // Runs the actions with a widget's value: an action loaded without an argument gets `value` in
  // the kind its method takes (an int method gets a float rounded and a bool as 0/1, a float method
  // a bool as 0/1, a method without an argument nothing); an action with its own argument keeps
  // it. Then every listener runs.
  void invokeWith(const Arg& value) const;
  bool empty() const { return actions.empty() && listeners_.empty() && valueListeners_.empty(); }
  size_t listenerCount() const { return listeners_.size() + valueListeners_.size(); }

 private:
  std::vector<std::function<void()>> listeners_;
  std::vector<std::function<void(const Arg&)>> valueListeners_;
};

// Finds a component of (a subclass of) the named registered type on an object.
Component* findComponentOfType(const SceneObject& obj, const TypeInfo& type);

template <class T>
struct Codec {
  static_assert(sizeof(T) == 0, "no codec for this field type");
};

template <>
struct Codec<bool> {
  static constexpr bool holdsReference = false;
  static void load(bool& v, const Json& j, LoadContext& ctx) {
    if (!j.is_boolean()) ctx.failFound("a boolean", j);
    v = j.get<bool>();
  }
  static Json save(bool v, const SaveContext&) { return v; }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
  static constexpr bool holdsReference = false;
  static void load(I& v, const Json& j, LoadContext& ctx) {
    constexpr auto lo = std::numeric_limits<I>::min();
    constexpr auto hi = std::numeric_limits<I>::max();
    if (j.is_number_integer() || j.is_number_unsigned()) {
      if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) ctx.failFound("an integer in range", j);
        v = static_cast<I>(u);
        return;
      }
      auto x = j.get<int64_t>();
      if (x < static_cast<int64_t>(lo) || (x > 0 && static_cast<uint64_t>(x) > static_cast<uint64_t>(hi)))
        ctx.failFound("an integer in range", j);
      v = static_cast<I>(x);
      return;
    }
    if (j.is_number_float()) {
      double d = j.get<double>();
      if (std::floor(d) == d && d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) {
        v = static_cast<I>(d);
        return;
      }
    }
    ctx.failFound("an integer", j);
  }
  static Json save(I v, const SaveContext&) { return v; }
};

template <class F>
  requires std::is_floating_point_v<F>
struct Codec<F> {
  static constexpr bool holdsReference = false;
  static void load(F& v, const Json& j, LoadContext& ctx) {
    if (!j.is_number()) ctx.failFound("a number", j);
    double d = j.get<double>();
    if (!std::isfinite(static_cast<F>(d))) ctx.failFound("a finite number", j);
    v = static_cast<F>(d);
  }
  static Json save(F v, const SaveContext&) { return v; }
};

template <>
struct Codec<std::string> {
  static constexpr bool holdsReference = false;
  static void load(std::string& v, const Json& j, LoadContext& ctx) {
    if (!j.is_string()) ctx.failFound("a string", j);
    v = j.get<std::string>();
  }
  static Json save(const std::string& v, const SaveContext&) { return v; }
};

namespace detail {
// Every number is checked before any is stored, so a refused value leaves `out` as it was.
template <int N>
void loadFloats(float* out, const Json& j, LoadContext& ctx, const char* what) {
  if (!j.is_array() || j.size() != N) ctx.failFound(what, j);
  float read[N];
  for (int i = 0; i < N; ++i) {
    LoadContext::Scope s(ctx, static_cast<size_t>(i));
    if (!j[i].is_number()) ctx.failFound("a number", j[i]);
    read[i] = j[i].get<float>();
    if (!std::isfinite(read[i])) ctx.failFound("a finite number", j[i]);
  }
  std::copy(read, read + N, out);
}
}  // namespace detail

template <>
struct Codec<Vec2> {
  static constexpr bool holdsReference = false;
  static void load(Vec2& v, const Json& j, LoadContext& ctx) {
    detail::loadFloats<2>(&v.x, j, ctx, "an array of 2 numbers");
  }
  static Json save(const Vec2& v, const SaveContext&) { return Json::array({v.x, v.y}); }
};
template <>
struct Codec<Vec3> {
  static constexpr bool holdsReference = false;
  static void load(Vec3& v, const Json& j, LoadContext& ctx) {
    detail::loadFloats<3>(&v.x, j, ctx, "an array of 3 numbers");
  }
  static Json save(const Vec3& v, const SaveContext&) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct Codec<Vec4> {
  static constexpr bool holdsReference = false;
  static void load(Vec4& v, const Json& j, LoadContext& ctx) {
    detail::loadFloats<4>(&v.x, j, ctx, "an array of 4 numbers");
  }
  static Json save(const Vec4& v, const SaveContext&) { return Json::array({v.x, v.y, v.z, v.w}); }
};
template <>
struct Codec<Quat> {
  static constexpr bool holdsReference = false;
  static void load(Quat& q, const Json& j, LoadContext& ctx);
  static Json save(const Quat& q, const SaveContext&) { return Json::array({q.x, q.y, q.z, q.w}); }
};
template <>
struct Codec<Color> {
  static constexpr bool holdsReference = false;
  static void load(Color& c, const Json& j, LoadContext& ctx);
  static Json save(const Color& c, const SaveContext&) { return Json::array({c.r, c.g, c.b, c.a}); }
};

template <class E>
  requires std::is_enum_v<E>
struct Codec<E> {
  static constexpr bool holdsReference = false;
  static void load(E& v, const Json& j, LoadContext& ctx) {
    if constexpr (NamedEnum<E>) {
      const auto& names = EnumNames<E>::names;
      if (j.is_string()) {
        for (size_t i = 0; i < names.size(); ++i)
          if (j.get<std::string>() == names[i]) {
            v = static_cast<E>(i);
            return;
          }
        std::string expected = "one of";
        for (auto* n : names) expected += std::string(" \"") + n + "\"";
        ctx.failFound(expected, j);
      }
      if (j.is_number_integer()) {
        auto x = j.get<int64_t>();
        if (x < 0 || x >= static_cast<int64_t>(names.size())) ctx.failFound("an enum value in range", j);
        v = static_cast<E>(x);
        return;
      }
      ctx.failFound("an enum name or number", j);
    } else {
      using U = std::underlying_type_t<E>;
      U u{};
      Codec<U>::load(u, j, ctx);
      v = static_cast<E>(u);
    }
  }
  static Json save(E v, const SaveContext&) {
    if constexpr (NamedEnum<E>) {
      auto i = static_cast<size_t>(v);
      if (i < EnumNames<E>::names.size()) return EnumNames<E>::names[i];
    }
    return static_cast<int64_t>(v);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr bool holdsReference = Codec<T>::holdsReference;
  static void load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) ctx.failFound("an array", j);
    // Items are read into a new list that replaces the old one only when all of them were good.
    // Moving keeps the new list's storage, so references still waiting to be resolved point at
    // the items the field now holds.
    std::vector<T> read(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      LoadContext::Scope s(ctx, i);
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        Codec<bool>::load(b, j[i], ctx);
        read[i] = b;
      } else {
        Codec<T>::load(read[i], j[i], ctx);
      }
    }
    v = std::move(read);
  }
  static Json save(const std::vector<T>& v, const SaveContext& s) {
    Json a = Json::array();
    for (const auto& x : v) {
      if constexpr (std::is_same_v<T, bool>) a.push_back(static_cast<bool>(x));
      else a.push_back(Codec<T>::save(x, s));
    }
    return a;
  }
};

namespace detail {
// "one of the keys "a", "b" (no key "x")", for data records.
std::string unknownKeyMessage(const std::vector<std::string_view>& keys, const std::string& found);
}  // namespace detail

template <class R>
  requires Record<R>
struct Codec<R> {
  static constexpr bool holdsReference = true;  // conservatively: records may hold references
  static void load(R& v, const Json& j, LoadContext& ctx) {
    const auto& fields = recordFields<R>();
    if (!j.is_object()) ctx.failFound(fields.noun.empty() ? "an object" : fields.noun, j);
    if (fields.listKeys) {
      checkKeys(fields, j, ctx);
      readFields(fields, v, j, ctx);
      return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      LoadContext::Scope s(ctx, it.key());
      bool found = false;
      for (const auto& f : fields.entries) {
        if (f.name == it.key()) {
          f.load(v, it.value(), ctx);
          found = true;
          break;
        }
      }
      if (!found) ctx.fail("a known field (no field \"" + it.key() + "\")");
    }
  }
  static Json save(const R& v, const SaveContext& s) {
    Json o = Json::object();
    for (const auto& f : recordFields<R>().entries) o[f.name] = f.save(v, s);
    return o;
  }

 private:
  // A misspelt key must not pass unnoticed, as a misspelt "exitTime" would leave a transition that
  // fires at once.
  static void checkKeys(const Fields<R>& fields, const Json& j, LoadContext& ctx) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = false;
      for (const auto& f : fields.entries) known = known || f.name == it.key();
      if (known) continue;
      std::vector<std::string_view> keys;
      for (const auto& f : fields.entries) keys.push_back(f.name);
      LoadContext::Scope s(ctx, it.key());
      ctx.fail(detail::unknownKeyMessage(keys, it.key()));
    }
  }
  static void readFields(const Fields<R>& fields, R& v, const Json& j, LoadContext& ctx) {
    for (const auto& f : fields.entries) {
      auto it = j.find(f.name);
      if (it == j.end()) continue;
      LoadContext::Scope s(ctx, f.name);
      f.load(v, *it, ctx);
    }
    for (const auto& f : fields.entries)
      if (f.required && !j.contains(f.name)) ctx.fail("a key \"" + f.name + "\"");
  }
};

// An optional value: absent or null is none.
template <class T>
struct Codec<std::optional<T>> {
  static constexpr bool holdsReference = Codec<T>::holdsReference;
  static void load(std::optional<T>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    T read{};
    Codec<T>::load(read, j, ctx);
    v = std::move(read);
  }
  static Json save(const std::optional<T>& v, const SaveContext& s) {
    if (!v) return nullptr;
    return Codec<T>::save(*v, s);
  }
};

// Values by name: a JSON object, each value read by its own codec at its key's path.
template <class T>
struct Codec<std::map<std::string, T>> {
  static constexpr bool holdsReference = Codec<T>::holdsReference;
  static void load(std::map<std::string, T>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) ctx.failFound("an object", j);
    std::map<std::string, T> read;
    for (auto it = j.begin(); it != j.end(); ++it) {
      LoadContext::Scope s(ctx, it.key());
      Codec<T>::load(read[it.key()], it.value(), ctx);
    }
    v = std::move(read);
  }
  static Json save(const std::map<std::string, T>& v, const SaveContext& s) {
    Json o = Json::object();
    for (const auto& [k, x] : v) o[k] = Codec<T>::save(x, s);
    return o;
  }
};

// A method argument given in a data file (an animation event's): none for null, else a number, a
// string or a boolean. Numbers must be finite, integers fit in an int.
template <>
struct Codec<Arg> {
  static constexpr bool holdsReference = false;
  static void load(Arg& v, const Json& j, LoadContext& ctx);
  static Json save(const Arg& v, const SaveContext&);
};

namespace detail {
template <class T>
struct ItemsOf {
  static constexpr bool container = false;
};
template <class T>
struct ItemsOf<std::vector<T>> {
  static constexpr bool container = true;
  using Item = T;
};
template <class T>
struct ItemsOf<std::map<std::string, T>> {
  static constexpr bool container = true;
  using Item = T;
};
template <class T>
struct ItemsOf<std::optional<T>> {
  static constexpr bool container = true;
  using Item = T;
};

template <class M, class Valid>
void checkValue(const M& v, const Json& j, LoadContext& ctx, const Valid& valid, const char* expected) {
  if constexpr (std::is_invocable_r_v<bool, const Valid&, const M&>) {
    if (!valid(v)) ctx.failFound(expected, j);
  } else {
    static_assert(ItemsOf<M>::container, "the check takes neither the field's value nor one of its items");
    using Item = typename ItemsOf<M>::Item;
    if constexpr (std::is_same_v<M, std::optional<Item>>) {
      if (v) checkValue(*v, j, ctx, valid, expected);
    } else if constexpr (std::is_same_v<M, std::vector<Item>>) {
      for (size_t i = 0; i < v.size(); ++i) {
        LoadContext::Scope s(ctx, i);
        if constexpr (std::is_same_v<Item, bool>) checkValue(static_cast<bool>(v[i]), j[i], ctx, valid, expected);
        else checkValue(v[i], j[i], ctx, valid, expected);
      }
    } else {
      for (const auto& [key, item] : v) {
        LoadContext::Scope s(ctx, key);
        checkValue(item, j.at(key), ctx, valid, expected);
      }
    }
  }
}
}  // namespace detail

namespace detail {
// Reference fields: resolution is deferred until the whole file is built.
struct RefTarget {
  SceneObject* object = nullptr;
};
// Parses a reference value and schedules its resolution; `assign` receives the found object (or
// nullptr for null) and returns false when the object lacks the wanted component.
void loadReference(const Json& j, LoadContext& ctx, const TypeInfo* componentType, const char* expectedKind,
                   std::function<bool(SceneObject*)> assign);
Json saveReference(const SceneObject* obj, const Component* comp, const SaveContext& s);
}  // namespace detail

template <class T>
struct Codec<Ref<T>> {
  static constexpr bool holdsReference = true;
  // The handle changes only when the reference resolves; a refused one leaves it as it was.
  static void load(Ref<T>& v, const Json& j, LoadContext& ctx) {
    Ref<T>* slot = &v;
    if constexpr (std::is_same_v<T, SceneObject>) {
      detail::loadReference(j, ctx, nullptr, "an object", [slot](SceneObject* o) {
        *slot = o;
        return true;
      });
    } else if constexpr (std::is_same_v<T, Transform>) {
      detail::loadReference(j, ctx, nullptr, "an object", [slot](SceneObject* o) {
        *slot = o ? &o->transform() : nullptr;
        return true;
      });
    } else {
      static_assert(std::is_base_of_v<Component, T>, "references hold objects or components");
      detail::loadReference(j, ctx, &T::staticType(), "a component", [slot](SceneObject* o) {
        if (!o) {
          slot->reset();
          return true;
        }
        T* c = o->getComponent<T>();
        if (!c) return false;
        *slot = c;
        return true;
      });
    }
  }
  static Json save(const Ref<T>& v, const SaveContext& s) {
    T* p = v.get();
    if (!p) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) return detail::saveReference(p, nullptr, s);
    else if constexpr (std::is_same_v<T, Transform>) return detail::saveReference(&p->gameObject(), nullptr, s);
    else return detail::saveReference(&p->gameObject(), p, s);
  }
};

template <>
struct Codec<Template> {
  static constexpr bool holdsReference = false;
  static void load(Template& v, const Json& j, LoadContext& ctx);
  static Json save(const Template& v, const SaveContext&) {
    if (!v.valid()) return nullptr;
    return v.name();
  }
};

template <>
struct Codec<ActionList> {
  static constexpr bool holdsReference = true;
  static void load(ActionList& v, const Json& j, LoadContext& ctx);
  static Json save(const ActionList& v, const SaveContext& s);
};

}  // namespace fl
