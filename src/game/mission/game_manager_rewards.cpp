// The reward track: two bars that move one step of 1/N with every won Snow or Market mission;
// the N-th win of a step fills the current bar, and its continue button awards the first weapon
// still locked and starts the next step with empty bars. The track is kept in the store.
//
// With every weapon already owned there is nothing left to win: the reward panel is skipped and
// the result panel opens straight away, and the track's keys are left as they were.
#include <cmath>

#include "game/menu/menu_ui.h"
#include "game/mission/game_manager.h"
#include "game/shell/keys.h"
#include "platform/log.h"

namespace fl {

using menuui::setActive;
using menuui::setText;

namespace {

void setFill(const Ref<Image>& i, float v) {
  if (Image* p = i.get()) p->setFillAmount(v);
}
float fillOf(const Ref<Image>& i) {
  Image* p = i.get();
  return p ? p->fillAmount() : 0.0f;
}

bool unlocked(const Prefs& p, const std::vector<WeaponManager>& weapons, int i) {
  return p.getInt(weapons[static_cast<size_t>(i)].name) != 0;
}

}  // namespace

void GameManager::loadRewardTrack() {
  const Prefs& p = prefs();
  setFill(fillReward, keys::CurrentValue.read(p));
  setFill(targetFillReward, keys::TargetFillReward.read(p));
  currentFilledValue = keys::CurrentFilledValue.read(p);
  targetFilledValue = keys::TargetFilledValue.read(p);
  maxTargetValue = keys::MaxTargetValue.read(p);
  currentLerpValue = keys::CurrentLerpValue.read(p);
  targetLerpValue = keys::TargetLerpValue.read(p);
  levelRewardIndex = keys::LevelRewardIndex.read(p);
  reward = keys::Reward.read(p);
}

int GameManager::rewardNeeded() const {
  if (levelRewardIndex < 0 || levelRewardIndex >= static_cast<int>(levelReward.size())) return 0;
  return levelReward[static_cast<size_t>(levelRewardIndex)];
}

bool GameManager::rewardStepDone() const {
  return levelRewardIndex >= 0 && levelRewardIndex < static_cast<int>(levelReward.size()) && reward == rewardNeeded();
}

Sequence GameManager::LevelCompleteReward() {
  co_await wait(static_cast<float>(RewardTrackDelay));
  setActive(congratsPanel, false);
  setActive(congratsEffect, false);
  rewardClaimed_ = false;
  Prefs& p = prefs();
  // The step is the slot of the first weapon still locked.
  int slot = -1;
  if (levelRewardIndex <= static_cast<int>(levelRewardImages.size())) {
    for (int i = 0; i + 1 < static_cast<int>(_weaponManager.size()); ++i) {
      if (unlocked(p, _weaponManager, i + 1)) continue;
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    Log::info("reward track: nothing left to win");
    CompletePanel();
    isLerp = true;
    co_return;
  }
  setActive(levelRewardPanel, true);
  if (slot < static_cast<int>(levelRewardImages.size()))
    if (SceneObject* img = levelRewardImages[static_cast<size_t>(slot)].get()) {
      img->setActive(true);
      setText(rewardText, img->name);
    }
  levelRewardIndex = slot;
  const int n = rewardNeeded();
  if (n <= 0) {
    // A step the track has no length for would leave the panel without a way on.
    CompletePanel();
    isLerp = true;
    co_return;
  }
  ++reward;
  setText(targetCompleteText, std::to_string(reward) + " / " + std::to_string(n));
  setText(targetText, "完成 " + std::to_string(n - reward) + "更多关卡");
  keys::Reward.write(p, reward);
  const float stepOf = 1.0f / static_cast<float>(n);
  if (reward == n) {
    // The step's last win: the current bar fills up and the award can be claimed.
    while (!rewardClaimed_) {
      newValue = currentFilledValue + stepOf;
      if (std::fabs(fillOf(fillReward) - 1.0f) <= 0.001f) {
        setActive(RewardNextButton, true);
        rewardClaimed_ = true;
        co_return;
      }
      currentLerpValue += Time::deltaTime() * 0.001f * lerpSpeed;
      setFill(fillReward, currentLerpValue);
      co_await wait(0.001f);
    }
    co_return;
  }
  rewardTarget_ = false;
  while (!isStartFilled) {
    const float step = Time::deltaTime() * 0.001f * lerpSpeed;
    // The current bar climbs one step from where it was left.
    if (!rewardTarget_) {
      newValue = currentFilledValue + stepOf;
      keys::CurrentFilledValue.write(p, newValue);
      if (fillOf(fillReward) >= newValue) {
        rewardTarget_ = true;
      } else {
        currentLerpValue += step;
        keys::CurrentLerpValue.write(p, currentLerpValue);
        setFill(fillReward, currentLerpValue);
        keys::CurrentValue.write(p, fillOf(fillReward));
      }
      co_await waitRealtime(0.001f);
    }
    // Then the target bar, one step ahead of the stored target and climbing a further step.
    const float a = targetFilledValue + stepOf;
    keys::TargetFilledValue.write(p, a);
    maxTargetValue = a + stepOf;
    keys::MaxTargetValue.write(p, maxTargetValue);
    setFill(targetFillReward, a);
    if (rewardTarget_) {
      Log::error("IsTarget  True");
      targetLerpValue += step;
      setFill(targetFillReward, fillOf(targetFillReward) + targetLerpValue);
      keys::TargetFillReward.write(p, fillOf(targetFillReward));
      if (fillOf(targetFillReward) >= maxTargetValue) {
        setActive(RewardNextButton, true);
        isStartFilled = true;
        rewardTarget_ = false;
      }
    }
    co_await waitRealtime(0.001f);
  }
}

void GameManager::RewardNextBtn() {
  if (!rewardStepDone()) {
    setActive(levelRewardPanel, false);
    CompletePanel();
    isLerp = true;
    return;
  }
  FinalReward();
  setActive(levelRewardPanel, false);
  if (levelRewardIndex < static_cast<int>(levelRewardImages.size()))
    setActive(levelRewardImages[static_cast<size_t>(levelRewardIndex)], false);
  Prefs& p = prefs();
  for (int i = 1; i < static_cast<int>(_weaponManager.size()); ++i) {
    const std::string& key = _weaponManager[static_cast<size_t>(i)].name;
    if (p.getInt(key) == 1) continue;
    Log::info("Value of i " + std::to_string(i - 1));
    p.setInt(key, 1);
    Log::info("Value of else i " + std::to_string(i - 1));
    break;
  }
  ++levelRewardIndex;
  gunIndex = keys::GunIndex.read(p);
  reward = 0;
  keys::LevelRewardIndex.write(p, levelRewardIndex);
  setFill(fillReward, 0);
  setFill(targetFillReward, 0);
  for (const keys::FloatKey* k : {&keys::CurrentValue, &keys::TargetFillReward, &keys::CurrentFilledValue,
                                  &keys::TargetFilledValue, &keys::MaxTargetValue, &keys::CurrentLerpValue})
    k->write(p, 0);
  keys::Reward.write(p, 0);
  SetGunPrefs();
}

void GameManager::SetGunPrefs() {
  ++gunIndex;
  keys::GunIndex.write(prefs(), gunIndex);
}

void GameManager::FinalReward() {
  setActive(finalLevelDispaly, true);
  if (menuui::isActive(finalRewardNxtBtn)) setActive(finalRewardNxtBtn, false);
  const Prefs& p = prefs();
  int k = -1;
  for (int i = 0; i + 1 < static_cast<int>(_weaponManager.size()); ++i)
    if (!unlocked(p, _weaponManager, i + 1)) {
      k = i;
      break;
    }
  for (int i = 0; i < static_cast<int>(finalRewardDisplay.size()); ++i)
    setActive(finalRewardDisplay[static_cast<size_t>(i)], i == k);
  for (auto& t : finalRewardText) setActive(t, false);
  const int next = levelRewardIndex + 1;
  const bool nextOwned = next < static_cast<int>(_weaponManager.size()) &&
                         p.getInt(_weaponManager[static_cast<size_t>(next)].name) == 1;
  const int show = nextOwned ? next : levelRewardIndex;
  if (show >= 0 && show < static_cast<int>(finalRewardText.size()))
    setActive(finalRewardText[static_cast<size_t>(show)], true);
}

void GameManager::ShowNextBtn() { setActive(finalRewardNxtBtn, true); }

void GameManager::OnFinalNextBtn() {
  setActive(finalLevelDispaly, false);
  CompletePanel();
  isLerp = true;
}

}  // namespace fl
