// Checking the scene's objects, the engine's settings, scripts' sequences and delayed calls, and
// class data (scenario.h, EXPECTATION).
#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/class_data.h"
#include "platform/input.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenario_check.h"
#include "scenario_text.h"

namespace fl::app {

namespace {

// Goes through a JSON array and oneLine, so the found side of a message is laid out like the
// expected side, which is printed from the scenario's own JSON.
std::string numbers(std::initializer_list<float> v) {
  Json a = Json::array();
  for (float x : v) a.push_back(x);
  return oneLine(a);
}

// An empty list reads "none", so a message such as "sequences running: " never ends in nothing.
std::string list(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + inQuotes(n);
  return s;
}

// The returned words are what a scenario's lockState is compared with in cursor(), so changing one
// breaks the scenarios that use it.
const char* lockName(CursorLockMode m) {
  switch (m) {
    case CursorLockMode::None: return "none";
    case CursorLockMode::Locked: return "locked";
    case CursorLockMode::Confined: return "confined";
  }
  return "?";
}

// Every key of `want` matches the same key of `got`.
bool keysMatch(const Json& want, const Json& got) {
  // The match goes one way: keys of `got` that the scenario doesn't mention are ignored, so
  // {"shadows": true} checks that setting alone. An empty `want` matches.
  for (auto it = want.begin(); it != want.end(); ++it) {
    auto g = got.find(it.key());
    // A key that `got` lacks is a mismatch, not a missing subject, so "not" turns it into a pass.
    if (g == got.end() || !jsonMatches(*it, *g, std::nullopt)) return false;
  }
  return true;
}

// The walk starts at the object itself, so an object that carries the Canvas counts as being under
// it.
bool underCanvas(const SceneObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (t->gameObject().getComponent<Canvas>()) return true;
  return false;
}

}  // namespace

// Three questions share this method: no active component of a type anywhere (no path), no object
// at a path (no type), and no such component on the object at a path (both). Only the last needs
// something to exist first, the object.
Outcome Checker::absent(const Expectation& e) {
  Engine& en = s_.engine();
  if (e.subject.empty()) {
    Component* c = en.findObjectOfTypeName(e.componentType);
    return Outcome::judge(!c, "no active " + e.componentType,
                          c ? "one on " + inQuotes(c->gameObject().name) : std::string("none"));
  }
  // The object found may be inactive, which is why the message says shown or hidden. A hidden
  // object is still there and fails the check.
  SceneObject* o = findObject(en, e.subject, true);
  if (e.componentType.empty()) {
    std::string found = "none";
    if (o) found = std::string("an object there (") + (o->activeInHierarchy() ? "shown" : "hidden") + ")";
    return Outcome::judge(!o, "no object at " + inQuotes(e.subject), found);
  }
  std::string what = "no " + e.componentType + " on " + inQuotes(e.subject);
  // Without the object there is nothing to look for a component on, so this fails even under
  // "not", whereas the form above passes when the object is gone.
  if (!o) return Outcome::fail(what, "no object there").missingSubject();
  const TypeInfo* t = Types::find(e.componentType);
  Component* c = t ? findComponentOfType(*o, *t) : nullptr;
  return Outcome::judge(!c, what, c ? "a " + c->type().name + " there" : std::string("none"));
}

// Hidden means inactive in the hierarchy, and the object has to exist: one that was destroyed is a
// missing subject, not a hidden one.
Outcome Checker::hidden(const Expectation& e) {
  std::string what = "a hidden object at " + inQuotes(e.subject);
  SceneObject* o = findObject(s_.engine(), e.subject, true);
  if (!o) return Outcome::fail(what, "no object there").missingSubject();
  std::string found = "it is shown";
  // An object that is active itself but not in the hierarchy is switched off by an ancestor;
  // saying so points to the object to look at.
  if (!o->activeInHierarchy()) found = o->activeSelf() ? "it is hidden (a parent is inactive)" : "it is hidden";
  return Outcome::judge(!o->activeInHierarchy(), what, found);
}

// Serves both Position and Rotation. The value must hold at least three numbers and approx must be
// set, since both are dereferenced without a test.
Outcome Checker::placement(const Expectation& e) {
  const bool position = e.kind == Expectation::Kind::Position;
  const Json& v = *e.value;
  const Vec3 want(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
  std::string what = std::string(e.local ? "local " : "") + (position ? "position " : "rotation ") + oneLine(v) +
                     " (within " + formatFloat(static_cast<float>(*e.approx)) + (position ? "" : " degrees") +
                     ") of " + inQuotes(e.subject);
  SceneObject* o = findObject(s_.engine(), e.subject, true);
  if (!o) return Outcome::fail(what, "no object there").missingSubject();
  const Transform& t = o->transform();
  if (position) {
    const Vec3 got = e.local ? t.localPosition() : t.position();
    bool ok = true;
    // The tolerance applies to each axis, bounds included, not to the distance. Within 0.5, an
    // offset of (0.5, 0.5, 0.5) passes although the points are about 0.87 apart.
    for (int i = 0; i < 3; ++i) ok = ok && std::fabs(got[i] - want[i]) <= *e.approx;
    return Outcome::judge(ok, what, "position " + numbers({got.x, got.y, got.z}));
  }
  // Orientations, not angles: [0, 90, 0] and [180, 90, 180] are the same turn.
  const Quat got = e.local ? t.localRotation() : t.rotation();
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // dropped. Rounding can push the result just above 1, where acos gives NaN and equal rotations
  // would fail; min prevents that.
  const float dot = std::min(1.0f, std::fabs(glm::dot(glm::normalize(got), glm::normalize(eulerToQuat(want)))));
  // The dot product of unit quaternions is the cosine of half the angle between them. A dot of
  // about 0.7071 gives acos 45 degrees, so the turns are 90 degrees apart.
  const double degrees = 2.0 * std::acos(static_cast<double>(dot)) * 180.0 / 3.14159265358979323846;
  // The Euler angles serve the message alone and may look unlike the wanted ones even when the
  // check passes.
  const Vec3 euler = e.local ? t.localEulerAngles() : t.eulerAngles();
  return Outcome::judge(degrees <= *e.approx, what,
                        "rotation " + numbers({euler.x, euler.y, euler.z}) + ", " +
                            formatFloat(static_cast<float>(degrees)) + " degrees away");
}

// The four numbers are the box's minimum x and y, then its width and height, not two corners. Both
// value and approx must be set.
Outcome Checker::rect(const Expectation& e) {
  std::string what = "rectangle " + oneLine(*e.value) + " (within " + formatFloat(static_cast<float>(*e.approx)) +
                     ") of " + inQuotes(e.subject);
  SceneObject* o = findObject(s_.engine(), e.subject, true);
  if (!o) return Outcome::fail(what, "no object there").missingSubject();
  // This comes before canvasBox is asked, because an object outside a canvas has no canvas
  // rectangle to compare.
  if (!underCanvas(*o)) return Outcome::fail(what, "the object is on no canvas").missingSubject();
  const UiBox box = ui::canvasBox(*o);
  const float got[4] = {box.min.x, box.min.y, box.size().x, box.size().y};
  bool ok = true;
  // Each of the four numbers has the tolerance to itself, so the far edge can be off by the error
  // in position plus the error in size.
  for (size_t i = 0; i < 4; ++i) ok = ok && std::fabs(got[i] - (*e.value)[i].get<double>()) <= *e.approx;
  return Outcome::judge(ok, what, "rectangle " + numbers({got[0], got[1], got[2], got[3]}));
}

// approx may be unset here; numbersMatch then takes a scenario's 0.1 as equal to the float 0.1 the
// engine holds.
Outcome Checker::timeScale(const Expectation& e) {
  const float got = s_.engine().time().timeScale;
  return Outcome::judge(numbersMatch(e.value->get<double>(), got, e.approx),
                        "time scale " + formatFloat(e.value->get<float>()), "time scale " + formatFloat(got));
}

Outcome Checker::quality(const Expectation& e) {
  const QualitySettings& q = QualitySettings::current();
  const auto& levels = q.levels();
  Json got = {{"level", q.level()},
              {"name", q.level() >= 0 && q.level() < static_cast<int>(levels.size())
                           ? levels[static_cast<size_t>(q.level())].name
                           : std::string()},
              {"shadows", q.shadows()},
              {"pixelLightCount", q.pixelLightCount()},
              {"masterTextureLimit", q.masterTextureLimit()}};
  return Outcome::judge(keysMatch(*e.value, got), "quality " + oneLine(*e.value), "quality " + oneLine(got));
}

// The audio system, the mixer and the exposed parameter are looked up in turn, and a gap at any of
// them is a missing subject. Only a value that was really read is judged, and so can be turned
// around by "not".
Outcome Checker::mixer(const Expectation& e) {
  std::string what = "mixer " + inQuotes(e.subject) + " parameter " + inQuotes(e.parameter) + " = " +
                     formatFloat(e.value->get<float>());
  if (e.approx) what += " (within " + formatFloat(static_cast<float>(*e.approx)) + ")";
  AudioSystem* audio = s_.engine().system<AudioSystem>();
  if (!audio) return Outcome::fail(what, "no audio system in this engine").missingSubject();
  std::string why;
  AudioMixer m = audio->mixer(e.subject, &why);
  if (!m) return Outcome::fail(what, "no such mixer (" + why + ")").missingSubject();
  float got = 0;
  // Listing the names the mixer does expose makes a misspelt parameter easy to spot in the
  // failure.
  if (!m.getFloat(e.parameter, got))
    return Outcome::fail(what, "the mixer exposes " + list(m.exposedNames())).missingSubject();
  return Outcome::judge(numbersMatch(e.value->get<double>(), got, e.approx), what,
                        inQuotes(e.parameter) + " = " + formatFloat(got));
}

// The state comes from Cursor and TouchControls through static calls, not from the session. Only
// the keys the scenario gives are compared, so the cursor and the touch controls can be checked
// apart.
Outcome Checker::cursor(const Expectation& e) {
  Json got = {{"visible", Cursor::visible()},
              {"lockState", lockName(Cursor::lockState())},
              {"controlsVisible", TouchControls::cursorVisible()},
              {"controlsLocked", TouchControls::cursorLocked()}};
  return Outcome::judge(keysMatch(*e.value, got), "cursor " + oneLine(*e.value), "cursor " + oneLine(got));
}

Outcome Checker::scheduled(const Expectation& e) {
  const bool invoking = e.kind == Expectation::Kind::Invoking;
  std::string what;
  if (invoking) what = "a delayed call of " + e.componentType + "." + e.subject + " pending";
  else if (e.count) what = std::to_string(*e.count) + " running sequence(s) " + inQuotes(e.subject) + " of " + e.componentType;
  else what = "a running sequence " + inQuotes(e.subject) + " of " + e.componentType;
  if (!e.object.empty()) what += " on " + inQuotes(e.object);
  // The scheduler is asked by script, so a component that is found but is no Script takes the same
  // path as one that isn't there.
  auto* script = dynamic_cast<Script*>(target(e.componentType, e.object));
  if (!script) {
    Outcome o = missing(e.componentType, e.object);
    // missing() describes the component that was looked for; its expected side is replaced so the
    // failure still names the call or sequence the scenario asked about.
    o.expected = what;
    return o.missingSubject();
  }
  Scheduler& sch = s_.engine().scheduler();
  const std::vector<std::string> names = invoking ? sch.invokeNames(script) : sch.sequenceNames(script);
  // Names can repeat, and each entry counts. With Fade, Fade, Blink running, a count of 2 for Fade
  // passes and a count of 1 fails.
  const auto n = std::count(names.begin(), names.end(), e.subject);
  const bool ok = e.count ? n == *e.count : n > 0;
  return Outcome::judge(ok, what, (invoking ? "delayed calls pending: " : "sequences running: ") + list(names));
}

Outcome Checker::classData(const Expectation& e) {
  const ClassDatum* d = ClassData::find(e.subject);
  std::string what = e.subject + " = " + oneLine(*e.value);
  if (e.approx) what += " (within " + oneLine(Json(*e.approx)) + ")";
  if (!d) return Outcome::fail(what, "no such class data").missingSubject();
  // Read at the moment of the check, so the value reflects what scripts have done so far. It may
  // be a nested value; approx then applies to the numbers inside it too.
  Json got = d->read();
  return Outcome::judge(jsonMatches(*e.value, got, e.approx), what, e.subject + " = " + oneLine(got));
}

}  // namespace fl::app
