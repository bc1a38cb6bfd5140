#pragma once
// A team-match soldier's damage and death, as the game adds them to the tactical AI's soldier
// health: every damage is logged; the killing damage hides the soldier's gun, counts the death
// for the soldier's slot, and scores it for the other team. A companion's death asks the respawn
// manager for the companion again; an enemy's death does the same, and when the player's shot
// was the killing one it is the player's kill: badge, effect, the weapon-change request, the kill
// counters, the head-shot badge on a head shot that lands on a fifth kill, and a weapon left
// behind. Every death updates the HUD's score and runs the status check. An enemy closer than
// 5 m to the player turns to face him.
namespace fl {

class SoldierHealth;

// Installs the additions into the soldier health's hook points (done by the respawn manager,
// whose presence makes a team match).
void installSoldierDeathHandling();
// The death handling of one soldier (what the death hook runs).
void TeamMatchSoldierDied(SoldierHealth& soldier);

}  // namespace fl
