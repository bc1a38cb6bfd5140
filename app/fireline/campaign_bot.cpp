#include "campaign_bot.h"

#include <cmath>
#include <limits>

#include "game/enemies/vehicle_health.h"
#include "game/mission/agent_destination.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/shell/keys.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fl::app {

namespace {

constexpr double ThinkTime = 0.6;   // s a player looks at a panel before pressing
constexpr double SearchAfter = 1.5;  // s without a soldier in sight before going to look for one
constexpr double RepathEvery = 0.5;  // s between asks for the way to an enemy out of sight
constexpr float RepathMove = 1.0f;   // metres the enemy moves that ask for a new way at once
constexpr float CornerReached = 0.6f;  // metres from a path corner that count as there

bool shown(const Ref<SceneObject>& o) { return o && o->activeInHierarchy(); }

// Where the bot goes to look for the enemies it cannot see: the nearest soldier still fighting,
// else the nearest helicopter, drone or aircraft still flying (walking under one brings it into
// the gun's reach); null when none is left.
SceneObject* nearestEnemy(Engine& e, const Vec3& from) {
  SceneObject* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  auto consider = [&](SceneObject& o) {
    const float d = glm::distance(o.transform().position(), from);
    if (d < bestD) {
      bestD = d;
      best = &o;
    }
  };
  for (NpcAi* ai : e.findObjectsOfType<NpcAi>())
    if (ai->enabled()) consider(ai->gameObject());
  if (best) return best;
  for (HeliHealth* h : e.findObjectsOfType<HeliHealth>())
    if (h->heliHealth > 0) consider(h->gameObject());
  for (DroneShoot* d : e.findObjectsOfType<DroneShoot>())
    if (d->droneHealth > 0) consider(d->gameObject());
  for (AirCraftHealth* a : e.findObjectsOfType<AirCraftHealth>())
    if (a->aircraftHealth > 0 && a->isDestroyed) consider(a->gameObject());
  return best;
}

// Where an object is, as the session's press takes it: the names from its root down.
std::string pathOf(const SceneObject& o) {
  std::string path = o.name;
  for (const Transform* t = o.transform().parent(); t; t = t->parent()) path = t->gameObject().name + "/" + path;
  return path;
}

// A cutscene's skip button that a player could press now: the mission's own, one that ends the
// intro's hand-over, or one named for it (the failed panel's level skip is another matter).
SceneObject* shownSkipButton(Engine& e, const GameManager& gm) {
  for (Button* b : e.findObjectsOfType<Button>()) {
    if (!b->acceptsInput()) continue;
    SceneObject& o = b->gameObject();
    bool skip = &o == gm.skipButton.get() || o.name.starts_with("Skip");
    for (const Action& a : b->onClick.actions) skip = skip || a.method == "OnSkipClick";
    if (skip && pathOf(o).find("FailedPanel") == std::string::npos) return &o;
  }
  return nullptr;
}

}  // namespace

bool MissionPlayer::skipCutscene(Session& s) {
  SceneObject* button = shownSkipButton(s.engine(), *GameManager::instance);
  if (!button) return false;
  press(s, pathOf(*button));
  return true;
}

bool MissionPlayer::press(Session& s, const std::string& path) {
  if (s.now() < notBefore_) return false;
  bool taken = false;
  s.clickObject(path, taken);
  notBefore_ = s.now() + ThinkTime;
  return taken;
}

void MissionPlayer::report(Session& s, const std::string& outcome) {
  outcome_ = outcome;
  GameManager& gm = *GameManager::instance;
  s.transcript().line("outcome", outcome);
  s.transcript().line("score", "level=" + std::to_string(gm.levelNumber()) + " kills=" +
                                   std::to_string(gm.killedEnemies) + " headshots=" +
                                   std::to_string(gm._headShotCounter) + " coins=" + std::to_string(gm.totalScores) +
                                   " balance=" + std::to_string(keys::TotalCoins.read(s.engine().prefs())));
  notBefore_ = s.now() + ThinkTime;
}

bool MissionPlayer::frame(Session& s) {
  GameManager* gm = GameManager::instance.get();
  if (!gm || pressed_) return pressed_;
  // A player takes in the new scene before pressing anything in it (a cutscene's skip button).
  if (!started_) {
    started_ = true;
    notBefore_ = s.now() + ThinkTime;
  }
  if (outcome_.empty()) {
    if (shown(gm->levelCompletePanel)) {
      report(s, "won");
    } else if (shown(gm->failedPanel)) {
      PlayerController* pc = PlayerController::instance.get();
      report(s, pc && pc->dead ? "failed-death" : "failed-time");
    }
  }
  if (!outcome_.empty()) {
    // After a win: Next to go on, else Home; a result panel shows only one of the two outside the
    // last level of a Snow or Market campaign, and that one is pressed.
    std::string button = "Home";
    if (won() && shown(gm->nextBtn) && (next_ || !shown(gm->homeBtn))) button = "Next";
    const std::string panel = won() ? "Canvas/LevelCompletePanel/" : "Canvas/FailedPanel/";
    if (press(s, panel + button)) pressed_ = true;
    return pressed_;
  }
  // The reward track and the weapon-won display wait for their continue buttons.
  if (shown(gm->RewardNextButton)) {
    press(s, "Canvas/LevelRewardPanel/Continue");
    return false;
  }
  if (shown(gm->finalRewardNxtBtn)) {
    press(s, "Canvas/FinalLevelDisplay/Continue");
    return false;
  }
  if (skip_ && skipCutscene(s)) {
    fight_.release();
    return false;
  }
  play(s);
  return false;
}

void MissionPlayer::play(Session& s) {
  Engine& e = s.engine();
  GameManager& gm = *GameManager::instance;
  // The checkpoint walk carries the player; hands off until it is over.
  if (AgentDestination* a = gm._agentDestination.get(); a && a->gameObject().activeInHierarchy()) {
    fight_.release();
    return;
  }
  if (!shown(gm.gameControls)) {
    fight_.release();
    return;
  }
  if (fight_.frame(e)) {
    lastSight_ = s.now();
    return;
  }
  PlayerController* pc = PlayerController::instance.get();
  if (!pc || pc->dead) return;
  const Vec3 me = pc->transform().position();
  // An open checkpoint near enough to walk to is where the next wave waits.
  if (LevelManager* lm = LevelManager::instance.get(); lm && lm->waveTrigger && lm->currentCheckpointActive()) {
    walkToward(lm->checkpoint(lm->currentCheck)->transform().position());
    return;
  }
  if (s.now() - lastSight_ < SearchAfter) return;
  if (SceneObject* enemy = nearestEnemy(e, me)) walkToward(pathCorner(s, me, enemy->transform().position()));
}

Vec3 MissionPlayer::pathCorner(Session& s, const Vec3& me, const Vec3& goal) {
  // The way round what stands between: the navmesh's path, asked for again now and then and
  // whenever the goal has moved; walked corner by corner.
  Navigation* nav = Navigation::current();
  if (!nav) return goal;
  if (s.now() >= repathAt_ || glm::distance(goal, pathGoal_) > RepathMove) {
    repathAt_ = s.now() + RepathEvery;
    pathGoal_ = goal;
    Vec3 on = goal;
    // A flying enemy's way is to the ground under it.
    if (!nav->samplePosition(Vec3(goal.x, me.y, goal.z), 2.0f, &on)) on = Vec3(goal.x, me.y, goal.z);
    path_.clear();
    if (!nav->calculatePath(me, on, &path_)) path_.clear();
  }
  for (const Vec3& c : path_)
    if (glm::length(Vec2(c.x - me.x, c.z - me.z)) > CornerReached) return c;
  return goal;
}

void MissionPlayer::walkToward(const Vec3& point) { walkPlayerToward(point, 0.3f); }

}  // namespace fl::app
