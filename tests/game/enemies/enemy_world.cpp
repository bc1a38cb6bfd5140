/*
 * Builds a throwaway engine from JSON, records what the scene reports and steps it at a fixed
 * rate. The constructor points the game's static hooks at the world's own members before it loads
 * the document, so reports made during loading are caught too. Those hooks are shared by the whole
 * process: the newest world receives the events, and destroying any world clears them.
 */
#include "enemy_world.h"

#include <stdexcept>

namespace fl::test {

Json object(const std::string& name, Json components, Vec3 position, Json children) {
  return Json{{"name", name},
              {"position", {position.x, position.y, position.z}},
              {"components", std::move(components)},
              {"children", std::move(children)}};
}

World::World(Json objects, bool player, Json templates) {
  Engine::Options o;
  o.loadBuildTable = false;
  engine_ = std::make_unique<Engine>(o);
  StoryReport::sink = [this](std::string_view kind, std::string_view detail) {
    story.push_back(std::string(kind) + " " + std::string(detail));
  };
  bl_DamageDelegate::OnIndicator.clear();
  bl_DamageDelegate::OnIndicator.add([this](const bl_IndicatorInfo& info) { indicators.push_back(info.Direction); });
  LevelController::mission = [this]() -> MissionKillCounter* { return &mission; };
  if (player) {
    Json p = object("Player", Json::array({Json{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                                           Json{{"type", "CapsuleCollider"}},
                                           Json{{"type", "PlayerController"}}}));
    p["layer"] = Layers::Player;
    objects.push_back(p);
  }
  for (auto& [name, components] : templates.items()) addTemplate(name, components);
  LoadResult r = engine_->scenes().loadDocumentNow("world.json", Json{{"objects", objects}});
  if (!r.ok) throw std::runtime_error(r.error);
}

World::~World() {
  // The engine goes first, while the hooks still point at live members, so objects may report as
  // they are torn down.
  engine_.reset();
  StoryReport::sink = nullptr;
  bl_DamageDelegate::OnIndicator.clear();
  LevelController::mission = nullptr;
}

void World::tick(int frames) {
  for (int i = 0; i < frames; ++i) engine_->tick(Dt);
}

void World::run(double seconds) {
  // The small slack absorbs rounding in the summed frame times, which could otherwise add a frame:
  // one second is meant to be 60 ticks.
  const double end = Time::time() + seconds - 1e-6;
  while (Time::time() < end) engine_->tick(Dt);
}

void World::addTemplate(const std::string& name, Json components) {
  engine_->scenes().templates().add(name, Json{{"name", name}, {"components", std::move(components)}});
}

}  // namespace fl::test
