#pragma once
// A small walled yard with a navmesh for the soldiers' tests: the player (controller, movement,
// input, no weapons) and copies of the campaign soldier's template, placed by the test.
#include <string>
#include <vector>

#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"
#include "platform/engine.h"
#include "platform/reflect.h"

namespace fl::test {

struct SoldierPlace {
  std::string name;
  Vec3 position{0};
  float yaw = 180;  // degrees; 180 faces the player at the origin from +Z
  bool active = true;
  Json orders;  // NpcOrders fields for a child "Orders" of the copy, when set
};

struct YardOptions {
  uint64_t seed = 1;
  std::vector<SoldierPlace> soldiers;
  Json extraObjects = Json::array();  // walls, cover points, ...
};

// A wall on the ground (a static collider the navmesh goes round).
Json wall(const std::string& name, const Vec3& centre, const Vec3& size);
// An empty marker object (cover points).
Json marker(const std::string& name, const Vec3& position);

class Yard {
 public:
  explicit Yard(const YardOptions& o);
  ~Yard();
  Engine& engine() { return *engine_; }
  void tick(int frames = 1);
  void run(double seconds);
  // Runs until the predicate holds or the time is up; false on time-out.
  template <class F>
  bool runUntil(F done, double seconds) {
    const double end = Time::time() + seconds;
    while (!done()) {
      if (Time::time() >= end) return false;
      tick();
    }
    return true;
  }

  PlayerController& player();
  NpcAi& ai(const std::string& name);
  NpcDamage& body(const std::string& name);
  SceneObject& soldier(const std::string& name);

 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace fl::test
