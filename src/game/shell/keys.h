#pragma once
// Every key the game keeps in the preference store, spelled once, with its type and the default a
// read without a stored value sees. Scripts read and write their own keys where they need them
// (there is no save manager); they only take the names, types and defaults from here.
//
// Families are a prefix followed directly by the decimal index, no separator, no leading zeros:
// level 12 of the Classic campaign is unlocked under "LevelUnlocked12". Level indices are 0-based.
//
// Flags are ints: 1 = set. Careful with "LevelToLoad" (campaign) and "LeveltoLoad" (score-attack):
// they are two different keys, and so are "MarketLevel" (a plain key nothing writes) and the
// "MarketLevel"+n family of level-complete log keys.
#include <string>
#include <string_view>

#include "platform/prefs.h"

namespace fl {

// The three mission series with their own level lists and progress keys.
enum class Campaign { Classic, Snow, Market };

namespace keys {

// A key of the store with its type and the default its reads pass.
struct IntKey {
  std::string_view name;
  int def = 0;
  int read(const Prefs& p) const { return p.getInt(name, def); }
  void write(Prefs& p, int v) const { p.setInt(name, v); }
};
struct FloatKey {
  std::string_view name;
  float def = 0.0f;
  float read(const Prefs& p) const { return p.getFloat(name, def); }
  void write(Prefs& p, float v) const { p.setFloat(name, v); }
};
struct StringKey {
  std::string_view name;
  std::string_view def = {};
  std::string read(const Prefs& p) const { return p.getString(name, def); }
  void write(Prefs& p, std::string_view v) const { p.setString(name, v); }
};

// The prefix followed by the decimal index.
std::string familyKey(std::string_view prefix, int index);

struct IntFamily {
  std::string_view prefix;
  int def = 0;
  std::string key(int n) const { return familyKey(prefix, n); }
  int read(const Prefs& p, int n) const { return p.getInt(key(n), def); }
  void write(Prefs& p, int n, int v) const { p.setInt(key(n), v); }
};
struct FloatFamily {
  std::string_view prefix;
  float def = 0.0f;
  std::string key(int n) const { return familyKey(prefix, n); }
  float read(const Prefs& p, int n) const { return p.getFloat(key(n), def); }
  void write(Prefs& p, int n, float v) const { p.setFloat(key(n), v); }
};

// ---- campaigns: unlocked and complete flags, the level to play next, the level-complete log keys
inline constexpr IntFamily LevelUnlocked{"LevelUnlocked"};
inline constexpr IntFamily LevelComplete{"LevelComplete"};
inline constexpr IntFamily SnowLevelUnlocked{"SnowLevelUnlocked"};
inline constexpr IntFamily SnowLevelComplete{"SnowLevelComplete"};
inline constexpr IntFamily MarketLevelUnlocked{"MarketLevelUnlocked"};
inline constexpr IntFamily MarketLevelComplete{"MarketLevelComplete"};
inline constexpr IntKey LevelToLoad{"LevelToLoad"};
inline constexpr IntKey SnowLevelToLoad{"SnowLevelToLoad"};
inline constexpr IntKey MarketLevelToLoad{"MarketLevelToLoad"};
// Read (never written) only for a log line when a level is won.
inline constexpr IntFamily SelectLevelLog{"Select Level"};
inline constexpr IntFamily SnowLevelLog{"Snow Level"};
inline constexpr IntFamily MarketLevelLog{"MarketLevel"};

const IntFamily& unlockedFamily(Campaign c);
const IntFamily& completeFamily(Campaign c);
const IntKey& levelToLoad(Campaign c);
const IntFamily& completeLogFamily(Campaign c);

std::string levelUnlockedKey(int n);
std::string levelCompleteKey(int n);
std::string snowLevelUnlockedKey(int n);
std::string snowLevelCompleteKey(int n);
std::string marketLevelUnlockedKey(int n);
std::string marketLevelCompleteKey(int n);
std::string unlockedKey(Campaign c, int n);
std::string completeKey(Campaign c, int n);

// ---- economy and weapons
inline constexpr IntKey TotalCoins{"TotalCoins"};  // the coin balance, no upper bound
inline constexpr IntKey Cutscene{"Cutscene"};      // 0: the campaign intro plays next start
inline constexpr IntKey Weapon{"weapon"};          // store index of the equipped weapon
inline constexpr IntKey Weapon0{"weapon0"};        // written 1 by the menu; nothing reads it
inline constexpr IntKey GunIndex{"GunIndex"};
inline constexpr IntKey LevelRewardIndex{"levelRewardIndex"};
inline constexpr IntKey Reward{"reward"};
inline constexpr FloatKey CurrentValue{"CurrentValue"};
inline constexpr FloatKey TargetFillReward{"targetFillReward"};
inline constexpr FloatKey CurrentFilledValue{"currentFilledValue"};
inline constexpr FloatKey TargetFilledValue{"targetFilledValue"};
inline constexpr FloatKey MaxTargetValue{"maxTargetValue"};
inline constexpr FloatKey CurrentLerpValue{"currentLerpValue"};
inline constexpr FloatKey TargetLerpValue{"targetLerpValue"};  // read, never written

// A weapon is owned under the name of its definition. The store takes any non-zero value as
// bought, the reward track only 1; weapons priced 0 are owned without a key.
inline std::string_view weaponOwnedKey(std::string_view weaponName) { return weaponName; }
inline bool ownedInStore(int keyValue) { return keyValue != 0; }
inline bool ownedOnRewardTrack(int keyValue) { return keyValue == 1; }

// ---- team match
inline constexpr IntKey TdmEnv{"TdmEnv"};  // 1 random, 2 Pool, 3 Urban, 4 Park, 5 Hanger, 6 Snow
inline constexpr IntKey ArenaPool{"Pool"};
inline constexpr IntKey ArenaUrban{"Urban"};
inline constexpr IntKey ArenaPark{"Park"};
inline constexpr IntKey ArenaHanger{"Hanger"};
inline constexpr IntKey ArenaSnow{"Snow"};
inline constexpr IntKey Killed{"Killed"};
// "Team 1 player 1 name" .. "Team 2 player 4 name"; read, never written.
std::string teamPlayerNameKey(int team, int player);
inline constexpr std::string_view TeamPlayerNameDefault = "";

// ---- settings, profile, rating, daily reward, start-up
inline constexpr FloatKey Sensitivity{"Sensitivity"};
inline constexpr FloatKey FSensitivity{"FSensitivity"};  // first-run marker of the sensitivity
// The menu's audio settings read these with 1.0; the mission's sliders read them with 0.0.
inline constexpr FloatKey SoundExpose{"SoundExpose", 1.0f};
inline constexpr FloatKey SfxExpose{"SfxExpose", 1.0f};
inline constexpr FloatKey MusicExpose{"MusicExpose", 1.0f};
inline constexpr float MissionExposeDefault = 0.0f;
inline constexpr StringKey Name{"Name", "Player"};
inline constexpr IntKey FlagValue{"FlagValue"};
inline constexpr IntKey PlayerImage{"PlayerImage"};
inline constexpr IntKey Ratings{"Ratings"};
inline constexpr IntKey Grenades{"手榴弹"};
inline constexpr IntKey Health{"Health"};
inline constexpr IntKey First{"first"};  // written 0 at start-up; nothing reads it
// The daily-reward package's own keys; with a non-zero instance id each is "<name>_<id>".
inline constexpr IntKey LastReward{"LastReward"};
inline constexpr StringKey LastRewardTime{"LastRewardTime"};
inline constexpr IntKey DebugTime{"DebugTime"};
std::string dailyRewardKey(std::string_view name, int instanceId);

// ---- read, never written (their reads always see the default)
inline constexpr IntKey SnowLevel{"SnowLevel"};
inline constexpr IntKey MarketLevel{"MarketLevel"};
inline constexpr IntKey GameType{"Game Type"};
inline constexpr IntKey Sound{"Sound"};
inline constexpr IntKey Music{"Music"};
inline constexpr StringKey Modes{"Modes"};

// ---- score-attack flow
inline constexpr IntKey LeveltoLoad{"LeveltoLoad"};
inline constexpr IntKey Maplvl{"Maplvl"};
inline constexpr IntKey Focus{"Focus"};
inline constexpr FloatKey TotalCashEarned{"TotalCashEarned"};
inline constexpr IntKey TotalXpsEarned{"TotalXpsEarned"};
inline constexpr FloatKey HighScore{"HighScore"};
inline constexpr IntKey LevelFrequency{"LevelFrequency"};
inline constexpr FloatFamily ScoreLevel{"ScoreLevel0"};
inline constexpr FloatFamily TimeLevel{"TimeLevel0"};
inline constexpr IntFamily ScoreLevelEnded{"关卡 0"};
// Level n of the score-attack flow is marked ended under "关卡 0" followed by n + 1.
std::string scoreLevelEndedKey(int n);
std::string scoreLevelKey(int n);
std::string timeLevelKey(int n);

}  // namespace keys
}  // namespace fl
