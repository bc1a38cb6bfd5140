#pragma once
// The identifiers the ad networks and the rating panel need: the application and game
// identifiers, the unit identifiers of every slot, the networks' test units and the store link.
// They live in content data (settings/ads.json under the content folder) so that a build for
// another account changes a file, not the code.
#include <string>
#include <vector>

namespace fl {

struct AdSettings {
  std::string appId;                // the mobile network's application identifier
  std::string secondNetworkGameId;  // the second network's game identifier
  std::string rewardedUnit;         // the mobile network's rewarded unit (fallback videos)
  std::vector<std::string> bannerUnits;
  std::vector<std::string> rectBannerUnits;
  std::vector<std::string> interstitialUnits;
  // The mobile network's published test units, used in test mode.
  std::string testBannerUnit;
  std::string testInterstitialUnit;
  std::string testRewardedUnit;
  std::string storeLink;

  // Reads a settings file. A missing or malformed file is reported to the engine log and reads as
  // empty settings (no identifiers, no slots): the game runs on without ads rather than stop.
  static AdSettings load(const std::string& path);

  // Where the game reads its settings: `overridePath` when not empty (tests), else
  // <content folder>/settings/ads.json of the current engine.
  static std::string path();
  static std::string overridePath;
};

}  // namespace fl
