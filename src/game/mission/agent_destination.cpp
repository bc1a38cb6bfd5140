/*
 * Moves a third-person avatar along a navigation path to the level's current checkpoint, then puts
 * the player there. The frame step steers only while the level manager's waveTrigger is set, and
 * trigger contacts decide the rest: a "Usable" collider pauses the walk, a "WaveTrigger" one ends
 * it. Arrival shuts down the agent and this script at once but leaves moving the player and
 * removing the avatar to a delayed FadeImage, so the fade has time to cover the change. The
 * agent's stopped flag and the "AnimState" value are what these steps share.
 */
#include "game/mission/agent_destination.h"

#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/weapons/smooth_mouse_look.h"
#include "packages/damageindicator/damage_indicator.h"
#include "packages/fpskit/player_controller.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace fl {

Ref<AgentDestination> AgentDestination::instance;

// The delayed calls in arrive and pickUp name their methods as strings, so the method names here
// must match those strings.
FL_REGISTER(AgentDestination) {
  r.field("_navAgent", &AgentDestination::_navAgent);
  r.field("_TpsPlayer", &AgentDestination::_TpsPlayer);
  r.field("anim", &AgentDestination::anim, FieldRuntime);
  r.field("tpsCam", &AgentDestination::tpsCam);
  r.field("fadeImg", &AgentDestination::fadeImg);
  r.field("destination", &AgentDestination::destination);
  r.field("currentTime", &AgentDestination::currentTime);
  r.method("RotateTowards", &AgentDestination::RotateTowards);
  r.method("FadeImage", &AgentDestination::FadeImage);
  r.method("FadeImageOFF", &AgentDestination::FadeImageOFF);
}

namespace {

void setActive(const Ref<SceneObject>& o, bool on) {
  if (SceneObject* p = o.get()) p->setActive(on);
}

void play(const Ref<SceneObject>& o) {
  if (SceneObject* p = o.get())
    if (AudioSource* s = p->getComponent<AudioSource>()) s->play();
}

// Having no level manager counts as not walking, which is why onFrame can use the manager without
// a test of its own after this check.
bool walking() {
  LevelManager* lm = LevelManager::instance.get();
  return lm && lm->waveTrigger;
}

}  // namespace

void AgentDestination::onCreate() {
  instance = this;
  anim = getComponent<Animator>();
  if (!anim) anim = gameObject().getComponentInChildren<Animator>(true);
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  const int level = gm->currentLevel;
  // A level outside the list leaves the avatar where the scene put it. With 10 entries, levels 0
  // to 9 are accepted and 10 is not.
  if (level >= 0 && level < static_cast<int>(gm->startPos.size()))
    if (Transform* t = gm->startPos[static_cast<size_t>(level)].get()) transform().setPosition(t->position());
}

void AgentDestination::onFrame() {
  NavMeshAgent* agent = _navAgent.get();
  if (!agent || !agent->isActiveAndEnabled() || !walking()) return;
  GameManager* gm = GameManager::instance.get();
  LevelManager* lm = LevelManager::instance.get();
  if (gm) {
    setActive(gm->hudNavPanel, false);
    setActive(gm->kitUI, false);
  }
  // While a pick-up holds the agent stopped, the animation is left alone; otherwise the next frame
  // would replace AnimPickUp (6) with AnimWalk (2).
  if (!agent->isStopped())
    if (Animator* a = anim.get()) a->setInteger("AnimState", AnimWalk);
  if (gm) setActive(gm->gameControls, false);
  if (SceneObject* c = lm->checkpoint(lm->currentCheck)) {
    // Asking again only when the target moved keeps the path the agent is on.
    const Vec3 target = c->transform().position();
    // A target 0.005 away from the agent's destination keeps the path, one 0.02 away asks for a
    // new one. An agent with no path asks on every frame until it has one.
    if (!agent->hasPath() || glm::distance(agent->destination(), target) > 0.01f) agent->setDestination(target);
  }
}

void AgentDestination::onTriggerEnter(Collider& other) {
  if (other.compareTag("Usable")) {
    pickUp(other);
    return;
  }
  LevelManager* lm = LevelManager::instance.get();
  if (!other.compareTag("WaveTrigger") || !lm || !lm->currentCheckpointActive()) return;
  // Only a walk arrives; the avatar standing idle at its start is not a walk.
  NavMeshAgent* agent = _navAgent.get();
  if (!agent || !agent->isActiveAndEnabled()) return;
  arrive();
}

// Disabling the agent also makes this run once per walk, since onTriggerEnter turns away a
// checkpoint contact when the agent is not enabled.
void AgentDestination::arrive() {
  GameManager* gm = GameManager::instance.get();
  if (gm) play(gm->triggerSound);
  setActive(fadeImg, true);
  if (Animator* a = anim.get()) a->setInteger("AnimState", AnimIdle);
  if (NavMeshAgent* agent = _navAgent.get()) agent->setEnabled(false);
  setEnabled(false);
  if (gm) {
    if (SmoothMouseLook* look = gm->smoothMouseLook.get()) look->setEnabled(true);
    setActive(gm->gameControls, true);
    // The hurt marks of the fight before the walk do not follow the player to the checkpoint.
    gm->_indicators.clear();
    // The list is rebuilt from the marks that exist now, so marks that were never entered in it
    // are destroyed too.
    for (DamageIndicatorItem* i : engine().findObjectsOfType<DamageIndicatorItem>()) gm->_indicators.push_back(&i->gameObject());
    for (auto& o : gm->_indicators) {
      if (SceneObject* p = o.get()) destroy(p);
      o = Ref<SceneObject>();
    }
  }
  if (PlayerController* pc = PlayerController::instance.get()) setActive(pc->painFade, false);
  invoke("FadeImage", ArrivalFade);
}

// The avatar stands still for 1 second, but the item is destroyed only after 1.5, so it is still
// there for the first half second of the resumed walk.
void AgentDestination::pickUp(Collider& item) {
  GameManager* gm = GameManager::instance.get();
  if (gm) play(gm->pickupSound);
  Log::info("Animation Working or not?");
  if (NavMeshAgent* agent = _navAgent.get()) agent->setIsStopped(true);
  if (Animator* a = anim.get()) a->setInteger("AnimState", AnimPickUp);
  invoke("RotateTowards", PickUpPause);
  destroy(item.gameObjectPtr(), PickUpRemove);
}

// Turns nothing: it only lifts the stop set by pickUp. The next onFrame then sees a moving agent
// and sets the walking animation again.
void AgentDestination::RotateTowards() {
  if (NavMeshAgent* agent = _navAgent.get()) agent->setIsStopped(false);
}

void AgentDestination::FadeImage() {
  GameManager* gm = GameManager::instance.get();
  LevelManager* lm = LevelManager::instance.get();
  // The player is moved before the follow camera and the avatar are switched off, so the
  // first-person view is already at the checkpoint when they go. Without a checkpoint the player
  // stays put and the rest still runs.
  if (gm && lm)
    if (SceneObject* p = gm->playerPos.get())
      if (SceneObject* c = lm->checkpoint(lm->currentCheck)) p->transform().setPosition(c->transform().position());
  if (Behaviour* cam = tpsCam.get()) {
    cam->setEnabled(false);
    cam->gameObject().setActive(false);
  }
  setActive(_TpsPlayer, false);
  if (PlayerController* pc = PlayerController::instance.get())
    if (NavMeshObstacle* o = pc->getComponent<NavMeshObstacle>()) o->setEnabled(true);
  if (gm) {
    setActive(gm->kitUI, true);
    setActive(gm->hudNavPanel, true);
  }
  // This object goes now, so the wave manager, which stays, takes the fade away afterwards.
  if (lm) lm->invoke("FadeImageOff", FadeTime);
  gameObject().setActive(false);
}

void AgentDestination::FadeImageOFF() { setActive(fadeImg, false); }

}  // namespace fl
