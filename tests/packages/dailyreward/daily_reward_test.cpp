// The daily reward: which prize is due from the wall clock, its own keys, and the payout call.
#include "packages/dailyreward/daily_reward.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/log.h"

namespace fl {
namespace {

// The rule takes the last prize number, the day it was claimed, today's day number and the number
// of prizes in a week, and returns a prize counted from 1, or 0 for nothing due. One day after the
// claim the number goes up by one: last 3, claimed on 100, today 101 gives 4. After 7, after a
// longer gap or with a stored number outside the week it is 1 again. Today equal to or before the
// claim day gives 0.
TEST(DailyRewardRule, PrizeDueByDaysSinceTheLastClaim) {
  struct Case {
    int last;
    std::optional<int64_t> claimDay;
    int64_t today;
    int due;
    const char* why;
  };
  const Case cases[] = {
      {0, std::nullopt, 100, 1, "never claimed"},
      {3, 100, 100, 0, "already claimed today"},
      {3, 100, 101, 4, "the next day"},
      {6, 100, 101, 7, "the last day of the week"},
      {7, 100, 101, 1, "a new week after the seventh"},
      {3, 100, 102, 1, "a missed day starts over"},
      {5, 100, 100 + 3650, 1, "a jump of ten years pays one prize"},
      {3, 100, 99, 0, "the clock went back a day"},
      {3, 100, 10, 0, "the clock went back months"},
      {0, 100, 101, 1, "a stored number below the week"},
      {42, 100, 101, 1, "a stored number past the week"},
      {-5, 100, 101, 1, "a negative stored number"},
  };
  for (const Case& c : cases) EXPECT_EQ(dailyreward::dueReward(c.last, c.claimDay, c.today, 7), c.due) << c.why;
  // Without a claim day the answer would normally be 1, so the empty week has to be checked before
  // that case.
  EXPECT_EQ(dailyreward::dueReward(0, std::nullopt, 0, 0), 0) << "a week without prizes";
}

struct DailyRewardPanel : ::testing::Test {
  std::unique_ptr<Engine> e;
  DailyReward* dr = nullptr;
  std::vector<int> paid;
  std::vector<int> lastRewardAtPayout;  // what the store held when the payout ran
  // 2026-03-05 10:00 local at +01:00.
  const double start = static_cast<double>(daysFromCivil({2026, 3, 5})) * 86400 + 9 * 3600;

  void SetUp() override {
    Engine::Options o;
    o.loadBuildTable = false;
    e = std::make_unique<Engine>(o);
    // The second clock value is the offset from UTC in minutes, so 09:00 UTC reads as 10:00 local
    // time.
    e->device().setClock({start, 60});
    SceneObject& obj = e->createObject("Daily");
    dr = &obj.addComponent<DailyReward>();
    SceneObject& button = e->createObject("Claim");
    dr->claimButton = &button.addComponent<Button>();
    dr->statusText = &e->createObject("Status").addComponent<Text>();
    for (int i = 0; i < 7; ++i) dr->days.push_back(&e->createObject("Day" + std::to_string(i)).addComponent<Image>());
    // The listener reads the stored prize number while the payout is still running, so a payout
    // made before the keys were written would record the old number.
    dr->onClaim.addListener(std::function<void(const Arg&)>([this](const Arg& a) {
      paid.push_back(a.i);
      lastRewardAtPayout.push_back(e->prefs().getInt(dr->keyName("LastReward")));
    }));
    e->tick(1 / 60.f);
  }
  // Days and hours count from the fixture's start and not from the current clock, so calls do not
  // add up and setDay(0) can turn the clock back. The tick lets the component run a frame at the
  // new time.
  void setDay(int daysFromStart, double hours = 0) {
    e->device().setClock({start + daysFromStart * 86400.0 + hours * 3600, 60});
    e->tick(1 / 60.f);
  }
};

TEST_F(DailyRewardPanel, AWeekOfClaimsStoresItsKeysBeforeEachPayout) {
  EXPECT_EQ(dr->dueReward(), 1);
  EXPECT_TRUE(dr->claimButton->interactable);
  EXPECT_EQ(dr->statusText->text, "第 1 天奖励可领取");
  dr->Claim();
  EXPECT_EQ(paid, (std::vector<int>{1}));
  EXPECT_EQ(lastRewardAtPayout, (std::vector<int>{1}));
  const std::string when = e->prefs().getString("LastRewardTime");
  // One frame of 1/60 s has passed since the clock was set, which gives the .01 at the end of the
  // stored seconds.
  EXPECT_EQ(when.substr(0, 22), "2026-03-05T10:00:00.01") << when;
  EXPECT_EQ(when.substr(when.size() - 6), "+01:00") << when;
  EXPECT_FALSE(dr->claimButton->interactable);
  EXPECT_EQ(dr->statusText->text, DailyReward::TextClaimed);

  LogCapture log;
  dr->Claim();  // a second press the same day
  EXPECT_EQ(paid.size(), 1u);
  EXPECT_EQ(log.count("daily reward: nothing is due today"), 1u);

  // Days 1 to 6 pay prizes 2 to 7, and day 7 starts the next week with prize 1. With the claim
  // above that makes eight payouts.
  for (int day = 1; day <= 7; ++day) {
    setDay(day);
    dr->Claim();
  }
  EXPECT_EQ(paid, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1}));
  EXPECT_EQ(lastRewardAtPayout, paid);
  EXPECT_EQ(dr->claimedThisWeek(), 1);
  EXPECT_EQ(dr->days[0]->color, dr->claimedColor);
  // Today's prize is already taken, so the second day is shown as coming and not as due.
  EXPECT_EQ(dr->days[1]->color, dr->comingColor);
}

TEST_F(DailyRewardPanel, TheDayTurnsAtLocalMidnight) {
  setDay(0, 13.9);  // 23:54 local
  dr->Claim();
  // In UTC this is 23:12 on the date of the claim, so counting days in UTC would give 0 here
  // instead of 2.
  setDay(0, 14.2);  // 00:12 local the next day, still the same day in UTC
  EXPECT_EQ(dr->dueReward(), 2);
  dr->Open();
  EXPECT_EQ(dr->days[1]->color, dr->dueColor);
}

TEST_F(DailyRewardPanel, ClockSetBackPaysNothingUntilTheDayAfterTheClaim) {
  setDay(5);
  dr->Claim();  // day 1 of the week, claimed on the sixth calendar day
  setDay(0);
  EXPECT_EQ(dr->dueReward(), 0);
  dr->Claim();
  // This is 20:00 local time on the day of the claim, so returning to that day is not enough; the
  // next prize waits for day 6.
  setDay(5, 10);
  EXPECT_EQ(dr->dueReward(), 0);
  setDay(6);
  EXPECT_EQ(dr->dueReward(), 2);
  EXPECT_EQ(paid, (std::vector<int>{1}));
}

TEST_F(DailyRewardPanel, ForwardJumpStartsTheWeekOverWithOnePrize) {
  dr->Claim();
  setDay(1);
  dr->Claim();
  setDay(40);
  EXPECT_EQ(dr->dueReward(), 1);
  dr->Claim();
  EXPECT_EQ(dr->dueReward(), 0);
  EXPECT_EQ(paid, (std::vector<int>{1, 2, 1}));
}

TEST_F(DailyRewardPanel, TestOffsetAndInstanceIdNameTheKeys) {
  dr->Claim();
  // The device clock stays where it is. The added hours are kept under their own key and shift
  // both the due prize and the claim time that is stored next.
  dr->DebugAddHours(24);
  EXPECT_EQ(e->prefs().getInt("DebugTime"), 24);
  EXPECT_EQ(dr->dueReward(), 2);
  dr->Claim();
  EXPECT_EQ(e->prefs().getString("LastRewardTime").substr(0, 11), "2026-03-06T");

  // The keys follow the id at once, without a reload: the new id finds no claim and starts at 1,
  // while the values under the plain names stay as they were.
  dr->instanceId = 3;
  EXPECT_EQ(dr->keyName("LastReward"), "LastReward_3");
  EXPECT_EQ(dr->dueReward(), 1) << "another id keeps a week of its own";
  dr->Claim();
  EXPECT_EQ(e->prefs().getInt("LastReward_3"), 1);
  EXPECT_FALSE(e->prefs().getString("LastRewardTime_3").empty());
  EXPECT_EQ(e->prefs().getInt("LastReward"), 2);
}

TEST_F(DailyRewardPanel, UnreadableClaimTimeStartsTheWeekOver) {
  // The stored number 4 would lead to prize 5 if the time were readable. Without a usable claim
  // day the number is not trusted and the answer is 1.
  e->prefs().setInt("LastReward", 4);
  e->prefs().setString("LastRewardTime", "yesterday, more or less");
  LogCapture log;
  EXPECT_EQ(dr->dueReward(), 1);
  EXPECT_GE(log.count("daily reward: the stored claim time cannot be read; the week starts over"), 1u);
}

}  // namespace
}  // namespace fl
