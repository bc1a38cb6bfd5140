#include "scenario_text.h"

#include <nlohmann/json.hpp>

#include "transcript.h"

namespace fl::app {

std::string inQuotes(std::string_view s) { return "\"" + Transcript::escape(s) + "\""; }

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

namespace {

// A cursor over JSON text already known to be valid; every step stays inside the text even so.
class Cursor {
 public:
  explicit Cursor(std::string_view t) : t_(t) {
    if (t_.starts_with("\xEF\xBB\xBF")) i_ = 3;  // the parser allows a byte-order mark
  }
  bool done() const { return i_ >= t_.size(); }
  char peek() const { return done() ? '\0' : t_[i_]; }
  size_t pos() const { return i_; }
  void take() {
    if (!done()) ++i_;
  }
  void skipSpace() {
    while (!done() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  // At an opening quote: past the closing one.
  void skipString() {
    take();
    while (!done() && t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
    take();
  }
  // At the start of a value: past its end. Containers are skipped by counting brackets.
  void skipValue() {
    if (peek() == '"') return skipString();
    if (peek() != '{' && peek() != '[') {
      while (!done() && std::string_view(",]} \t\r\n").find(t_[i_]) == std::string_view::npos) ++i_;
      return;
    }
    size_t depth = 0;
    do {
      char c = peek();
      if (c == '"') {
        skipString();
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      else if (c == '}' || c == ']') --depth;
      take();
    } while (depth > 0 && !done());
  }
  std::string_view since(size_t from) const { return t_.substr(from, i_ - from); }

 private:
  std::string_view t_;
  size_t i_ = 0;
};

// The text without the spaces between tokens.
std::string compact(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  bool inString = false;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < v.size()) out += v[++i];
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> elementsOf(Cursor& c) {
  std::vector<std::string> out;
  c.take();  // [
  while (true) {
    c.skipSpace();
    if (c.done() || c.peek() == ']') break;
    size_t from = c.pos();
    c.skipValue();
    out.push_back(compact(c.since(from)));
    c.skipSpace();
    if (c.peek() != ',') break;
    c.take();
  }
  return out;
}

}  // namespace

std::vector<std::string> stepTextsAsWritten(std::string_view text) {
  Cursor c(text);
  c.skipSpace();
  if (c.peek() != '{') return {};
  c.take();
  std::vector<std::string> steps;
  while (true) {
    c.skipSpace();
    if (c.peek() != '"') break;
    size_t from = c.pos();
    c.skipString();
    // Keys may be written with escapes; the parser decides what they spell.
    auto key = nlohmann::json::parse(c.since(from), nullptr, false);
    c.skipSpace();
    if (c.peek() != ':') break;
    c.take();
    c.skipSpace();
    if (key.is_string() && key.get<std::string>() == "steps" && c.peek() == '[') {
      steps = elementsOf(c);  // a repeated key: the parser keeps the last, and so does this
      if (c.peek() == ']') c.take();
    } else {
      c.skipValue();
    }
    c.skipSpace();
    if (c.peek() != ',') break;
    c.take();
  }
  return steps;
}

}  // namespace fl::app
