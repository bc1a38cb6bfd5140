/*
 * Physics steps compare the cart's path position with the firing stretch, setting the cart's speed
 * and the lineOfSight flag; frames read that flag to decide whether to fire. Fire spaces the
 * shots, and Shoot damages the player directly and sends off a tracer from a reused set.
 * AirCraftHealth::ApplyDamage clears isDestroyed at the kill, which both limits the count to one
 * and silences the shooter that refers to it. The health bar script also writes back, keeping the
 * health within its range.
 */
#include "game/enemies/aircraft.h"

#include <algorithm>

#include "game/enemies/enemy_links.h"
#include "game/weapons/damage_events.h"
#include "packages/camerapath/path_cart.h"
#include "packages/fpskit/player_controller.h"
#include "platform/log.h"

namespace fl {

FL_REGISTER(AirCraftShooting) {
  r.field("dolly_cart1", &AirCraftShooting::dolly_cart1);
  r.field("m_speed", &AirCraftShooting::m_speed, FieldRuntime);
  r.field("lineOfSight", &AirCraftShooting::lineOfSight, FieldRuntime);
  r.field("mainPlayer", &AirCraftShooting::mainPlayer, FieldRuntime);
  r.field("damageAmnt", &AirCraftShooting::damageAmnt, FieldRuntime);
  r.field("nextActionTime", &AirCraftShooting::nextActionTime, FieldRuntime);
  r.field("minimum_Speed", &AirCraftShooting::minimum_Speed);
  r.field("speedRangeMin", &AirCraftShooting::speedRangeMin);
  r.field("speedRangeMax", &AirCraftShooting::speedRangeMax);
  r.field("damage", &AirCraftShooting::damage);
  r.field("fireRate", &AirCraftShooting::fireRate);
  r.field("nextTimeToFire", &AirCraftShooting::nextTimeToFire);
  r.field("startTime", &AirCraftShooting::startTime);
  r.field("waitOver", &AirCraftShooting::waitOver);
  r.field("muzzleEffect", &AirCraftShooting::muzzleEffect);
  r.field("bulletProjectile", &AirCraftShooting::bulletProjectile);
  r.field("aircraft_health", &AirCraftShooting::aircraft_health);
  r.field("airCraft_Shooting", &AirCraftShooting::airCraft_Shooting);
  r.method("Fire", &AirCraftShooting::Fire);
  r.method("Shoot", &AirCraftShooting::Shoot);
}

FL_REGISTER(AirCraftHealth) {
  r.field("aircraftHealth", &AirCraftHealth::aircraftHealth);
  r.field("healthBar", &AirCraftHealth::healthBar);
  r.field("explosionEffect", &AirCraftHealth::explosionEffect);
  r.field("isDestroyed", &AirCraftHealth::isDestroyed);
  r.field("vSpeed", &AirCraftHealth::vSpeed);
  r.field("rb", &AirCraftHealth::rb, FieldRuntime);
  r.field("airCraftAudioSource", &AirCraftHealth::airCraftAudioSource, FieldRuntime);
  r.field("airCraftDestroy", &AirCraftHealth::airCraftDestroy);
  r.field("dollyCart", &AirCraftHealth::dollyCart);
  r.method("ApplyDamage", &AirCraftHealth::ApplyDamage);
  r.method("DisableHealthBar", &AirCraftHealth::DisableHealthBar);
}

FL_REGISTER(AirCraftsHealthBar) {
  r.field("healthBar", &AirCraftsHealthBar::healthBar);
  r.field("airCraft", &AirCraftsHealthBar::airCraft, FieldRuntime);
}

FL_REGISTER(PlaneTowardTarget) { r.field("target", &PlaneTowardTarget::target); }

// ---------------------------------------------------------------------------------------------
// Path speed and fire

void AirCraftShooting::onFirstFrame() {
  if (PathCart* cart = dolly_cart1.get()) m_speed = cart->m_Speed;
  mainPlayer = enemy_links::player();
}

// isDestroyed is true while the aircraft still flies, hence no negation here. Without a health
// reference the answer is false, and onFrame holds its fire.
bool AirCraftShooting::flying() const {
  AirCraftHealth* h = aircraft_health.get();
  return h && h->isDestroyed;
}

void AirCraftShooting::onPhysicsStep() {
  PathCart* cart = dolly_cart1.get();
  // Not before the cruise speed is known: a step ahead of the first frame would stop the cart.
  if (!cart || !started()) return;
  lineOfSight = cart->m_Position > speedRangeMin && cart->m_Position < speedRangeMax;
  // Written on every physics step, so a speed set on the cart from elsewhere lasts only until the
  // next one.
  cart->m_Speed = lineOfSight ? minimum_Speed : m_speed;
}

void AirCraftShooting::onFrame() {
  // Done before the firing test, so a tracer whose time is up can serve a shot in the same frame.
  hideSpentTracers();
  const float now = static_cast<float>(Time::time());
  // With startTime at 0 and waitOver at 4, firing waits until game time has passed 4 s.
  // nextTimeToFire is another earliest time and is not moved by shots; the spacing between them is
  // kept in Fire.
  if (lineOfSight && now > nextTimeToFire && flying() && now - startTime > waitOver) Fire();
}

void AirCraftShooting::Fire() {
  const float now = static_cast<float>(Time::time());
  if (now > nextActionTime) {
    // At a fireRate of 4 the gap is 0.5 s: after a shot at 10 s the next comes in the first frame
    // later than 10.5 s. Calls in between take the other branch and put the flash out.
    nextActionTime = now + 2 / fireRate;
    if (AudioSource* src = getComponent<AudioSource>()) src->playOneShot(airCraft_Shooting);
    Shoot();
    Log::info("Fired");
  } else if (SceneObject* flash = muzzleEffect.get()) {
    // The flash stays up from a shot until the first frame in which no shot is due.
    flash->setActive(false);
  }
}

void AirCraftShooting::Shoot() {
  // The default damage of 5 gives a draw between 5 and 10.
  damageAmnt = device().random.range(damage, 2 * damage);
  Transform& me = transform();
  Transform* target = mainPlayer.get();
  // The velocity is the whole offset to the player times 200, not a unit direction, so a tracer
  // needs about 1/200 s to get there from any distance.
  if (SceneObject* bullet = tracerAt(me.position(), me.rotation()))
    if (Rigidbody* body = bullet->getComponent<Rigidbody>(); body && target)
      body->setVelocity((target->position() - me.position()) * 200.0f);
  if (SceneObject* flash = muzzleEffect.get()) flash->setActive(true);
  // The shot always lands: the tracer is only for show.
  if (PlayerController* pc = enemy_links::playerController()) pc->ApplyDamage(damageAmnt, nullptr, false);
  bl_DamageDelegate::Indicate(gameObject());
  Log::info("IsFire");
}

// Returns a shown tracer at the given pose: the first hidden copy if there is one, otherwise a new
// instance. The result is null without a template or when instantiation yields nothing.
SceneObject* AirCraftShooting::tracerAt(const Vec3& position, const Quat& rotation) {
  if (!bulletProjectile.valid()) return nullptr;
  const double hideAt = Time::time() + TracerLife;
  for (Tracer& t : tracers_) {
    SceneObject* o = t.object.get();
    if (!o || o->activeSelf()) continue;
    // The pose is set before activation, so the copy is not shown where its last flight ended.
    o->transform().setPositionAndRotation(position, rotation);
    o->setActive(true);
    t.hideAt = hideAt;
    return o;
  }
  SceneObject* o = instantiate(bulletProjectile, position, rotation);
  if (!o) return nullptr;
  // Copies destroyed from outside leave empty references; clearing them when the list is about to
  // grow keeps it from filling with dead entries.
  std::erase_if(tracers_, [](const Tracer& t) { return !t.object; });
  tracers_.push_back({o, hideAt});
  return o;
}

void AirCraftShooting::hideSpentTracers() {
  const double now = Time::time();
  for (Tracer& t : tracers_)
    if (SceneObject* o = t.object.get(); o && o->activeSelf() && now >= t.hideAt) o->setActive(false);
}

// The copies are tracked only in this list, so they have to go along with the aircraft; a hidden
// one left behind would have no shooter to reuse it.
void AirCraftShooting::onDestroy() {
  for (Tracer& t : tracers_)
    if (SceneObject* o = t.object.get()) destroy(o);
  tracers_.clear();
}

// ---------------------------------------------------------------------------------------------
// Health

void AirCraftHealth::onFirstFrame() {
  // References that are already set are kept; only empty ones are looked up on this object.
  if (!rb) rb = getComponent<Rigidbody>();
  if (!airCraftAudioSource) airCraftAudioSource = getComponent<AudioSource>();
}

// Each hit shows the bar and schedules its hiding, and one that leaves health above 0 ends there.
// At 0 or below come the explosion, sound and tumble, then the removal 3 s later. Hits during
// those 3 s run the effects again, but the isDestroyed block is entered once.
void AirCraftHealth::ApplyDamage(float damage) {
  if (SceneObject* bar = healthBar.get()) bar->setActive(true);
  aircraftHealth -= damage;
  if (healthBar) invoke("DisableHealthBar", 1);
  if (aircraftHealth > 0) return;
  if (SceneObject* fx = explosionEffect.get()) fx->setActive(true);
  if (AudioSource* src = airCraftAudioSource.get()) src->playOneShot(airCraftDestroy);
  if (Rigidbody* body = rb.get()) {
    Random& rnd = device().random;
    const float a = static_cast<float>(rnd.range(0, 40));
    const float b = static_cast<float>(rnd.range(0, 25));
    body->setAngularVelocity(Vec3(0, a, b));
    // Added to the present velocity, so the wreck keeps the motion it had.
    body->setVelocity(body->velocity() + forward * vSpeed);
  }
  if (isDestroyed) {
    if (PathCart* cart = dollyCart.get()) cart->setEnabled(false);
    Log::info("Destroyed True");
    // Clearing the flag also makes flying() false for a shooter that refers to this component.
    isDestroyed = false;
    enemy_links::countAircraft(gameObject().name);
  }
  destroy(&gameObject(), 3);
}

void AirCraftHealth::DisableHealthBar() {
  if (SceneObject* bar = healthBar.get()) bar->setActive(false);
}

void AirCraftsHealthBar::onFirstFrame() {
  if (!airCraft) airCraft = getComponent<AirCraftHealth>();
  // The bar starts hidden; it is ApplyDamage on the aircraft that shows it, through its own
  // reference.
  if (Slider* s = healthBar.get()) s->gameObject().setActive(false);
}

void AirCraftsHealthBar::onFrame() {
  AirCraftHealth* h = airCraft.get();
  if (!h) return;
  // Health of 75 becomes a slider value of 0.75.
  if (Slider* s = healthBar.get()) s->setValue(h->aircraftHealth / 100);
  // The clamp changes the aircraft's own health, not just the display: a starting value of 150
  // drops to 100 in the first frame, and a hit down to -20 is raised to 0.
  h->aircraftHealth = std::clamp(h->aircraftHealth, 0.0f, 100.0f);
}

// The step is per frame and not scaled by time: 0.5 units make 30 units per second at 60 frames
// per second, and 15 at 30.
void PlaneTowardTarget::onFrame() {
  if (SceneObject* t = target.get())
    transform().setPosition(moveTowards(transform().position(), t->transform().position(), StepPerFrame));
}

}  // namespace fl
