#include "platform/device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/log.h"

namespace fl {

// ---- Random

namespace {

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Random::seed(uint64_t seed) {
  // splitmix64 never gives four zero words in a row, so the state is always valid.
  for (auto& w : s_) w = splitmix64(seed);
}

uint64_t Random::nextU64() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Drop the few draws at the bottom of the 64-bit range that would make small results more
  // likely than large ones; what is left is a whole number of spans.
  const uint64_t reject = (0 - span) % span;
  uint64_t x;
  do x = nextU64();
  while (x < reject);
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(x % span));
}

float Random::value() {
  constexpr float kSteps = 16777215.0f;  // 2^24 - 1: every k / kSteps is exact-rounded, 1 included
  return static_cast<float>(nextU64() >> 40) / kSteps;
}

float Random::range(float minInclusive, float maxInclusive) {
  float lo = std::min(minInclusive, maxInclusive), hi = std::max(minInclusive, maxInclusive);
  float u = value();
  // Weighted sum rather than lo + (hi - lo) * u: exact at both ends and no overflow for wide
  // ranges. Rounding in between may step a hair outside, hence the clamp.
  return std::clamp(lo * (1.0f - u) + hi * u, lo, hi);
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    Vec3 v(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}

Vec2 Random::insideUnitCircle() {
  for (;;) {
    Vec2 v(range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}

Vec3 Random::onUnitSphere() {
  // A point of the ball pushed out to the surface is uniform over it; points too near the centre
  // are drawn again so the division stays well away from zero.
  for (;;) {
    Vec3 v(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    float n2 = glm::dot(v, v);
    if (n2 <= 1.0f && n2 > 1e-4f) return v / std::sqrt(n2);
  }
}

Quat Random::rotationUniform() {
  // Uniform in the 4-ball, pushed to the 3-sphere: uniform unit quaternions are uniform rotations.
  for (;;) {
    Vec4 v(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    float n2 = glm::dot(v, v);
    if (n2 <= 1.0f && n2 > 1e-4f) {
      v /= std::sqrt(n2);
      return Quat(v.w, v.x, v.y, v.z);
    }
  }
}

// ---- web links

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool isGenDelim(char c) { return std::string_view(":/?#[]@").find(c) != std::string_view::npos; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The link as it may appear in a log line: control bytes spelled out, long links cut short, so a
// hostile link cannot forge log lines.
std::string printable(std::string_view url) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < url.size() && out.size() < 200; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.size() >= 200) out += "...";
  return out;
}

}  // namespace

std::string checkWebLink(std::string_view url) {
  if (url.empty()) return "the link is empty";
  size_t schemeEnd;
  if (startsWithNoCase(url, "https://"))
    schemeEnd = 8;
  else if (startsWithNoCase(url, "http://"))
    schemeEnd = 7;
  else
    return "only http and https links are opened";

  for (size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (c == '%') {
      if (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2])) return "a '%' without two hex digits";
      i += 2;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a control character in the link";
    if (c == ' ') return "a space in the link";
    if (!isUnreserved(c) && !isSubDelim(c) && !isGenDelim(c)) return "a character a link may not hold";
  }

  // Authority: [userinfo@]host[:port], up to the path, query or fragment.
  std::string_view rest = url.substr(schemeEnd);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host, port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return "an unclosed '[' in the host";
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return "text after the host";
      port = after.substr(1);
    }
    for (char c : host)
      if (!isHex(c) && c != ':' && c != '.') return "a malformed address in the host";
  } else {
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (host.find_first_of("[]") != std::string_view::npos) return "a bracket in the host";
  }
  if (host.empty()) return "no host in the link";
  for (char c : port)
    if (!isDigit(c)) return "a port that is not a number";
  return {};
}

bool Device::openURL(std::string_view url) {
  std::string why = checkWebLink(url);
  if (!why.empty()) {
    Log::warning("refused to open the link \"" + printable(url) + "\": " + why);
    return false;
  }
  std::string link(url);
  openedUrls.push_back(link);
  if (opener) opener(link);
  return true;
}

// ---- the wall clock

// Howard Hinnant's days-from-civil and its inverse: whole eras of 400 years, then the year of the
// era counted from March so the leap day falls at its end.
int64_t daysFromCivil(const CalendarDate& d) {
  const int64_t y = static_cast<int64_t>(d.year) - (d.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (d.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CalendarDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year), month, day};
}

int64_t WallTime::localDay() const {
  const double local = std::floor(utcSeconds + offsetMinutes * 60.0);
  return static_cast<int64_t>(std::floor(local / 86400.0));
}

namespace {

constexpr int64_t kTicksPerSecond = 10000000;  // the round-trip text's seven fractional digits

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Reads exactly n digits at pos.
bool digits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string formatWallTime(const WallTime& t) {
  // Whole ticks of local time, so rounding never prints a 60th second.
  const double localSeconds = t.utcSeconds + t.offsetMinutes * 60.0;
  const int64_t ticks = static_cast<int64_t>(std::llround(localSeconds * kTicksPerSecond));
  int64_t secs = ticks / kTicksPerSecond;
  int64_t frac = ticks % kTicksPerSecond;
  if (frac < 0) {
    frac += kTicksPerSecond;
    --secs;
  }
  int64_t days = secs / 86400;
  int64_t inDay = secs % 86400;
  if (inDay < 0) {
    inDay += 86400;
    --days;
  }
  const CalendarDate d = civilFromDays(days);
  const int off = std::abs(t.offsetMinutes);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02d:%02d", d.year, d.month, d.day,
                static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60),
                static_cast<long long>(frac), t.offsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
  return buf;
}

bool parseWallTime(std::string_view s, WallTime& out) {
  size_t pos = 0;
  CalendarDate d;
  int hour = 0, minute = 0, second = 0, offset = 0;
  double fraction = 0;
  if (!digits(s, pos, 4, d.year) || !expect(s, pos, '-') || !digits(s, pos, 2, d.month) ||
      !expect(s, pos, '-') || !digits(s, pos, 2, d.day))
    return false;
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) return false;
  if (pos < s.size()) {
    if (!expect(s, pos, 'T') || !digits(s, pos, 2, hour) || !expect(s, pos, ':') || !digits(s, pos, 2, minute) ||
        !expect(s, pos, ':') || !digits(s, pos, 2, second))
      return false;
    if (hour > 23 || minute > 59 || second > 59) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      double scale = 0.1;
      size_t n = 0;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && n < 7) {
        fraction += (s[pos] - '0') * scale;
        scale /= 10;
        ++pos;
        ++n;
      }
      if (n == 0) return false;
    }
    if (pos < s.size() && s[pos] == 'Z') {
      ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
      const bool negative = s[pos] == '-';
      ++pos;
      int oh = 0, om = 0;
      if (!digits(s, pos, 2, oh) || !expect(s, pos, ':') || !digits(s, pos, 2, om)) return false;
      if (om > 59 || oh * 60 + om > 14 * 60) return false;
      offset = (negative ? -1 : 1) * (oh * 60 + om);
    }
    if (pos != s.size()) return false;
  }
  const double local = static_cast<double>(daysFromCivil(d)) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + fraction;
  out = WallTime{local - offset * 60.0, offset};
  return true;
}

}  // namespace fl
