// The engine's navigation system and the scene components over it.
#include "platform/navigation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace fl {

namespace {

// Worked out on first use. The error_code overload keeps a missing temp directory from throwing;
// the setting is then an empty string.
std::string& cacheDirSetting() {
  static std::string dir = [] {
    std::error_code ec;
    const auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string() : (tmp / "fireline-navcache").string();
  }();
  return dir;
}

// One list for the whole process, not one per Navigation. Being a function-local static, it exists
// as soon as anyone registers a source, even from another file's static initialiser.
std::vector<std::pair<std::string, Navigation::GeometrySource>>& geometrySources() {
  static std::vector<std::pair<std::string, Navigation::GeometrySource>> s;
  return s;
}

// After input, with the other frame-stage systems.
const Engine::SystemRegistration<Navigation> registration(40);

// Binary mode keeps the bytes as they are on disk, since the text goes into the navmesh content
// key. On failure *out is left untouched.
bool readText(const std::string& file, std::string* out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// Builds a setter that drops the value and logs a warning, for properties that only have a getter.
// V must be the getter's value type. The lambda keeps the bare pointer, so name has to outlive the
// registration; a string literal does.
template <class V>
auto readOnly(const char* name) {
  return [name](NavMeshAgent&, const V&) { Log::warning(std::string("NavMeshAgent.") + name + " is read-only"); };
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration

FL_REGISTER(NavMeshSurface) {
  r.field("shape", &NavMeshSurface::shape);
  r.field("center", &NavMeshSurface::center);
  r.field("size", &NavMeshSurface::size);
  r.field("vertices", &NavMeshSurface::vertices);
  r.field("indices", &NavMeshSurface::indices);
  r.field("walkable", &NavMeshSurface::walkable);
}

FL_REGISTER(NavMeshAgent) {
  r.field("speed", &NavMeshAgent::speed);
  r.field("angularSpeed", &NavMeshAgent::angularSpeed);
  r.field("acceleration", &NavMeshAgent::acceleration);
  r.field("stoppingDistance", &NavMeshAgent::stoppingDistance);
  r.field("autoBraking", &NavMeshAgent::autoBraking);
  r.field("radius", &NavMeshAgent::radius);
  r.field("height", &NavMeshAgent::height);
  r.field("baseOffset", &NavMeshAgent::baseOffset);
  r.field("obstacleAvoidanceType", &NavMeshAgent::obstacleAvoidanceType);
  r.field("updatePosition", &NavMeshAgent::updatePosition);
  r.field("updateRotation", &NavMeshAgent::updateRotation);
  // These go through accessors, not plain fields, because the values live in the navigation world
  // or have to be passed on to it when set.
  r.property("destination", &NavMeshAgent::destination, &NavMeshAgent::setDestination, FieldRuntime);
  r.property("isStopped", &NavMeshAgent::isStopped, &NavMeshAgent::setIsStopped, FieldRuntime);
  r.property("remainingDistance", &NavMeshAgent::remainingDistance, readOnly<float>("remainingDistance"),
             FieldRuntime);
  r.property("hasPath", &NavMeshAgent::hasPath, readOnly<bool>("hasPath"), FieldRuntime);
  r.property("pathPending", &NavMeshAgent::pathPending, readOnly<bool>("pathPending"), FieldRuntime);
  r.property("pathStatus", &NavMeshAgent::pathStatus, readOnly<NavPathStatus>("pathStatus"), FieldRuntime);
  r.property("velocity", &NavMeshAgent::velocity, readOnly<Vec3>("velocity"), FieldRuntime);
  r.property("isOnNavMesh", &NavMeshAgent::isOnNavMesh, readOnly<bool>("isOnNavMesh"), FieldRuntime);
  r.method("ResetPath", &NavMeshAgent::resetPath);
}

FL_REGISTER(NavMeshObstacle) {
  r.field("shape", &NavMeshObstacle::shape);
  r.field("center", &NavMeshObstacle::center);
  r.field("size", &NavMeshObstacle::size);
  r.field("radius", &NavMeshObstacle::radius);
  r.field("height", &NavMeshObstacle::height);
  r.field("carving", &NavMeshObstacle::carving);
  r.field("carveOnlyStationary", &NavMeshObstacle::carveOnlyStationary);
  r.field("carvingMoveThreshold", &NavMeshObstacle::carvingMoveThreshold);
  r.field("carvingTimeToStationary", &NavMeshObstacle::carvingTimeToStationary);
}

// ---------------------------------------------------------------------------------------------
// NavMeshSurface

void NavMeshSurface::addTo(NavGeometry& g) const {
  // A Colliders surface has no geometry of its own; it only marks a subtree, which
  // addMarkedColliders collects.
  if (shape == Shape::Colliders) return;
  const Transform& t = transform();
  if (shape == Shape::Box) {
    // Half extents must be positive, and a mirrored object has a negative scale. Size (2, 1, 4) at
    // scale (-3, 1, 1) gives half extents (3, 0.5, 2).
    const Vec3 half = glm::abs(size * t.lossyScale()) * 0.5f;
    g.addBox(t.transformPoint(center), half, t.rotation(), walkable);
    return;
  }
  std::vector<Vec3> world;
  world.reserve(vertices.size());
  for (const Vec3& v : vertices) world.push_back(t.transformPoint(v));
  const Vec3 s = t.lossyScale();
  // The product is negative when one or three axes are mirrored. Two mirrored axes amount to a
  // half turn and keep the winding: (-1, 1, 1) needs the flip, (-1, -1, 1) does not.
  if (s.x * s.y * s.z < 0) {
    // A mirrored object turns its triangles over; turn them back so floors still face up.
    std::vector<int> flipped(indices);
    // Swapping the last two corners reverses a triangle, so 0,1,2 becomes 0,2,1. The bound i + 2
    // skips an incomplete triangle at the end: with 7 indices the last one is left alone.
    for (size_t i = 0; i + 2 < flipped.size(); i += 3) std::swap(flipped[i + 1], flipped[i + 2]);
    g.addTriangles(world, flipped, walkable);
  } else {
    g.addTriangles(world, indices, walkable);
  }
}

namespace {

// Climbs from the object itself to the root and returns the first enabled Colliders surface, so
// one marker covers everything below it and a nearer marker overrides one further up. Null means
// the object's colliders stay out of the navmesh.
const NavMeshSurface* colliderMarker(const SceneObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    for (const NavMeshSurface* s : t->gameObject().getComponents<NavMeshSurface>())
      if (s->enabled() && s->shape == NavMeshSurface::Shape::Colliders) return s;
  return nullptr;
}

// Colliders carried by a rigidbody are left out because the navmesh is rebuilt only when scenes
// load or unload, so a body that moved would leave its old shape behind. The climb also finds an
// active body on a parent when attachedRigidbody gives none.
bool partOfABody(const Collider& c) {
  if (c.attachedRigidbody()) return true;
  for (const Transform* t = &c.transform(); t; t = t->parent())
    for (const Rigidbody* b : t->gameObject().getComponents<Rigidbody>())
      if (b->isActiveAndEnabled()) return true;
  return false;
}

void addCollider(const Collider& c, bool walkable, NavGeometry& g) {
  const Transform& t = c.transform();
  const ShapeDesc d = c.shapeDesc();
  const Vec3 scale = t.lossyScale();
  // Sizes as the physics world makes them; round shapes go in as their boxes, which is what an
  // agent has to walk round anyway.
  const ShapeDesc w = scaledShape(d, scale);
  // The centre is taken from the unscaled description because transformPoint already applies the
  // object's scale; the sizes have no such step and come from w.
  const Vec3 at = t.transformPoint(d.center);
  switch (d.type) {
    case ShapeType::Box:
      g.addBox(at, glm::abs(w.size) * 0.5f, t.rotation(), walkable);
      break;
    case ShapeType::Sphere:
      g.addBox(at, Vec3(std::abs(w.radius)), t.rotation(), walkable);
      break;
    case ShapeType::Capsule: {
      const float r = std::abs(w.radius);
      // Starts as a cube of the radius and stretches the capsule's own axis to half its height,
      // but never below the radius. With radius 0.5 along y, height 2 gives (0.5, 1, 0.5), while
      // height 0.6 gives 0.3, raised to 0.5. direction indexes the vector, so it has to be 0, 1 or
      // 2.
      Vec3 half(r);
      half[w.direction] = std::max(std::abs(w.height) * 0.5f, r);
      g.addBox(at, half, t.rotation(), walkable);
      break;
    }
    case ShapeType::Mesh: {
      if (!d.mesh) break;
      std::vector<Vec3> world;
      world.reserve(d.mesh->vertices.size());
      for (const Vec3& v : d.mesh->vertices) world.push_back(t.transformPoint(v));
      // A copy, so that the flip for mirrored objects leaves the collider's own mesh unchanged.
      std::vector<int> idx(d.mesh->indices.begin(), d.mesh->indices.end());
      if (scale.x * scale.y * scale.z < 0)
        for (size_t i = 0; i + 2 < idx.size(); i += 3) std::swap(idx[i + 1], idx[i + 2]);
      g.addTriangles(world, idx, walkable);
      break;
    }
  }
}

}  // namespace

// Feeds in the enabled, solid colliders under a marker, with the marker's walkable flag applied to
// each. Objects without colliders are dropped before the climb through their parents, which is the
// costlier test.
void NavMeshSurface::addMarkedColliders(const Engine& engine, NavGeometry& g) {
  for (SceneObject* o : engine.objects()) {
    if (!o || o->destroyed() || !o->activeInHierarchy()) continue;
    const auto colliders = o->getComponents<Collider>();
    if (colliders.empty()) continue;
    const NavMeshSurface* marker = colliderMarker(*o);
    if (!marker) continue;
    for (const Collider* c : colliders)
      if (c->enabled() && !c->isTrigger() && !partOfABody(*c)) addCollider(*c, marker->walkable, g);
  }
}

// ---------------------------------------------------------------------------------------------
// NavMeshAgent

NavMeshAgent::~NavMeshAgent() {
  // Navigation holds a raw pointer to this agent, so it has to be taken off the list here. nav_ is
  // null if the agent was never attached or if Navigation was destroyed first.
  if (nav_) nav_->detach(*this);
}

// A setting added here must also be added to the comparison in Navigation::syncBeforeStep, or a
// change to it alone will not reach a running agent.
NavAgentParams NavMeshAgent::params() const {
  NavAgentParams p;
  p.radius = radius;
  p.height = height;
  p.speed = speed;
  p.acceleration = acceleration;
  p.angularSpeed = angularSpeed;
  p.stoppingDistance = stoppingDistance;
  p.autoBraking = autoBraking;
  p.avoidance = obstacleAvoidanceType;
  return p;
}

// Attaches on the first call that finds a Navigation; without one nav_ stays null and the next
// state change tries again. Disabling keeps the agent registered under its id and only switches it
// off in the world.
void NavMeshAgent::enabledStateChanged(bool running) {
  if (!nav_) {
    nav_ = Navigation::current();
    if (!nav_) return;
    nav_->attach(*this);
  }
  // Uses world_ rather than world(), so switching agents on does not itself set off a pending
  // rebuild.
  NavWorld& w = nav_->world_;
  if (!running) {
    w.setEnabled(id_, false);
    wrote_ = false;
    return;
  }
  // Comes on where its object stands now, facing the way the object faces.
  w.setParams(id_, params());
  // The world tracks the agent's foot point, baseOffset below the object: an object at y = 1.5
  // with baseOffset 0.5 puts the agent at y = 1.
  w.warp(id_, transform().position() - Vec3(0, baseOffset, 0));
  w.setEnabled(id_, true);
  // stopped_ is kept in the component, so a stop requested before the agent was attached takes
  // effect here.
  w.setStopped(id_, stopped_);
  // Remembering the present yaw keeps syncAfterStep from overwriting the object's rotation until
  // the agent really turns.
  writtenYaw_ = transform().eulerAngles().y;
  w.setFacingYaw(id_, writtenYaw_);
  written_ = transform().position();
  wrote_ = true;
}

bool NavMeshAgent::setDestination(const Vec3& target) { return nav_ && nav_->world_.setDestination(id_, target); }

Vec3 NavMeshAgent::destination() const {
  // Before attaching, the destination reads as the agent's own position. The check avoids asking
  // for a transform when the component has no object.
  if (!nav_) return gameObjectPtr() ? transform().position() : Vec3(0);
  return nav_->world_.destination(id_);
}

bool NavMeshAgent::isStopped() const { return stopped_; }

void NavMeshAgent::setIsStopped(bool stopped) {
  stopped_ = stopped;
  if (nav_) nav_->world_.setStopped(id_, stopped);
}

void NavMeshAgent::resetPath() {
  if (nav_) nav_->world_.resetPath(id_);
}

// Returns false and leaves the object where it is when the agent is not running or the world
// refuses the position.
bool NavMeshAgent::warp(const Vec3& position) {
  if (!nav_ || !isActiveAndEnabled()) return false;
  // world() and not world_: a pending rebuild has to happen first, so the position is tried
  // against the current navmesh.
  NavWorld& w = nav_->world();
  if (!w.warp(id_, position - Vec3(0, baseOffset, 0))) return false;
  // Reads the position back from the world instead of using the argument, so object and agent
  // agree on where the agent was put.
  if (updatePosition) transform().setPosition(w.position(id_) + Vec3(0, baseOffset, 0));
  // Without this the next syncBeforeStep would take the jump for a script's move and teleport the
  // agent again.
  written_ = transform().position();
  wrote_ = true;
  return true;
}

float NavMeshAgent::remainingDistance() const { return nav_ ? nav_->world_.remainingDistance(id_) : 0.0f; }
bool NavMeshAgent::hasPath() const { return nav_ && nav_->world_.hasPath(id_); }
bool NavMeshAgent::pathPending() const { return nav_ && nav_->world_.pathPending(id_); }
NavPathStatus NavMeshAgent::pathStatus() const {
  return nav_ ? nav_->world_.pathStatus(id_) : NavPathStatus::Invalid;
}
Vec3 NavMeshAgent::velocity() const { return nav_ ? nav_->world_.velocity(id_) : Vec3(0); }
bool NavMeshAgent::isOnNavMesh() const { return nav_ && nav_->world_.isOnNavMesh(id_); }
std::vector<Vec3> NavMeshAgent::pathCorners() const {
  return nav_ ? nav_->world_.pathCorners(id_) : std::vector<Vec3>{};
}

// ---------------------------------------------------------------------------------------------
// NavMeshObstacle

NavMeshObstacle::~NavMeshObstacle() {
  if (nav_) nav_->detach(*this);
}

// Describes the obstacle in world space, with scale already applied and made positive.
NavObstacleDesc NavMeshObstacle::desc() const {
  NavObstacleDesc d;
  const Transform& t = transform();
  const Vec3 s = glm::abs(t.lossyScale());
  d.shape.center = t.transformPoint(center);
  d.shape.rotation = t.rotation();
  if (shape == NavObstacleShape::Capsule) {
    d.shape.shape = NavCarve::Shape::Cylinder;
    // A cylinder has one radius, so the larger horizontal scale wins and the obstacle is not made
    // too narrow: radius 0.5 at scale (2, 1, 3) gives 1.5. The height stays a full height, unlike
    // the box's half extents.
    d.shape.radius = std::abs(radius) * std::max(s.x, s.z);
    d.shape.height = std::abs(height) * s.y;
  } else {
    d.shape.shape = NavCarve::Shape::Box;
    d.shape.halfExtents = glm::abs(size) * s * 0.5f;
  }
  d.carve = carving;
  d.carveMoveThreshold = std::max(0.0f, carvingMoveThreshold);
  // An obstacle that may carve while moving gets a waiting time of 0. Negative settings are raised
  // to 0.
  d.carveTimeToStationary = carveOnlyStationary ? std::max(0.0f, carvingTimeToStationary) : 0.0f;
  d.enabled = isActiveAndEnabled();
  return d;
}

void NavMeshObstacle::enabledStateChanged(bool running) {
  if (!nav_) {
    nav_ = Navigation::current();
    if (!nav_) return;
    nav_->attach(*this);
  }
  NavObstacleDesc d = desc();
  // The state passed in decides here, not the one desc() read from the component.
  d.enabled = running;
  nav_->world_.setObstacle(id_, d);
}

// ---------------------------------------------------------------------------------------------
// Navigation

Navigation::Navigation(Engine& engine) : engine_(engine) {}

// Components can outlive the system. Clearing nav_ turns their later calls and destructors into
// no-ops instead of uses of a dead pointer.
Navigation::~Navigation() {
  for (NavMeshAgent* a : agents_) a->nav_ = nullptr;
  for (NavMeshObstacle* o : obstacles_) o->nav_ = nullptr;
}

Navigation* Navigation::current() {
  Engine* e = Engine::currentOrNull();
  return e ? e->system<Navigation>() : nullptr;
}

// Read at the next rebuild; changing it does not cause one.
void Navigation::setCacheDirectory(std::string dir) { cacheDirSetting() = std::move(dir); }
std::string Navigation::cacheDirectory() { return cacheDirSetting(); }

// Registering a name again replaces its source in place, so the order in which sources run stays
// the same. An already built navmesh is not marked for rebuilding.
void Navigation::addGeometrySource(const std::string& name, GeometrySource source) {
  auto& list = geometrySources();
  for (auto& [n, s] : list)
    if (n == name) {
      s = std::move(source);
      return;
    }
  list.emplace_back(name, std::move(source));
}

void Navigation::attach(NavMeshAgent& a) {
  a.id_ = world_.addAgent(a.transform().position() - Vec3(0, a.baseOffset, 0), a.params(), false);
  agents_.push_back(&a);
}

// The world needs the id to remove the agent, so id_ is cleared last.
void Navigation::detach(NavMeshAgent& a) {
  world_.removeAgent(a.id_);
  std::erase(agents_, &a);
  a.nav_ = nullptr;
  a.id_ = 0;
}

void Navigation::attach(NavMeshObstacle& o) {
  NavObstacleDesc d = o.desc();
  // Added switched off; enabledStateChanged sends the real state straight after attaching.
  d.enabled = false;
  o.id_ = world_.addObstacle(d);
  obstacles_.push_back(&o);
}

void Navigation::detach(NavMeshObstacle& o) {
  world_.removeObstacle(o.id_);
  std::erase(obstacles_, &o);
  o.nav_ = nullptr;
  o.id_ = 0;
}

// Only sets a flag, so several scenes loaded in a row cost a single rebuild, at the next update or
// query.
void Navigation::sceneLoaded(int) { dirty_ = true; }

void Navigation::sceneUnloading(int handle) {
  if (handle == -2) {
    shuttingDown_ = true;  // the engine is going away; nothing is built again
    return;
  }
  dirty_ = true;
}

// Gives the world with its navmesh brought up to date, so the first call after a scene change may
// pay for a whole build. During shutdown it returns the world as it stands.
NavWorld& Navigation::world() {
  if (dirty_ && !shuttingDown_) rebuild();
  return world_;
}

NavMesh* Navigation::mesh() { return world().mesh(); }

// Every loaded scene adds its file name, text and settings to the content key, but only the first
// scene with a "navigation" entry supplies build settings. Settings it does not name, or gives
// with a wrong type, keep the values *s came in with.
void Navigation::readSettings(NavBuildSettings* s, std::string* contentKey) const {
  SceneManager& scenes = engine_.scenes();
  bool decided = false;
  for (int i = 0; i < scenes.sceneCount(); ++i) {
    const Scene& sc = scenes.sceneAt(i);
    std::string text;
    *contentKey += sc.file;
    *contentKey += '\n';
    if (readText(sc.file, &text)) *contentKey += text;
    *contentKey += sc.settings.dump();
    if (decided || !sc.settings.is_object() || !sc.settings.contains("navigation")) continue;
    // Set before the type check, so a malformed entry still ends the search and later scenes are
    // not consulted.
    decided = true;
    const Json& nav = sc.settings["navigation"];
    if (!nav.is_object()) {
      Log::error(sc.file + ": /navigation: expected an object of navmesh settings");
      continue;
    }
    struct Key {
      const char* name;
      float* value;
    };
    const Key keys[] = {{"agentRadius", &s->agentRadius}, {"agentHeight", &s->agentHeight},
                        {"maxClimb", &s->maxClimb},       {"maxSlope", &s->maxSlope},
                        {"cellSize", &s->cellSize},       {"cellHeight", &s->cellHeight}};
    for (const auto& [k, v] : nav.items()) {
      const std::string where = sc.file + ": /navigation/" + k;
      if (k == "tileSize") {
        // Only a JSON integer passes: 64 is taken, 64.0 is reported as an error.
        if (v.is_number_integer()) s->tileSize = v.get<int>();
        else Log::error(where + ": expected a whole number");
        continue;
      }
      const Key* key = nullptr;
      for (const Key& c : keys)
        if (k == c.name) key = &c;
      if (!key) {
        Log::error(where + ": unknown navmesh setting");
      } else if (!v.is_number()) {
        Log::error(where + ": expected a number");
      } else {
        *key->value = v.get<float>();
      }
    }
  }
}

void Navigation::rebuild() {
  // Cleared before building, so a failed build is not retried every frame and a geometry source
  // that calls world() does not start a second rebuild inside this one.
  dirty_ = false;
  NavBuildSettings settings;
  std::string key;
  readSettings(&settings, &key);
  NavGeometry geometry;
  for (SceneObject* o : engine_.objects()) {
    if (!o || o->destroyed() || !o->activeInHierarchy()) continue;
    for (NavMeshSurface* s : o->getComponents<NavMeshSurface>())
      if (s->enabled()) s->addTo(geometry);
  }
  NavMeshSurface::addMarkedColliders(engine_, geometry);
  for (auto& [name, source] : geometrySources()) source(engine_, geometry);
  // Having nothing to walk on is not logged as an error. The reason goes into the build report and
  // the old navmesh is removed.
  if (geometry.empty()) {
    lastBuild_ = NavBuildReport{};
    lastBuild_.problem = "no navmesh surfaces in the loaded scenes";
    world_.setMesh(nullptr);
    return;
  }
  NavBuildOptions options;
  options.cacheDir = cacheDirectory();
  options.contentKey = std::move(key);
  auto mesh = NavMesh::build(geometry, settings, options, &lastBuild_);
  if (!mesh) Log::error("Navigation: the navmesh could not be built: " + lastBuild_.problem);
  // After a failed build this passes null, so agents do not go on using the navmesh of the earlier
  // scenes.
  world_.setMesh(std::move(mesh));
}

// Carries changes made on the components into the world before it steps. Agent settings are
// compared first, so setParams runs only when one differs.
void Navigation::syncBeforeStep() {
  for (NavMeshAgent* a : agents_) {
    if (!a->isActiveAndEnabled()) continue;
    const NavAgentParams p = a->params();
    const NavAgentParams was = world_.params(a->id_);
    if (p.radius != was.radius || p.height != was.height || p.speed != was.speed ||
        p.acceleration != was.acceleration || p.angularSpeed != was.angularSpeed ||
        p.stoppingDistance != was.stoppingDistance || p.autoBraking != was.autoBraking ||
        p.avoidance != was.avoidance)
      world_.setParams(a->id_, p);
    // Moved by a script since the agent last placed it: the agent follows, keeping its path.
    const Vec3 now = a->transform().position();
    // wrote_ says that written_ holds a real position to compare with. The 0.0001 tolerance keeps
    // rounding in the transform from counting as a move.
    if (a->updatePosition && a->wrote_ && glm::distance(now, a->written_) > 1e-4f) {
      world_.teleport(a->id_, now - Vec3(0, a->baseOffset, 0));
      a->written_ = now;
    }
  }
  // Sent every frame without comparing, so an obstacle that moved or was resized is picked up from
  // its fresh description.
  for (NavMeshObstacle* o : obstacles_)
    if (o->isActiveAndEnabled()) world_.setObstacle(o->id_, o->desc());
}

void Navigation::syncAfterStep() {
  for (NavMeshAgent* a : agents_) {
    // Agents off the navmesh leave their object's transform alone.
    if (!a->isActiveAndEnabled() || !world_.isOnNavMesh(a->id_)) continue;
    Transform& t = a->transform();
    if (a->updatePosition) {
      const Vec3 p = world_.position(a->id_) + Vec3(0, a->baseOffset, 0);
      if (p != t.position()) t.setPosition(p);
    }
    if (a->updateRotation) {
      const float yaw = world_.facingYaw(a->id_);
      // Compared with the yaw last written, not the object's current one, so a rotation set by a
      // script lasts until the agent turns. The write then replaces the whole rotation, dropping
      // pitch and roll.
      if (std::abs(yaw - a->writtenYaw_) > 1e-4f) {
        t.setRotation(glm::angleAxis(glm::radians(yaw), Vec3(0, 1, 0)));
        a->writtenYaw_ = yaw;
      }
    }
    // Read back from the transform, which may round or may not have been moved at all, so the next
    // syncBeforeStep compares like with like.
    a->written_ = t.position();
    a->wrote_ = true;
  }
}

// The order matters: rebuild first so the step uses the current navmesh, then take in script
// changes, then step. Transforms are written only when the world's update returns more than 0.
void Navigation::update(float dt) {
  if (shuttingDown_) return;
  if (dirty_) rebuild();
  syncBeforeStep();
  if (world_.update(dt) > 0) syncAfterStep();
}

// Goes through mesh(), so a query right after a scene change sees the new navmesh. Without a
// navmesh it returns false and leaves *out as it was; calculatePath treats its outputs the same
// way.
bool Navigation::samplePosition(const Vec3& p, float maxDistance, Vec3* out) {
  NavMesh* m = mesh();
  return m && m->samplePosition(p, maxDistance, out);
}

bool Navigation::calculatePath(const Vec3& from, const Vec3& to, std::vector<Vec3>* corners, bool* partial) {
  NavMesh* m = mesh();
  return m && m->findPath(from, to, corners, partial);
}

}  // namespace fl
