#include "platform/device.h"

#include <algorithm>
#include <cmath>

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

}  // namespace fl
