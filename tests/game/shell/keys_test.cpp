// The stored key names: every family builder against the exact text the store must hold.
#include "game/shell/keys.h"

#include <gtest/gtest.h>

namespace fl {
namespace {

// Pins down the text of the stored keys, because a builder that spells a key differently would no
// longer find what a player already saved. The first test compares built strings with literals,
// and the later ones write and read through a fresh Prefs, so key, default and stored value are
// checked together. The tests share no state.
TEST(Keys, FamilyBuildersMatchStoredNames) {
  struct Case {
    std::string built;
    const char* expected;
  };
  // The numbers are appended without padding. scoreLevelEndedKey puts a fixed 0 before the index
  // plus one, so 0 gives 01 and 9 gives 010, while scoreLevelKey uses the index itself: 2 gives
  // 02. dailyRewardKey leaves index 0 bare and adds a suffix from there on, as in _3.
  const Case cases[] = {
      {keys::levelUnlockedKey(0), "LevelUnlocked0"},
      {keys::levelUnlockedKey(12), "LevelUnlocked12"},
      {keys::levelCompleteKey(7), "LevelComplete7"},
      {keys::snowLevelUnlockedKey(3), "SnowLevelUnlocked3"},
      {keys::snowLevelCompleteKey(19), "SnowLevelComplete19"},
      {keys::marketLevelUnlockedKey(20), "MarketLevelUnlocked20"},
      {keys::marketLevelCompleteKey(10), "MarketLevelComplete10"},
      {keys::unlockedKey(Campaign::Classic, 5), "LevelUnlocked5"},
      {keys::unlockedKey(Campaign::Snow, 5), "SnowLevelUnlocked5"},
      {keys::unlockedKey(Campaign::Market, 5), "MarketLevelUnlocked5"},
      {keys::completeKey(Campaign::Classic, 1), "LevelComplete1"},
      {keys::completeKey(Campaign::Snow, 1), "SnowLevelComplete1"},
      {keys::completeKey(Campaign::Market, 1), "MarketLevelComplete1"},
      {keys::completeLogFamily(Campaign::Classic).key(4), "Select Level4"},
      {keys::completeLogFamily(Campaign::Snow).key(4), "Snow Level4"},
      {keys::completeLogFamily(Campaign::Market).key(4), "MarketLevel4"},
      {keys::teamPlayerNameKey(1, 3), "Team 1 player 3 name"},
      {keys::teamPlayerNameKey(2, 4), "Team 2 player 4 name"},
      {keys::dailyRewardKey(keys::LastReward.name, 0), "LastReward"},
      {keys::dailyRewardKey(keys::LastRewardTime.name, 3), "LastRewardTime_3"},
      {keys::scoreLevelEndedKey(0), "关卡 01"},
      {keys::scoreLevelEndedKey(9), "关卡 010"},
      {keys::scoreLevelKey(2), "ScoreLevel02"},
      {keys::timeLevelKey(11), "TimeLevel011"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(Keys, CampaignToLoadKeysAreDistinctFromScoreAttack) {
  EXPECT_EQ(keys::levelToLoad(Campaign::Classic).name, "LevelToLoad");
  EXPECT_EQ(keys::levelToLoad(Campaign::Snow).name, "SnowLevelToLoad");
  EXPECT_EQ(keys::levelToLoad(Campaign::Market).name, "MarketLevelToLoad");
  // LevelToLoad and LeveltoLoad differ in the case of one letter, so a store that ignored case
  // would mix them up: the 9 would overwrite the 4.
  Prefs p;
  keys::LevelToLoad.write(p, 4);
  EXPECT_EQ(keys::LeveltoLoad.read(p), 0);
  keys::LeveltoLoad.write(p, 9);
  EXPECT_EQ(keys::LevelToLoad.read(p), 4);
}

TEST(Keys, FreshStoreReadsTheDefaults) {
  Prefs p;
  EXPECT_EQ(keys::TotalCoins.read(p), 0);
  EXPECT_EQ(keys::Name.read(p), "Player");
  EXPECT_FLOAT_EQ(keys::SoundExpose.read(p), 1.0f);
  EXPECT_FLOAT_EQ(keys::SfxExpose.read(p), 1.0f);
  EXPECT_FLOAT_EQ(keys::MusicExpose.read(p), 1.0f);
  EXPECT_FLOAT_EQ(keys::Sensitivity.read(p), 0.0f);
  EXPECT_EQ(keys::LevelUnlocked.read(p, 3), 0);
  // The index comes before the value: level 2 gets 1.
  keys::SnowLevelComplete.write(p, 2, 1);
  EXPECT_EQ(p.getInt("SnowLevelComplete2"), 1);
}

TEST(Keys, OwnershipValueRules) {
  // 2 is bought for the store but not for the reward track.
  EXPECT_TRUE(keys::ownedInStore(2));
  EXPECT_FALSE(keys::ownedOnRewardTrack(2));
  EXPECT_TRUE(keys::ownedInStore(1));
  EXPECT_TRUE(keys::ownedOnRewardTrack(1));
  EXPECT_FALSE(keys::ownedInStore(0));
  // A negative value counts as owned too, so the store's rule is not a plain test for above zero.
  EXPECT_TRUE(keys::ownedInStore(-1));
  EXPECT_EQ(keys::weaponOwnedKey("AK47"), "AK47");
}

}  // namespace
}  // namespace fl
