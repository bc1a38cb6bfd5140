#pragma once
// What the game may ask of the phone it runs on: memory, network, screen sleep, web links,
// quitting, random numbers and the wall clock. The engine owns one Device; the drivers fill it in (the headless
// runner from its options, the window front-end from the machine) and the game only reads it,
// apart from the calls below.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace fl {

enum class Reachability { NotReachable, ViaCarrier, ViaLocalNetwork };

// A day of the proleptic Gregorian calendar.
struct CalendarDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};
// Days since 1970-01-01 and back; exact for every date a 32-bit year can hold.
int64_t daysFromCivil(const CalendarDate& d);
CalendarDate civilFromDays(int64_t days);

// A moment on the wall clock: seconds since 1970-01-01 00:00 UTC and the local offset from UTC.
struct WallTime {
  double utcSeconds = 0;
  int offsetMinutes = 0;
  // The local calendar day, as days since 1970-01-01 of local time.
  int64_t localDay() const;
  CalendarDate localDate() const { return civilFromDays(localDay()); }
};
// The round-trip text of a moment: local date and time with seven fractional digits of the second
// and the offset, "2026-03-05T09:30:00.0000000+01:00". parseWallTime reads that form back, and
// also takes fewer fractional digits, none, "Z" for a zero offset, or a bare date "2026-03-05"
// (local midnight at offset 0). It refuses anything else: out-of-range fields, trailing text,
// offsets beyond 14 hours.
std::string formatWallTime(const WallTime& t);
bool parseWallTime(std::string_view text, WallTime& out);

// A seeded generator with no global state, one per engine, so a run with a given seed draws the
// same numbers on every machine and every standard library: the bits come from xoshiro256**
// (seeded through splitmix64) and every mapping below is written out here, using only
// arithmetic that IEEE floats do identically everywhere (no library distributions, no sin/cos).
//
// Integer ranges exclude their upper bound; float ranges include both ends.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { this->seed(seed); }
  void seed(uint64_t seed);

  uint64_t nextU64();  // the raw 64-bit stream

  // Uniform in [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive.
  int range(int minInclusive, int maxExclusive);
  // Uniform in [min(a, b), max(a, b)], both ends reachable; the order of the bounds does not
  // matter.
  float range(float minInclusive, float maxInclusive);
  // One of the 2^24 evenly spaced values k / (2^24 - 1), so 0 and 1 are both drawn.
  float value();

  Vec3 insideUnitSphere();  // uniform in the ball, |v| <= 1
  Vec2 insideUnitCircle();  // uniform in the disc, |v| <= 1
  Vec3 onUnitSphere();      // uniform direction, |v| = 1
  Quat rotationUniform();   // uniform over all rotations, unit length

 private:
  uint64_t s_[4];
};

class Device {
 public:
  static constexpr int NeverSleep = -1;     // keep the screen lit while the game runs
  static constexpr int SystemSetting = -2;  // the phone's own time-out

  int systemMemoryMB = 4096;
  Reachability reachability = Reachability::ViaLocalNetwork;
  bool internetReachable() const { return reachability != Reachability::NotReachable; }
  int sleepTimeout = SystemSetting;  // seconds, or one of the two constants above

  // Opens a web link. Only absolute http:// and https:// links are opened (scheme in any case,
  // a host, and nothing but the characters a URL may hold: no spaces, quotes or control
  // characters, '%' followed by two hex digits). An accepted link is recorded in openedUrls and
  // handed to the opener: the window front-end starts a browser, the headless runner only
  // records. Anything else is refused with a warning in the log and false.
  bool openURL(std::string_view url);
  std::vector<std::string> openedUrls;
  std::function<void(const std::string&)> opener;

  // Asks the application to end; the drivers stop after the current frame.
  void quit() { quitRequested = true; }
  bool quitRequested = false;

  Random random;

  // The phone's wall clock. It starts where the driver sets it (the headless runner: a fixed
  // moment, or the run's date option; the window front-end: the machine's clock) and moves on with
  // each frame's real time, so a headless run reads the same clock on every machine.
  static constexpr double DefaultClockUtc = 1767268800.0;  // 2026-01-01 12:00 UTC
  WallTime now() const { return clock_; }
  void setClock(const WallTime& t) { clock_ = t; }
  void advanceClock(double seconds) {
    if (seconds > 0) clock_.utcSeconds += seconds;
  }

  std::string deviceModel = "headless";
  std::string operatingSystem = "headless";
  int screenWidth = 1920, screenHeight = 1080;

 private:
  WallTime clock_{DefaultClockUtc, 0};
};

// Why url is not a link the game may open, or empty when it is one.
std::string checkWebLink(std::string_view url);

}  // namespace fl
