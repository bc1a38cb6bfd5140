#pragma once
// A small walled arena for the tactical AI's tests: a 40 x 40 floor, optional walls, cover
// points, and soldiers of two teams with chest and head hit boxes and a gun.
#include <memory>
#include <string>
#include <vector>

#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/soldier_gun.h"
#include "packages/tacticalai/soldier_health.h"
#include "packages/tacticalai/squad.h"
#include "platform/engine.h"

namespace fl::test {

struct SoldierSpec {
  std::string name;
  int team = 0;
  Vec3 position{0};
  float yaw = 0;
  Json brain = Json::object();  // SoldierBrain field overrides
  Json gun = Json::object();    // SoldierGun field overrides
  bool walks = true;            // has a navmesh agent
  Json extra = Json::array();   // more components on the soldier
};

struct WallSpec {
  Vec3 center{0};
  Vec3 size{1};
};

struct ArenaSpec {
  std::vector<SoldierSpec> soldiers;
  std::vector<WallSpec> walls;
  std::vector<Vec3> cover;
  uint64_t seed = 1;
};

class Arena {
 public:
  explicit Arena(const ArenaSpec& spec);
  ~Arena();

  Engine& engine() { return *engine_; }
  void tick(int frames = 1);
  void run(double seconds);
  // Runs until `done` holds or `limit` seconds pass; the seconds it took (or the limit).
  double runUntil(double limit, const std::function<bool()>& done);

  SceneObject& object(const std::string& name);
  SoldierBrain& brain(const std::string& name);
  SoldierHealth& health(const std::string& name);
  SoldierGun& gun(const std::string& name);
  int alive(int team);

 private:
  std::unique_ptr<Engine> engine_;
  std::string cacheDir_, savedCache_;
};

}  // namespace fl::test
