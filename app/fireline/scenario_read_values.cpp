// The scenario reader's checked accessors (scenario_read.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "scenario_read.h"

namespace fl::app::read {

namespace {

// Checked access to JSON values, shared by the scenario readers. find is the lenient base, giving
// null for an absent key; need builds on it and fails instead, and the typed readers build on
// need, adding a type and range test before converting. need runs before a Scope for the key is
// opened, so a missing key is reported on the enclosing object and a bad value under its own key.
// The code counts on fail and failFound not returning, since what follows them uses the checked
// value.
std::string joinKeys(Keys keys) {
  std::string s;
  for (auto k : keys) {
    if (!s.empty()) s += ", ";
    s += k;
  }
  return s;
}

// For messages only. The stream's default of six significant digits prints 3600 as it is and
// 1000000 as 1e+06.
std::string range(double min, double max) {
  std::ostringstream s;
  s << "a number from " << min << " to " << max;
  return s.str();
}

}  // namespace

void requireObject(LoadContext& ctx, const Json& j, std::string_view what) {
  if (!j.is_object()) ctx.failFound(what, j);
}

// Stops at the first key not allowed. obj should already be known to be an object, since it.key()
// is meant for objects.
void onlyKeys(LoadContext& ctx, const Json& obj, Keys allowed) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) != allowed.end()) continue;
    LoadContext::Scope s(ctx, it.key());
    ctx.fail("one of the keys " + joinKeys(allowed) + " (found \"" + it.key() + "\")");
  }
}

// Returns the one key of kinds that obj holds, and fails on none or on two. Presence is what
// counts, so a key with a null value is found.
std::string oneOf(LoadContext& ctx, const Json& obj, Keys kinds, std::string_view what) {
  std::string found;
  for (auto k : kinds) {
    // contains is false for anything but an object, so an array or number ends in the "one of"
    // failure below.
    if (!obj.contains(k)) continue;
    if (!found.empty()) {
      LoadContext::Scope s(ctx, k);
      ctx.fail(std::string("only one ") + std::string(what) + " (found \"" + found + "\" and \"" + std::string(k) + "\")");
    }
    found = k;
  }
  if (found.empty()) ctx.failFound(std::string(what) + ": one of " + joinKeys(kinds), obj);
  return found;
}

// The pointer refers into obj and lasts only as long as obj is unchanged. A key holding null gives
// a pointer to that null, not nullptr.
const Json* find(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const Json& need(LoadContext& ctx, const Json& obj, std::string_view key) {
  if (const Json* v = find(obj, key)) return *v;
  ctx.fail("a \"" + std::string(key) + "\" key");
}

double number(LoadContext& ctx, const Json& obj, std::string_view key, double min, double max) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  // The type test comes first because get<double> throws on a value that is not a number.
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < min || v.get<double>() > max)
    ctx.failFound(range(min, max), v);
  return v.get<double>();
}

float floatNumber(LoadContext& ctx, const Json& obj, std::string_view key, float min, float max) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  // The limits are tested after narrowing, so with max 100 the value 100.000001 rounds to 100 and
  // passes. NaN stands in for a non-number so that the isfinite test below refuses it too.
  float f = v.is_number() ? static_cast<float>(v.get<double>()) : std::numeric_limits<float>::quiet_NaN();
  if (!std::isfinite(f) || f < min || f > max) ctx.failFound(range(min, max) + " (as a 32-bit float)", v);
  return f;
}

long long integer(LoadContext& ctx, const Json& obj, std::string_view key, long long min, long long max) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  const std::string what = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  long long n = 0;
  // An unsigned value must fit in long long before it is converted: 9223372036854775808 is refused
  // here instead of wrapping. Numbers such as 3.0 match neither branch and fail.
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<long long>::max()))
    n = v.get<long long>();
  else if (v.is_number_integer() && !v.is_number_unsigned())
    n = v.get<long long>();
  else
    ctx.failFound(what, v);
  if (n < min || n > max) ctx.failFound(what, v);
  return n;
}

std::string string(LoadContext& ctx, const Json& obj, std::string_view key, bool allowEmpty) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  if (!v.is_string() || (!allowEmpty && v.get_ref<const std::string&>().empty()))
    ctx.failFound(allowEmpty ? "a string" : "a non-empty string", v);
  return v.get<std::string>();
}

bool boolean(LoadContext& ctx, const Json& obj, std::string_view key) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  if (!v.is_boolean()) ctx.failFound("true or false", v);
  return v.get<bool>();
}

Vec2 pair(LoadContext& ctx, const Json& obj, std::string_view key) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  bool ok = v.is_array() && v.size() == 2;
  // The size test and ok in the loop condition keep v[i] within the array.
  for (size_t i = 0; ok && i < 2; ++i) ok = v[i].is_number() && std::fabs(v[i].get<double>()) <= 1e6;
  if (!ok) ctx.failFound("a pair of numbers [x, y], each within -1e6..1e6", v);
  return Vec2(v[0].get<float>(), v[1].get<float>());
}

Vec3 triple(LoadContext& ctx, const Json& obj, std::string_view key) {
  const Json& v = need(ctx, obj, key);
  LoadContext::Scope s(ctx, key);
  bool ok = v.is_array() && v.size() == 3;
  for (size_t i = 0; ok && i < 3; ++i) ok = v[i].is_number() && std::fabs(v[i].get<double>()) <= 1e9;
  if (!ok) ctx.failFound("three numbers [x, y, z], each within -1e9..1e9", v);
  return Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

// Returns the registered entry itself, so callers can go on to ask it about fields, methods and
// base types.
const TypeInfo& componentType(LoadContext& ctx, const Json& obj, std::string_view key) {
  std::string name = string(ctx, obj, key);
  const TypeInfo* t = Types::find(name);
  if (!t) {
    LoadContext::Scope s(ctx, key);
    ctx.fail("a registered component type (no type \"" + name + "\")");
  }
  return *t;
}

// Returns the name once type is known to have such a field; type must be resolved beforehand.
std::string fieldOf(LoadContext& ctx, const Json& obj, std::string_view key, const TypeInfo& type) {
  std::string name = string(ctx, obj, key);
  if (!type.field(name)) {
    LoadContext::Scope s(ctx, key);
    ctx.fail("a field of " + type.name + " (no field \"" + name + "\")");
  }
  return name;
}

}  // namespace fl::app::read
