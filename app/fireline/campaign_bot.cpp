#include "campaign_bot.h"

#include <cmath>
#include <limits>

#include "game/mission/agent_destination.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/shell/keys.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fl::app {

namespace {

constexpr double ThinkTime = 0.6;   // s a player looks at a panel before pressing
constexpr double SearchAfter = 1.5;  // s without a soldier in sight before going to look for one
constexpr float TurnGain = 0.25f;   // share of the heading error turned each frame
constexpr float WalkCone = 35;      // degrees off the heading that still walk forward

bool shown(const Ref<SceneObject>& o) { return o && o->activeInHierarchy(); }

float yawOf(const Vec3& d) { return glm::degrees(std::atan2(d.x, d.z)); }

// The nearest soldier still fighting, or null.
SceneObject* nearestSoldier(Engine& e, const Vec3& from) {
  SceneObject* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (NpcAi* ai : e.findObjectsOfType<NpcAi>()) {
    if (!ai->enabled()) continue;
    const float d = glm::distance(ai->transform().position(), from);
    if (d < bestD) {
      bestD = d;
      best = &ai->gameObject();
    }
  }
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
  if (SceneObject* soldier = nearestSoldier(e, me)) walkToward(soldier->transform().position());
}

void MissionPlayer::walkToward(const Vec3& point) {
  Camera* cam = Camera::main();
  PlayerController* pc = PlayerController::instance.get();
  if (!cam || !pc) return;
  const Vec3 to = point - pc->transform().position();
  if (glm::length(Vec2(to.x, to.z)) < 0.3f) return;
  const float err = deltaAngle(yawOf(cam->transform().forward()), yawOf(to));
  float sens = 4;
  if (LookControl* look = lookOn(cam->gameObject())) sens = std::max(0.05f, look->lookSensitivity());
  // Level the view while walking, so the next soldier is met at eye height.
  const float pitch = -glm::degrees(std::asin(std::clamp(cam->transform().forward().y, -1.0f, 1.0f)));
  Input::get()->addLook(Vec2(err, pitch) * (TurnGain / sens));
  if (std::fabs(err) < WalkCone) Input::get()->holdStick(TouchControls::moveStick, Vec2(0, 1), 1);
}

}  // namespace fl::app
