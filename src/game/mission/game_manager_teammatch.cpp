// The mission controller in a team match: the start sequence (matchmaking, the arena, the grey
// countdown with the soldiers' guns held), the five arenas' set-ups and the player's positions,
// pause, resume, rematch and the way back to the arena choice, the live score with its cues and
// the end of the match.
#include <string>

#include "game/ads/new_ads_manager.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/teammatch/match_end.h"
#include "game/teammatch/match_report.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace fl {

// The registrar receives names as strings, so renaming a C++ member does not change the name it is
// known by. Changing a string here breaks whatever still uses the old one, so the two should be
// altered on purpose and not together by habit.
void GameManager::registerTeamMatch(Registrar<GameManager>& r) {
  r.field("status", &GameManager::status, FieldRuntime);
  r.field("tdmPositions", &GameManager::tdmPositions);
  r.field("tdmUrbanpos", &GameManager::tdmUrbanpos);
  r.field("tdmParkPos", &GameManager::tdmParkPos);
  r.field("tdmHangerPos", &GameManager::tdmHangerPos);
  r.field("tdmWinterPos", &GameManager::tdmWinterPos);
  r.field("poolPositions", &GameManager::poolPositions);
  r.field("urbanPositions", &GameManager::urbanPositions);
  r.field("parkPositions", &GameManager::parkPositions);
  r.field("hangerTdmPositions", &GameManager::hangerTdmPositions);
  r.field("winterTdmPositions", &GameManager::winterTdmPositions);
  r.field("newAgents", &GameManager::newAgents);
  r.field("tdmCutScenePositions", &GameManager::tdmCutScenePositions);
  r.field("MainPlayer", &GameManager::MainPlayer);
  r.field("startTDM", &GameManager::startTDM);
  r.field("waitingPanel", &GameManager::waitingPanel);
  r.field("countDownAnim", &GameManager::countDownAnim);
  r.field("pausePanelTDM", &GameManager::pausePanelTDM);
  r.field("bgMusicUI", &GameManager::bgMusicUI);
  r.field("startGameSound", &GameManager::startGameSound);
  r.field("startpart2", &GameManager::startpart2);
  r.field("secSound5", &GameManager::secSound5);
  r.field("matchMakingSound", &GameManager::matchMakingSound);
  r.field("matchmaking2", &GameManager::matchmaking2);
  r.field("countDownSound", &GameManager::countDownSound);
  r.field("LetsGOSound", &GameManager::LetsGOSound);
  r.field("headShotBadge", &GameManager::headShotBadge);
  r.field("headShotSound", &GameManager::headShotSound);
  r.field("badgePanel", &GameManager::badgePanel);
  r.field("playerKillStreakText", &GameManager::playerKillStreakText);
  r.field("red_player_deaths", &GameManager::red_player_deaths, FieldRuntime);
  r.field("blue_player_deaths", &GameManager::blue_player_deaths, FieldRuntime);
  r.method("GameStart", &GameManager::GameStart);
  r.method("RandomMap", &GameManager::RandomMap);
  r.method("PoolMap", &GameManager::PoolMap);
  r.method("UrbanMap", &GameManager::UrbanMap);
  r.method("ParkMap", &GameManager::ParkMap);
  r.method("HangerMap", &GameManager::HangerMap);
  r.method("SnowMap", &GameManager::SnowMap);
  r.method("PlayerPositionforTDM", &GameManager::PlayerPositionforTDM);
  r.method("PlayerPositionforTDMUrban", &GameManager::PlayerPositionforTDMUrban);
  r.method("PlayerPositionforTDMPark", &GameManager::PlayerPositionforTDMPark);
  r.method("PlayerPositionforTDMHanger", &GameManager::PlayerPositionforTDMHanger);
  r.method("PlayerPositionforTDMWinter", &GameManager::PlayerPositionforTDMWinter);
  r.method("OnPauseBtnTDM", &GameManager::OnPauseBtnTDM);
  r.method("OnResumeBtn", &GameManager::OnResumeBtn);
  r.method("OnRematch", &GameManager::OnRematch);
  r.method("TDMModes", &GameManager::TDMModes);
  r.method("UpdateTDMScoreCounter", &GameManager::UpdateTDMScoreCounter);
  r.method("LevelStatusCheck", &GameManager::LevelStatusCheck);
  r.method("OnCompletion", &GameManager::OnCompletion);
}

namespace {

void show(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* x = o.get()) x->setActive(on);
}
AudioSource* sound(const Ref<SceneObject>& o) {
  SceneObject* x = o.get();
  return x ? x->getComponent<AudioSource>() : nullptr;
}
// A negative volume, the default, leaves the source's own volume alone. The mute flag is cleared
// first because this file silences sounds by muting them, and a source muted earlier would
// otherwise play unheard.
void play(const Ref<SceneObject>& o, float volume = -1) {
  if (AudioSource* a = sound(o)) {
    if (volume >= 0) a->setVolume(volume);
    a->mute = false;
    a->play();
  }
}
// Muting does not stop the source, which is why the music can come back after a pause without
// being started again.
void mute(const Ref<SceneObject>& o, bool on = true) {
  if (AudioSource* a = sound(o)) a->mute = on;
}
// Goes from the player controller to its crosshair image to the image's object, and gives null as
// soon as one of them is missing, so showCrosshair can be called before a player exists.
SceneObject* crosshair() {
  PlayerController* p = PlayerController::instance.get();
  Image* c = p ? p->crosshairImage.get() : nullptr;
  return c ? c->gameObjectPtr() : nullptr;
}
void showCrosshair(bool on) {
  if (SceneObject* c = crosshair()) c->setActive(on);
}
New_AdsManager* adManager() { return New_AdsManager::Instance.get(); }

// The arenas in menu order (pool, urban, park, hangar, winter): their scene, key and lists.
struct Arena {
  int scene;
  // A stored flag: setUpArena writes 1 for the chosen arena and 0 for the other four, and
  // placePlayerInArena finds the arena again by it.
  const char* key;
  // Pointers to members, not to lists, so one constant table serves whichever GameManager it is
  // applied to with the ->* or .* operator.
  std::vector<Ref<SceneObject>> GameManager::*players;
  std::vector<Ref<SceneObject>> GameManager::*soldiers;
};
// The order is fixed by its users: PoolMap to SnowMap pass the indexes 0 to 4, and GameStart uses
// TdmEnv minus 2. Moving a row without changing those pairs an arena's scene with another arena's
// soldiers.
const Arena kArenas[] = {
    {4, "Pool", &GameManager::tdmPositions, &GameManager::poolPositions},
    {5, "Urban", &GameManager::tdmUrbanpos, &GameManager::urbanPositions},
    {6, "Park", &GameManager::tdmParkPos, &GameManager::parkPositions},
    {7, "Hanger", &GameManager::tdmHangerPos, &GameManager::hangerTdmPositions},
    {8, "Snow", &GameManager::tdmWinterPos, &GameManager::winterTdmPositions},
};

}  // namespace

void GameManager::teamMatchCreated() {
  // The grey filter waits for the countdown.
  snapshotMode = engine().findObjectOfType<SnapshotMode>();
  if (SnapshotMode* s = snapshotMode.get()) s->setEnabled(false);
  TeamMatchHost::attach(*this);
}

// Runs as a sequence. The waits before the waiting panel add up to 10.5, that panel stays for 1,
// and the countdown takes 3.5 plus 0.5 before play begins. The sounds are timed against these
// waits, so changing one shifts the cues after it.
Sequence GameManager::GameStart() {
  if (New_AdsManager* m = adManager()) m->LogEvent("TDM_START");
  if (New_AdsManager* m = adManager()) m->HideRectBannerAd();
  show(radarObj, false);
  play(bgMusicUI, 0.2f);
  show(touchPanel, false);
  showCrosshair(false);
  show(tdmFpsUI, false);
  // The player stays hidden until the arena is set up, and is moved while hidden, so it first
  // appears at its starting place.
  show(MainPlayer, false);
  show(startTDM, true);
  play(startGameSound);
  co_await wait(0.5);
  mute(startGameSound);
  play(startpart2);
  co_await wait(1);
  play(secSound5);
  co_await wait(2);
  mute(secSound5);
  play(matchMakingSound);
  co_await wait(1);
  play(matchMakingSound);
  co_await wait(1);
  play(matchMakingSound);
  co_await wait(1.5);
  play(matchMakingSound);
  co_await wait(2);
  mute(matchmaking2);
  co_await wait(1.5);
  show(startTDM, false);
  mute(bgMusicUI);
  show(waitingPanel, true);
  co_await wait(1);

  show(waitingPanel, false);
  if (SnapshotMode* s = snapshotMode.get()) s->setEnabled(true);
  play(countDownSound);
  show(countDownAnim, true);
  const int env = prefs().getInt("TdmEnv");
  // 1 draws an arena at random; 2 to 6 pick a row of kArenas, so 4 gives kArenas[2], scene 6, the
  // park. With another value no arena scene is loaded here and no soldiers are created.
  if (env == 1) {
    RandomMap();
  } else if (env >= 2 && env <= 6) {
    engine().scenes().loadScene(kArenas[env - 2].scene, LoadMode::Additive);
    switch (env) {
      case 2: PoolMap(); break;
      case 3: UrbanMap(); break;
      case 4: ParkMap(); break;
      case 5: HangerMap(); break;
      default: SnowMap(); break;
    }
  }
  // This has to follow the arena set-up, because the soldiers are created there and a search made
  // earlier would miss their guns. The guns found are remembered so that the same ones can be
  // released after the countdown.
  gunScript.clear();
  for (SoldierGun* g : engine().findObjectsOfType<SoldierGun>(true)) {
    gunScript.push_back(g);
    g->SwitchOff();
  }
  show(tdmFpsUI, true);
  show(MainPlayer, true);
  show(radarObj, true);
  co_await wait(3.5);
  mute(countDownSound);
  play(LetsGOSound);
  co_await wait(0.5);
  show(countDownAnim, false);
  if (SnapshotMode* s = snapshotMode.get()) s->setEnabled(false);
  play(gamePlaySound);
  showCrosshair(true);
  show(touchPanel, true);
  // The references are resolved again after the waits, as a gun may have been destroyed in the
  // meantime; such an entry is skipped.
  for (const Ref<SoldierGun>& g : gunScript)
    if (SoldierGun* gun = g.get()) gun->SwitchOn();
  co_await wait(1);
  gunScript.clear();
  co_await nextFrame();
}

// The upper bound is exclusive, so the draw gives scenes 4 to 8 and the default case stands for 8.
// The map method called last places the player once more with a draw of its own, and that later
// placement is the one that counts.
void GameManager::RandomMap() {
  const int scene = device().random.range(4, 9);
  engine().scenes().loadScene(scene, LoadMode::Additive);
  switch (scene) {
    case 4: PlayerPositionforTDM(); PoolMap(); break;
    case 5: PlayerPositionforTDMUrban(); UrbanMap(); break;
    case 6: PlayerPositionforTDMPark(); ParkMap(); break;
    case 7: PlayerPositionforTDMHanger(); HangerMap(); break;
    default: PlayerPositionforTDMWinter(); SnowMap(); break;
  }
}

namespace {
// Expects an arena from 0 to 4. The keys are written before the player is placed because
// placePlayerInArena reads them: for arena 2 Park becomes 1 and the other four 0. In the other
// order the player would land in the arena of the previous match.
void setUpArena(GameManager& gm, int arena) {
  for (int i = 0; i < 5; ++i) prefs().setInt(kArenas[i].key, i == arena ? 1 : 0);
  gm.placePlayerInArena();
  // Keeps the arena's own object for the end of the match, where OnCompletion passes it on. If the
  // list is too short, the earlier value stays.
  if (arena < static_cast<int>(gm.tdmCutScenePositions.size()))
    gm.victoryAnimationObj = gm.tdmCutScenePositions[static_cast<size_t>(arena)];
  const std::vector<Ref<SceneObject>>& at = gm.*kArenas[arena].soldiers;
  // Soldier i takes place i of the arena's list, with both its position and its rotation, so the
  // order of the two lists decides who starts where.
  for (size_t i = 0; i < gm.newAgents.size(); ++i) {
    if (arena == 0) Log::info("IS THIS STATEMENT WORKING ");
    // A list shorter than the soldiers is an editor error: the soldiers without a place stay out.
    SceneObject* place = i < at.size() ? at[i].get() : nullptr;
    if (!place) continue;
    instantiate(gm.newAgents[i], place->transform().position(), place->transform().rotation());
  }
  if (arena == 1 || arena == 2) Log::info("oR THIS STATEMENT WORKING ");
}

// Picks one entry at random and copies its position only; the player keeps facing the way it did.
// The empty list is turned away before the draw, since a range from 0 to 0 has no index to offer.
void placeAt(GameManager& gm, const std::vector<Ref<SceneObject>>& list) {
  SceneObject* player = gm.MainPlayer.get();
  if (!player || list.empty()) return;
  SceneObject* at = list[static_cast<size_t>(device().random.range(0, static_cast<int>(list.size())))].get();
  if (at) player->transform().setPosition(at->transform().position());
}
}  // namespace

void GameManager::PoolMap() { setUpArena(*this, 0); }
void GameManager::UrbanMap() { setUpArena(*this, 1); }
void GameManager::ParkMap() { setUpArena(*this, 2); }
void GameManager::HangerMap() { setUpArena(*this, 3); }
void GameManager::SnowMap() { setUpArena(*this, 4); }

void GameManager::PlayerPositionforTDM() { placeAt(*this, tdmPositions); }
void GameManager::PlayerPositionforTDMUrban() { placeAt(*this, tdmUrbanpos); }
void GameManager::PlayerPositionforTDMPark() { placeAt(*this, tdmParkPos); }
void GameManager::PlayerPositionforTDMHanger() { placeAt(*this, tdmHangerPos); }
void GameManager::PlayerPositionforTDMWinter() { placeAt(*this, tdmWinterPos); }

// Takes the arena from the stored keys and not from an argument, so it can be called without
// knowing which arena is in play. The first key that holds 1 ends the search; if none does, the
// player stays put.
void GameManager::placePlayerInArena() {
  for (int i = 0; i < 5; ++i)
    if (prefs().getInt(kArenas[i].key) == 1) {
      placeAt(*this, this->*kArenas[i].players);
      return;
    }
}

// Stops the match by setting the time scale to 0. What is hidden or muted here is restored by
// OnResumeBtn, so a change to one needs its counterpart in the other.
void GameManager::OnPauseBtnTDM() {
  show(pausePanelTDM, true);
  show(radarObj, false);
  mute(gamePlaySound);
  showCrosshair(false);
  if (PlayerController* p = PlayerController::instance.get()) show(p->hudCanvas, false);
  if (New_AdsManager* m = adManager()) {
    m->ShowRectBannerAd();
    m->ShowInterstitialAd();
  }
  Time::setTimeScale(0);
}

void GameManager::OnResumeBtn() {
  show(radarObj, true);
  show(pausePanelTDM, false);
  // Lifts the mute without calling play, so the music is not started from the beginning.
  mute(gamePlaySound, false);
  showCrosshair(true);
  if (PlayerController* p = PlayerController::instance.get()) show(p->hudCanvas, true);
  if (New_AdsManager* m = adManager()) m->HideRectBannerAd();
  Time::setTimeScale(1);
}

void GameManager::OnRematch() {
  if (New_AdsManager* m = adManager()) m->ShowInterstitialAd();
  if (New_AdsManager* m = adManager()) m->LogEvent("ReMatch_TDM");
  engine().scenes().loadScene(3);
}

void GameManager::TDMModes() {
  tdmModes = true;
  engine().scenes().loadScene(1);
}

// An enemy's death is counted in the red list, the others in the blue one. The list grows on
// demand: index 3 on an empty list makes it four long, holding 0, 0, 0, 1. Indexes below 0 or
// above 64 are ignored, which also bounds how far it can grow.
void GameManager::countSoldierDeath(bool enemy, int soldierIndex) {
  std::vector<int>& counts = enemy ? red_player_deaths : blue_player_deaths;
  if (soldierIndex < 0 || soldierIndex > 64) return;  // a slot no arena has
  if (static_cast<int>(counts.size()) <= soldierIndex) counts.resize(static_cast<size_t>(soldierIndex) + 1);
  counts[static_cast<size_t>(soldierIndex)] += 1;
}

// To be called after the scores have changed, since it also decides whether the match is over. The
// score is reported before LevelStatusCheck, so the final score is already known when the end of
// the match starts.
void GameManager::UpdateTDMScoreCounter() {
  if (Text* t = playerKillsText.get()) t->text = std::to_string(playerKills);
  if (Text* t = enemyScoreText.get()) t->text = std::to_string(enemyScore);
  if (Text* t = playerScoreText.get()) t->text = std::to_string(playerScore);
  MatchReport::score(playerScore, enemyScore);
  LevelStatusCheck();
}

void GameManager::LevelStatusCheck() {
  const MatchCue cue = statusCue(*this);
  // Three cues have a sound; for the rest the pointer stays null, and then nothing is played or
  // reported.
  const Ref<SceneObject>* cueSound = cue == MatchCue::HalfTime          ? &halfTimeSound
                                     : cue == MatchCue::BlueUnstoppable ? &blueTeamUnStopSound
                                     : cue == MatchCue::BlueGonnaWin    ? &blueTeamGonnaWinSound
                                                                        : nullptr;
  if (cueSound) {
    play(*cueSound);
    MatchReport::cue(cueName(cue));
  }
  // Tested whether or not there was a cue, so the score change that brings one can also finish the
  // match.
  if (statusEndsMatch(*this)) OnCompletion();
}

// Gathers what the closing sequence works with into one view and starts it. The crosshair is
// looked up once, at this moment, while the sequence also gets this manager and the address of
// disableAgents, so it acts on the live object, which has to exist for as long as it uses them.
void GameManager::OnCompletion() {
  MatchEndView v;
  v.agents = agents;
  v.crosshair = crosshair();
  v.tdmFpsUI = tdmFpsUI;
  v.touchPanel = touchPanel;
  v.radarObj = radarObj;
  v.fpsCamera = fpsCamera;
  v.tdm_fpsCam = tdm_fpsCam;
  v.victoryAnimationObj = victoryAnimationObj;
  v.victoryGO = victoryGO;
  v.defeatGO = defeatGO;
  v.gameResults = gameResults;
  v.gamePlaySound = gamePlaySound;
  v.levelFailedSound = levelFailedSound;
  v.levelCompleteSound = levelCompleteSound;
  v.blueTeamVictorySound = blueTeamVictorySound;
  v.youLostMatchSound = youLostMatchSound;
  v.victory_blueScoreText = victory_blueScoreText;
  v.victory_redScoreText = victory_redScoreText;
  v.defeat_blueScoreText = defeat_blueScoreText;
  v.defeat_redScoreText = defeat_redScoreText;
  v.finalBlue_teamScore = finalBlue_teamScore;
  v.finalRed_teamScore = finalRed_teamScore;
  v.playerKillStreakText = playerKillStreakText;
  startSequence("OnCompletion", MatchEndSequence(v, this, &disableAgents));
}

}  // namespace fl
