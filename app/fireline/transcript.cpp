/*
 * Writes timestamped, escaped lines to the output stream, first handing each to the registered
 * taps. Escaping keeps a detail with line breaks on one line.
 */
#include "transcript.h"

#include <cmath>
#include <cstdio>

namespace fl::app {

void Transcript::line(std::string_view kind, std::string_view detail) {
  std::string text = "t=" + seconds(now()) + " " + std::string(kind);
  if (!detail.empty()) text += " " + escape(detail);
  // Taps get the detail unescaped, and the full text before its newline is added.
  for (auto& [id, tap] : taps_) tap(kind, detail, text);
  text += "\n";
  out_ << text;
  out_.flush();  // a run that is killed still shows how far it came
}

int Transcript::addTap(Tap tap) {
  taps_.emplace_back(nextTap_, std::move(tap));
  return nextTap_++;
}

void Transcript::removeTap(int id) {
  std::erase_if(taps_, [id](const auto& t) { return t.first == id; });
}

std::string Transcript::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so bytes above 0x7f pass through instead of counting as negative control
    // characters.
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string Transcript::seconds(double t) {
  // Infinities also print as "nan".
  if (!std::isfinite(t)) return "nan";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", t);
  std::string s = buf;
  // A tiny negative such as -0.0004 rounds to "-0.000"; the sign is dropped.
  if (s == "-0.000") s = "0.000";
  return s;
}

}  // namespace fl::app
