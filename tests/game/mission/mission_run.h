#pragma once
// The game's own mission scene, opened the way the menu opens it: the campaign flags set, the
// level stored, scene 2 loaded. A test may first replace a level template (a Snow or Market level
// with the soldiers it needs) and preset stored keys; it then plays through the same objects a
// player reaches: soldiers die through their body parts, buttons are pressed, time runs.
#include <functional>
#include <memory>
#include <string>

#include "game/mission/game_manager.h"
#include "game/mission/level_manager.h"
#include "game/shell/keys.h"
#include "packages/fpskit/npc_damage.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl::test {

struct MissionRun {
  std::unique_ptr<Engine> e;

  MissionRun();
  ~MissionRun();

  // Opens the mission of this campaign and level, its intro already seen; `prepare` runs on the
  // store first.
  void open(Campaign c, int level, const std::function<void(Prefs&)>& prepare = {});
  // A Snow or Market level of `soldiers` soldiers standing 8 units ahead, all out at once, with
  // this much time.
  void replaceLevel(Campaign c, int level, int soldiers, float seconds = 120);

  void tick(int frames = 1);
  void run(double seconds);  // game time at 60 frames a second (real frames while paused)

  GameManager& gm() { return *GameManager::instance; }
  LevelManager& lm() { return *LevelManager::instance; }
  Prefs& prefs() { return e->prefs(); }
  SceneObject* find(const std::string& path) { return e->find(path); }
  // Also hidden objects.
  SceneObject* findAny(const std::string& path);
  bool shown(const std::string& path) { return e->find(path) != nullptr; }
  std::string text(const std::string& path);
  // Presses a button (or toggle) under the canvas as a player would; false when it was not taken.
  bool press(const std::string& canvasPath);

  // The soldiers standing (active, alive) in the scene, nearest first.
  std::vector<NpcDamage*> standing();
  // The player's shot at a body part of the soldier: the head from 8 units kills with a head shot.
  void shoot(NpcDamage& soldier, bool head = false, float damage = 1000);
  // Kills `n` standing soldiers (all when n < 0), a frame apart.
  int killStanding(int n = -1, int headShots = 0);
};

}  // namespace fl::test
