#include "fight_bot.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
  // else the chest, and whichever of the two shows when a wall hides the other.
  for (NpcAi* ai : engine.findObjectsOfType<NpcAi>()) {
    if (!ai->enabled()) continue;
    SceneObject& s = ai->gameObject();
    Transform* head = s.transform().find("Head");
    Transform* torso = s.transform().find("Torso");
    const Vec3 feet = s.transform().position();
    const Vec3 headAt = head ? head->position() : feet + up * 1.65f;
    const Vec3 chestAt = torso ? torso->position() : feet + up * 1.2f;
    const bool near = glm::length(headAt - eye) < settings_.headShotRange;
    consider(s, near ? headAt : chestAt);
    if (best.enemy != &s) consider(s, near ? chestAt : headAt);
  }
  // Team-match soldiers of the other side, those the match brought back too (they stand under
  // the respawn manager, not at the top of the scene).
  for (SoldierHealth* h : engine.findObjectsOfType<SoldierHealth>()) {
    if (h->dead || h->health <= 0 || !h->isEnemy) continue;
    consider(h->gameObject(), h->transform().position() + up * 1.3f);
  }
  return best;
}

bool FightBot::aimAt(const Vec3& eye, const Vec3& point, float distance) {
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
  const float tolerance = std::atan2(settings_.aimSlack, std::max(distance, 0.5f)) * radToDeg;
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
  Input::get()->pressTouchButton(TouchControls::aim);
  nextZoomPress_ = now + 0.4;  // the press shows a frame later; give it time before pressing again
}

bool FightBot::frame(Engine& engine) {
  PlayerController* pc = PlayerController::instance.get();
  Camera* cam = Camera::main();
  if (!pc || pc->dead || !cam) {
    target_ = nullptr;
    return false;
  }
  const Vec3 eye = cam->transform().position();
  Pick p = pickTarget(engine, eye);
  if (p.enemy != target_.get()) steady_ = 0;
  target_ = p.enemy;
  if (!p.enemy) return false;
  const double now = Time::unscaledTime();
  sightDown(*pc, now);
  const bool ready = aimAt(eye, p.aim, p.distance);
  if (reloadIfEmpty()) return true;
  if (ready && now >= nextPull_) {
    Input::get()->holdTouchButton(TouchControls::fire, 1);
    ++pulls_;
    nextPull_ = now + settings_.shotPause;
  }
  return true;
}

}  // namespace fl::app
