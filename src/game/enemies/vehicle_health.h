#pragma once
// The damage scripts of the hostile vehicles, as the player's hit resolution reaches them:
// helicopters and aircraft on their layer, drones on theirs.
#include "game/enemies/aircraft.h"
#include "game/enemies/drone.h"
#include "game/enemies/helicopter.h"
