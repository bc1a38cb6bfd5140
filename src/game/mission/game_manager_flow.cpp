// The end of a mission: what a win stores and pays, the result panel and its buttons (double
// payout, Next, Retry, skip level), and the two ways a mission is lost.
//
// Choices where the rules leave a gap:
//  - Next after a Classic win stores the next level under "LevelToLoad", as the other campaigns
//    do, so the menu's Play goes on with the level after the one won;
//  - the next level stored by Next never passes the last level (a skipped last level, whose
//    result panel has no Next, would otherwise store a level that does not exist);
//  - the clock stops when the Classic result panel opens, so a player reading the panel is not
//    failed a minute later.
#include <algorithm>

#include "game/menu/menu_ui.h"
#include "game/mission/game_manager.h"
#include "game/shell/coins.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl {

using menuui::setActive;
using menuui::setText;

namespace {

// The words that differ between campaigns when a win is stored. The first, third and fourth fields
// go to keys::familyKey together with a level number; logLine is plain text for the log. Changing
// one of those three strings makes progress already stored under the old key unreadable.
struct CampaignWords {
  const char* logKey;
  const char* logLine;
  const char* complete;
  const char* unlocked;
};

// Snow and Market have their own words; Classic, and whatever value else comes in, falls to the
// default row, so a new campaign would share Classic's keys until it gets a case here.
CampaignWords wordsOf(Campaign c) {
  switch (c) {
    case Campaign::Snow: return {"Snow Level", "Snow Level Completed ", "SnowLevelComplete", "SnowLevelUnlocked"};
    case Campaign::Market:
      return {"MarketLevel", "Market Level Completed ", "MarketLevelComplete", "MarketLevelUnlocked"};
    default: return {"Select Level", "select Level Completed ", "LevelComplete", "LevelUnlocked"};
  }
}

// Returns null both for an empty reference and for an object without an AudioSource, which lets
// play and stop below be called on sounds the scene does not supply.
AudioSource* audioOf(const Ref<SceneObject>& o) {
  SceneObject* p = o.get();
  return p ? p->getComponent<AudioSource>() : nullptr;
}
void play(const Ref<SceneObject>& o) {
  if (AudioSource* s = audioOf(o)) s->play();
}
void stop(const Ref<SceneObject>& o) {
  if (AudioSource* s = audioOf(o)) s->stop();
}

void hideKitHud() {
  if (PlayerController* pc = PlayerController::instance.get()) setActive(pc->hudCanvas, false);
}

void showAds() {
  menuui::showInterstitial();
  menuui::showRectBanner();
}

// The selector has to be stored before the video is shown, since it is what tells the rewards
// apart: 1 comes from the double payout button, 2 from the skip button. Without an ads manager the
// request is dropped and nothing is granted.
void askRewardedVideo(int selector) {
  if (New_AdsManager* a = menuui::adManager()) {
    a->RewardIndex = selector;
    a->ShowRewardedVideoAd();
  }
}

std::string n_(int n) { return std::to_string(n); }

}  // namespace

// Marks the current level complete and the one after it unlocked: winning level 7 sets the
// complete key of 7 and the unlocked key of 8. Calling it twice writes the same values, so it is
// harmless to repeat, unlike the payout in LevelCompleteScore.
void GameManager::LevelCompletePrefernces() {
  const CampaignWords w = wordsOf(campaign());
  const int n = levelNumber();
  Prefs& p = prefs();
  Log::info(w.logLine + n_(p.getInt(keys::familyKey(w.logKey, n + 1))));
  p.setInt(keys::familyKey(w.complete, n), 1);
  p.setInt(keys::familyKey(w.unlocked, n + 1), 1);
}

// Run by name through invoke, from KilledEnemies and CallEnemies, so renaming it means changing
// those strings too.
void GameManager::CongratsPanel() {
  setActive(congratsPanel, true);
  stop(gamePlaySound);
  play(missionCompleteAudio);
}

void GameManager::CongratsEffects() { setActive(congratsEffect, true); }

// Opens the result and pays for it: LevelCompleteScore adds to the balance on each call, so this
// may run once per win. Classic schedules it from KilledEnemies, while Snow and Market get here
// through the reward track, after its panels are closed or skipped.
void GameManager::CompletePanel() {
  setActive(levelCompletePanel, true);
  setActive(hudNavPanel, false);
  setActive(targetPanel, false);
  play(levelCompleteSound);
  setActive(congratsPanel, false);
  hideKitHud();
  if (campaign() == Campaign::Classic) isTimeRunning = false;
  LevelCompleteScore();
  if (menuui::adManager()) showAds();
  const int n = levelNumber();
  switch (campaign()) {
    case Campaign::Snow: menuui::logEvent("SnowLevel" + n_(n) + "_Completed"); break;
    case Campaign::Market:
      menuui::logEvent("MarketLevel" + n_(n) + "_Completed");
      Log::info("MarketLevel" + n_(n) + "_Completed");
      break;
    default: menuui::logEvent("关卡" + n_(n) + "_Completed"); break;
  }
}

// With xP 300, headShotXP 50 and levelCompleteXp 500 the total is 850, which is both shown and
// added to the balance. The sum stays in totalScores because doublescore works from it later.
void GameManager::LevelCompleteScore() {
  setText(killedText, " " + n_(xP));
  setText(levelCompleteXpText, " " + n_(levelCompleteXp));
  totalScores = xP + headShotXP + levelCompleteXp;
  coins::addToBalance(prefs(), totalScores);
  setText(totalScoresText, " " + n_(totalScores));
}

void GameManager::OnClickAD() { askRewardedVideo(1); }

void GameManager::doublescore() {
  totalScores = coins::saturatingAdd(totalScores, totalScores);
  coins::addToBalance(prefs(), totalScores);
  setText(totalScoresText, " " + n_(totalScores));
}

// Stores the level to go on with and sets isNext, which sends SceneToLoad1 to the menu instead of
// back to the mission. The time scale goes back to 1 first, since GameFailed leaves it at 0.
void GameManager::OnNextButon() {
  Time::setTimeScale(1);
  isNext = true;
  Prefs& p = prefs();
  const int next = std::min(levelNumber() + 1, LastLevel);
  switch (campaign()) {
    case Campaign::Snow:
      // The two mode flags are written as a pair in each branch, so they can't both stay on when
      // the campaign changes; the Classic branch clears both.
      isSnowMode = true;
      isMarketMode = false;
      keys::SnowLevelToLoad.write(p, next);
      menuui::logEvent("SnowNext_Level" + n_(snowCurrentLevel) + "_Started");
      break;
    case Campaign::Market: {
      isMarketMode = true;
      isSnowMode = false;
      keys::MarketLevelToLoad.write(p, next);
      const int stored = keys::MarketLevelToLoad.read(p);
      // Looks at the level just stored, not the one won: winning Market level 3 stores 4 and
      // resets the Cutscene key to 0, while winning level 5 stores 6 and leaves the key alone.
      // OnReloadBtn makes the same test for a retry.
      if (stored == 4 || stored == 14) keys::Cutscene.write(p, 0);
      const std::string e = "Market_Level" + n_(marketCurrentLevel) + "_Started";
      menuui::logEvent(e);
      Log::info(e);
      break;
    }
    default:
      isSnowMode = isMarketMode = false;
      keys::LevelToLoad.write(p, next);
      break;
  }
  stop(levelCompleteSound);
  setActive(levelCompletePanel, false);
  killedEnemies = 0;
  setActive(LoadingScreen, true);
  if (SceneObject* l = LoadingScreen.get()) {
    // The search can also return an Image on the loading screen object itself, so that one is
    // passed over; the first Image on another object below it is filled and the loop ends.
    for (Image* i : l->getComponentsInChildren<Image>(true))
      if (&i->gameObject() != l) {
        i->setFillAmount(1);
        break;
      }
    // The object was switched on above, but it still counts as inactive if a parent is off, and
    // then no banner is shown.
    if (l->activeInHierarchy()) menuui::showRectBanner();
  }
  invoke("SceneToLoad1", SceneLoadDelay);
}

void GameManager::SceneToLoad1() { engine().scenes().loadScene(isNext ? scenes::Menu : scenes::Mission); }

// Retry leaves the stored level number as it is and loads the mission at once, without the loading
// screen and delay that Next uses.
void GameManager::OnReloadBtn() {
  menuui::hideRectBanner();
  const int n = levelNumber();
  Prefs& p = prefs();
  switch (campaign()) {
    case Campaign::Market: {
      menuui::logEvent("MarketLevel" + n_(n) + "Reload");
      const int stored = keys::MarketLevelToLoad.read(p);
      if (stored == 4 || stored == 14) {
        Log::info("Cut Scene pref " + n_(keys::Cutscene.read(p)));
        keys::Cutscene.write(p, 0);
      }
      Log::info("MarketLevel" + n_(n) + "Reload");
      break;
    }
    case Campaign::Snow: menuui::logEvent("SnowLevel" + n_(n) + "Reload"); break;
    default: menuui::logEvent("关卡" + n_(n) + "Reload"); break;
  }
  engine().scenes().loadScene(scenes::Mission);
}

void GameManager::OnSkipLevelBtn() { askRewardedVideo(2); }

// Stores the same progress as a win and moves on like Next, but never passes through
// LevelCompleteScore, so a skipped level pays no coins.
void GameManager::RewardSkipLevel() {
  LevelCompletePrefernces();
  OnNextButon();
}

// The failed flag is raised before the test for a win, and CallEnemies does the reverse with its
// own flag. Whichever comes first therefore decides the mission, and the later one shows no second
// outcome.
void GameManager::LevelTimeOut() {
  isfailedClassic = true;
  if (iscompleteClassic) return;
  if (menuui::adManager()) showAds();
  const int n = levelNumber();
  switch (campaign()) {
    case Campaign::Market:
      menuui::logEvent("MarketLevelT" + n_(n) + "_Failed");
      Log::info("MarketLevel" + n_(n) + "_Failed");
      break;
    case Campaign::Snow: menuui::logEvent("SnowLevelT" + n_(n) + "_Failed"); break;
    default: menuui::logEvent("LevelT" + n_(n) + "_Failed"); break;
  }
  Log::info("CountUpdate=");
  setActive(failedPanel, true);
  setActive(targetPanel, true);
  setActive(hudNavPanel, false);
  hideKitHud();
  stop(gamePlaySound);
  play(levelFailedSound);
  isTimeRunning = false;
}

// The body is moved to the player's position before it is switched on, so it doesn't appear
// somewhere else first. Without a body object the loss still goes ahead, and GameFailed opens the
// panel after FailedPanelDelay.
void GameManager::PlayerDied() {
  SceneObject* body = deadBody.get();
  if (body)
    if (PlayerController* pc = PlayerController::instance.get()) body->transform().setPosition(pc->transform().position());
  setActive(fpsCamera, false);
  if (body) {
    body->setActive(true);
    if (Animator* a = body->getComponentInChildren<Animator>()) a->setInteger("AnimState", 5);
  }
  setActive(hudNavPanel, false);
  // The kit hides its own play controls too, when it has been given them.
  setActive(gameControls, false);
  stop(gamePlaySound);
  play(levelFailedSound);
  isTimeRunning = false;
  invoke("GameFailed", FailedPanelDelay);
}

void GameManager::GameFailed() {
  hideKitHud();
  setActive(hudNavPanel, false);
  setActive(failedPanel, true);
  setActive(targetPanel, false);
  Time::setTimeScale(0);
  menuui::showInterstitial();
  menuui::logEvent("关卡" + n_(currentLevel) + "_Failed");
  // The letter before the level number tells the two losses apart in the events: H here, after the
  // player's death, and T in LevelTimeOut. Renaming either would merge or split the counts.
  switch (campaign()) {
    case Campaign::Market:
      menuui::logEvent("MarketLevelH" + n_(marketCurrentLevel) + "_Failed");
      Log::info("MarketLevel" + n_(marketCurrentLevel) + "_Failed");
      break;
    case Campaign::Snow: menuui::logEvent("SnowLevelH" + n_(snowCurrentLevel) + "_Failed"); break;
    default: menuui::logEvent("LevelH" + n_(currentLevel) + "_Failed"); break;
  }
}

}  // namespace fl
