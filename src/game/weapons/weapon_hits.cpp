// What a hit does: a push for loose bodies, damage by the layer of what was hit, and the impact
// effects. A long shot on the last enemy of a mission starts the kill camera instead of damaging.
#include <cmath>

#include "game/enemies/vehicle_health.h"
#include "game/feedback/action_bullet.h"
#include "game/weapons/combat_report.h"
#include "game/weapons/weapon_links.h"
#include "game/weapons/location_damage.h"
#include "game/weapons/weapon_behavior.h"
#include "platform/log.h"

namespace fl {

void WeaponBehavior::HitNotice() {
  if (PlayerController* p = FPSPlayerComponent.get()) p->HitNotice();
}

void WeaponBehavior::HitObject(const Hit& hit, const Vec3& d, bool isSecondCast) {
  SceneObject* obj = hit.gameObject();
  if (!obj) return;
  if (Rigidbody* body = hit.rigidbody.get())
    if (body->useGravity()) body->addForceAtPosition(d * (force / (Time::fixedDeltaTime() * 100)), hit.point);

  damageAmt = meleeActive ? offhandMeleeDamage : static_cast<float>(damage);
  const int layer = obj->layer();
  CombatReport::hit(layer, obj->tag, damageAmt);

  switch (layer) {
    case Layers::Default: {
      if (FallingFruit* fruit = obj->getComponent<FallingFruit>()) {
        fruit->ApplyDamage(damageAmt);
        HitNotice();
      } else if (links::teamMatchRunning()) {
        HitBox* box = obj->getComponent<HitBox>();
        SceneObject* root = hit.root();
        if (box && root && root->compareTag("Enemy")) {
          // The hit box applies its own multiplier to a fixed amount; the player is credited with
          // the kill when the soldier was nearly dead or the hit was to the head.
          if (SoldierHealth* health = box->health.get()) {
            if (health->health <= 25 || box->damageMultiplier > 15) {
              health->headShot = box->damageMultiplier > 15;
              health->hitByPlayer = true;
              links::enableKillerBadgeImage();
            } else {
              health->hitByPlayer = false;
            }
          }
          box->Damage(4);
          HitNotice();
        }
      }
      if (BreakableProp* b = obj->getComponent<BreakableProp>()) {
        b->ApplyDamage(damageAmt);
        HitNotice();
      } else if (ExplosiveProp* e = obj->getComponent<ExplosiveProp>()) {
        e->ApplyDamage(damageAmt);
        HitNotice();
      } else if (MineProp* m = obj->getComponent<MineProp>()) {
        m->ApplyDamage(damageAmt);
        HitNotice();
      }
      break;
    }
    case Layers::Breakable:
      if (BreakableProp* b = obj->getComponent<BreakableProp>()) {
        b->ApplyDamage(damageAmt);
        HitNotice();
      }
      break;
    case Layers::BodyPart:
      HitNpcPart(hit, *obj, d);
      break;
    case Layers::Aircraft:
      // Aircraft are built to take half of what a helicopter takes.
      if (HeliHealth* heli = obj->getComponent<HeliHealth>()) heli->ApplyDamage(damageAmt);
      else if (AirCraftHealth* plane = obj->getComponent<AirCraftHealth>()) plane->ApplyDamage(damageAmt * 0.5f);
      break;
    case Layers::Drone:
      if (DroneShoot* drone = obj->getComponent<DroneShoot>()) {
        drone->ApplyDamage(damageAmt);
        Log::info("Shoot Drone");
      }
      break;
    default:
      break;
  }

  if (isSecondCast) return;  // nothing is drawn for what lies below the water

  const bool melee = meleeSwingDelay != 0 || meleeActive;
  WeaponEffects* fx = WeaponEffectsComponent.get();
  Collider* col = hit.collider.get();
  if (obj->compareTag("Flesh")) {
    // A shotgun blast into one soldier draws a few wounds, not one per pellet.
    if (++hitCount > MaxFleshEffects) return;
    const Vec3 back = mainCamTransform ? mainCamTransform->forward() * 0.2f : zero3;
    if (fx) fx->ImpactEffects(col, hit.point - back, false, melee, hit.normal);
  } else if (fx) {
    fx->ImpactEffects(col, hit.point, false, melee, hit.normal);
    if (col && !col->isTrigger()) fx->BulletMarks(hit, melee);
  }
}

void WeaponBehavior::HitNpcPart(const Hit& hit, SceneObject& obj, const Vec3& d) {
  Log::info("Hit Object is  NPC");
  const Vec3 camPos = mainCamTransform ? mainCamTransform->position() : transform().position();
  Transform* me = &transform();

  if (NpcDamage* receiver = obj.getComponent<NpcDamage>()) {
    if (receiver->ai && receiver->ai->enabled()) {
      Log::info("Location Damage ...002");
      const bool wasAlive = receiver->hitPoints > 0;
      receiver->ApplyDamage(damageAmt, d, camPos, me, true, false, nullptr, 0);
      if (wasAlive && receiver->hitPoints <= 0) CombatReport::kill(receiver->gameObject().name, false);
      HitNotice();
    }
  }

  LocationDamage* part = obj.getComponent<LocationDamage>();
  const bool partAlive = part && part->aiEnabled();
  if (links::waveManagerExists()) {
    const bool isLast = links::lastEnemy();
    if (partAlive && !isLast) {
      Log::info("Location Damage ...!!!!");
      part->ApplyDamage(damageAmt, d, camPos, me, true, false);
      HitNotice();
    } else if (part) {
      bulletDistance = glm::distance(transform().position(), obj.transform().position());
      if (bulletDistance <= KillCamDistance || slowMoActivated || !isLast) {
        part->ApplyDamage(damageAmt, d, camPos, me, true, false);
      } else if (!links::multiplayerMode() || links::snowOrMarketCampaign()) {
        // The last enemy, from afar, the first time with this weapon: the bullet flies in slow
        // motion and deals the damage when it arrives.
        StartKillCamera(obj, d);
      }
    }
  }
  if (links::levelControllerExists() && partAlive) {
    part->ApplyDamage(damageAmt, d, camPos, me, true, false);
    HitNotice();
  }
  (void)hit;
}

void WeaponBehavior::StartKillCamera(SceneObject& part, const Vec3& d) {
  // Only the kill camera's bullet gives time back when it arrives: a weapon without one (or with a
  // template that is not one) lands the shot at once instead of stopping the world for good.
  SceneObject* bullet = nullptr;
  if (bulletSlow.valid()) {
    Transform* at = instBullet ? &instBullet->transform() : &transform();
    bullet = instantiate(bulletSlow, at->position(), at->rotation());
  }
  if (!bullet || !bullet->getComponent<ActionBullet>()) {
    if (bullet) destroy(bullet);
    if (LocationDamage* p = part.getComponent<LocationDamage>()) {
      const Vec3 camPos = mainCamTransform ? mainCamTransform->position() : transform().position();
      p->ApplyDamage(damageAmt, d, camPos, &transform(), true, false);
    }
    return;
  }
  if (newScope) newScope->setActive(false);
  Time::setTimeScale(0);
  if (muzzleFlash) muzzleFlash->gameObject().setActive(false);
  if (PlayerController* p = FPSPlayerComponent.get())
    if (p->crosshairImage) p->crosshairImage->gameObject().setActive(false);
  slowMoActivated = true;
  ActionBullet* ab = bullet->getComponent<ActionBullet>();
  ab->target = &part.transform();
  ab->directionArg = d;
  ab->Camera = mainCamTransform ? mainCamTransform->position() : zero3;
  ab->player = &transform();
}

}  // namespace fl
