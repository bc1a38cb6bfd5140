/*
 * Plays one match as a state machine stepped by a single call per frame. It waits for play to
 * open, then fights or walks, with at most one pause in between, until the filled results panel
 * shows; the figures are written first and the closing button is pressed on a later frame. Presses
 * share one earliest-next-press time, so a press may need several frames and its caller simply
 * tries again. A recorded fault is kept for the owner, which has to check it after each frame.
 */
#include "tdm_player.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "game/mission/game_manager.h"
#include "game/teammatch/tdm_manager.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fl::app {

namespace {

constexpr double ThinkTime = 0.6;    // s a player looks at a panel before pressing
constexpr double SearchAfter = 1.0;  // s without an enemy in sight before going to look for one
constexpr double RepathEvery = 0.5;  // s between two looks at the way to the enemy
constexpr double StuckAfter = 1.5;   // s without getting anywhere before trying another way
constexpr double SidestepFor = 0.6;  // s of stepping aside then
constexpr double SwitchEvery = 0.5;  // s between two presses of the weapon switch
constexpr float CornerReached = 0.6f;  // metres from a path corner that count as there

// Preference keys checked when play begins; the one that holds 1 names the arena, and the last
// match would win if several did.
const char* const ArenaKeys[] = {"Pool", "Urban", "Park", "Hanger", "Snow"};

bool shown(const Ref<SceneObject>& o) { return o && o->activeInHierarchy(); }

std::string textOf(const Ref<Text>& t) { return t ? t->text : "?"; }

// Climbs the parents and puts each name in front, giving the root-first, slash-separated form that
// clickObject is called with.
std::string pathOf(const SceneObject& o) {
  std::string path = o.name;
  for (const Transform* p = o.transform().parent(); p; p = p->parent()) path = p->gameObject().name + "/" + path;
  return path;
}

// The shown button whose press calls `method`, or null.
SceneObject* buttonFor(Engine& e, std::string_view method) {
  for (Button* b : e.findObjectsOfType<Button>())
    for (const Action& a : b->onClick.actions)
      if (a.method == method) return &b->gameObject();
  return nullptr;
}

// The red soldiers still standing.
std::vector<SoldierHealth*> enemiesStanding(Engine& e) {
  std::vector<SoldierHealth*> out;
  for (SoldierHealth* h : e.findObjectsOfType<SoldierHealth>())
    if (!h->dead && h->health > 0 && h->isEnemy) out.push_back(h);
  return out;
}

}  // namespace

// Static because it initialises the fight_ member while the player is still being constructed.
FightBotSettings MatchPlayer::fightSettings() {
  FightBotSettings f;
  // Out in the open the rifle's spread wastes most shots beyond this: nearer first, then fire.
  f.sightRange = 22;
  return f;
}

// Takes soldiers of both sides, standing or not, in the order the engine lists them; pause() later
// compares two snapshots index by index.
MatchPlayer::Still MatchPlayer::still() const {
  Still s;
  s.gameTime = Time::time();
  if (GameManager* gm = GameManager::instance.get()) {
    s.blue = gm->playerScore;
    s.red = gm->enemyScore;
  }
  for (SoldierHealth* h : engine().findObjectsOfType<SoldierHealth>()) s.soldiers.push_back(h->transform().position());
  return s;
}

// Only the first reason is kept and reported, so later failures cannot overwrite it.
void MatchPlayer::fail(Session& s, const std::string& why) {
  if (!fault_.empty()) return;
  fault_ = why;
  s.transcript().line("bot", "gives up: " + why);
  s.err() << "fireline autoplay: the bot gave up: " << why << "\n";
}

// False can mean too early, no such button, or a click that was not taken. Only an attempted click
// moves notBefore_, so a caller recognises a missing button by the time having come and buttonFor
// still finding none. A click refused at 10.0 s is tried again from 10.6 s.
bool MatchPlayer::press(Session& s, const char* method) {
  if (s.now() < notBefore_) return false;
  SceneObject* b = buttonFor(s.engine(), method);
  if (!b) return false;
  bool taken = false;
  s.clickObject(pathOf(*b), taken);
  notBefore_ = s.now() + ThinkTime;
  return taken;
}

bool MatchPlayer::playing() {
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->levelCompleted || gm->levelFailed) return false;
  // The matchmaking and the countdown run until the countdown's picture goes.
  if (shown(gm->countDownAnim)) sawCountdown_ = true;
  // Before the countdown picture first appears it is hidden just as it is afterwards, so the
  // remembered sighting tells the two apart. A match without that picture skips this wait.
  if (gm->countDownAnim && !sawCountdown_) return false;
  return !shown(gm->startTDM) && !shown(gm->waitingPanel) && !shown(gm->countDownAnim) && shown(gm->tdmFpsUI);
}

bool MatchPlayer::frame(Session& s) {
  GameManager* gm = GameManager::instance.get();
  if (!gm || pressed_) return pressed_;
  // Set by results() on an earlier frame; from then on the only work left is the closing press.
  if (!outcome_.empty()) {
    const char* button = plan_.rematch ? "OnRematch" : "TDMModes";
    if (press(s, button)) pressed_ = true;
    else if (s.now() >= notBefore_ && !buttonFor(s.engine(), button)) fail(s, std::string("no button for ") + button);
    return pressed_ || !fault_.empty();
  }
  TDMManager* tm = TDMManager::instance.get();
  if (tm && tm->match_finished && shown(gm->gameResults)) {
    results(s);
    return false;
  }
  // Comes before the playing() test so that a pause under way is carried through whatever the
  // match panels show.
  if (pausePhase_ == 1) {
    pause(s);
    return false;
  }
  if (!playing()) return false;
  if (!started_) {
    started_ = true;
    playFrom_ = s.now();
    std::string arena = "none";
    for (const char* key : ArenaKeys)
      if (s.engine().prefs().getInt(key) == 1) arena = key;
    s.transcript().line("bot", "fights in arena " + arena);
  }
  // With play begun at 12 s and pauseAt 5, this holds from 17 s on. Until the pause press is taken
  // the bot does not fight. A pauseAt of 0 pauses at once.
  if (pausePhase_ == 0 && plan_.pauseAt >= 0 && s.now() - playFrom_ >= plan_.pauseAt) {
    pause(s);
    return false;
  }
  fight(s);
  return false;
}

void MatchPlayer::pause(Session& s) {
  if (pausePhase_ == 0) {
    if (!press(s, "OnPauseBtnTDM")) {
      if (s.now() >= notBefore_ && !buttonFor(s.engine(), "OnPauseBtnTDM")) {
        fail(s, "no pause button in the match");
        pausePhase_ = 2;
      }
      return;
    }
    pausePhase_ = 1;
    pausedAt_ = s.now();
    // Taken after the press went through, so movement up to that moment does not count against the
    // pause.
    before_ = still();
    s.transcript().line("bot", "paused at blue " + std::to_string(before_.blue) + " red " + std::to_string(before_.red));
    return;
  }
  if (s.now() - pausedAt_ < plan_.pauseFor) return;
  // Read before resume is pressed, and afresh on each retry, so nothing that resuming sets going
  // is mistaken for movement during the pause.
  const Still after = still();
  int moved = 0;
  // Stops at the shorter list to stay in range; a changed number of soldiers is caught by the size
  // comparison below.
  for (size_t i = 0; i < std::min(after.soldiers.size(), before_.soldiers.size()); ++i)
    moved += glm::distance(after.soldiers[i], before_.soldiers[i]) > 1e-4f;
  if (!press(s, "OnResumeBtn")) {
    if (s.now() >= notBefore_ && !buttonFor(s.engine(), "OnResumeBtn")) {
      fail(s, "no resume button on the pause panel");
      pausePhase_ = 2;
    }
    return;
  }
  pausePhase_ = 2;
  std::ostringstream what;
  what << "resumed after " << Transcript::seconds(s.now() - pausedAt_) << " s: game time "
       << Transcript::seconds(after.gameTime - before_.gameTime) << " s on, " << moved << " soldiers moved, score blue "
       << after.blue << " red " << after.red;
  s.transcript().line("bot", what.str());
  if (after.gameTime != before_.gameTime || moved > 0 || after.blue != before_.blue || after.red != before_.red ||
      after.soldiers.size() != before_.soldiers.size())
    fail(s, "the match went on while it was paused");
}

// Needs both managers to exist, which frame() has checked. Filling outcome_ also moves frame() on
// to the closing press, after ThinkTime.
void MatchPlayer::results(Session& s) {
  GameManager& gm = *GameManager::instance;
  TDMManager& tm = *TDMManager::instance;
  outcome_ = gm.status ? "won" : "lost";
  s.transcript().line("outcome", outcome_);
  std::string kills = "?", deaths = "?";
  if (!tm.pr_blue.ps.empty()) {
    kills = textOf(tm.pr_blue.ps[0].player_kills);
    deaths = textOf(tm.pr_blue.ps[0].player_deaths);
  }
  s.transcript().line("results", "blue " + textOf(gm.finalBlue_teamScore) + " red " + textOf(gm.finalRed_teamScore) +
                                      " kills " + kills + " deaths " + deaths + " streak " +
                                      textOf(gm.playerKillStreakText));
  notBefore_ = s.now() + ThinkTime;
}

void MatchPlayer::fight(Session& s) {
  Engine& e = s.engine();
  PlayerController* pc = PlayerController::instance.get();
  if (!pc || pc->dead) {
    // The old path starts where the player died; clearing it forces a new one from wherever play
    // resumes.
    path_.clear();
    return;
  }
  // A gun with nothing left in it or for it: the next one, as a player would switch.
  if (WeaponInventory* inv = pc->inventory.get(); inv && inv->heldWeapon() && s.now() >= nextSwitch_) {
    WeaponHandling h;
    inv->heldWeapon()->readHandling(h);
    // Both the magazine and the reserve must be empty; a gun that can still be reloaded is kept.
    if (h.haveWeapon && h.bulletsLeft <= 0 && h.ammo <= 0) {
      Input::get()->pressTouchButton(TouchControls::switchWeapon);
      nextSwitch_ = s.now() + SwitchEvery;
    }
  }
  if (fight_.frame(e)) {
    lastSight_ = s.now();
    path_.clear();
    return;
  }
  // lastSight_ starts at -100, so before the first sighting the search begins without this wait.
  if (s.now() - lastSight_ < SearchAfter) return;
  // Nobody in sight: the nearest enemy by the way there.
  const Vec3 me = pc->transform().position();
  // Chosen by straight-line distance; a path is worked out only for the enemy picked.
  SoldierHealth* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (SoldierHealth* h : enemiesStanding(e)) {
    const float d = glm::distance(h->transform().position(), me);
    if (d < best) {
      best = d;
      nearest = h;
    }
  }
  if (!nearest) return;
  const Vec3 goal = nearest->transform().position();
  if (s.now() >= repath_ || path_.empty()) {
    repath_ = s.now() + RepathEvery;
    path_.clear();
    Navigation* nav = Navigation::current();
    // Without a navmesh or a route, the path becomes a straight line. Either way the first point
    // is the start and path_[1] is where to walk next.
    if (!nav || !nav->calculatePath(me, goal, &path_)) path_ = {me, goal};
  }
  // The next corner not yet reached.
  while (path_.size() > 1 && glm::length(Vec2(path_[1].x - me.x, path_[1].z - me.z)) < CornerReached)
    path_.erase(path_.begin());
  // One point left means the last corner is within reach, measured on the ground plane, so there
  // is nowhere to walk.
  if (path_.size() < 2) return;
  // Stuck against something: a few steps aside, then the way again.
  if (s.now() < sidestepUntil_) {
    Input::get()->holdStick(TouchControls::moveStick, Vec2(1, 0), 1);
    return;
  }
  // Progress means getting more than half a metre from the last noted spot. If that spot was noted
  // at 10 s, a sidestep starts just after 11.5 s and lasts to about 12.1 s; stuckSince_ is set to
  // that end, so the next one cannot start before about 13.6 s.
  if (glm::distance(me, lastSpot_) > 0.5f) {
    lastSpot_ = me;
    stuckSince_ = s.now();
  } else if (s.now() - stuckSince_ > StuckAfter) {
    sidestepUntil_ = s.now() + SidestepFor;
    stuckSince_ = s.now() + SidestepFor;
    path_.clear();
    return;
  }
  walkToward(path_[1]);
}

void MatchPlayer::walkToward(const Vec3& point) { walkPlayerToward(point, 0.1f); }

}  // namespace fl::app
