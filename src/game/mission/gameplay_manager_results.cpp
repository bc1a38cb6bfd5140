// The score-attack controller's ends: the score and time bonus, the stars, what is stored when a
// level is won or lost, and the sequences that lead to the next level or the failure panel.
#include <algorithm>

#include "game/mission/gameplay_manager.h"
#include "game/shell/keys.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace fl {

namespace {

void setActive(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* p = o.get()) p->setActive(on);
}
void setText(const Ref<Text>& t, int v) {
  if (Text* p = t.get()) p->text = std::to_string(v);
}

constexpr int LevelBonus = 300;
constexpr int CompletedXp = 80;
constexpr int FailedBonus = 100;
constexpr int FailedXp = 10;

}  // namespace

// With two 50-point targets hit and 40.7 s left, the level bonus is 100 + 300 = 400, the time
// bonus 3 * 20 = 60 and the total 460.
void GameplayManager::ScoreCalculations() {
  levelBonusText_ = bottlesScoreText_ + LevelBonus;
  // The cast cuts half the seconds to a whole number before the multiplication, so the bonus moves
  // in steps of 3.
  timeBonusText_ = 3 * static_cast<int>(levelTimer * 0.5f);
  totalScoreText_ = levelBonusText_ + timeBonusText_;
  totalXpText_ = CompletedXp;
  showResults();
}

// A failure pays a fixed amount; points from targets already hit are not included.
void GameplayManager::LevelFailedScoreCounter() {
  levelBonusText_ = FailedBonus;
  timeBonusText_ = 0;
  totalScoreText_ = FailedBonus;
  totalXpText_ = FailedXp;
  showResults();
}

void GameplayManager::showResults() {
  setText(levelBonus, levelBonusText_);
  setText(timeBonus, timeBonusText_);
  setText(totalScore, totalScoreText_);
  setText(totalXps, totalXpText_);
}

// Reads the totals, so ScoreCalculations or LevelFailedScoreCounter must have run first. Cash and
// experience grow on every call, after a failure too.
void GameplayManager::storeResult(bool completed) {
  Prefs& p = prefs();
  const float cash = keys::TotalCashEarned.read(p) + static_cast<float>(totalScoreText_);
  keys::TotalCashEarned.write(p, cash);
  // Adding in long long and capping at INT_MAX keeps a large stored total from overflowing int.
  const long long xp = static_cast<long long>(keys::TotalXpsEarned.read(p)) + totalXpText_;
  keys::TotalXpsEarned.write(p, static_cast<int>(std::min<long long>(xp, INT_MAX)));
  keys::ScoreLevelEnded.write(p, currentLevel + 1, 1);
  keys::ScoreLevel.write(p, currentLevel, static_cast<float>(totalScoreText_));
  keys::TimeLevel.write(p, currentLevel, timer);
  if (!completed) return;
  keys::HighScore.write(p, cash + static_cast<float>(totalScoreText_));
  levelFrequency = keys::LevelFrequency.read(p);
  keys::LevelFrequency.write(p, levelFrequency + 1);
}

void GameplayManager::LevelFailedPrefs() { storeResult(false); }

void GameplayManager::StarsCounter() { totalStars_ = starsFor(levelTimer); }

// The stars are counted first because the loop reads the count: with 2 stars the first two images
// are filled and the rest emptied.
void GameplayManager::lvlcomplete() {
  StarsCounter();
  for (int i = 0; i < static_cast<int>(stars.size()); ++i)
    if (Image* s = stars[static_cast<size_t>(i)].get()) s->setFillAmount(i < totalStars_ ? 1.0f : 0.0f);
}

void GameplayManager::AddingScoreEffect(float score) {
  if (Text* t = animatedScore.get()) {
    t->text = "+" + std::to_string(static_cast<int>(score));
    Transform* anchor = scoreAnchor.get();
    SceneObject* copy = anchor ? instantiate(t->gameObject(), anchor) : instantiate(t->gameObject());
    if (copy) {
      copy->setActive(true);
      destroy(copy, ScoreTextLife);
    }
  }
  // Fractions are cut per hit, so a score of 12.9 adds 12, matching the floating text.
  bottlesScoreText_ += static_cast<int>(score);
  setText(bottlesScore, bottlesScoreText_);
  refreshTarget();
}

// Scores are worked out and stored before the first wait, so leaving during the 7.5 s that follow
// does not lose them.
Sequence GameplayManager::LevelCompleted() {
  ScoreCalculations();
  storeResult(true);
  setActive(gameplayButtons, false);
  co_await wait(VictoryDelay);
  setActive(victoryPanel, true);
  if (SceneObject* sound = victorySound.get()) {
    Transform& me = gameObject().transform();
    if (SceneObject* copy = instantiate(*sound, me.position(), me.rotation())) {
      copy->setActive(true);
      destroy(copy, VictorySoundLife);
    }
  }
  setMusicVolume(0);
  co_await wait(CompletedPanelDelay);
  setActive(levelCompletedPanel, true);
  Log::info("score attack: level " + std::to_string(currentLevel) + " complete");
  // Written before the reload, because the reloaded scene takes its level from this key.
  keys::LeveltoLoad.write(prefs(), currentLevel + 1);
  co_await wait(NextLevelDelay);
  _LoadingNextLevel();
  stopAllSequences();
}

void GameplayManager::_LoadingNextLevel() {
  Time::setTimeScale(1);
  // Level 14 returns to the menu, while level 13 reloads the scene and comes up as 14.
  if (closesSeries(currentLevel)) {
    engine().scenes().loadScene(MenuScene);
    return;
  }
  AudioListener::setVolume(1);
  engine().scenes().loadScene(engine().scenes().activeSceneIndex());
}

// Stores nothing itself; that happens when a ScoreAttackPanel set to failure is enabled. With the
// default delay the panel opens after 1.5 + 1 = 2.5 s.
Sequence GameplayManager::LevelFailed() {
  setActive(gameplayButtons, false);
  co_await wait(FailedVolumeDelay);
  AudioListener::setVolume(0);
  co_await wait(static_cast<double>(panelActivationDelay));
  setActive(levelFailedPanel, true);
  Log::info("score attack: level " + std::to_string(currentLevel) + " failed");
  stopAllSequences();
}

}  // namespace fl
