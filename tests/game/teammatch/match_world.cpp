/*
 * Builds the engine and scene that the team-match tests run in. The constructor registers a
 * template for each soldier slot, loads a scene document generated from the options, and advances
 * one frame, so a test starts from a world that has already ticked. The document ties its parts
 * together by name: the respawn component refers to templates by their keys and to spawn points by
 * their object names, so a renamed string must change on both sides. After that the tests drive
 * time through the tick and run helpers and look objects up in the engine, which owns them.
 */
#include "match_world.h"

#include <gtest/gtest.h>

#include "packages/tacticalai/soldier_health.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace fl::test {

FL_REGISTER(TestMatchHost) {}

namespace {

Json mat(const std::string& name) { return Json{{"name", name}, {"shader", "Default/Lit"}}; }

// The renderer sits on a child, not on the root, so code that wants a soldier's materials has to
// search below the root. Two materials are given to match the two entries in each list of the look
// objects.
Json soldierTemplate(const std::string& name, bool enemy) {
  return Json{{"name", name},
              {"components", Json::array({Json{{"type", "SoldierHealth"}, {"isEnemy", enemy}}})},
              {"children", Json::array({Json{{"name", "Body"},
                                             {"components", Json::array({Json{{"type", "SkinnedMeshRenderer"},
                                                                              {"materials", Json::array({mat("skin"), mat("uniform")})}}})}}})}};
}

// The first entry is the key the respawn component and soldier() use, the second the name the
// object carries. The names are irregular: enemies 1 to 3 end in an extra " 1" and enemy 4 does
// not, and the respawn tests depend on that exact spelling.
const char* kTemplates[][2] = {{"Companion1", "Team 1 Player 1"}, {"Companion2", "Team 1 Player 2"},
                               {"Companion3", "Team 1 Player 3"}, {"Enemy1", "Team 2 Player 1 1"},
                               {"Enemy2", "Team 2 Player 2 1"},   {"Enemy3", "Team 2 Player 3 1"},
                               {"Enemy4", "Team 2 Player 4"}};

// Companion point i stands at x = 10i, z = -20 and faces 30i degrees, so C2 is at (20, 0, -20)
// facing 60. A test can therefore tell from a copy's position and yaw which point each was taken
// from. Enemy points share one facing and differ only in x.
Json document(const MatchWorldOptions& o) {
  Json objects = Json::array();
  Json companions = Json::array(), enemies = Json::array();
  for (int i = 0; i < o.companionPoints; ++i) {
    const std::string n = "C" + std::to_string(i);
    objects.push_back(Json{{"name", n}, {"position", {10.0 * i, 0, -20}}, {"rotation", {0, 30.0 * i, 0}}});
    companions.push_back(n);
  }
  for (int i = 0; i < o.enemyPoints; ++i) {
    const std::string n = "E" + std::to_string(i);
    objects.push_back(Json{{"name", n}, {"position", {10.0 * i, 0, 20}}, {"rotation", {0, 180, 0}}});
    enemies.push_back(n);
  }
  Json respawn{{"type", "RespawnTDMChar"},
               {"firstcompanionToSpawn", "Companion1"},  {"secondcompanionToSpawn", "Companion2"},
               {"thirdcompanionToSpawn", "Companion3"},  {"firsteasyenemyToSpawn", "Enemy1"},
               {"secondeasyenemyToSpawn", "Enemy2"},     {"thirdeasyenemyToSpawn", "Enemy3"},
               {"fourtheasyenemyToSpawn", "Enemy4"}};
  // Every arena's lists are the same points here; the environment decides which is read.
  for (const char* f : {"companionSpawnPoints", "urbanCompanionSpawnPoints", "parkCompanionsSpawnPoint",
                        "hangerCompanionSpawnPoint", "snowCompanionSpawnPoint"})
    respawn[f] = companions;
  for (const char* f : {"enemySpawnPoints", "urbanEnemySpawnPoints", "parkEnemySpawnPoint", "hangerEnemySpawnPoint",
                        "snowEnemySpawnPoint"})
    respawn[f] = enemies;
  objects.push_back(Json{{"name", "Respawn"}, {"active", o.respawnActive}, {"components", Json::array({respawn})}});
  objects.push_back(Json{{"name", "Host"}, {"components", Json::array({Json{{"type", "TestMatchHost"}}})}});
  // The option string itself becomes the field name, so it must be the name of one of the
  // environment's flags. An empty string adds no environment object, which is how a test gets a
  // match without an arena.
  if (!o.arena.empty())
    objects.push_back(Json{{"name", "Arena"}, {"components", Json::array({Json{{"type", "EnvironmentScript"}, {o.arena, true}}})}});
  // Both animators start disabled, so finding one enabled shows that a respawn switched it on. The
  // material names differ from the template's "skin" and "uniform", so a test can tell an
  // untouched soldier from one that got either list.
  objects.push_back(Json{{"name", "CompanionLook"},
                         {"components", Json::array({Json{{"type", "Animator"}, {"enabled", false}},
                                                     Json{{"type", "CompanionMats"},
                                                          {"newMats", Json::array({mat("blue glow"), mat("blue glow 2")})},
                                                          {"oldMats", Json::array({mat("blue skin"), mat("blue uniform")})}}})}});
  objects.push_back(Json{{"name", "EnemyLook"},
                         {"components", Json::array({Json{{"type", "Animator"}, {"enabled", false}},
                                                     Json{{"type", "ChangedMaterials"},
                                                          {"newMat", Json::array({mat("red glow"), mat("red glow 2")})},
                                                          {"oldMat", Json::array({mat("red skin"), mat("red uniform")})}}})}});
  return Json{{"objects", objects}};
}

}  // namespace

// Templates are added before the document is loaded, because the respawn component in it names
// them by key. A failed load is recorded with ADD_FAILURE, since a fatal gtest assertion cannot be
// used in a constructor; construction then continues.
MatchWorld::MatchWorld(const MatchWorldOptions& o) {
  Engine::Options eo;
  eo.loadBuildTable = false;
  eo.seed = o.seed;
  engine_ = std::make_unique<Engine>(eo);
  for (const auto& t : kTemplates)
    engine_->scenes().templates().add(t[0], soldierTemplate(t[1], std::string(t[0]).starts_with("Enemy")));
  LoadResult r = engine_->scenes().loadDocumentNow("match.json", document(o));
  if (!r.ok) ADD_FAILURE() << r.error;
  tick(1);
}

MatchWorld::~MatchWorld() { engine_.reset(); }

void MatchWorld::tick(int frames) {
  for (int i = 0; i < frames; ++i) engine_->tick(1.0f / 60.0f);
}

// Runs whole frames until the requested time has passed. The small margin keeps rounding in the
// summed frame times from adding one more frame at the end. Durations that are no multiple of 1/60
// s overshoot by less than a frame.
void MatchWorld::run(double seconds) {
  const double end = Time::time() + seconds - 1e-6;
  while (Time::time() < end) tick();
}

// The argument lets the search reach an inactive object, which the world with respawnActive =
// false needs.
RespawnTDMChar& MatchWorld::respawn() {
  return *engine_->findObjectOfType<RespawnTDMChar>(true);
}
TestMatchHost& MatchWorld::host() { return *engine_->findObjectOfType<TestMatchHost>(); }

// Looks at direct children only and matches the text anywhere in the name, so "Team" collects the
// copies of both sides. The pointers belong to the scene and the list is a snapshot: call again
// after more time has run.
std::vector<SceneObject*> MatchWorld::copies(const std::string& part) {
  std::vector<SceneObject*> out;
  for (Transform* c : respawn().transform().children())
    if (c->gameObject().name.find(part) != std::string::npos) out.push_back(&c->gameObject());
  return out;
}

// Takes the template key, such as "Enemy3", not the soldier's own name. An unknown key throws,
// which ends the test with the key in the message.
SceneObject& MatchWorld::soldier(const std::string& templateName, const Vec3& at) {
  const Template* t = engine_->scenes().templates().find(templateName);
  SceneObject* o = t ? instantiate(*t, at, Quat(1, 0, 0, 0)) : nullptr;
  if (!o) throw std::runtime_error("no template " + templateName);
  return *o;
}

// Gives the names in slot order, or an empty list when the soldier has no skinned renderer.
std::vector<std::string> materialNames(SceneObject& soldier) {
  std::vector<std::string> out;
  if (SkinnedMeshRenderer* r = soldier.getComponentInChildren<SkinnedMeshRenderer>(true))
    for (const Material& m : r->sharedMaterials()) out.push_back(m.name());
  return out;
}

}  // namespace fl::test
