#pragma once
// What the hostile vehicles and troops need of the rest of the game: where the player is, and who
// counts their kills (the mission controller, the Classic wave manager, the Snow and Market level
// controller). Each answers sensibly when the script it asks about is not in the scene (a test
// range, a cutscene).
#include <string_view>

#include "platform/engine.h"

namespace fl {

class PlayerController;

namespace enemy_links {

// The mission controller's player object, else the kit's player; null when neither exists.
Transform* player();
// The kit's player controller, or null.
PlayerController* playerController();
// A helicopter's or a drone's first lethal hit: the mission's kill count, and for a helicopter the
// wave bookkeeping. Logs "Heli Dead..!!!" with the mission's kill count.
void countHelicopter(std::string_view name);
void countDrone(std::string_view name);
// An aircraft shot down: the mission's kills and experience, the level controller's enemy count,
// then the next enemy and the kill display.
void countAircraft(std::string_view name);
// The stored Classic level ("LevelToLoad"; 0 when missing).
int storedClassicLevel();

}  // namespace enemy_links
}  // namespace fl
