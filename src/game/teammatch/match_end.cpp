/*
 * Plays the end of a match as one coroutine: it clears the play HUD, branches on the outcome, and
 * both branches meet again at the results panel. A win reaches that panel after 3 + 0.5 + 12 + 4 =
 * 19.5 s of waits, a loss after 3 + 4 = 7 s. The small helpers skip references that resolve to
 * null, so a scene may leave parts of the view empty.
 */
#include "game/teammatch/match_end.h"

#include <algorithm>
#include <string>

#include "game/ads/new_ads_manager.h"
#include "game/teammatch/tdm_manager.h"
#include "platform/audio.h"

namespace fl {

namespace {
void show(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* x = o.get()) x->setActive(on);
}
AudioSource* sound(const Ref<SceneObject>& o) {
  SceneObject* x = o.get();
  return x ? x->getComponent<AudioSource>() : nullptr;
}
void play(const Ref<SceneObject>& o) {
  if (AudioSource* a = sound(o)) a->play();
}
void mute(const Ref<SceneObject>& o) {
  if (AudioSource* a = sound(o)) a->mute = true;
}
void write(const Ref<Text>& t, int v) {
  if (Text* x = t.get()) x->text = std::to_string(v);
}
// The soldiers fight on for a while after the winning point, so the scores can pass 40 before a
// panel shows them; a panel shows at most the 40 that won, as the results table does.
void writeScore(const Ref<Text>& t, int v) { write(t, std::min(v, 40)); }
void logEvent(const char* name) {
  if (New_AdsManager* m = New_AdsManager::Instance.get()) m->LogEvent(name);
}
void interstitial() {
  if (New_AdsManager* m = New_AdsManager::Instance.get()) m->ShowInterstitialAd();
}
}  // namespace

// The view is taken by value so that it stays with the coroutine across its waits, while score is
// read through the pointer and shows whatever the counters hold at that moment.
Sequence MatchEndSequence(MatchEndView v, const MatchScore* score, std::vector<Ref<soldieroff>>* disableAgents) {
  show(v.agents, false);
  show(v.crosshair, false);
  show(v.tdmFpsUI, false);
  mute(v.gamePlaySound);
  show(v.touchPanel, false);
  show(v.radarObj, false);
  co_await wait(3);

  // The outcome is read only now, after the wait, and again for the final sound, so status must be
  // set before the sequence starts and stay unchanged until it ends.
  if (score->status) {
    logEvent("TDM_Win");
    for (soldieroff* s : engine().findObjectsOfType<soldieroff>()) {
      disableAgents->push_back(s);
      s->gameObject().setActive(false);
    }
    co_await wait(0.5);

    // Clearing only drops the references; the soldiers stay inactive.
    disableAgents->clear();
    show(v.fpsCamera, false);
    show(v.tdm_fpsCam, false);
    show(v.victoryAnimationObj, true);
    co_await wait(12);

    // The play cameras were off for the victory view and must be back on before the panel phase.
    show(v.fpsCamera, true);
    show(v.tdm_fpsCam, true);
    show(v.victoryAnimationObj, false);
    show(v.victoryGO, true);
    play(v.levelCompleteSound);
    mute(v.gamePlaySound);
    show(v.tdmFpsUI, false);
    writeScore(v.victory_blueScoreText, score->playerScore);
    writeScore(v.victory_redScoreText, score->enemyScore);
    interstitial();
    co_await wait(4);
  } else {
    logEvent("TDM_Lose");
    show(v.defeatGO, true);
    play(v.levelFailedSound);
    mute(v.gamePlaySound);
    show(v.tdmFpsUI, false);
    writeScore(v.defeat_blueScoreText, score->playerScore);
    writeScore(v.defeat_redScoreText, score->enemyScore);
    interstitial();
    co_await wait(4);
  }

  // Set before the results panel opens, for both outcomes.
  if (TDMManager* m = TDMManager::instance.get()) m->match_over = true;
  show(v.defeatGO, false);
  show(v.victoryGO, false);
  show(v.tdmFpsUI, false);
  show(v.gameResults, true);
  play(score->status ? v.blueTeamVictorySound : v.youLostMatchSound);
  writeScore(v.finalBlue_teamScore, score->playerScore);
  writeScore(v.finalRed_teamScore, score->enemyScore);
  // Uses the plain write because the limit of 40 applies to team scores, not to the kill streak.
  write(v.playerKillStreakText, score->playerKillStreak);
  co_await nextFrame();
}

}  // namespace fl
