#pragma once
// The daily reward: one prize a day for a week of days in a row, decided from the phone's clock
// and paid by the game.
//
// Days are local calendar days of the device's wall clock (platform/device.h), moved by the test
// offset stored under "DebugTime" (hours). A claim stores the prize number under "LastReward" and
// the claim's moment under "LastRewardTime" (round-trip text with the local offset, so the day of
// the claim is the day the player saw), and then hands the prize number to `onClaim`: the scene
// binds it to the game's payout, which therefore always runs after the package's own keys are
// stored. With a non-zero `instanceId` every key is "<name>_<id>", so two panels keep two weeks.
//
// Which prize is due, with D the local day of the last claim and n its prize number:
//   - never claimed (or a claim time that cannot be read): prize 1;
//   - on day D itself: nothing, the next prize comes at local midnight;
//   - on day D + 1: prize n + 1, and prize 1 again after the last prize of the week;
//   - two or more days after D (the clock jumped forward, or a day was missed): prize 1, once; the
//     days in between are not paid out;
//   - before day D (the clock was set back): nothing until day D + 1 comes round, so moving the
//     clock back and forth never pays a day twice.
// A stored prize number outside 1..rewardCount counts as the end of a week: prize 1 follows.
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

namespace dailyreward {
// The rule above: the prize due today, or 0 for none.
int dueReward(int lastReward, std::optional<int64_t> lastClaimDay, int64_t today, int rewardCount);
}  // namespace dailyreward

class DailyReward : public Script {
  FL_OBJECT(DailyReward, Script)
 public:
  // The status line: "第 N 天奖励可领取" while prize N is due, else the line below.
  static constexpr const char* TextClaimed = "今日已领取, 明天再来";

  int instanceId = 0;
  int rewardCount = 7;
  Ref<SceneObject> panel;              // shown by Open, hidden by Close
  Ref<Button> claimButton;             // interactable only while a prize is due
  Ref<Text> statusText;
  std::vector<Ref<Image>> days;        // one picture per prize of the week, coloured by its state
  Color claimedColor{0.45f, 0.45f, 0.45f, 1};
  Color dueColor{1.0f, 0.8f, 0.25f, 1};
  Color comingColor{0.2f, 0.35f, 0.55f, 1};
  ActionList onClaim;                  // handed the claimed prize number (1-based)

  void onFirstFrame() override;
  void onFrame() override;

  // Button actions.
  void Open();
  void Close();
  void Claim();
  // Moves the package's clock by hours through the stored test offset.
  void DebugAddHours(int hours);

  // The prize due now (0: none), the number of prizes of the current week already claimed, and the
  // package's local day.
  int dueReward() const;
  int claimedThisWeek() const;
  int64_t today() const;
  std::string keyName(std::string_view name) const;

 private:
  void Refresh();
  std::optional<int64_t> lastClaimDay() const;
  int64_t shownDay_ = INT64_MIN;
};

}  // namespace fl
