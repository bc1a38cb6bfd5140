#pragma once
// The player's side of a team match, added to the player-character kit: the player's death
// scores for red and starts the kit's revive routine; the revive puts the player at a position
// of the loaded arena in the weapon's spawn look; and every second kill of the player changes
// the player's weapon to one drawn from the match's weapon slots. The revive countdown shows
// while either team is still below 39 points.
namespace fl {

class PlayerController;
struct MatchScore;
class WeaponInventory;

// Seconds the player's weapon wears its spawn look after a revive.
inline constexpr double kReviveWeaponLook = 4;

void TeamMatchPlayerDied(PlayerController& player);
void TeamMatchPlayerRevived(PlayerController& player);
// Whether the revive countdown shows at this score.
bool TeamMatchReviveCountdownShown(const MatchScore& score);
// The inventory's frame rule in a team match.
void TeamMatchWeaponChange(WeaponInventory& inventory);
// Installs the weapon-change rule (the respawn manager does, with the soldiers' death handling).
void installPlayerRules();

}  // namespace fl
