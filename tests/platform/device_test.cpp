/*
 * Checks the random generator, web link opening, app services and wall clock that the platform
 * layer offers to game code. Each test builds its own Random, Device or Engine, so the tests share
 * none of these and do not depend on their order. The random tests use fixed seeds, so their
 * statistical limits give the same result on each run. The link tests compare the return value,
 * the recorded links and the captured log for the same call. The clock tests build up from day
 * numbers to local dates and then to text and back.
 */
#include "platform/device.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace fl {
namespace {

// ---- Random

TEST(DeviceRandom, StreamMatchesTheReferenceGenerator) {
  // xoshiro256** seeded through splitmix64, worked out independently of this code. A replay of a
  // recorded run depends on these numbers never changing.
  Random r(1);
  EXPECT_EQ(r.nextU64(), 0xb3f2af6d0fc710c5ULL);
  EXPECT_EQ(r.nextU64(), 0x853b559647364ceaULL);
  EXPECT_EQ(r.nextU64(), 0x92f89756082a4514ULL);
  EXPECT_EQ(r.nextU64(), 0x642e1c7bc266a3a7ULL);
  // Seeding after four draws must replace the whole state, or these two numbers would depend on
  // what was drawn before.
  r.seed(12345);
  EXPECT_EQ(r.nextU64(), 0xbe6a36374160d49bULL);
  EXPECT_EQ(r.nextU64(), 0x214aaa0637a688c6ULL);

  // Fixes how range() turns raw bits into integers. A different mapping would change the results
  // of a replay even if the raw stream stayed the same.
  Random ints(7);
  std::vector<int> drawn;
  for (int i = 0; i < 8; ++i) drawn.push_back(ints.range(0, 100));
  EXPECT_EQ(drawn, (std::vector<int>{94, 74, 38, 64, 64, 21, 16, 96}));

  // The same seed gives 94 as its first integer below 100 but about 0.70 here, so value() and
  // range() do not map a draw in the same way.
  Random floats(7);
  EXPECT_FLOAT_EQ(floats.value(), 0.7005764842033386f);
  EXPECT_FLOAT_EQ(floats.value(), 0.2787512242794037f);
}

TEST(DeviceRandom, SameSeedSameSequenceAndReseedRestarts) {
  Random a(99), b(99), c(100);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    int x = a.range(0, 1000);
    ASSERT_EQ(x, b.range(0, 1000));
    // |= does not short-circuit, so c draws on every pass and stays in step with a and b.
    differs |= x != c.range(0, 1000);
  }
  EXPECT_TRUE(differs);
  // a is 1000 draws into its sequence here, so only a full restart makes it match a fresh
  // generator.
  a.seed(99);
  Random fresh(99);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.value(), fresh.value());
  // The default seed is 1.
  Random def, one(1);
  EXPECT_EQ(def.nextU64(), one.nextU64());
}

TEST(DeviceRandom, IntegerRangeExcludesItsUpperBoundAndCoversTheRest) {
  struct Case {
    int lo, hi;
  };
  // The spans cover negative bounds, a range across zero and {5, 6}, where 5 is the only value
  // allowed.
  const Case cases[] = {{0, 10}, {-3, 3}, {5, 6}, {0, 2}, {-100, -90}};
  Random r(3);
  for (const Case& c : cases) {
    // One counter for each allowed value: {-3, 3} has six, and -3 counts at index 0. The two
    // ASSERTs in the loop keep the index inside the vector.
    std::vector<int> counts(static_cast<size_t>(c.hi - c.lo), 0);
    const int draws = 2000 * (c.hi - c.lo);
    for (int i = 0; i < draws; ++i) {
      int x = r.range(c.lo, c.hi);
      ASSERT_GE(x, c.lo);
      ASSERT_LT(x, c.hi) << "upper bound returned";
      ++counts[static_cast<size_t>(x - c.lo)];
    }
    for (int n : counts) {
      // A count of 2000 varies with a standard deviation of at most about 45, so limits 300 away
      // leave ample room for chance and still show a skewed mapping.
      EXPECT_GT(n, 1700) << "range " << c.lo << ".." << c.hi;  // 2000 expected each
      EXPECT_LT(n, 2300);
    }
  }
}

TEST(DeviceRandom, IntegerRangeEdges) {
  Random r(5);
  // An empty or reversed range gives back its first argument.
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(5, 3), 5);
  EXPECT_EQ(r.range(INT_MAX, INT_MIN), INT_MAX);
  bool sawNegative = false, sawPositive = false;
  for (int i = 0; i < 1000; ++i) {
    int x = r.range(INT_MIN, INT_MAX);  // the widest span must neither overflow nor reach INT_MAX
    ASSERT_LT(x, INT_MAX);
    sawNegative |= x < 0;
    sawPositive |= x > 0;
  }
  EXPECT_TRUE(sawNegative && sawPositive);
}

TEST(DeviceRandom, FloatRangeReachesBothEnds) {
  // value() draws k / (2^24 - 1); the extremes come up about once in 16.7 million draws each.
  Random r(11);
  // The loop ends as soon as both extremes have been seen. The cap of 400 million is about 24
  // times the average wait for either one.
  bool sawZero = false, sawOne = false;
  for (long i = 0; i < 400'000'000L && !(sawZero && sawOne); ++i) {
    float u = r.value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
    sawZero |= u == 0.0f;
    sawOne |= u == 1.0f;
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawOne);

  // The order of the bounds does not matter: the same draws give the same values.
  Random lo(11), swapped(11);
  // Both generators start from the same seed, so each pair of calls sees the same draw and can be
  // compared exactly.
  for (int i = 0; i < 100000; ++i) {
    float a = lo.range(-2.5f, 7.25f);
    ASSERT_EQ(a, swapped.range(7.25f, -2.5f));
    ASSERT_GE(a, -2.5f);
    ASSERT_LE(a, 7.25f);
  }
  EXPECT_EQ(r.range(3.0f, 3.0f), 3.0f);
  // A range as wide as floats go does not overflow.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(std::isfinite(r.range(-3e38f, 3e38f)));
}

TEST(DeviceRandom, FloatRangeEndsAreExact) {
  // Find the draws that give 0 and 1 and replay them through range(): the result is the bound
  // itself, not a value a rounding step away from it.
  Random probe(11);
  // -1 means not found yet. Otherwise these hold the index of the first draw that gave that
  // extreme.
  long zeroAt = -1, oneAt = -1;
  for (long i = 0; i < 400'000'000L && (zeroAt < 0 || oneAt < 0); ++i) {
    float u = probe.value();
    if (u == 0.0f && zeroAt < 0) zeroAt = i;
    if (u == 1.0f && oneAt < 0) oneAt = i;
  }
  ASSERT_GE(zeroAt, 0);
  ASSERT_GE(oneAt, 0);
  struct Bounds {
    float a, b;
  };
  // Computing a + (b - a) * u can miss b at u = 1, because b - a is itself rounded. These bounds
  // test that the end comes out exact.
  for (Bounds bnd : {Bounds{0.1f, 0.3f}, Bounds{-2.5f, 7.25f}, Bounds{0.96f, 1.0f}}) {
    // Starting again from seed 11 makes call i of range() meet the same draw as call i of value().
    // This relies on both taking one draw per call.
    Random r(11);
    std::vector<float> got;
    for (long i = 0; i <= std::max(zeroAt, oneAt); ++i) {
      float x = r.range(bnd.a, bnd.b);
      if (i == zeroAt || i == oneAt) got.push_back(x);
    }
    // got holds the two results in the order they were drawn, so which index came first decides
    // which one belongs to 0.
    float atZero = zeroAt < oneAt ? got[0] : got[1];
    float atOne = zeroAt < oneAt ? got[1] : got[0];
    EXPECT_EQ(atZero, bnd.a);
    EXPECT_EQ(atOne, bnd.b);
  }
}

TEST(DeviceRandom, GeometricDrawsStayInShapeAndSpreadEvenly) {
  Random r(21);
  const int n = 40000;
  int innerBall = 0, innerDisc = 0;
  Vec3 meanDir(0), meanTurned(0);
  for (int i = 0; i < n; ++i) {
    Vec3 b = r.insideUnitSphere();
    ASSERT_LE(glm::length(b), 1.0f + 1e-6f);
    // The comparison adds 1 or 0, counting the points in the inner half of the radius.
    innerBall += glm::length(b) < 0.5f;
    Vec2 c = r.insideUnitCircle();
    ASSERT_LE(glm::length(c), 1.0f + 1e-6f);
    innerDisc += glm::length(c) < 0.5f;
    Vec3 s = r.onUnitSphere();
    ASSERT_NEAR(glm::length(s), 1.0f, 1e-5f);
    meanDir += s;
    Quat q = r.rotationUniform();
    ASSERT_NEAR(glm::length(q), 1.0f, 1e-5f);
    // Turns a fixed axis by each rotation. If the rotations are spread evenly, the turned axes
    // cancel out like the directions above.
    meanTurned += q * Vec3(0, 0, 1);
  }
  // Uniform in volume: an eighth of the ball, a quarter of the disc lie within radius 0.5.
  EXPECT_NEAR(innerBall / double(n), 0.125, 0.01);
  EXPECT_NEAR(innerDisc / double(n), 0.25, 0.01);
  // The mean of 40000 evenly spread unit vectors has a length of about 1/sqrt(40000) = 0.005, so
  // 0.02 allows for chance but not for a lean to one side.
  EXPECT_LT(glm::length(meanDir / float(n)), 0.02f);
  EXPECT_LT(glm::length(meanTurned / float(n)), 0.02f);
}

// ---- web links

TEST(DeviceOpenUrl, OnlyWellFormedWebLinksAreOpened) {
  struct Case {
    const char* url;
    bool accepted;
  };
  // The scheme may be in either case, and a host is required: a port or a user name alone does not
  // count as one. Spaces, control characters, quotes and backslashes are refused, as are a "%"
  // without two hex digits, a port that is not a number and an unclosed "[".
  const Case cases[] = {
      {"https://example.com/store?id=com.game.app&hl=en", true},
      {"http://example.com", true},
      {"HTTP://x", true},
      {"hTTpS://a.b/c%20d#top", true},
      {"https://example.com:8080/path", true},
      {"https://[::1]/", true},
      {"https://user@example.com/", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"http:///path", false},
      {"https://?q=1", false},
      {"https://:80/", false},
      {"https://user@/", false},
      {"ftp://example.com", false},
      {"mailto:someone@example.com", false},
      {"http:/example.com", false},
      {"httpx://example.com", false},
      {"https://exa mple.com", false},
      {" https://example.com", false},
      {"https://example.com/\nInjected line", false},
      {"https://example.com/\tx", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\"><script>", false},
      {"https://example.com/a\\b", false},
      {"https://example.com/%zz", false},
      {"https://example.com/%4", false},
      {"https://example.com:port/", false},
      {"https://[::1/", false},
      {"", false},
  };
  Device d;
  std::vector<std::string> handed;
  d.opener = [&](const std::string& url) { handed.push_back(url); };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // A new capture for each link, so the line count below belongs to this call alone.
    LogCapture log;
    EXPECT_EQ(d.openURL(c.url), c.accepted) << "\"" << c.url << "\"";
    if (c.accepted) {
      expected.push_back(c.url);
      EXPECT_TRUE(log.lines().empty()) << c.url;
    } else {
      ASSERT_EQ(log.lines().size(), 1u) << c.url;
      EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
      // The refused link is quoted in the log without its control characters.
      EXPECT_EQ(log.lines()[0].text.find('\n'), std::string::npos);
      EXPECT_EQ(log.lines()[0].text.find('\x7f'), std::string::npos);
    }
  }
  // Both lists hold the accepted links in call order, so a refused link was neither recorded nor
  // handed on.
  EXPECT_EQ(d.openedUrls, expected);
  EXPECT_EQ(handed, expected);
}

TEST(DeviceOpenUrl, WithoutAnOpenerLinksAreOnlyRecorded) {
  Device d;
  EXPECT_TRUE(d.openURL("https://example.com/rate"));
  EXPECT_EQ(d.openedUrls, std::vector<std::string>{"https://example.com/rate"});
  // 5021 characters, of which the final newline is what gets the link refused.
  std::string longLink = "https://example.com/" + std::string(5000, 'a') + "\n";
  LogCapture log;
  EXPECT_FALSE(d.openURL(longLink));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_LT(log.lines()[0].text.size(), 400u);  // a hostile link does not flood the log
}

TEST(DeviceServices, QuitAndDefaults) {
  Device d;
  EXPECT_FALSE(d.quitRequested);
  d.quit();
  EXPECT_TRUE(d.quitRequested);
  EXPECT_EQ(d.sleepTimeout, Device::SystemSetting);
  EXPECT_NE(Device::NeverSleep, Device::SystemSetting);
  EXPECT_TRUE(d.internetReachable());
  // Reachability is a plain field, so a test can change the connection without a network.
  d.reachability = Reachability::NotReachable;
  EXPECT_FALSE(d.internetReachable());
  d.reachability = Reachability::ViaCarrier;
  EXPECT_TRUE(d.internetReachable());
}

TEST(DeviceClock, CalendarDaysRoundTripAcrossLeapRulesAndTheEpoch) {
  struct Case {
    CalendarDate date;
    int64_t days;
  };
  // 1900 is no leap year and 2000 is one, so 29 February 2000 is day 11016 and 1 March is 11017.
  // Days before 1970 are negative.
  const Case cases[] = {
      {{1970, 1, 1}, 0},       {{1969, 12, 31}, -1},     {{2000, 2, 29}, 11016},
      {{2000, 3, 1}, 11017},   {{1900, 3, 1}, -25508},   {{2024, 12, 31}, 20088},
      {{2026, 1, 1}, 20454},   {{1600, 1, 1}, -135140},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(daysFromCivil(c.date), c.days) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(civilFromDays(c.days), c.date) << c.days;
  }
  // Covers about 2190 years on each side of 1970. The round trip shows only that the two functions
  // undo each other; the table above fixes the actual dates.
  for (int64_t z = -800000; z <= 800000; z += 997) EXPECT_EQ(daysFromCivil(civilFromDays(z)), z);
}

TEST(DeviceClock, LocalDayFollowsTheOffsetAndTheClockMovesWithFrames) {
  // 23:30 UTC on 5 March is already 6 March at +01:00 and still 5 March at -01:00.
  const double t = static_cast<double>(daysFromCivil({2026, 3, 5})) * 86400 + 23.5 * 3600;
  EXPECT_EQ(WallTime(t, 60).localDate(), (CalendarDate{2026, 3, 6}));
  EXPECT_EQ(WallTime(t, -60).localDate(), (CalendarDate{2026, 3, 5}));
  // One second before the epoch belongs to the previous day. Dividing with truncation toward zero
  // would give 1 January 1970.
  EXPECT_EQ(WallTime(-1, 0).localDate(), (CalendarDate{1969, 12, 31}));

  Engine e;
  EXPECT_EQ(e.device().now().utcSeconds, Device::DefaultClockUtc);
  e.device().setClock({t, 0});
  // Steps of 0.25 are exact in binary, so they add up to one second without drift.
  e.run(1.0, 0.25f);
  EXPECT_DOUBLE_EQ(e.device().now().utcSeconds, t + 1.0);
  e.device().advanceClock(-50);  // the clock is set back only by setClock
  EXPECT_DOUBLE_EQ(e.device().now().utcSeconds, t + 1.0);
}

TEST(DeviceClock, RoundTripTextIsWrittenAndReadBack) {
  const double t = static_cast<double>(daysFromCivil({2026, 3, 5})) * 86400 + 8.5 * 3600 + 0.25;
  // t is 08:30:00.25 UTC. The text shows local time, so 60 minutes give 09:30 and -330 give 03:00,
  // each followed by its offset.
  EXPECT_EQ(formatWallTime({t, 60}), "2026-03-05T09:30:00.2500000+01:00");
  EXPECT_EQ(formatWallTime({t, -330}), "2026-03-05T03:00:00.2500000-05:30");
  EXPECT_EQ(formatWallTime({-0.5, 0}), "1969-12-31T23:59:59.5000000+00:00");
  // 840 minutes is an offset of +14:00, which is accepted, while +15:00 is among the refused texts
  // below.
  for (const WallTime& w : {WallTime{t, 60}, WallTime{t, -330}, WallTime{0, 0}, WallTime{-86400.75, 840}}) {
    WallTime back;
    ASSERT_TRUE(parseWallTime(formatWallTime(w), back)) << formatWallTime(w);
    // The text carries seven decimals, and a double of this size resolves about 2.4e-7 seconds, so
    // exact equality cannot be asked for.
    EXPECT_NEAR(back.utcSeconds, w.utcSeconds, 1e-6);
    EXPECT_EQ(back.offsetMinutes, w.offsetMinutes);
  }
  WallTime w;
  ASSERT_TRUE(parseWallTime("2026-03-05", w));
  EXPECT_EQ(w.localDate(), (CalendarDate{2026, 3, 5}));
  ASSERT_TRUE(parseWallTime("2026-03-05T23:59:59Z", w));
  EXPECT_EQ(w.offsetMinutes, 0);
  // 2026 is not a leap year, so 29 February is refused. The others break the fixed form: a
  // one-digit month, hour 24, no seconds, a dot without digits, an eighth decimal or trailing
  // text.
  for (const char* bad : {"", "2026-3-05", "2026-02-29", "2026-13-01", "2026-03-05T24:00:00", "2026-03-05T10:00",
                          "2026-03-05T10:00:00.", "2026-03-05T10:00:00+15:00", "2026-03-05T10:00:00+01:00x",
                          "2026-03-05 10:00:00", "2026-03-05T10:00:00.12345678", "tomorrow"})
    EXPECT_FALSE(parseWallTime(bad, w)) << bad;
}

}  // namespace
}  // namespace fl
