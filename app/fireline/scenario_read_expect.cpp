// Reading a scenario's expectations (scenario.h, EXPECTATION).
#include <cmath>
#include <limits>

#include "scenario_read.h"

namespace fl::app::read {

// Turns one JSON expectation into an Expectation. The single subject key picks a branch, which
// limits the allowed keys, sets the kind and reads its values; log, scene, pref, field, text and
// noErrors are read here, while serviceSubject and worldSubject fill in the others. prefType and
// prefValue serve the pref branch, where the type must be settled, by "type" or from the value,
// before the value can be checked against it.
std::optional<Prefs::Type> prefType(std::string_view n) {
  if (n == "int") return Prefs::Type::Int;
  if (n == "float") return Prefs::Type::Float;
  if (n == "string") return Prefs::Type::String;
  return std::nullopt;
}

// Checks only and converts nothing; the caller stores the JSON value as it stands.
void prefValue(LoadContext& ctx, Prefs::Type type, const Json& v) {
  switch (type) {
    case Prefs::Type::Int:
      // Unsigned values are compared as unsigned, since a huge one read as int64_t could turn
      // negative and slip through. 2147483647 passes and 2147483648 fails; 3.0 fails too, because
      // JSON numbers with a fraction part are not integers to the library.
      if (!v.is_number_integer() ||
          (v.is_number_unsigned() ? v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)
                                  : (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)))
        ctx.failFound("a 32-bit whole number for an int key", v);
      break;
    case Prefs::Type::Float:
      // Compared as a double before any narrowing, so 1e39 is refused. The negated <= also refuses
      // NaN, for which each comparison is false.
      if (!v.is_number() || !(std::fabs(v.get<double>()) <= std::numeric_limits<float>::max()))
        ctx.failFound("a number within the range of a 32-bit float for a float key", v);
      break;
    case Prefs::Type::String:
      if (!v.is_string()) ctx.failFound("a string for a string key", v);
      break;
  }
}

Expectation expectation(LoadContext& ctx, const Json& j) {
  requireObject(ctx, j, "an expectation such as {\"scene\": 1}");
  Expectation e;
  // Exactly one of these may be present. Companion keys such as "type" or "value" are not subjects
  // and are checked later by the branch.
  std::string kind = oneOf(ctx, j,
                           {"log", "scene", "pref", "field", "text", "noErrors", "absent", "hidden", "event", "events",
                            "ad", "position", "rotation", "rect", "timeScale", "quality", "mixer", "cursor", "invoking",
                            "sequence", "classData"},
                           "expectation subject");
  // Read once for every subject, which is why each branch must list "not" among its allowed keys.
  if (find(j, "not")) e.negate = boolean(ctx, j, "not");
  if (kind == "event" || kind == "events" || kind == "ad") {
    serviceSubject(ctx, j, kind, e);
  } else if (kind != "log" && kind != "scene" && kind != "pref" && kind != "field" && kind != "text" &&
             kind != "noErrors") {
    worldSubject(ctx, j, kind, e);
  } else if (kind == "log") {
    onlyKeys(ctx, j, {"log", "contains", "level", "count", "not"});
    e.kind = Expectation::Kind::Log;
    // The final true lets the log text be empty, unlike most subjects.
    e.subject = string(ctx, j, "log", true);
    if (find(j, "contains")) e.contains = boolean(ctx, j, "contains");
    if (find(j, "count")) e.count = static_cast<int>(integer(ctx, j, "count", 0, INT32_MAX));
    if (find(j, "level")) {
      std::string l = string(ctx, j, "level");
      LoadContext::Scope s(ctx, "level");
      if (l == "info") e.level = LogLevel::Info;
      else if (l == "warning") e.level = LogLevel::Warning;
      else if (l == "error") e.level = LogLevel::Error;
      else ctx.failFound("info, warning or error", need(ctx, j, "level"));
    }
  } else if (kind == "scene") {
    onlyKeys(ctx, j, {"scene", "not"});
    e.kind = Expectation::Kind::Scene;
    e.scene = static_cast<int>(integer(ctx, j, "scene", -1, 1 << 20));
  } else if (kind == "pref") {
    onlyKeys(ctx, j, {"pref", "type", "value", "approx", "not"});
    e.kind = Expectation::Kind::Pref;
    e.subject = string(ctx, j, "pref");
    if (find(j, "type")) {
      std::string t = string(ctx, j, "type");
      e.prefType = prefType(t);
      LoadContext::Scope s(ctx, "type");
      if (!e.prefType) ctx.failFound("int, float or string", need(ctx, j, "type"));
    }
    if (const Json* v = find(j, "value")) {
      LoadContext::Scope s(ctx, "value");
      // Without "type" the spelling of the number decides: 3 gives Int and 3.0 gives Float. With
      // "type": "float", 3 is accepted as well.
      if (!e.prefType) {
        if (v->is_number_integer()) e.prefType = Prefs::Type::Int;
        else if (v->is_number()) e.prefType = Prefs::Type::Float;
        else if (v->is_string()) e.prefType = Prefs::Type::String;
        else ctx.failFound("a number or a string", *v);
      }
      prefValue(ctx, *e.prefType, *v);
      e.value = *v;
    }
    if (find(j, "approx")) e.approx = number(ctx, j, "approx", 0, 1e30);
    // Tested after the type is inferred, so "value": 5 with "approx" fails while 5.0 passes. With
    // neither "type" nor "value" the type is still empty, which also fails.
    if (e.approx && e.prefType != Prefs::Type::Float) {
      LoadContext::Scope s(ctx, "approx");
      ctx.fail("approx only with a float value");
    }
  } else if (kind == "field") {
    onlyKeys(ctx, j, {"field", "type", "object", "value", "approx", "not"});
    e.kind = Expectation::Kind::Field;
    if (!find(j, "type")) ctx.fail("a component \"type\" for the field");
    // The type comes before the field because fieldOf looks the name up in it.
    const TypeInfo& t = componentType(ctx, j);
    e.componentType = t.name;
    e.subject = fieldOf(ctx, j, "field", t);
    if (find(j, "object")) e.object = string(ctx, j, "object");
    // find returns a pointer even for a null value, so null counts as given and can be the
    // expected value.
    if (!find(j, "value")) ctx.fail("the field's expected \"value\"");
    e.value = need(ctx, j, "value");
    if (find(j, "approx")) e.approx = number(ctx, j, "approx", 0, 1e30);
  } else if (kind == "text") {
    onlyKeys(ctx, j, {"text", "value", "contains", "not"});
    e.kind = Expectation::Kind::Text;
    e.subject = string(ctx, j, "text");
    if (!find(j, "value")) ctx.fail("the text's expected \"value\"");
    e.value = string(ctx, j, "value", true);
    if (find(j, "contains")) e.contains = boolean(ctx, j, "contains");
  } else {
    onlyKeys(ctx, j, {"noErrors", "not"});
    e.kind = Expectation::Kind::NoErrors;
    // false is refused rather than read as a negation; "not" is the one way to negate.
    if (!boolean(ctx, j, "noErrors")) {
      LoadContext::Scope s(ctx, "noErrors");
      ctx.fail("true (to ask for errors, write \"not\": true)");
    }
  }
  return e;
}

}  // namespace fl::app::read
