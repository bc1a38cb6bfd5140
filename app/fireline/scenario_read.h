#pragma once
// The scenario reader's building blocks, shared by the files that read each kind of step and
// subject. Each takes the load context (the file and the JSON path so far) and an object of the
// scenario, and either returns a checked value or throws LoadError with the path of the fault.
// A key that is not there is a fault at the object's path, never an exception of the JSON library.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/class_data.h"
#include "platform/math.h"
#include "platform/prefs.h"
#include "platform/reflect.h"
#include "scenario.h"

namespace fl::app::read {

using Keys = std::initializer_list<std::string_view>;

void requireObject(LoadContext& ctx, const Json& j, std::string_view what);
// Every key of obj must be one of `allowed`: a misspelt key is a fault, never silently ignored.
void onlyKeys(LoadContext& ctx, const Json& obj, Keys allowed);
// The one key of obj among `kinds`; a fault when there is none or more than one.
std::string oneOf(LoadContext& ctx, const Json& obj, Keys kinds, std::string_view what);
// The value under key, or null when obj has none.
const Json* find(const Json& obj, std::string_view key);
// The value under key; a fault naming the key when obj has none.
const Json& need(LoadContext& ctx, const Json& obj, std::string_view key);

double number(LoadContext& ctx, const Json& obj, std::string_view key, double min, double max);
// A number that is used as a 32-bit float: checked after the conversion, so a value that turns
// into 0 or infinity on the way is refused too.
float floatNumber(LoadContext& ctx, const Json& obj, std::string_view key, float min, float max);
long long integer(LoadContext& ctx, const Json& obj, std::string_view key, long long min, long long max);
std::string string(LoadContext& ctx, const Json& obj, std::string_view key, bool allowEmpty = false);
bool boolean(LoadContext& ctx, const Json& obj, std::string_view key);
// [x, y], each within -1e6..1e6.
Vec2 pair(LoadContext& ctx, const Json& obj, std::string_view key);
// [x, y, z], each within -1e9..1e9.
Vec3 triple(LoadContext& ctx, const Json& obj, std::string_view key);
// The registered component type named under key.
const TypeInfo& componentType(LoadContext& ctx, const Json& obj, std::string_view key = "type");
// A registered field of type named under key.
std::string fieldOf(LoadContext& ctx, const Json& obj, std::string_view key, const TypeInfo& type);

// The registered class data named under "classData".
const ClassDatum& classDatum(LoadContext& ctx, const Json& obj);

// "int", "float" or "string".
std::optional<Prefs::Type> prefType(std::string_view name);
// A stored value of the given type, or a fault at the current path.
void prefValue(LoadContext& ctx, Prefs::Type type, const Json& v);

// The kinds of step and subject, each read by its own function.
Expectation expectation(LoadContext& ctx, const Json& j);
InputAction input(LoadContext& ctx, const Json& j);
// The subjects of the scene's objects, the engine's state, scripts and class data
// (scenario_read_subjects.cpp), and those of the run's services; `kind` is the subject's key.
void worldSubject(LoadContext& ctx, const Json& j, const std::string& kind, Expectation& e);
void serviceSubject(LoadContext& ctx, const Json& j, const std::string& kind, Expectation& e);
// A set step of the run's settings rather than of a field (class data, time scale, load progress,
// the connection): false, with nothing read, when the body names none of them.
bool runSetting(LoadContext& ctx, const Json& body, Step& st);
void adConditions(LoadContext& ctx, const Json& body, Step& st);

}  // namespace fl::app::read
