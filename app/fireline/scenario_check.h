#pragma once
// Checking a scenario's expectations against a running session. Each subject is one method of
// Checker; a subject that is not there to be checked (no such object, component or field) is a
// failure even under "not", since a negated check never meant "it does not exist".
#include <optional>
#include <string>

#include "driver.h"
#include "scenario.h"

namespace fl::app {

struct Outcome {
  bool ok = true;
  bool interrupted = false;
  bool cannotStart = false;  // the start scene could not be loaded: the run ends with exit 2
  bool subjectMissing = false;  // the thing to check is not there: a failure even under "not"
  std::string expected;
  std::string found;
  static Outcome pass() { return {}; }
  static Outcome fail(std::string expected, std::string found) {
    Outcome o;
    o.ok = false;
    o.expected = std::move(expected);
    o.found = std::move(found);
    return o;
  }
  // Passed or failed by `ok`, with both sides said either way (a negated check shows them).
  static Outcome judge(bool ok, std::string expected, std::string found) {
    Outcome o = fail(std::move(expected), std::move(found));
    o.ok = ok;
    return o;
  }
  Outcome& missingSubject() {
    subjectMissing = true;
    return *this;
  }
};

// Numbers match when equal as doubles or as 32-bit floats (most fields are floats: 0.1 in a
// scenario must match the float 0.1 read back), or within approx.
bool numbersMatch(double a, double b, std::optional<double> approx);
// Compared as JSON, numbers by numbersMatch. Recursive: a scenario value is at most
// kMaxDocumentDepth deep.
bool jsonMatches(const Json& want, const Json& got, std::optional<double> approx);

class Checker {
 public:
  explicit Checker(Session& s) : s_(s) {}

  // The expectation, turned around by "not".
  Outcome check(const Expectation& e);

  // The first active component of the type, on the object at the path when one is given.
  Component* target(const std::string& type, const std::string& object);
  Outcome missing(const std::string& type, const std::string& object);

 private:
  Outcome checkPlain(const Expectation& e);
  Outcome log(const Expectation& e);
  Outcome scene(const Expectation& e);
  Outcome pref(const Expectation& e);
  Outcome field(const Expectation& e);
  Outcome text(const Expectation& e);
  Outcome noErrors(const Expectation& e);
  // scenario_check_world.cpp
  Outcome absent(const Expectation& e);
  Outcome hidden(const Expectation& e);
  Outcome placement(const Expectation& e);  // position, rotation
  Outcome rect(const Expectation& e);
  Outcome timeScale(const Expectation& e);
  Outcome quality(const Expectation& e);
  Outcome mixer(const Expectation& e);
  Outcome cursor(const Expectation& e);
  Outcome scheduled(const Expectation& e);  // invoking, sequence
  Outcome classData(const Expectation& e);
  // scenario_check_services.cpp
  Outcome event(const Expectation& e);
  Outcome events(const Expectation& e);
  Outcome ad(const Expectation& e);

  Session& s_;
};

// The steps that change the run's conditions (class data, time scale, load progress, the
// connection, the ad networks): scenario_conditions.cpp.
Outcome applyCondition(Session& s, const Step& st);

}  // namespace fl::app
