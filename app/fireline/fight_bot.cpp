#include "fight_bot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/enemies/vehicle_health.h"
#include "game/shell/level_controller.h"
#include "game/weapons/weapon_behavior.h"
#include "packages/fpskit/iron_sights.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/input.h"
#include "platform/render.h"

namespace fl::app {

namespace {

constexpr float ClearBelow = 0.2f;  // metres of open view under an aim point that make it a clean shot

bool partOf(const SceneObject* o, const SceneObject& root) {
  for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == &root) return true;
  return false;
}

KitWeapon* heldWeapon() {
  PlayerController* pc = PlayerController::instance.get();
  WeaponInventory* inv = pc ? pc->inventory.get() : nullptr;
  return inv ? inv->heldWeapon() : nullptr;
}

// Whether the held gun fires for as long as the trigger is held: an automatic gun, and on an
// aircraft level any gun (its mini-gun shoots a while after the press, and only if still held).
bool firesWhileHeld() {
  if (LevelController* lc = LevelController::instance.get(); lc && lc->isAirCraft) return true;
  const auto* w = dynamic_cast<const WeaponBehavior*>(heldWeapon());
  return w && !w->semiAuto && !w->burstFire && !w->fireOnRelease && w->meleeSwingDelay == 0;
}

// Degrees the camera is kicked up by a shot before the shot's ray leaves it: the kick turns the
// camera a tenth of the way toward 1.5 to 2 times the gun's kick (1.75 times more from the hip).
float kickBeforeShot(bool zoomed) {
  const auto* w = dynamic_cast<const WeaponBehavior*>(heldWeapon());
  if (!w || !w->useWeaponKick || w->meleeSwingDelay != 0) return 0;
  return 0.1f * 1.75f * w->kickUp * (zoomed ? 1.0f : 1.75f);
}

// How far the held gun's shots reach (a soldier or vehicle beyond it is not worth a round).
float gunRange(float fallback) {
  const auto* w = dynamic_cast<const WeaponBehavior*>(heldWeapon());
  return w && w->range > 0 ? w->range : fallback;
}

}  // namespace

bool FightBot::visible(const Vec3& eye, const Vec3& point, const SceneObject& enemy) const {
  Hit h;
  // The player's own body and lean collider never stand between him and his target.
  const uint32_t mask = LayerMask::without(LayerMask::without(LayerMask::defaultCast, Layers::Player),
                                           Layers::PlayerLean);
  if (!Physics::linecast(eye, point, h, mask, QueryTriggers::Ignore)) return true;
  return partOf(h.gameObject(), enemy);
}

FightBot::Pick FightBot::pickTarget(Engine& engine, const Vec3& eye) const {
  Pick best;
  best.distance = std::numeric_limits<float>::infinity();
  auto consider = [&](SceneObject& enemy, const Vec3& aim) {
    const float d = glm::length(aim - eye);
    if (d > settings_.sightRange || d >= best.distance || !visible(eye, aim, enemy)) return;
    best = {&enemy, aim, d};
  };
  // Campaign soldiers: alive while their mind is on; the head when near enough for a head shot,
  // else the chest. A point that shows with a hand's breadth of clear view below it comes first
  // (a chest that just clears a parapet takes the parapet's share of the spread), then any point
  // that shows at all.
  for (NpcAi* ai : engine.findObjectsOfType<NpcAi>()) {
    if (!ai->enabled()) continue;
    SceneObject& s = ai->gameObject();
    Transform* head = s.transform().find("Head");
    Transform* torso = s.transform().find("Torso");
    const Vec3 feet = s.transform().position();
    const Vec3 headAt = head ? head->position() : feet + up * 1.65f;
    const Vec3 chestAt = torso ? torso->position() : feet + up * 1.2f;
    const float d = glm::length(headAt - eye);
    if (d > settings_.sightRange || d >= best.distance) continue;
    const bool near = d < settings_.headShotRange;
    const Vec3 order[2] = {near ? headAt : chestAt, near ? chestAt : headAt};
    const Vec3* aim = nullptr;
    for (const Vec3& p : order)
      if (!aim && visible(eye, p, s) && visible(eye, p - up * ClearBelow, s)) aim = &p;
    for (const Vec3& p : order)
      if (!aim && visible(eye, p, s)) aim = &p;
    if (aim) best = {&s, *aim, glm::length(*aim - eye)};
  }
  // Team-match soldiers of the other side, those the match brought back too (they stand under
  // the respawn manager, not at the top of the scene).
  for (SoldierHealth* h : engine.findObjectsOfType<SoldierHealth>()) {
    if (h->dead || h->health <= 0 || !h->isEnemy) continue;
    consider(h->gameObject(), h->transform().position() + up * 1.3f);
  }
  return best;
}

FightBot::Pick FightBot::pickVehicle(Engine& engine, const Vec3& eye) const {
  Pick best;
  best.distance = gunRange(settings_.sightRange);
  auto consider = [&](SceneObject& v, bool attacking = false) {
    const Vec3 at = v.transform().position();
    const float d = glm::length(at - eye);
    if (d >= best.distance || !visible(eye, at, v)) return;
    best = {&v, at, d, true, attacking};
  };
  // Each is flying until the hit that brings it down; a wreck takes a moment to go.
  for (HeliHealth* h : engine.findObjectsOfType<HeliHealth>())
    if (h->heliHealth > 0) consider(h->gameObject());
  for (DroneShoot* d : engine.findObjectsOfType<DroneShoot>())
    if (d->droneHealth > 0) consider(d->gameObject());
  for (AirCraftHealth* a : engine.findObjectsOfType<AirCraftHealth>()) {
    if (a->aircraftHealth <= 0 || !a->isDestroyed) continue;
    const AirCraftShooting* gun = a->gameObject().getComponent<AirCraftShooting>();
    consider(a->gameObject(), gun && gun->lineOfSight);
  }
  return best;
}

bool FightBot::aimAt(const Vec3& eye, const Vec3& point, float distance, float slack) {
  Camera* cam = Camera::main();
  PlayerController* pc = PlayerController::instance.get();
  if (!cam || !pc) return false;
  const Vec3 want = normalizeSafe(point - eye);
  const Vec3 have = cam->transform().forward();
  const float yawErr = deltaAngle(std::atan2(have.x, have.z) * radToDeg, std::atan2(want.x, want.z) * radToDeg);
  const float pitchErr = (std::asin(std::clamp(want.y, -1.0f, 1.0f)) - std::asin(std::clamp(have.y, -1.0f, 1.0f))) *
                         radToDeg;
  float sens = 4;
  if (SceneObject* camObj = cam->gameObjectPtr())
    if (LookControl* look = lookOn(*camObj)) sens = std::max(0.05f, look->lookSensitivity());
  if (pc->zoomed)
    if (KitWeapon* w = heldWeapon()) {
      WeaponHandling h;
      w->readHandling(h);
      sens *= std::max(0.05f, h.zoomSensitivity);
    }
  Input::get()->addLook(Vec2(yawErr, pitchErr) * (settings_.lookGain / sens));
  const float tolerance = std::atan2(slack, std::max(distance, 0.5f)) * radToDeg;
  const bool on = std::fabs(yawErr) < tolerance && std::fabs(pitchErr) < tolerance;
  steady_ = on ? steady_ + 1 : 0;
  return steady_ >= settings_.steadyFrames;
}

bool FightBot::reloadIfEmpty() {
  KitWeapon* w = heldWeapon();
  if (!w) return true;
  WeaponHandling h;
  w->readHandling(h);
  if (h.bulletsLeft > 0) {
    reloadAsked_ = false;
    return false;
  }
  release();
  if (!reloadAsked_ && h.ammo > 0) {
    Input::get()->holdTouchButton(TouchControls::reload, 1);
    reloadAsked_ = true;
    ++reloads_;
  }
  return true;
}

void FightBot::sightDown(PlayerController& pc, double now) {
  // Down the sights for a steadier shot: the aim button toggles the zoom or is held for it.
  IronSights* sights = pc.ironSights.get();
  if (sights && !sights->toggleZoom) {
    Input::get()->holdTouchButton(TouchControls::aim, 1);
    return;
  }
  if (pc.zoomed || now < nextZoomPress_) return;
  // A tap: down this frame and up the next, so that the press after it is seen as one too (a
  // reload or a weapon switch ends the zoom, and the next press must start it again).
  Input::get()->holdTouchButton(TouchControls::aim, 1);
  nextZoomPress_ = now + 0.4;  // the press shows a frame later; give it time before pressing again
}

void FightBot::release() {
  if (!holding_) return;
  holding_ = false;
  if (Input* in = Input::get()) in->releaseTouchButton(TouchControls::fire);
}

void FightBot::pullTrigger(bool ready, double now) {
  if (firesWhileHeld()) {
    if (!ready) {
      release();
      return;
    }
    if (!holding_) {
      Input::get()->pressTouchButton(TouchControls::fire);
      holding_ = true;
      ++pulls_;
    }
    return;
  }
  release();
  if (ready && now >= nextPull_) {
    Input::get()->holdTouchButton(TouchControls::fire, 1);
    ++pulls_;
    nextPull_ = now + settings_.shotPause;
  }
}

bool FightBot::frame(Engine& engine) {
  PlayerController* pc = PlayerController::instance.get();
  Camera* cam = Camera::main();
  if (!pc || pc->dead || !cam) {
    target_ = nullptr;
    release();
    return false;
  }
  const Vec3 eye = cam->transform().position();
  // An aircraft firing on its slow stretch is the threat to take down while it is in reach; else
  // the soldiers, whom the level is won by, come before the vehicles.
  Pick p = pickVehicle(engine, eye);
  if (!p.attacking) {
    Pick soldier = pickTarget(engine, eye);
    if (soldier.enemy) p = soldier;
  }
  if (p.enemy != target_.get()) {
    steady_ = 0;
    lastTargetPos_ = p.enemy ? p.enemy->transform().position() : Vec3(0);
  }
  target_ = p.enemy;
  if (!p.enemy) {
    release();
    return false;
  }
  // Lead a moving target by its motion since the last frame: the view turns a share of the
  // error each frame, so without it the aim trails anything that flies.
  const Vec3 at = p.enemy->transform().position();
  const Vec3 lead = (at - lastTargetPos_) * settings_.leadFrames;
  lastTargetPos_ = at;
  const double now = Time::unscaledTime();
  sightDown(*pc, now);
  const float slack = p.vehicle ? settings_.vehicleSlack : settings_.aimSlack;
  // Held under the mark by the kick the shot will get, as a player learns a gun's climb.
  const Vec3 under = up * (p.distance * std::tan(kickBeforeShot(pc->zoomed) * degToRad));
  const bool ready = aimAt(eye, p.aim + lead - under, p.distance, slack);
  if (reloadIfEmpty()) return true;
  pullTrigger(ready, now);
  return true;
}

void walkPlayerToward(const Vec3& point, float arrived) {
  constexpr float TurnGain = 0.25f;  // share of the heading error turned each frame
  constexpr float WalkCone = 35;     // degrees off the heading that still walk forward
  Camera* cam = Camera::main();
  PlayerController* pc = PlayerController::instance.get();
  if (!cam || !pc) return;
  const Vec3 to = point - pc->transform().position();
  if (glm::length(Vec2(to.x, to.z)) < arrived) return;
  auto yawOf = [](const Vec3& d) { return glm::degrees(std::atan2(d.x, d.z)); };
  const float err = deltaAngle(yawOf(cam->transform().forward()), yawOf(to));
  float sens = 4;
  if (LookControl* look = lookOn(cam->gameObject())) sens = std::max(0.05f, look->lookSensitivity());
  const float pitch = -glm::degrees(std::asin(std::clamp(cam->transform().forward().y, -1.0f, 1.0f)));
  Input::get()->addLook(Vec2(err, pitch) * (TurnGain / sens));
  if (std::fabs(err) < WalkCone) Input::get()->holdStick(TouchControls::moveStick, Vec2(0, 1), 1);
}

}  // namespace fl::app
