#pragma once
// Class-wide data: values that belong to a class, not to one of its objects, and so outlive the
// scene their class's objects live in (a script's single running instance, the menu's mode flags,
// what a mission leaves for the menu to read). One registration block per class, next to it:
//
//     // in the .cpp, inside the class's namespace
//     FL_CLASS_DATA(NewMainMenu) {
//       d.value("snowMode", &NewMainMenu::snowMode);
//       d.value("instance", &NewMainMenu::instance);
//     }
//
// Each value is then known as "Class.name" ("NewMainMenu.snowMode"), read and written as JSON
// through the same codecs as fields: scenarios check and set them while no object of the class
// exists. A single instance (`Ref<T>`) reads as null when empty, else as the name path of its
// object ("MenuController"); it is set from null or such a path. The class named in the block
// need not be a component: any class or struct with static members will do, so the data stays
// reachable wherever it moves, as long as its block moves with it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect.h"

namespace fl {

struct ClassDatum {
  std::string owner;  // the class
  std::string name;
  std::string qualified;  // "Owner.name"
  bool holdsReference = false;  // a single instance: its value names a live object
  std::function<Json()> read;
  // False, with why, when the value does not fit (nothing changes then).
  std::function<bool(const Json&, std::string&)> write;
  // Whether the value would fit, changing nothing: a reference only as far as it can be told
  // without the live objects (null or a name path).
  std::function<bool(const Json&, std::string&)> check;
};

class ClassData {
 public:
  // "Owner.name", or null.
  static const ClassDatum* find(std::string_view qualified);
  // Every registered value, in "Owner.name" order.
  static std::vector<const ClassDatum*> all();
  static void add(ClassDatum d);

  // What a registration block talks to.
  class Registrar {
   public:
    explicit Registrar(std::string owner) : owner_(std::move(owner)) {}
    template <class V>
    Registrar& value(const char* name, V* v) {
      ClassDatum d;
      d.owner = owner_;
      d.name = name;
      d.qualified = owner_ + "." + name;
      d.holdsReference = Codec<V>::holdsReference;
      d.read = [v] {
        Json j = Codec<V>::save(*v, saveContext());
        // A reference reads as its object's path alone: {"ref": path, "component": T} says no more.
        if constexpr (Codec<V>::holdsReference)
          if (j.is_object() && j.contains("ref")) return Json(j["ref"]);
        return j;
      };
      d.check = [v, q = d.qualified](const Json& j, std::string& why) {
        if constexpr (Codec<V>::holdsReference) {
          (void)v;  // a reference is told from its JSON alone
          if (j.is_null() || (j.is_string() && !j.get_ref<const std::string&>().empty())) return true;
          why = "expected null or an object's name path";
          return false;
        } else {
          V copy = *v;
          return load(q, [&copy, &j](LoadContext& ctx) { Codec<V>::load(copy, j, ctx); }, why);
        }
      };
      d.write = [v, q = d.qualified](const Json& j, std::string& why) {
        // Loaded into a copy first: a refused value leaves the class's own as it was.
        V copy = *v;
        if (!load(q, [&copy, &j](LoadContext& ctx) { Codec<V>::load(copy, j, ctx); }, why)) return false;
        *v = std::move(copy);
        return true;
      };
      ClassData::add(std::move(d));
      return *this;
    }

   private:
    static const SaveContext& saveContext();
    // Runs a codec's load against the live objects (references resolve by name path).
    static bool load(const std::string& what, const std::function<void(LoadContext&)>& body, std::string& why);
    std::string owner_;
  };
};

}  // namespace fl

#define FL_CLASS_DATA(Owner)                                                                       \
  static void flClassData_##Owner(::fl::ClassData::Registrar& d);                                  \
  [[maybe_unused]] static const bool flClassDataRegistered_##Owner = [] {                          \
    ::fl::ClassData::Registrar d(#Owner);                                                          \
    flClassData_##Owner(d);                                                                        \
    return true;                                                                                   \
  }();                                                                                             \
  static void flClassData_##Owner([[maybe_unused]] ::fl::ClassData::Registrar& d)
