/*
 * Sets up a yard for soldier tests by writing a scene document as JSON and loading it into a new
 * engine. The options pass through yardDocument, which adds a level, a player, a camera and one
 * soldier per entry; the Yard constructor loads the result and runs two frames. Tests then advance
 * it with tick or run and fetch soldiers by name. The player and the clock are read from static
 * state, not from the engine held here.
 */
#include "soldier_field.h"

#include <gtest/gtest.h>

#include "packages/fpskit/input_state.h"
#include "packages/fpskit/movement_controller.h"

namespace fl::test {

namespace {

Json object(const std::string& name, Json components, Json children = Json::array()) {
  return Json{{"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
}

Json yardDocument(const YardOptions& o) {
  // The ground and the extra objects become children of this node, so a marker named Cover has the
  // path Level/Cover.
  Json level = object("Level", Json::array({Json{{"type", "NavMeshSurface"}, {"shape", "Colliders"}}}));
  Json ground = object("Ground", Json::array({Json{{"type", "BoxCollider"}, {"size", {80, 1, 80}}}}));
  // The box is 1 m thick, so its centre at -0.5 puts the top at height 0, where soldiers and walls
  // are placed.
  ground["position"] = {0, -0.5, 0};
  level["children"].push_back(ground);
  for (const Json& extra : o.extraObjects) level["children"].push_back(extra);

  Json player = object("Player", Json::array({Json{{"type", "Rigidbody"}, {"freezeRotation", true}},
                                               Json{{"type", "CapsuleCollider"}},
                                               Json{{"type", "MovementController"}},
                                               Json{{"type", "InputState"}},
                                               Json{{"type", "PlayerController"}}}));
  player["layer"] = Layers::Player;
  Json camera = object("Main Camera", Json::array({Json{{"type", "Camera"}},
                                                   Json{{"type", "CameraController"}, {"playerObj", "Player"}}}));
  camera["tag"] = "MainCamera";
  camera["position"] = {0, 1.65, 0};

  Json objects = Json::array({level, player, camera});
  for (const SoldierPlace& s : o.soldiers) {
    Json copy{{"template", "CampaignSoldier"}, {"name", s.name}, {"active", s.active}};
    copy["position"] = {s.position.x, s.position.y, s.position.z};
    copy["rotation"] = {0, s.yaw, 0};
    // Orders that are not a JSON object add no child. An empty object still gives the soldier an
    // NpcOrders component, with nothing set in it.
    if (s.orders.is_object()) {
      // Copied first, because the options are const and the type has to be added.
      Json orders = s.orders;
      orders["type"] = "NpcOrders";
      copy["children"] = Json::array({object("Orders", Json::array({orders}))});
    }
    objects.push_back(copy);
  }
  return Json{{"objects", objects},
              {"navigation", {{"agentRadius", 0.4}, {"agentHeight", 1.8}, {"cellSize", 0.2}, {"cellHeight", 0.1}}}};
}

}  // namespace

Json wall(const std::string& name, const Vec3& centre, const Vec3& size) {
  Json w = object(name, Json::array({Json{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}}));
  w["position"] = {centre.x, centre.y, centre.z};
  return w;
}

Json marker(const std::string& name, const Vec3& position) {
  Json m = object(name, Json::array());
  m["position"] = {position.x, position.y, position.z};
  return m;
}

Yard::Yard(const YardOptions& o) {
  Engine::Options eo;
  eo.loadBuildTable = false;
  eo.seed = o.seed;
  engine_ = std::make_unique<Engine>(eo);
  LoadResult r = engine_->scenes().loadDocumentNow("yard.json", yardDocument(o));
  // A fatal assertion cannot be used in a constructor, so a load error is recorded as a test
  // failure and the code goes on.
  if (!r.ok) ADD_FAILURE() << r.error;
  tick(2);
}

Yard::~Yard() { engine_.reset(); }

void Yard::tick(int frames) {
  for (int i = 0; i < frames; ++i) engine_->tick(1.0f / 60.0f);
}

void Yard::run(double seconds) {
  // Whole frames are run until the time is reached; the slack avoids an extra one when the sum
  // falls just short.
  const double end = Time::time() + seconds - 1e-6;
  while (Time::time() < end) tick();
}

PlayerController& Yard::player() { return *PlayerController::instance; }

SceneObject& Yard::soldier(const std::string& name) {
  SceneObject* o = engine_->find(name);
  // A wrong name ends the test with a readable message instead of a null dereference.
  if (!o) throw std::runtime_error("no soldier " + name);
  return *o;
}

// Both lookups dereference the component directly, so the name must belong to an object that
// carries it.
NpcAi& Yard::ai(const std::string& name) { return *soldier(name).getComponent<NpcAi>(); }
NpcDamage& Yard::body(const std::string& name) { return *soldier(name).getComponent<NpcDamage>(); }

}  // namespace fl::test
