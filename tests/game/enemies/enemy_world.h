#pragma once
// A small open-air scene for the vehicle and troop tests: a player centred on the origin (the
// kit's player controller on a capsule, layer 11) and whatever objects a test adds. The damage
// indicator's entries, the set pieces' report lines and the log are recorded while it lives.
#include <memory>
#include <string>
#include <vector>

#include "game/feedback/story_report.h"
#include "game/shell/level_controller.h"
#include "game/weapons/damage_events.h"
#include "packages/fpskit/player_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace fl::test {

constexpr float Dt = 1.0f / 60.0f;

// {"name": name, "position": position, "components": components, "children": children}
Json object(const std::string& name, Json components, Vec3 position = Vec3(0), Json children = Json::array());

// The Snow or Market mission as the level controller reaches it.
struct FakeMission : MissionKillCounter {
  int xP = 0, killedEnemies = 0, callEnemies = 0, killedUI = 0;
  void addKill(int points, int kills) override {
    xP += points;
    killedEnemies += kills;
  }
  void CallEnemies() override { ++callEnemies; }
  void EnemyKilledUI() override { ++killedUI; }
};

class World {
 public:
  // objects: more scene objects beside the player; templates: name -> component list, registered
  // before the scene loads.
  explicit World(Json objects = Json::array(), bool player = true, Json templates = Json::object());
  ~World();

  Engine& engine() { return *engine_; }
  void tick(int frames = 1);
  void run(double seconds);  // game time at 60 frames a second
  double now() const { return Time::time(); }
  SceneObject* find(const std::string& path) { return engine_->find(path); }
  template <class T>
  T& get(const std::string& path) {
    SceneObject* o = engine_->find(path);
    if (!o || !o->getComponent<T>()) throw std::runtime_error("no such component on " + path);
    return *o->getComponent<T>();
  }
  PlayerController& player() { return *PlayerController::instance; }
  // Registers a template: an object with the given components.
  void addTemplate(const std::string& name, Json components);

  FakeMission mission;
  std::vector<std::string> story;       // report lines, "kind detail"
  std::vector<Vec3> indicators;         // directions the damage indicator was told
  LogCapture log;

 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace fl::test
