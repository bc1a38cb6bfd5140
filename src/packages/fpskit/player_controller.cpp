/*
 * Keeps the player's health, death and revival, and drives the screen feedback and slow motion
 * tied to them. ApplyDamage and HitNotice only record times and counts; onFrame compares those
 * times with the clock to show or hide the pain flash and hit marker. Die sets the dead flag,
 * which blocks further damage until RestorePlayer clears it, directly or at the end of the Revive
 * countdown. The static hooks let the game add its own rules at death, revival, countdown and
 * crosshair reset.
 */
#include "packages/fpskit/player_controller.h"

#include <algorithm>
#include <cmath>

#include "packages/fpskit/ammo_text.h"
#include "packages/fpskit/camera_controller.h"
#include "packages/fpskit/input_state.h"
#include "packages/fpskit/iron_sights.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/weapon_effects.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/fpskit/weapon_pivot.h"
#include "platform/log.h"
#include "platform/render.h"

namespace fl {

Ref<PlayerController> PlayerController::instance;
std::function<void(PlayerController&)> PlayerController::deathHook;
std::function<void(PlayerController&)> PlayerController::reviveHook;
std::function<bool(PlayerController&)> PlayerController::reviveCountdownHook;
std::function<void(PlayerController&)> PlayerController::crosshairResetHook;

FL_REGISTER(PlayerController) {
  r.field("hitPoints", &PlayerController::hitPoints);
  r.field("maximumHitPoints", &PlayerController::maximumHitPoints);
  r.field("dead", &PlayerController::dead, FieldRuntime);
  r.field("lastDamageTime", &PlayerController::lastDamageTime, FieldRuntime);
  r.field("lastDamageMelee", &PlayerController::lastDamageMelee, FieldRuntime);
  r.field("movement", &PlayerController::movement);
  r.field("ironSights", &PlayerController::ironSights);
  r.field("inventory", &PlayerController::inventory);
  r.field("input", &PlayerController::input);
  r.field("weaponEffects", &PlayerController::weaponEffects);
  r.field("weaponPivot", &PlayerController::weaponPivot);
  r.field("cameraControl", &PlayerController::cameraControl);
  r.field("mouseLook", &PlayerController::mouseLook);
  r.field("hudCanvas", &PlayerController::hudCanvas);
  r.field("crosshairImage", &PlayerController::crosshairImage);
  r.field("crosshairSprite", &PlayerController::crosshairSprite);
  r.field("crosshairZoomSprite", &PlayerController::crosshairZoomSprite);
  r.field("ammoUiObj", &PlayerController::ammoUiObj);
  r.field("ammoUiObjShadow", &PlayerController::ammoUiObjShadow);
  r.field("hitMarker", &PlayerController::hitMarker);
  r.field("hitMarkerTime", &PlayerController::hitMarkerTime);
  r.field("hitNoticeTime", &PlayerController::hitNoticeTime, FieldRuntime);
  r.field("hitNotices", &PlayerController::hitNotices, FieldRuntime);
  r.field("painFade", &PlayerController::painFade);
  r.field("painFadeTime", &PlayerController::painFadeTime);
  r.field("playControls", &PlayerController::playControls);
  r.field("useButton", &PlayerController::useButton);
  r.field("painSnd", &PlayerController::painSnd);
  r.field("dieSnd", &PlayerController::dieSnd);
  r.field("zoomed", &PlayerController::zoomed, FieldRuntime);
  r.field("canBackstab", &PlayerController::canBackstab, FieldRuntime);
  r.field("bulletTimeSpeed", &PlayerController::bulletTimeSpeed);
  r.field("bulletTimeEase", &PlayerController::bulletTimeEase);
  r.field("bulletTimeActive", &PlayerController::bulletTimeActive, FieldRuntime);
  r.field("reviveDelay", &PlayerController::reviveDelay);
  r.field("reviveCountdown", &PlayerController::reviveCountdown);
  r.field("revives", &PlayerController::revives, FieldRuntime);
  r.method("HitNotice", &PlayerController::HitNotice);
  r.method("StartBulletTime", &PlayerController::StartBulletTime);
  r.method("BulletTime", &PlayerController::BulletTime);
  r.method("Revive", &PlayerController::Revive);
  r.method("RestorePlayer", &PlayerController::RestorePlayer);
  r.method("ResetCrosshair", &PlayerController::ResetCrosshair);
  r.method("Die", &PlayerController::Die);
}

void PlayerController::onCreate() {
  instance = this;
  findParts();
}

// Runs at creation and again on the first frame. It fills only empty links, so the second pass
// picks up parts that were not there yet and leaves links set by hand or by the first pass alone.
void PlayerController::findParts() {
  SceneObject& me = gameObject();
  if (!movement) movement = me.getComponent<MovementController>();
  if (!input) input = me.getComponent<InputState>();
  if (!weaponEffects) weaponEffects = me.getComponent<WeaponEffects>();
  Camera* cam = Camera::main();
  SceneObject* camObj = cam ? cam->gameObjectPtr() : nullptr;
  if (camObj) {
    if (!cameraControl) cameraControl = camObj->getComponent<CameraController>();
    if (!ironSights) ironSights = camObj->getComponent<IronSights>();
    if (!weaponPivot) weaponPivot = camObj->getComponentInChildren<WeaponPivot>(true);
    if (!inventory) inventory = camObj->getComponentInChildren<WeaponInventory>(true);
    // The look control is recognised by its LookControl interface, not by a concrete class, and
    // the first match wins. The link is kept as a plain Script, which is why look() casts it
    // again.
    if (!mouseLook)
      for (const auto& c : camObj->components())
        if (auto* s = dynamic_cast<Script*>(c.get()); s && dynamic_cast<LookControl*>(s)) {
          mouseLook = s;
          break;
        }
  }
}

void PlayerController::onFirstFrame() {
  findParts();
  if (hudCanvas) hudCanvas->setActive(true);
  ResetCrosshair();
}

void PlayerController::onFrame() {
  const double now = Time::time();
  // The hit marker and the pain flash show for a moment after their event.
  bool showMarker = now < hitNoticeTime + hitMarkerTime;
  // The last state is remembered so the image is touched only when it changes. A new hit while the
  // marker shows just moves its end time.
  if (hitMarker && showMarker != hitMarkerShown_) {
    hitMarker->setEnabled(showMarker);
    hitMarkerShown_ = showMarker;
  }
  // Death ends the flash at once, even if painFadeTime has not run out.
  bool showPain = !dead && now < lastDamageTime + painFadeTime;
  if (painFade && showPain != painShown_) {
    painFade->setActive(showPain);
    painShown_ = showPain;
  }
  // The zoomed crosshair picture follows the zoom.
  if (crosshairImage && !dead) {
    const std::string& want = zoomed ? crosshairZoomSprite : crosshairSprite;
    if (crosshairImage->sprite != want) crosshairImage->sprite = want;
  }
}

LookControl* PlayerController::look() const {
  Script* s = mouseLook.get();
  return s ? dynamic_cast<LookControl*>(s) : nullptr;
}

AmmoText* PlayerController::ammoText() const { return ammoUiObj ? ammoUiObj->getComponent<AmmoText>() : nullptr; }
AmmoText* PlayerController::ammoTextShadow() const {
  return ammoUiObjShadow ? ammoUiObjShadow->getComponent<AmmoText>() : nullptr;
}

void PlayerController::ApplyDamage(float damage, Transform* attacker, bool isMeleeAttack) {
  // Zero and negative amounts are refused too, so this cannot be used to heal.
  if (dead || !std::isfinite(damage) || damage <= 0) return;
  hitPoints -= damage;
  lastDamageTime = static_cast<float>(Time::time());
  lastDamageMelee = isMeleeAttack;
  // Time, kind and attacker are stored before the death test, so the death hook can read them for
  // the fatal hit.
  lastAttacker = attacker;
  // Less than one whole point counts as dead: 4.5 points minus 4 leaves 0.5, which kills.
  if (hitPoints < 1) {
    Die();
    return;
  }
  if (painSnd && input) {
    if (auto* src = getComponent<AudioSource>()) src->playOneShot(painSnd, 1);
  }
}

void PlayerController::Die() {
  if (dead) return;
  // Set before the hook runs, so damage or another Die call from inside the hook returns at once.
  dead = true;
  if (hitPoints > 0) hitPoints = 0;
  zoomed = false;
  Log::info("Player died");
  // The game's death rule first (the failed panel, the team-match score), then the kit's own.
  if (deathHook) deathHook(*this);
  // Reads only the static link and compares pointers, so no member is used before this controller
  // is known to be the current one.
  if (!instance || instance.get() != this) return;  // the hook may have ended the scene
  if (playControls) playControls->setActive(false);
  if (InputState* in = input.get()) in->clear();
  if (dieSnd)
    if (auto* src = getComponent<AudioSource>()) src->playOneShot(dieSnd, 1);
}

void PlayerController::HitNotice() {
  hitNoticeTime = static_cast<float>(Time::time());
  ++hitNotices;
}

void PlayerController::StartBulletTime(float length) {
  if (!std::isfinite(length) || length <= 0) return;
  // Two running copies would both write the time scale, so the old one is stopped first and the
  // new one starts with its full length.
  stopSequence("BulletTime");
  startSequence("BulletTime", BulletTime(length));
}

Sequence PlayerController::BulletTime(float length) {
  // Eased on real time, so the slow motion lasts as long for the player whatever the time scale.
  // A pause (time scale 0) that comes in between wins: the sequence stops and leaves it alone.
  bulletTimeActive = true;
  // Keeps the division below from dividing by zero when no easing is wanted.
  const float ease = std::max(bulletTimeEase, 0.001f);
  // The floor stays above 0 because the loops below read a time scale of 0 as a pause and would
  // end the slow motion.
  const float low = std::clamp(bulletTimeSpeed, 0.01f, 1.0f);
  double start = Time::realtimeSinceStartup();
  for (;;) {
    // Tested before each write in the loop; otherwise the next step of the easing would set the
    // game running again.
    if (Time::timeScale() == 0) {
      bulletTimeActive = false;
      co_return;
    }
    float t = static_cast<float>((Time::realtimeSinceStartup() - start) / ease);
    if (t >= 1) break;
    // With an ease of 0.5 seconds and a low of 0.3, t is 0.5 after 0.25 seconds and the scale is
    // 0.65.
    Time::setTimeScale(lerp(1.0f, low, t));
    co_await nextFrame();
  }
  // The loop leaves before writing its final step, so the exact low value is set here. Nothing is
  // awaited between the pause test and this line.
  Time::setTimeScale(low);
  co_await waitRealtime(length);
  start = Time::realtimeSinceStartup();
  for (;;) {
    // The wait above does not watch for a pause; one still in force when it ends is noticed here,
    // before the scale is raised.
    if (Time::timeScale() == 0) {
      bulletTimeActive = false;
      co_return;
    }
    float t = static_cast<float>((Time::realtimeSinceStartup() - start) / ease);
    if (t >= 1) break;
    Time::setTimeScale(lerp(low, 1.0f, t));
    co_await nextFrame();
  }
  Time::setTimeScale(1);
  bulletTimeActive = false;
}

Sequence PlayerController::Revive() {
  if (!dead) co_return;
  // Counted in game time, unlike the slow motion, so the countdown stands still during a pause.
  double start = Time::time();
  for (;;) {
    double left = start + reviveDelay - Time::time();
    if (left <= 0) break;
    if (Text* t = reviveCountdown.get()) {
      // Without a hook the countdown is shown. The hook is asked again each frame, so the game can
      // hide and show the text midway, while the time runs on either way.
      const bool shown = !reviveCountdownHook || reviveCountdownHook(*this);
      if (t->gameObject().activeSelf() != shown) t->gameObject().setActive(shown);
      // Rounded up, so 2.3 seconds left reads 3 and 0.2 reads 1; the loop ends before a 0 could
      // appear.
      int secs = static_cast<int>(std::ceil(left));
      std::string s = std::to_string(secs);
      if (t->text != s) t->text = s;
    }
    co_await nextFrame();
  }
  if (reviveCountdown) reviveCountdown->gameObject().setActive(false);
  RestorePlayer();
}

void PlayerController::RestorePlayer() {
  hitPoints = maximumHitPoints;
  dead = false;
  ++revives;
  if (playControls) playControls->setActive(true);
  // Runs once health is full and dead is cleared, so the hook finds a living player. The look
  // control is told of a move only afterwards, which covers a hook that puts the player elsewhere.
  if (reviveHook) reviveHook(*this);
  if (LookControl* l = look()) l->notePlayerMoved(static_cast<float>(Time::time()));
}

void PlayerController::setCrosshairVisible(bool visible) {
  // Changes only visibility: onFrame goes on choosing the picture while the image is hidden, and
  // ResetCrosshair shows it again.
  if (Image* img = crosshairImage.get()) img->setEnabled(visible);
}

void PlayerController::ResetCrosshair() {
  if (Image* img = crosshairImage.get()) {
    img->sprite = crosshairSprite;
    img->setEnabled(true);
  }
  // Called last, so the game's hook can override the default picture and visibility set above; it
  // runs even when there is no crosshair image.
  if (crosshairResetHook) crosshairResetHook(*this);
}

}  // namespace fl
