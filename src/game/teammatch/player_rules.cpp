/*
 * Applies the team-match rules to the general player and weapon code through hooks. A death adds
 * to the score and starts the revive, the revive hook then restores and places the player, and the
 * frame rule hands out weapons earned by kills. All of them work on the host's MatchScore and do
 * nothing without a host.
 */
#include "game/teammatch/player_rules.h"

#include "game/feedback/weapon_mats.h"
#include "game/teammatch/match_score.h"
#include "game/teammatch/respawn_tdm_char.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "platform/prefs.h"

namespace fl {

void TeamMatchPlayerDied(PlayerController& player) {
  TeamMatchHost* host = TeamMatchHost::current();
  if (!host) return;
  MatchScore& s = host->matchScore();
  s.enemyScore += 1;
  s.playerDeaths += 1;
  // Must follow the increments, since this call checks whether the new score ends the match.
  host->UpdateTDMScoreCounter();
  player.startSequence("Revive");
}

void TeamMatchPlayerRevived(PlayerController& player) {
  TeamMatchHost* host = TeamMatchHost::current();
  if (!host) return;
  player.hitPoints = 100;
  host->placePlayerInArena();
  if (WeaponMats* mats = WeaponMats::instance.get()) mats->ShowSpawnLook(kReviveWeaponLook);
}

bool TeamMatchReviveCountdownShown(const MatchScore& s) { return s.playerScore < 39 || s.enemyScore < 39; }

void TeamMatchWeaponChange(WeaponInventory& inventory) {
  TeamMatchHost* host = TeamMatchHost::current();
  if (!host || !RespawnTDMChar::instance) return;
  MatchScore& s = host->matchScore();
  // The request waits for an even kill count: one raised at 3 kills stays pending until the
  // fourth.
  if (prefs().getInt("Killed") != 1 || !s.weaponChanged || s.playerKills % 2 != 0) return;
  const std::vector<int>& slots = host->weaponSlots();
  if (slots.empty()) return;
  const int slot = slots[static_cast<size_t>(device().random.range(0, static_cast<int>(slots.size())))];
  inventory.GiveWeapon(slot);
  // Cleared only once a weapon is given, so one request yields one weapon although this rule runs
  // repeatedly.
  s.weaponChanged = false;
}

void installPlayerRules() {
  WeaponInventory::frameRule = TeamMatchWeaponChange;
  PlayerController::reviveHook = [](PlayerController& p) {
    if (RespawnTDMChar::instance) TeamMatchPlayerRevived(p);
  };
  // Outside a team match the countdown is shown as usual.
  PlayerController::reviveCountdownHook = [](PlayerController&) {
    TeamMatchHost* host = RespawnTDMChar::instance ? TeamMatchHost::current() : nullptr;
    return !host || TeamMatchReviveCountdownShown(host->matchScore());
  };
}

}  // namespace fl
