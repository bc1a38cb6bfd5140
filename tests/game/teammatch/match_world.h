#pragma once
// A bare team-match scene for the tests: a stand-in match host (the mission controller's side
// that keeps the score), the respawn manager with spawn points and soldier templates, the
// arena's environment and the spawn materials.
#include <memory>
#include <string>
#include <vector>

#include "game/teammatch/arena_markers.h"
#include "game/feedback/badges.h"
#include "game/teammatch/match_score.h"
#include "game/teammatch/respawn_tdm_char.h"
#include "platform/engine.h"

namespace fl::test {

// Keeps the score and counts what the death handling asks of it.
class TestMatchHost : public Script, public TeamMatchHost {
  FL_OBJECT(TestMatchHost, Script)
 public:
  MatchScore score;
  int updates = 0;
  std::vector<std::pair<bool, int>> deaths;  // (enemy, soldier index)
  Template effect;
  Ref<SceneObject> killer, headShot, headShotSoundObj;
  Ref<Badges> panel;

  void onCreate() override { TeamMatchHost::attach(*this); }
  MatchScore& matchScore() override { return score; }
  void UpdateTDMScoreCounter() override { ++updates; }
  SceneObject* killerBadgeObject() override { return killer.get(); }
  SceneObject* headShotBadgeObject() override { return headShot.get(); }
  SceneObject* headShotSoundObject() override { return headShotSoundObj.get(); }
  const Template* killEffect() override { return &effect; }
  Badges* killBadgePanel() override { return panel.get(); }
  void countSoldierDeath(bool enemy, int index) override { deaths.push_back({enemy, index}); }
  std::vector<int> slots;
  int placements = 0;
  const std::vector<int>& weaponSlots() override { return slots; }
  void placePlayerInArena() override { ++placements; }
};

struct MatchWorldOptions {
  std::string arena = "isPoolEnv";  // the environment's flag; empty: no environment
  int companionPoints = 3;
  int enemyPoints = 4;
  bool respawnActive = true;
  uint64_t seed = 1;
};

class MatchWorld {
 public:
  explicit MatchWorld(const MatchWorldOptions& o = {});
  ~MatchWorld();

  Engine& engine() { return *engine_; }
  void tick(int frames = 1);
  void run(double seconds);
  SceneObject* find(const std::string& path) { return engine_->find(path); }
  RespawnTDMChar& respawn();
  TestMatchHost& host();
  // Copies under the respawn manager whose name contains `part`.
  std::vector<SceneObject*> copies(const std::string& part);
  // A soldier from the named template, placed in the scene (not under the respawn manager).
  SceneObject& soldier(const std::string& templateName, const Vec3& at = Vec3(0));

 private:
  std::unique_ptr<Engine> engine_;
};

// The materials a soldier's renderer wears, by name.
std::vector<std::string> materialNames(SceneObject& soldier);

}  // namespace fl::test
