/*
 * Judges an Expectation against the current state of the session and words the result for the
 * reader. Checker::check is the entry: it has checkPlain pick the function for the subject, then
 * applies "not" to the Outcome that comes back. The check functions read the log, scenes,
 * preferences and components without running frames, so a caller can poll them. They fill in
 * expected and found on success too, because a negated check that fails prints them. A subject
 * that is not there is marked with missingSubject, which "not" leaves as a failure.
 */
#include "scenario_check.h"

#include <cmath>

#include "platform/reflect.h"
#include "platform/ui.h"
#include "scenario_text.h"

namespace fl::app {

namespace {

std::string describePref(const Prefs::Entry& e) {
  switch (e.type) {
    case Prefs::Type::Int: return "int " + std::to_string(e.i);
    case Prefs::Type::Float: return "float " + formatFloat(e.f);
    case Prefs::Type::String: return "string " + inQuotes(e.s);
  }
  return "?";
}

}  // namespace

// The tolerance is inclusive and replaces the float comparison. Without it, 0.1 matches a 32-bit
// field holding 0.1, which reads back as about 0.1000000015: the doubles differ but both round to
// the same float. With approx 0 that same pair does not match.
bool numbersMatch(double a, double b, std::optional<double> approx) {
  if (approx) return std::fabs(a - b) <= *approx;
  return a == b || static_cast<float>(a) == static_cast<float>(b);
}

// Walks both values together and applies approx to each number at any depth: [0, 45, 0] matches
// [0, 45.2, 0] within 0.5. Arrays must agree in length and order.
bool jsonMatches(const Json& want, const Json& got, std::optional<double> approx) {
  if (want.is_number() && got.is_number()) return numbersMatch(want.get<double>(), got.get<double>(), approx);
  if (want.is_array() && got.is_array()) {
    if (want.size() != got.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
      if (!jsonMatches(want[i], got[i], approx)) return false;
    return true;
  }
  if (want.is_object() && got.is_object()) {
    // Equal sizes plus every wanted key found means the key sets are the same, so an extra key in
    // got is a mismatch.
    if (want.size() != got.size()) return false;
    for (auto it = want.begin(); it != want.end(); ++it) {
      auto g = got.find(it.key());
      if (g == got.end() || !jsonMatches(*it, *g, approx)) return false;
    }
    return true;
  }
  // Reached by strings, booleans, null and values of different kinds; approx plays no part here.
  return want == got;
}

Outcome Checker::check(const Expectation& e) {
  Outcome o = checkPlain(e);
  if (!e.negate) return o;
  // The plain check passed, so its expected text is what should not have held, and found shows
  // what did.
  if (o.ok) return Outcome::fail("not " + o.expected, o.found);
  // Without this, "not" would pass on a mistyped path or component name, as the plain check fails
  // there too.
  if (o.subjectMissing) return o;
  return Outcome::pass();
}

// Returns null when the object, the type or the component is not found. Callers then use missing
// with the same arguments to get the message.
Component* Checker::target(const std::string& type, const std::string& object) {
  Engine& e = s_.engine();
  if (object.empty()) return e.findObjectOfTypeName(type);
  SceneObject* o = findObject(e, object, false);
  const TypeInfo* t = Types::find(type);
  return o && t ? findComponentOfType(*o, *t) : nullptr;
}

// Repeats target's lookups to tell which one failed, so it is meant for use after target returned
// null. An unknown type name on an existing object is reported as the object lacking that
// component.
Outcome Checker::missing(const std::string& type, const std::string& object) {
  if (object.empty()) return Outcome::fail("an active " + type, "none");
  if (!findObject(s_.engine(), object, false)) return Outcome::fail("an active object at " + inQuotes(object), "none");
  return Outcome::fail("a " + type + " on " + inQuotes(object), "none");
}

Outcome Checker::checkPlain(const Expectation& e) {
  switch (e.kind) {
    case Expectation::Kind::Log: return log(e);
    case Expectation::Kind::Scene: return scene(e);
    case Expectation::Kind::Pref: return pref(e);
    case Expectation::Kind::Field: return field(e);
    case Expectation::Kind::Text: return text(e);
    case Expectation::Kind::NoErrors: return noErrors(e);
    case Expectation::Kind::Absent: return absent(e);
    case Expectation::Kind::Hidden: return hidden(e);
    case Expectation::Kind::Event: return event(e);
    case Expectation::Kind::Events: return events(e);
    case Expectation::Kind::Ad: return ad(e);
    case Expectation::Kind::Position:
    case Expectation::Kind::Rotation: return placement(e);
    case Expectation::Kind::Rect: return rect(e);
    case Expectation::Kind::TimeScale: return timeScale(e);
    case Expectation::Kind::Quality: return quality(e);
    case Expectation::Kind::Mixer: return mixer(e);
    case Expectation::Kind::Cursor: return cursor(e);
    case Expectation::Kind::Invoking:
    case Expectation::Kind::Sequence: return scheduled(e);
    case Expectation::Kind::ClassData: return classData(e);
  }
  return Outcome::pass();
}

// With a count the number of matching lines must be exact, so a count of 0 asks for none; without
// one a single match is enough. The level, when given, filters lines before their text is
// compared.
Outcome Checker::log(const Expectation& e) {
  std::string what = (e.count ? std::to_string(*e.count) + " log line(s) " : std::string("a log line ")) +
                     (e.contains ? "containing " : "") + inQuotes(e.subject) +
                     (e.level ? std::string(" at level ") + levelName(*e.level) : "");
  const auto& lines = s_.logLines();
  int hits = 0;
  const SeenLogLine* first = nullptr;
  for (const SeenLogLine& l : lines) {
    if (e.level && l.level != *e.level) continue;
    bool hit = e.contains ? l.text.find(e.subject) != std::string::npos : l.text == e.subject;
    if (!hit) continue;
    ++hits;
    if (!first) first = &l;
  }
  if (e.count || first)
    return Outcome::judge(!e.count || hits == *e.count, what,
                          std::to_string(hits) + " such line(s)" +
                              (first ? ", the first at t=" + Transcript::seconds(first->t) + " " + inQuotes(first->text) : ""));
  // Reached when no count was given and nothing matched. The last three lines are quoted as a
  // hint: of 10 lines, numbers 7 to 9 counted from 0.
  std::string found = "no such line among " + std::to_string(lines.size());
  if (!lines.empty()) {
    found += "; the last: ";
    size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
    for (size_t i = from; i < lines.size(); ++i) found += (i > from ? ", " : "") + inQuotes(lines[i].text);
  }
  return Outcome::fail(what, found);
}

Outcome Checker::scene(const Expectation& e) {
  Engine& en = s_.engine();
  int active = en.scenes().activeSceneIndex();
  std::string found = active < 0 ? "no active scene" : "active scene " + std::to_string(active);
  // The name is added to help the reader; the comparison uses the index alone.
  if (const SceneInfo* i = active >= 0 ? en.scenes().info(active) : nullptr) found += " (" + i->name + ")";
  return Outcome::judge(active == e.scene, "active scene " + std::to_string(e.scene), found);
}

Outcome Checker::pref(const Expectation& e) {
  std::string what = "key " + inQuotes(e.subject);
  if (e.prefType) what += std::string(" of type ") + toString(*e.prefType);
  if (e.value) {
    what += " = " + (e.value->is_string() ? inQuotes(e.value->get<std::string>()) : oneLine(*e.value));
    if (e.approx) what += " (within " + formatFloat(static_cast<float>(*e.approx)) + ")";
  }
  std::optional<Prefs::Entry> entry;
  // The entry is copied, so it stays usable after the loop.
  for (const Prefs::Entry& x : s_.engine().prefs().entries())
    if (x.key == e.subject) entry = x;
  // Not marked as a missing subject, so "not" passes when the key does not exist.
  if (!entry) return Outcome::fail(what, "no such key");
  // The type is settled before the value is read, so expecting the int 2 where the string "2" is
  // stored fails here and the value is not converted to the wrong type.
  bool ok = !e.prefType || entry->type == *e.prefType;
  if (ok && e.value) {
    switch (entry->type) {
      case Prefs::Type::Int: ok = e.value->get<int64_t>() == entry->i; break;
      case Prefs::Type::Float: ok = numbersMatch(e.value->get<double>(), entry->f, e.approx); break;
      case Prefs::Type::String: ok = e.value->get<std::string>() == entry->s; break;
    }
  }
  return Outcome::judge(ok, what, "key " + inQuotes(entry->key) + " = " + describePref(*entry));
}

// Needs e.value to be set, as it is dereferenced at once; an expected null has to be a JSON null,
// not an empty optional.
Outcome Checker::field(const Expectation& e) {
  std::string what = e.componentType + "." + e.subject + " = " + oneLine(*e.value);
  if (e.approx) what += " (within " + oneLine(Json(*e.approx)) + ")";
  if (!e.object.empty()) what += " on " + inQuotes(e.object);
  Component* c = target(e.componentType, e.object);
  if (!c) {
    Outcome o = missing(e.componentType, e.object);
    // Keeps found from missing but restores the full comparison as the expected text, so the
    // message names the field and value asked for.
    o.expected = what;
    return o.missingSubject();
  }
  Json got;
  if (!getField(*c, e.subject, got)) return Outcome::fail(what, "the field cannot be read").missingSubject();
  return Outcome::judge(jsonMatches(*e.value, got, e.approx), what, e.componentType + "." + e.subject + " = " + oneLine(got));
}

Outcome Checker::text(const Expectation& e) {
  // A reference into e.value, which must therefore hold a string; no copy is made and it lives as
  // long as e.
  const std::string& want = e.value->get_ref<const std::string&>();
  std::string what = "text " + std::string(e.contains ? "containing " : "") + inQuotes(want) + " at " + inQuotes(e.subject);
  // Passes true where target passes false, so the text of an object that is not active can be
  // checked as well.
  SceneObject* o = findObject(s_.engine(), e.subject, true);
  if (!o) return Outcome::fail(what, "no object there").missingSubject();
  Text* t = o->getComponent<Text>();
  if (!t) return Outcome::fail(what, "the object has no Text").missingSubject();
  bool ok = e.contains ? t->text.find(want) != std::string::npos : t->text == want;
  return Outcome::judge(ok, what, "text " + inQuotes(t->text));
}

// Stops at the first error line, which is the one the message quotes.
Outcome Checker::noErrors(const Expectation&) {
  for (const SeenLogLine& l : s_.logLines())
    if (l.level == LogLevel::Error)
      return Outcome::fail("no error in the log", "t=" + Transcript::seconds(l.t) + " error " + inQuotes(l.text));
  // Uses judge rather than pass to supply both texts, since check builds the message of a failed
  // "not" from them.
  return Outcome::judge(true, "no error in the log", "none");
}

}  // namespace fl::app
