/*
 * Builds a small battlefield from a plain description and runs it frame by frame. An ArenaSpec is
 * turned into a JSON scene document, which the Arena constructor loads into a new engine and ticks
 * once, so the scene has had a frame before a test looks at it. Tests then step time with tick(),
 * run() or runUntil() and reach the soldiers' parts by object name. The navigation cache directory
 * is shared by the program, so the constructor redirects it before the engine exists and the
 * destructor puts it back after the engine is gone.
 */
#include "arena.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/navigation.h"

namespace fl::test {

namespace {

Json soldier(const SoldierSpec& s) {
  Json brain{{"type", "SoldierBrain"}};
  // Overrides are merged last, so a test's field replaces a default of the same name. The gun
  // below works likewise, its default muzzle being its own object, given by path.
  brain.update(s.brain);
  Json gun{{"type", "SoldierGun"}, {"muzzle", s.name + "/Gun"}};
  gun.update(s.gun);
  Json components = Json::array({Json{{"type", "TacticalTarget"}, {"team", s.team}},
                                 Json{{"type", "SoldierHealth"}, {"isEnemy", s.team == 1}}, brain});
  // A soldier without an agent stays where it was placed, which lets a test fix the distance and
  // the line of sight.
  if (s.walks) components.push_back(Json{{"type", "NavMeshAgent"}, {"radius", 0.4}, {"speed", 3.5}});
  for (const Json& c : s.extra) components.push_back(c);
  auto part = [](const char* name, Json collider, Json pos, float mult) {
    return Json{{"name", name}, {"position", pos},
                {"components", Json::array({std::move(collider), Json{{"type", "HitBox"}, {"damageMultiplier", mult}}})}};
  };
  return Json{{"name", s.name},
              {"position", {s.position.x, s.position.y, s.position.z}},
              {"rotation", {0, s.yaw, 0}},
              {"components", components},
              {"children", Json::array({part("Chest", Json{{"type", "BoxCollider"}, {"size", {0.5, 0.7, 0.3}}}, {0, 1.2, 0}, 5),
                                        part("Head", Json{{"type", "SphereCollider"}, {"radius", 0.15}}, {0, 1.65, 0}, 20),
                                        Json{{"name", "Gun"}, {"position", {0.2, 1.45, 0.35}},
                                             {"components", Json::array({gun})}}})}};
}

// The floor is 1 thick and centred at y = -0.5, so its top is at y = 0. Floor and walls are
// children of Level, whose NavMeshSurface builds from colliders.
Json sceneDocument(const ArenaSpec& spec) {
  Json level = Json::array({Json{{"name", "Floor"}, {"position", {0, -0.5, 0}},
                                 {"components", Json::array({Json{{"type", "BoxCollider"}, {"size", {40, 1, 40}}}})}}});
  int i = 0;
  for (const WallSpec& w : spec.walls)
    level.push_back(Json{{"name", "Wall " + std::to_string(i++)}, {"position", {w.center.x, w.center.y, w.center.z}},
                         {"components", Json::array({Json{{"type", "BoxCollider"}, {"size", {w.size.x, w.size.y, w.size.z}}}})}});
  Json objects = Json::array({Json{{"name", "Level"},
                                   {"components", Json::array({Json{{"type", "NavMeshSurface"}, {"shape", "Colliders"}}})},
                                   {"children", level}}});
  // The numbering starts again, so names follow the order in the spec: the second cover point is
  // "Cover 1".
  i = 0;
  for (const Vec3& c : spec.cover)
    objects.push_back(Json{{"name", "Cover " + std::to_string(i++)}, {"position", {c.x, c.y, c.z}},
                           {"components", Json::array({Json{{"type", "CoverPoint"}}})}});
  for (const SoldierSpec& s : spec.soldiers) objects.push_back(soldier(s));
  return Json{{"navigation", {{"cellSize", 0.2}, {"cellHeight", 0.1}, {"tileSize", 32}, {"agentRadius", 0.4}}},
              {"objects", objects}};
}

}  // namespace

Arena::Arena(const ArenaSpec& spec) {
  cacheDir_ = (std::filesystem::path(::testing::TempDir()) / "tacticalai-navcache").string();
  savedCache_ = Navigation::cacheDirectory();
  Navigation::setCacheDirectory(cacheDir_);
  Engine::Options o;
  o.loadBuildTable = false;
  o.seed = spec.seed;
  engine_ = std::make_unique<Engine>(o);
  LoadResult r = engine_->scenes().loadDocumentNow("arena.json", sceneDocument(spec));
  // A constructor cannot use a fatal gtest assertion, so a failed load is recorded and the test
  // goes on.
  if (!r.ok) ADD_FAILURE() << r.error;
  tick(1);
}

Arena::~Arena() {
  engine_.reset();
  Navigation::setCacheDirectory(savedCache_);
}

void Arena::tick(int frames) {
  for (int i = 0; i < frames; ++i) engine_->tick(1.0f / 60.0f);
}

void Arena::run(double seconds) {
  // The small margin keeps rounding in the summed frame times from adding a frame: 0.3 s is meant
  // to be 18 frames of 1/60 s.
  const double end = Time::time() + seconds - 1e-6;
  while (Time::time() < end) tick();
}

double Arena::runUntil(double limit, const std::function<bool()>& done) {
  const double start = Time::time();
  while (Time::time() - start < limit && !done()) tick();
  // May pass the limit by part of a frame. A result below the limit means that done() held; it is
  // tested before each tick, so 0 means it held at once.
  return Time::time() - start;
}

SceneObject& Arena::object(const std::string& name) {
  SceneObject* o = engine_->find(name);
  // Throws instead of returning null, so a misspelt name ends the test with that name in the
  // message.
  if (!o) throw std::runtime_error("no object " + name);
  return *o;
}
// The accessors dereference the component unchecked: the named object must be a soldier, and gun()
// adds the "/Gun" child itself.
SoldierBrain& Arena::brain(const std::string& name) { return *object(name).getComponent<SoldierBrain>(); }
SoldierHealth& Arena::health(const std::string& name) { return *object(name).getComponent<SoldierHealth>(); }
SoldierGun& Arena::gun(const std::string& name) { return *object(name + "/Gun").getComponent<SoldierGun>(); }

int Arena::alive(int team) {
  int n = 0;
  for (TacticalTarget* t : engine_->findObjectsOfType<TacticalTarget>())
    if (t->team == team && t->alive()) ++n;
  return n;
}

}  // namespace fl::test
