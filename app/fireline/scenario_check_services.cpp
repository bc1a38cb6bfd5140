// Checking the run's analytics events and ad lines, as the transcript prints them (scenario.h).
#include "scenario_check.h"
#include "scenario_text.h"

namespace fl::app {

namespace {

using Lines = std::vector<Session::ServiceLine>;

// The last few of the lines, quoted: what a failure shows of what there was.
std::string lastOf(const Lines& lines, size_t n) {
  std::string s;
  // The subtraction runs only when there are more than n lines, because size_t would wrap below
  // zero. With 5 lines and n = 3 the loop starts at index 2 and quotes the last three.
  size_t from = lines.size() > n ? lines.size() - n : 0;
  for (size_t i = from; i < lines.size(); ++i) s += (i > from ? ", " : "") + inQuotes(lines[i].text);
  return s;
}

// Lines equal to (or containing) `subject`: exactly `count` of them, or at least one.
Outcome countLines(const Lines& lines, const std::string& subject, bool contains, std::optional<int> count,
                   std::string what, std::string_view kind) {
  int hits = 0;
  const Session::ServiceLine* first = nullptr;
  for (const Session::ServiceLine& l : lines) {
    if (contains ? l.text.find(subject) == std::string::npos : l.text != subject) continue;
    ++hits;
    if (!first) first = &l;
  }
  std::string found = std::to_string(hits) + " such " + std::string(kind) + "(s)";
  // A miss shows the last three lines there were, so a misspelt subject can be told from a run
  // that has logged nothing yet.
  if (first) found += ", the first at t=" + Transcript::seconds(first->t) + " " + inQuotes(first->text);
  else if (!lines.empty()) found += " among " + std::to_string(lines.size()) + "; the last: " + lastOf(lines, 3);
  else found += "; none at all so far";
  // A count is exact, so a count of 0 passes only when nothing matched. Without a count one hit is
  // enough, however many follow.
  return Outcome::judge(count ? hits == *count : hits > 0, std::move(what), found);
}

}  // namespace

// An event matches on its whole text; unlike ad(), this never searches for a part of it.
Outcome Checker::event(const Expectation& e) {
  std::string what = (e.count ? std::to_string(*e.count) + " event(s) " : std::string("an event ")) + inQuotes(e.subject);
  return countLines(s_.events(), e.subject, false, e.count, what, "event");
}

Outcome Checker::events(const Expectation& e) {
  const Lines& got = s_.events();
  std::string wanted;
  for (const std::string& n : e.names) wanted += (wanted.empty() ? "" : ", ") + inQuotes(n);
  std::string what = (e.exactly ? "exactly the events [" : "the events [") + wanted + "]" +
                     (e.exactly ? "" : " in this order");
  bool ok = true;
  if (e.exactly) {
    // The sizes are compared first, which keeps e.names[i] in range in the loop below.
    ok = got.size() == e.names.size();
    for (size_t i = 0; ok && i < got.size(); ++i) ok = got[i].text == e.names[i];
  } else {
    // Greedy match in order, with other events allowed in between. Wanted [a, b] against a, c, b
    // moves next 0, 1, 1, 2 and passes; against b, a it ends at 1 and fails. One event satisfies
    // one name, so a name listed twice needs two events.
    size_t next = 0;
    for (const Session::ServiceLine& l : got)
      if (next < e.names.size() && l.text == e.names[next]) ++next;
    ok = next == e.names.size();
  }
  constexpr size_t kShown = 30;
  std::string found = "[" + lastOf(got, kShown) + "]";
  if (got.size() > kShown) found = std::to_string(got.size()) + " events, the last " + std::to_string(kShown) + ": " + found;
  return Outcome::judge(ok, what, found);
}

Outcome Checker::ad(const Expectation& e) {
  std::string what = (e.count ? std::to_string(*e.count) + " ad line(s) " : std::string("an ad line ")) +
                     (e.contains ? "containing " : "") + inQuotes(e.subject);
  return countLines(s_.adLines(), e.subject, e.contains, e.count, what, "line");
}

}  // namespace fl::app
