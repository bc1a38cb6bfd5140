#include "game/mission/mission_hooks.h"

#include "game/menu/new_main_menu.h"
#include "game/enemies/vehicle_health.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/shell/keys.h"
#include "game/teammatch/player_rules.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "packages/hudnav/hud_navigation.h"
#include "platform/log.h"

namespace fl {

namespace {

void countClassicKill(GameManager& gm, LevelManager& lm, NpcDamage& soldier) {
  if (lm.waveTrigger) {
    ++lm.waveDieCount;
    lm.TriggerWaveChecker();
  } else {
    Log::info("WaveTriger is T/F");
    ++lm.enemyKillCounter;
    Log::info("Enemey Counter Working..?");
    lm.AutoWaveChecker();
    Log::info("WaveTriger is Auto?");
  }
  ++gm.killedEnemies;
  gm.KilledEnemies();
  ++lm.lastEnemyCount;
  soldier.counted = true;
  // The HUD's kill counter follows Classic kills too, not only head shots.
  gm.EnemyKilledUI();
}

bool aircraftLevel(int stored) { return stored == 4 || stored == 9 || stored == 14 || stored == 19; }

void playerDied(PlayerController& player) {
  if (NewMainMenu::MultiplayerMode) {
    TeamMatchPlayerDied(player);
    return;
  }
  if (GameManager* gm = GameManager::instance.get()) gm->PlayerDied();
}

// On the radar: soldiers still standing and the vehicles not yet brought down.
bool radarTarget(const SceneObject& o) {
  if (const NpcDamage* d = o.getComponent<NpcDamage>()) return !d->dead;
  if (const HeliHealth* h = o.getComponent<HeliHealth>()) return h->isDestroy;
  if (const AirCraftHealth* a = o.getComponent<AirCraftHealth>()) return a->isDestroyed;
  if (const DroneShoot* d = o.getComponent<DroneShoot>()) return d->droneHealth > 0;
  return false;
}

// The radar knows the game's enemies in every scene that carries the player's HUD.
const bool radarKnowsEnemies = [] {
  HudNavigation::targetHook() = radarTarget;
  return true;
}();

}  // namespace

void countKill(NpcDamage& soldier) {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  if (!gm->selectedMode && !gm->marketMode) {
    LevelManager* lm = LevelManager::instance.get();
    if (lm && !soldier.counted) countClassicKill(*gm, *lm, soldier);
    return;
  }
  LevelController* lc = LevelController::instance.get();
  if (!lc || soldier.counted) return;
  soldier.counted = true;
  const bool snow = gm->selectedMode && !gm->marketMode;
  Log::info(snow ? "Snow mode counter" : "Market mode counter");
  lc->LevelSpawnController((snow ? keys::SnowLevel : keys::MarketLevel).read(prefs()));
}

int firstWeaponNumber(WeaponInventory& inventory) {
  const Prefs& p = prefs();
  GameManager* gm = GameManager::instance.get();
  if (NewMainMenu::MultiplayerMode) {
    inventory.firstWeapon = GameManager::TeamMatchFirstWeapon;
    return GameManager::TeamMatchFirstWeapon;
  }
  // Scenes without a mission (the score attack, a range) keep the inventory's own choice.
  if (!gm) return inventory.firstWeapon;
  int number = keys::Weapon.read(p) + GameManager::StoreToKitWeapon;
  if (!gm->selectedMode && !gm->marketMode) {
    Log::info("Classic Mode in Weapon Behaviour");
    const int level = keys::LevelToLoad.read(p);
    if (level == 2 || level == 7) number = GameManager::ClassicSidearmWeapon;
  } else {
    const bool snow = gm->selectedMode;
    Log::info(snow ? "Snow Mode in Weapon Behaviour" : "Market Level Mode");
    if (aircraftLevel((snow ? keys::SnowLevelToLoad : keys::MarketLevelToLoad).read(p))) {
      number = GameManager::AircraftWeapon;
      if (LevelController* lc = LevelController::instance.get()) lc->isAirCraft = true;
    }
  }
  // A number the inventory has no weapon for (a damaged store) falls back to its first weapon there.
  return number;
}

void installMissionHooks() {
  NpcDamage::killHook = countKill;
  PlayerController::deathHook = playerDied;
  WeaponInventory::firstWeaponRule = firstWeaponNumber;
  LevelController::mission = []() -> MissionKillCounter* { return GameManager::instance.get(); };
}

}  // namespace fl
