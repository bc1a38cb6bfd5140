#pragma once
// Text from a store printed for people, one record a line: a stray newline or tab in a key, a
// value or an event name must not split or forge a line, nor a control sequence reach the
// terminal. Backslash becomes "\\", newline "\n", carriage return "\r", tab "\t", every other
// control character (0x00-0x1f, 0x7f) "\xNN" with two lower-case hex digits; all other bytes,
// UTF-8 included, are kept as they are. The escaping is reversible.
#include <string>
#include <string_view>

namespace fl {

std::string printable(std::string_view text);

}  // namespace fl
