#pragma once
// What the player's weapons need of the rest of the game: the mission controller, the wave
// manager, the level controller, the team match and the menu's mode flags. Each question is one
// small function so the weapon's rules read as rules, and each answers "no" when the script it
// asks about is not in the scene (the range, a test scene).
//
// The kit's headers the weapon files use are included here too.
#include "packages/fpskit/ammo_text.h"
#include "packages/fpskit/camera_controller.h"
#include "packages/fpskit/input_state.h"
#include "packages/fpskit/iron_sights.h"
#include "packages/fpskit/kit_links.h"
#include "packages/fpskit/movement_controller.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/object_pool.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/projectiles.h"
#include "packages/fpskit/props.h"
#include "packages/fpskit/weapon_effects.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/fpskit/weapon_pivot.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/animation.h"
#include "platform/render.h"

namespace fl {

class HeliHealth;
class AirCraftHealth;
class DroneShoot;
class ActionBullet;

namespace links {

// The mission controller's main camera, or null without a mission controller.
Camera* missionCamera();
// The camera's animation controller: on the camera object, else on its parent.
Animator* cameraAnimator(Camera* cam);
// A team match is running (its respawn manager is in the scene).
bool teamMatchRunning();
// The menu's team-match flag (class-wide, readable after the menu scene is gone).
bool multiplayerMode();
// The snow or the market campaign runs.
bool snowOrMarketCampaign();
// The Classic levels' wave manager is in the scene, and the mission's last enemy is being fought.
bool waveManagerExists();
bool lastEnemy();
// A Snow or Market level's controller is in the scene; an aircraft mission is one of those.
bool levelControllerExists();
bool aircraftMission();
// The mission controller's auto-fire option.
bool autoFireOn();
// A team-match hit that will credit the player with the kill switches the killer badge's image on;
// the badge itself shows when the kill activates it.
void enableKillerBadgeImage();
// The mission controller's head-shot banner.
void showHeadShotImage(bool shown);
// A head shot: banner shown, the counter and the points up, the kill display updated.
void scoreHeadShot(int xp);
// The start point of the current level of the running campaign, or null.
Transform* missionStartPoint();
// The wave manager's helicopter, or null.
Transform* helicopter();
// The player controller behind a soldier's reference to the player's weapons.
PlayerController* playerOf(NpcAi& ai);

}  // namespace links
}  // namespace fl
