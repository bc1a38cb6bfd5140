/*
 * Turns weapon events into a kind and a line of detail for the installed sink. The detail may view
 * a string that ends with the call, so a sink that keeps it must copy it.
 */
#include "game/weapons/combat_report.h"

#include <cmath>
#include <cstdio>

namespace fl {

namespace {
// Damage prints as a whole number when it is one ("100"), else with up to three decimals ("37.5").
std::string amount(float v) {
  char buf[32];
  if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 1e9f) {
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
  } else {
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    // 37.5 prints as "37.500" and is cut to "37.5". The point stops the loop, so 10.0004 goes from
    // "10.000" to "10", not "1".
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  return buf;
}
}  // namespace

void CombatReport::hit(int layer, std::string_view tag, float damage) {
  if (!sink) return;
  std::string d = std::to_string(layer);
  d += ' ';
  d += tag;
  d += ' ';
  d += amount(damage);
  sink("hit", d);
}

void CombatReport::kill(std::string_view objectName, bool headShot) {
  if (!sink) return;
  std::string d(objectName);
  d += headShot ? " headshot=1" : " headshot=0";
  sink("kill", d);
}

void CombatReport::reload(std::string_view weaponName) {
  if (!sink) return;
  sink("reload", weaponName);
}

}  // namespace fl
