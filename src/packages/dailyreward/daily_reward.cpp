/*
 * Decides which day of a reward cycle can be claimed, records claims and paints the panel. The
 * lasting state is in prefs: the last reward number, the claim time as text and a debug offset in
 * hours. What is due and what counts as claimed are derived again from these and the current local
 * day whenever asked. A claim writes its keys, redraws, then raises the event, while the
 * remembered drawn day tells the frame step when to redraw.
 */
#include "packages/dailyreward/daily_reward.h"

#include <algorithm>

#include "platform/log.h"

namespace fl {

namespace dailyreward {

// Returns the 1-based reward due, or 0 for none. With 7 rewards and reward 3 claimed yesterday the
// answer is 4. A skipped day, a finished cycle (7 of 7) or a stored number out of range goes back
// to 1.
int dueReward(int lastReward, std::optional<int64_t> lastClaimDay, int64_t today, int rewardCount) {
  if (rewardCount < 1) return 0;
  if (!lastClaimDay) return 1;
  if (today <= *lastClaimDay) return 0;  // claimed today, or the clock went back
  if (today > *lastClaimDay + 1) return 1;
  if (lastReward < 1 || lastReward >= rewardCount) return 1;
  return lastReward + 1;
}

}  // namespace dailyreward

FL_REGISTER(DailyReward) {
  r.field("instanceId", &DailyReward::instanceId);
  r.field("rewardCount", &DailyReward::rewardCount);
  r.field("panel", &DailyReward::panel);
  r.field("claimButton", &DailyReward::claimButton);
  r.field("statusText", &DailyReward::statusText);
  r.field("days", &DailyReward::days);
  r.field("claimedColor", &DailyReward::claimedColor);
  r.field("dueColor", &DailyReward::dueColor);
  r.field("comingColor", &DailyReward::comingColor);
  r.field("onClaim", &DailyReward::onClaim);
  r.method("Open", &DailyReward::Open);
  r.method("Close", &DailyReward::Close);
  r.method("Claim", &DailyReward::Claim);
  r.method("DebugAddHours", &DailyReward::DebugAddHours);
}

std::string DailyReward::keyName(std::string_view name) const {
  std::string k(name);
  // Instance 0 uses the bare name and instance 2 gets "LastReward_2", so each id keeps its own
  // progress. Changing this format would orphan the progress already stored.
  if (instanceId != 0) k += "_" + std::to_string(instanceId);
  return k;
}

int64_t DailyReward::today() const {
  WallTime now = device().now();
  now.utcSeconds += static_cast<double>(prefs().getInt(keyName("DebugTime"))) * 3600.0;
  return now.localDay();
}

std::optional<int64_t> DailyReward::lastClaimDay() const {
  const std::string text = prefs().getString(keyName("LastRewardTime"));
  if (text.empty()) return std::nullopt;
  WallTime t;
  if (!parseWallTime(text, t)) {
    Log::warning("daily reward: the stored claim time cannot be read; the week starts over");
    return std::nullopt;
  }
  return t.localDay();
}

int DailyReward::dueReward() const {
  return dailyreward::dueReward(prefs().getInt(keyName("LastReward")), lastClaimDay(), today(), rewardCount);
}

int DailyReward::claimedThisWeek() const {
  const int due = dueReward();
  // If reward 4 is due, 1 to 3 are claimed; if 1 is due, the count is 0, which clears the marks
  // after a gap or a full cycle. With nothing due, the last reward itself counts.
  if (due > 0) return due - 1;
  const int last = prefs().getInt(keyName("LastReward"));
  return last >= 1 && last <= rewardCount ? last : 0;
}

void DailyReward::onFirstFrame() { Refresh(); }

void DailyReward::onFrame() {
  // The panel may stay open across midnight.
  SceneObject* p = panel.get();
  if (p && p->activeInHierarchy() && today() != shownDay_) Refresh();
}

void DailyReward::Open() {
  if (SceneObject* p = panel.get()) p->setActive(true);
  Refresh();
}

void DailyReward::Close() {
  if (SceneObject* p = panel.get()) p->setActive(false);
}

void DailyReward::Claim() {
  const int due = dueReward();
  if (due == 0) {
    Log::info("daily reward: nothing is due today");
    return;
  }
  WallTime now = device().now();
  // The stored time needs the same shift as today(). With DebugTime at 48, an unshifted claim
  // would lie two days back and reward 1 would be due again at once.
  now.utcSeconds += static_cast<double>(prefs().getInt(keyName("DebugTime"))) * 3600.0;
  Prefs& p = prefs();
  p.setInt(keyName("LastReward"), due);
  p.setString(keyName("LastRewardTime"), formatWallTime(now));
  Log::info("daily reward: day " + std::to_string(due) + " claimed");
  Refresh();
  // The payout comes last: the package's keys are in the store whatever the game does with it.
  onClaim.invokeWith(Arg::ofInt(due));
}

void DailyReward::DebugAddHours(int hours) {
  Prefs& p = prefs();
  // The sum is widened first because adding to an int near its limit would overflow before the
  // clamp could act.
  const long long sum = static_cast<long long>(p.getInt(keyName("DebugTime"))) + hours;
  p.setInt(keyName("DebugTime"), static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
  Refresh();
}

void DailyReward::Refresh() {
  shownDay_ = today();
  const int due = dueReward();
  const int claimed = claimedThisWeek();
  if (Text* t = statusText.get())
    t->text = due > 0 ? "第 " + std::to_string(due) + " 天奖励可领取" : std::string(TextClaimed);
  if (Button* b = claimButton.get()) b->interactable = due > 0;
  for (size_t i = 0; i < days.size(); ++i) {
    Image* img = days[i].get();
    if (!img) continue;
    const int day = static_cast<int>(i) + 1;
    // With 3 claimed and 4 due, days 1 to 3 get claimedColor, day 4 dueColor and later ones
    // comingColor. When due is 0 no day matches it, since days start at 1.
    img->color = day <= claimed ? claimedColor : day == due ? dueColor : comingColor;
  }
}

}  // namespace fl
