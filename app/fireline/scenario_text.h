#pragma once
// How a scenario shows values and steps in its transcript and its failure messages.
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace fl::app {

// A value as one line of JSON. A scenario's strings need not be UTF-8: bad bytes are shown
// replaced, never thrown on.
template <class J>
std::string oneLine(const J& v) {
  return v.dump(-1, ' ', false, J::error_handler_t::replace);
}

// A text in double quotes, escaped as the transcript escapes it.
std::string inQuotes(std::string_view s);
const char* levelName(LogLevel l);

// Each element of the document's top-level "steps" list as it is written in the file, on one
// line (the spaces between tokens left out), in the file's key order, which the parsed document
// has lost. Expects text that parsed as JSON; empty when there is no such list. One pass over the
// text, no recursion.
std::vector<std::string> stepTextsAsWritten(std::string_view text);

}  // namespace fl::app
