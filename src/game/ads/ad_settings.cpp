/*
 * Turns a JSON settings file into an AdSettings, checking each value's type on the way. load
 * passes the parsed object to readString and readList, which skip an absent key and throw on a
 * wrong type. load catches this, logs the path with the reason and returns empty settings, so one
 * bad entry discards the whole file instead of leaving it half read.
 */
#include "game/ads/ad_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"

namespace fl {

std::string AdSettings::overridePath;

namespace {

void readString(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  // An absent key is no error: the field keeps its default, an empty string.
  if (it == j.end()) return;
  if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a string");
  out = it->get<std::string>();
}

void readList(const nlohmann::json& j, const char* key, std::vector<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
  for (const auto& v : *it) {
    if (!v.is_string()) throw std::runtime_error(std::string("\"") + key + "\" holds a non-string");
    out.push_back(v.get<std::string>());
  }
}

}  // namespace

AdSettings AdSettings::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Log::error("ad settings: cannot open " + path);
    return {};
  }
  try {
    nlohmann::json j = nlohmann::json::parse(in);
    // Valid JSON can still be a list or a number at the top, which has no keys to look up.
    if (!j.is_object()) throw std::runtime_error("not an object");
    AdSettings s;
    readString(j, "appId", s.appId);
    readString(j, "secondNetworkGameId", s.secondNetworkGameId);
    readString(j, "rewardedUnit", s.rewardedUnit);
    readList(j, "bannerUnits", s.bannerUnits);
    readList(j, "rectBannerUnits", s.rectBannerUnits);
    readList(j, "interstitialUnits", s.interstitialUnits);
    if (auto t = j.find("testUnits"); t != j.end()) {
      if (!t->is_object()) throw std::runtime_error("\"testUnits\" is not an object");
      readString(*t, "banner", s.testBannerUnit);
      readString(*t, "interstitial", s.testInterstitialUnit);
      readString(*t, "rewarded", s.testRewardedUnit);
    }
    readString(j, "storeLink", s.storeLink);
    return s;
  } catch (const std::exception& e) {
    Log::error("ad settings: " + path + ": " + e.what());
    return {};
  }
}

std::string AdSettings::path() {
  if (!overridePath.empty()) return overridePath;
  // The compiled-in folder serves only while no engine exists; a current engine's contentDir
  // replaces it.
  std::string dir = FIRELINE_CONTENT_DIR;
  if (Engine* e = Engine::currentOrNull()) dir = e->options().contentDir;
  return dir + "/settings/ads.json";
}

}  // namespace fl
