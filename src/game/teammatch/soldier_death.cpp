/*
 * Adds the team match's rules to the soldiers through class-wide hooks on their health, gun and
 * brain. A death runs TeamMatchSoldierDied, which asks the respawn manager for a replacement and
 * changes the score held by the match host; playerKill adds the player's rewards. The hooks look
 * up the respawn manager on each call and do nothing without one.
 */
#include "game/teammatch/soldier_death.h"

#include "game/feedback/badges.h"
#include "game/teammatch/match_score.h"
#include "game/teammatch/respawn_tdm_char.h"
#include "packages/fpskit/player_controller.h"
#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_gun.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace fl {

namespace {

// Climbs to the topmost parent, so two parts of one character compare equal by their root.
SceneObject* rootOf(SceneObject& o) {
  Transform* t = &o.transform();
  while (t->parent()) t = t->parent();
  return &t->gameObject();
}

// Leaves an unrotated copy that removes itself after the given seconds; a null or invalid template
// leaves nothing.
void dropCopy(const Template* t, const Vec3& at, double removeAfter) {
  if (!t || !t->valid()) return;
  if (SceneObject* copy = instantiate(*t, at, Quat(1, 0, 0, 0))) engine().destroy(*copy, removeAfter);
}

// The counters go up before they are tested, so the first kill counts as 1. A head shot on streak
// kill 5 earns the head-shot badge, and kills 2, 4 and 6 open the panel.
void playerKill(SoldierHealth& soldier, TeamMatchHost& host) {
  MatchScore& s = host.matchScore();
  const Vec3 at = soldier.transform().position();
  ShowKillerBadge();
  dropCopy(host.killEffect(), at, 2);
  prefs().setInt("Killed", 1);
  s.weaponChanged = true;
  s.playerKills += 1;
  s.playerKillStreak += 1;
  if (s.playerKillStreak % 5 == 0 && soldier.headShot) {
    s.headShots += 1;
    ShowHeadShotBadge();
  }
  // Every second kill is a streak the scene's badge panel shows, with its head-shot badge when the
  // second kill was a head shot.
  if (Badges* panel = host.killBadgePanel(); panel && s.playerKills % 2 == 0) {
    panel->showHeadShot = soldier.headShot;
    panel->ShowBadges();
  }
  const int w = soldier.weaponIndex;
  // An index outside the pickup list means no weapon is left behind.
  if (w >= 0 && w < static_cast<int>(soldier.weaponPickups.size()))
    dropCopy(&soldier.weaponPickups[static_cast<size_t>(w)], at, 15);
  // Cleared last, since the badge steps above still read headShot.
  soldier.hitByPlayer = false;
  soldier.headShot = false;
}

}  // namespace

void TeamMatchSoldierDied(SoldierHealth& soldier) {
  RespawnTDMChar* respawn = RespawnTDMChar::instance.get();
  TeamMatchHost* host = TeamMatchHost::current();
  if (!respawn) return;
  Log::info("Health goes to zero");
  if (SceneObject* gun = soldier.gunObject.get()) gun->setActive(false);
  if (host) host->countSoldierDeath(soldier.isEnemy, soldier.soldierIndex);
  // Respawn and score happen once per soldier, even if the hook runs again for the same one.
  // Without a host the soldier still respawns, but nothing is scored.
  if (!soldier.deathHandled) {
    if (!soldier.isEnemy) {
      respawn->CompanionRespawn(soldier.name());
      soldier.deathHandled = true;
      if (host) host->matchScore().enemyScore += 1;
    } else {
      if (soldier.hitByPlayer && host) playerKill(soldier, *host);
      respawn->EnemyRespawn(soldier.name());
      if (host) host->matchScore().playerScore += 1;
      soldier.deathHandled = true;
    }
  }
  // Comes after the score changes, so the counter works from the new values.
  if (host) host->UpdateTDMScoreCounter();
}

void installSoldierDeathHandling() {
  SoldierHealth::damageHook = [](SoldierHealth& s, float) {
    if (RespawnTDMChar::instance) Log::info("Getting Damage " + s.name());
  };
  SoldierHealth::deathHook = [](SoldierHealth& s) { TeamMatchSoldierDied(s); };
  // The player has no hit boxes: a soldier's shot that meets his body hurts him by the shot's damage.
  SoldierGun::otherHitHook = [](SoldierGun& gun, const Hit& hit, float damage) {
    PlayerController* p = PlayerController::instance.get();
    SceneObject* root = hit.root();
    // Comparing roots lets a hit on any part of the player's hierarchy count.
    if (!RespawnTDMChar::instance || !p || !root || rootOf(p->gameObject()) != root) return;
    p->ApplyDamage(damage, &gun.transform());
  };
  SoldierBrain::frameHook = [](SoldierBrain& b) {
    // An enemy that comes close turns to the player (to the point a unit above his feet).
    if (!RespawnTDMChar::instance || !TeamMatchHost::current()) return;
    SoldierHealth* h = b.getComponent<SoldierHealth>();
    PlayerController* p = PlayerController::instance.get();
    if (!h || !h->isEnemy || !p) return;
    const Vec3 at = p->transform().position();
    if (glm::distance(b.transform().position(), at) < 5) b.transform().lookAt(at + Vec3(0, 1, 0));
  };
}

}  // namespace fl
