#pragma once
// A small firing range for the weapon tests: ground, the player with the kit's parts, the main
// camera with the look, the sights and the weapon holder, the weapons under the holder (given as
// field overrides), and optionally a soldier with head and chest parts, a wall and a water pool.
// Everything a test does to the player goes through the input channels.
#include <memory>
#include <string>
#include <vector>

#include "game/weapons/combat_report.h"
#include "game/weapons/health_display.h"
#include "game/weapons/location_damage.h"
#include "game/weapons/smooth_mouse_look.h"
#include "game/weapons/weapon_behavior.h"
#include "game/weapons/weapon_links.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace fl::test {

struct WeaponSpec {
  std::string name;
  Json fields;  // WeaponBehavior field values
};

struct RangeOptions {
  std::vector<WeaponSpec> weapons;  // weapon number i is weapons[i]
  bool soldier = false;
  float soldierDistance = 10;  // along +z from the player
  float soldierHitPoints = 100;
  bool wall = false;           // a wall 30 ahead on layer 0
  bool water = false;          // a water surface 5 ahead, a target box below it
  bool levelController = true; // a Snow/Market level controller, so body parts take damage
  bool waveManager = false;    // a Classic wave manager instead
  bool teamMatch = false;      // a team match's respawn manager
  std::vector<Json> extraObjects;  // more scene objects
};

// A rifle as the tests start from: automatic, 30 rounds, fires at 0.097 s.
Json rifleFields();

class Range {
 public:
  explicit Range(const RangeOptions& o);
  ~Range();

  Engine& engine() { return *engine_; }
  Input& input() { return *Input::get(); }
  void tick(int frames = 1);
  // Runs until `seconds` of game time have passed (at 60 frames a second).
  void run(double seconds);
  double now() const { return Time::time(); }

  WeaponBehavior& weapon(int number);
  WeaponBehavior& held();
  PlayerController& player();
  MovementController& walker();
  SmoothMouseLook& look();
  WeaponInventory& inventory();
  IronSights& sights();
  NpcDamage* soldier();
  LocationDamage* part(const std::string& name);  // "Head", "Chest"
  SceneObject* find(const std::string& path) { return engine_->find(path); }

  // Fire through the touch fire button.
  void holdFire() { input().pressTouchButton(TouchControls::fire); }
  void releaseFire() { input().releaseTouchButton(TouchControls::fire); }
  void tap(const char* touchButton) { input().holdTouchButton(touchButton, 1); }
  // Selects weapon n with the number keys and waits for the switch to finish.
  void select(int number);

  // Gives the camera an animation controller with these triggers, so a test can read them.
  void giveCameraTriggers(const std::vector<std::string>& triggers);
  bool cameraTrigger(const std::string& name) { return Camera::main()->getComponent<Animator>()->getTrigger(name); }

  // The plays of the shot sound (scheduled on the audio clock, or started at once) so far.
  int shotSounds() const;
  int plays(const std::string& clip) const;

  std::vector<std::string> lines;  // combat report lines
 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace fl::test
