// The run options the menu's timed rewards need: the phone's date, which decides the daily
// reward's day. The value is checked here; Session::start puts the device's clock there.
#include "options.h"
#include "platform/device.h"

namespace fl::app {

namespace {

OptionRegistration dateOption({"--date", "date", "DATE",
                               "the phone's local date (and time) at the start: 2026-03-05 or "
                               "2026-03-05T09:30:00+01:00 (default 2026-01-01T12:00:00Z)",
                               [](RunOptions& o, const Json& v) -> std::string {
                                 std::string text;
                                 if (std::string why = readString(v, text); !why.empty()) return why;
                                 WallTime t;
                                 if (!parseWallTime(text, t))
                                   return "expected a date such as 2026-03-05 or 2026-03-05T09:30:00+01:00";
                                 o.extra["date"] = text;
                                 return {};
                               }});

}  // namespace

}  // namespace fl::app
