/*
 * Builds the store's key strings and picks the keys that belong to a campaign. The numbered keys,
 * whether asked for by campaign or by name, are all put together in familyKey(), while the
 * team-name and daily-reward keys have their own patterns. Saved progress is found by these exact
 * strings, so changing a pattern loses sight of what is already stored.
 */
#include "game/shell/keys.h"

namespace fl::keys {

std::string familyKey(std::string_view prefix, int index) {
  std::string k(prefix);
  k += std::to_string(index);
  return k;
}

// Classic leaves the switch for the final return, so a value outside the enum also gets the
// Classic keys. The result refers to a constant that lives as long as the program.
const IntFamily& unlockedFamily(Campaign c) {
  switch (c) {
    case Campaign::Snow: return SnowLevelUnlocked;
    case Campaign::Market: return MarketLevelUnlocked;
    case Campaign::Classic: break;
  }
  return LevelUnlocked;
}

const IntFamily& completeFamily(Campaign c) {
  switch (c) {
    case Campaign::Snow: return SnowLevelComplete;
    case Campaign::Market: return MarketLevelComplete;
    case Campaign::Classic: break;
  }
  return LevelComplete;
}

const IntKey& levelToLoad(Campaign c) {
  switch (c) {
    case Campaign::Snow: return SnowLevelToLoad;
    case Campaign::Market: return MarketLevelToLoad;
    case Campaign::Classic: break;
  }
  return LevelToLoad;
}

const IntFamily& completeLogFamily(Campaign c) {
  switch (c) {
    case Campaign::Snow: return SnowLevelLog;
    case Campaign::Market: return MarketLevelLog;
    case Campaign::Classic: break;
  }
  return SelectLevelLog;
}

std::string levelUnlockedKey(int n) { return LevelUnlocked.key(n); }
std::string levelCompleteKey(int n) { return LevelComplete.key(n); }
std::string snowLevelUnlockedKey(int n) { return SnowLevelUnlocked.key(n); }
std::string snowLevelCompleteKey(int n) { return SnowLevelComplete.key(n); }
std::string marketLevelUnlockedKey(int n) { return MarketLevelUnlocked.key(n); }
std::string marketLevelCompleteKey(int n) { return MarketLevelComplete.key(n); }
std::string unlockedKey(Campaign c, int n) { return unlockedFamily(c).key(n); }
std::string completeKey(Campaign c, int n) { return completeFamily(c).key(n); }

std::string teamPlayerNameKey(int team, int player) {
  return "Team " + std::to_string(team) + " player " + std::to_string(player) + " name";
}

// Id 0 keeps the bare name; id 3 turns "LastReward" into "LastReward_3".
std::string dailyRewardKey(std::string_view name, int instanceId) {
  std::string k(name);
  if (instanceId != 0) k += "_" + std::to_string(instanceId);
  return k;
}

// Only this key shifts the index: level 0 is marked ended under number 1, while its score and time
// below use number 0.
std::string scoreLevelEndedKey(int n) { return ScoreLevelEnded.key(n + 1); }
std::string scoreLevelKey(int n) { return ScoreLevel.key(n); }
std::string timeLevelKey(int n) { return TimeLevel.key(n); }

}  // namespace fl::keys
