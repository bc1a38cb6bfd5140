#pragma once
// Navigation: a navmesh built with Recast from the level's walkable static geometry, and agents
// moved over it by DetourCrowd.
//
// Three layers, each usable on its own:
// - NavGeometry + NavMesh::build: triangles in world space (boxes and meshes) become a tiled
//   Detour navmesh. A build can be cached on disk: the cache file is named after a stable hash of
//   everything that went in (geometry, settings, the caller's content key), so the second load of
//   the same scene reads the tiles back instead of rasterising again. A cache file that is damaged,
//   truncated or made for other input is ignored and rebuilt; nothing read from it is trusted
//   before it is checked.
// - NavWorld: the crowd. Agents have a destination, a stopped flag, speed, acceleration, angular
//   speed, stopping distance and report remaining distance, velocity and path state. The crowd
//   steps at a fixed rate (update() accumulates time); move requests are polled at each step, so a
//   destination set before the agent stands on a navmesh (or before the navmesh exists) is issued
//   as soon as it can be. A warp is remove and re-add, as DetourCrowd needs. Obstacles either carve
//   (the tiles under them are rebuilt without the covered area, so paths go round) or are avoided
//   by steering (a pinned crowd member the agents steer round).
// - The scene components (NavMeshAgent, NavMeshObstacle, NavMeshSurface) and the engine's
//   Navigation system over one NavWorld; see the end of this header.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/reflect.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;

namespace fl {

// A stable 64-bit hash (the same value on every run and build); used to name cache files and to
// check their contents.
uint64_t navHash64(const void* data, size_t size, uint64_t seed = 0);

// ---------------------------------------------------------------------------------------------
// Build input and settings

struct NavBuildSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float maxClimb = 0.4f;    // highest step an agent walks up
  float maxSlope = 45.0f;   // degrees
  float cellSize = 0.0f;    // 0: a third of the agent radius
  float cellHeight = 0.0f;  // 0: half the cell size
  int tileSize = 64;        // cells along a tile side; smaller tiles carve faster
  float minRegionArea = 1.0f;   // square metres; smaller islands are dropped
  float mergeRegionArea = 10.0f;
  float maxEdgeLength = 12.0f;  // metres
  float maxEdgeError = 1.3f;    // cells
  float detailSampleDistance = 6.0f;  // cells
  float detailSampleMaxError = 1.0f;  // cells of height
  int threads = 0;          // tile build workers, 0: up to 4

  float resolvedCellSize() const;
  float resolvedCellHeight() const;
};

// Triangles in world space; each triangle is walkable (its top can be stood on when its slope
// allows) or a blocker only (rasterised so nothing walks through it, never stood on).
class NavGeometry {
 public:
  void addTriangles(std::span<const Vec3> vertices, std::span<const int> indices, bool walkable = true);
  // A box given by its centre, half extents and rotation (12 triangles).
  void addBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation = Quat(1, 0, 0, 0),
              bool walkable = true);
  // A horizontal rectangle facing up (2 triangles), for floors given as planes.
  void addQuad(const Vec3& center, float sizeX, float sizeZ, bool walkable = true);

  bool empty() const { return triangleCount() == 0; }
  int vertexCount() const { return static_cast<int>(verts_.size() / 3); }
  int triangleCount() const { return static_cast<int>(tris_.size() / 3); }
  const std::vector<float>& vertices() const { return verts_; }
  const std::vector<int>& triangles() const { return tris_; }
  const std::vector<uint8_t>& walkable() const { return walkable_; }
  void bounds(Vec3* bmin, Vec3* bmax) const;
  uint64_t hash(uint64_t seed = 0) const;

 private:
  std::vector<float> verts_;
  std::vector<int> tris_;
  std::vector<uint8_t> walkable_;  // per triangle
};

struct NavBuildOptions {
  std::string cacheDir;    // empty: no cache
  std::string contentKey;  // e.g. the scene file's text; part of the cache key
};

struct NavBuildReport {
  bool ok = false;
  bool fromCache = false;      // tiles were read from the cache file
  bool cacheRejected = false;  // a cache file existed but was damaged or for other input
  bool cacheWritten = false;
  double milliseconds = 0;
  int tiles = 0;
  int polygons = 0;
  uint64_t key = 0;
  std::string cacheFile;
  std::string problem;  // why the build or the cache failed, for the log
};

// A carved area: an upright cylinder or an oriented box.
struct NavCarve {
  enum class Shape { Cylinder, Box };
  Shape shape = Shape::Cylinder;
  Vec3 center{0, 0, 0};                // the middle of the cylinder's axis, or of the box
  float radius = 0.5f;                 // cylinder
  float height = 2.0f;                 // cylinder, full height
  Vec3 halfExtents{0.5f, 0.5f, 0.5f};  // box
  Quat rotation{1, 0, 0, 0};           // box; an upright box is cut along its turned footprint,
                                       // a tipped one as its bounding box

  void footprint(Vec3* bmin, Vec3* bmax) const;
};

// Polygon flags and areas of our navmeshes.
enum NavPolyFlags : uint16_t { NavFlagWalk = 1 };

class NavMesh {
 public:
  // Builds (or loads from the cache) a tiled navmesh. Returns null when nothing walkable came out
  // or the input is unusable; the report says why.
  static std::unique_ptr<NavMesh> build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                        const NavBuildOptions& options = {}, NavBuildReport* report = nullptr);
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  const NavBuildSettings& settings() const { return settings_; }
  dtNavMesh* detour() const { return mesh_; }
  dtNavMeshQuery* query() const { return query_; }
  int tileCount() const;
  int polygonCount() const;
  // Bumped whenever tiles are replaced (carving); agents and queries re-check their positions.
  uint64_t version() const { return version_; }

  // Nearest point on the navmesh within a box of the given half extents around p.
  bool nearest(const Vec3& p, const Vec3& halfExtents, Vec3* out, uint32_t* polyRef = nullptr) const;
  // Nearest point within maxDistance (a sphere test after a box search).
  bool samplePosition(const Vec3& p, float maxDistance, Vec3* out) const;
  // The corner points of the path from one point to another (both snapped onto the mesh). partial
  // says the path ends at the reachable point nearest to `to`. False when either end is off mesh.
  bool findPath(const Vec3& from, const Vec3& to, std::vector<Vec3>* corners, bool* partial = nullptr) const;
  // Walks a straight line over the mesh; false and the hit point when a wall is met first.
  bool raycast(const Vec3& from, const Vec3& to, Vec3* hit = nullptr) const;

  // Carving: rebuilds every tile that the changed areas touch, cutting out each carve in `carves`
  // that reaches the tile. Tiles left with no carve get their built state back.
  void updateCarving(std::span<const NavCarve> carves, std::span<const NavCarve> changed);
  int tilesRebuilt() const { return tilesRebuilt_; }

 private:
  NavMesh() = default;
  struct TileBlob;
  bool initMesh();
  bool addTileData(int tx, int ty, std::vector<uint8_t> data);
  std::vector<uint8_t> buildTile(int tx, int ty, std::span<const NavCarve> carves) const;
  void tilesTouching(const NavCarve& c, std::vector<int>* out) const;
  bool loadCache(const std::string& file, uint64_t key, NavBuildReport* r);
  bool writeCache(const std::string& file, uint64_t key, NavBuildReport* r) const;
  static void pruneCache(const std::filesystem::path& dir, const std::string& keep);

  NavBuildSettings settings_;
  NavGeometry geometry_;
  float bmin_[3] = {0, 0, 0};
  float bmax_[3] = {0, 0, 0};
  int tilesX_ = 0, tilesZ_ = 0;
  float tileWorld_ = 0;
  std::vector<std::vector<int>> tileTris_;  // triangles reaching each tile (with its border)
  std::vector<std::vector<uint8_t>> baseline_;  // each tile's data as built (empty: no polygons)
  std::vector<uint8_t> carved_;                 // tile currently holds carved data
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  uint64_t version_ = 1;
  int tilesRebuilt_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The crowd

using NavAgentId = uint64_t;     // 0: none
using NavObstacleId = uint64_t;  // 0: none

enum class NavAvoidance { None = 0, Low, Medium, Good, High };
enum class NavPathStatus { Complete, Partial, Invalid };

struct NavAgentParams {
  float radius = 0.5f;
  float height = 2.0f;
  float speed = 3.5f;          // metres per second
  float acceleration = 8.0f;   // metres per second squared
  float angularSpeed = 120.0f;  // degrees per second of the facing
  float stoppingDistance = 0.0f;
  bool autoBraking = true;     // slow down so as to stop at the stopping distance
  NavAvoidance avoidance = NavAvoidance::High;
};

struct NavObstacleDesc {
  NavCarve shape;          // position and size
  bool carve = false;      // cut the navmesh; else agents steer round it
  float carveMoveThreshold = 0.1f;    // a carving obstacle re-carves after moving this far...
  float carveTimeToStationary = 0.5f;  // ...and then standing still this long
  bool enabled = true;
};

class NavWorld {
 public:
  struct Config {
    int maxAgents = 256;          // agents and steering obstacles together
    float maxAgentRadius = 2.0f;  // sizes the crowd's neighbour grid and placement search
    float stepRate = 60.0f;       // crowd steps per second
    int maxStepsPerUpdate = 4;    // a long frame drops the time beyond this
  };
  NavWorld();
  explicit NavWorld(Config config);
  ~NavWorld();
  NavWorld(const NavWorld&) = delete;
  NavWorld& operator=(const NavWorld&) = delete;

  // A new navmesh (or none): the crowd is rebuilt on it, every enabled agent is placed again at its
  // position and its destination re-requested; carving obstacles are applied to the new mesh.
  void setMesh(std::unique_ptr<NavMesh> mesh);
  NavMesh* mesh() const { return mesh_.get(); }
  dtCrowd* crowd() const { return crowd_; }
  const Config& config() const { return config_; }

  // Agents. Every call on an id that is not (or no longer) valid does nothing and reads defaults.
  NavAgentId addAgent(const Vec3& position, const NavAgentParams& params = {}, bool enabled = true);
  void removeAgent(NavAgentId id);
  bool valid(NavAgentId id) const;
  int agentCount() const;

  void setParams(NavAgentId id, const NavAgentParams& params);
  NavAgentParams params(NavAgentId id) const;
  // A disabled agent leaves the crowd and forgets its path; enabling places it again where it is.
  void setEnabled(NavAgentId id, bool enabled);
  bool enabled(NavAgentId id) const;
  // False when the agent is disabled or the point is not near the navmesh. Otherwise the request
  // is kept and issued at the next crowd step (and retried there while the agent is not yet on the
  // navmesh).
  bool setDestination(NavAgentId id, const Vec3& target);
  Vec3 destination(NavAgentId id) const;
  void resetPath(NavAgentId id);
  // A stopped agent brakes and stands; its path is kept and it goes on when resumed.
  void setStopped(NavAgentId id, bool stopped);
  bool stopped(NavAgentId id) const;
  // Moves the agent to the navmesh point nearest to `position` (remove and re-add); the path is
  // dropped. False when no navmesh point is near.
  bool warp(NavAgentId id, const Vec3& position);
  // Like warp, but keeps and re-requests the destination: used when a script moved the object.
  bool teleport(NavAgentId id, const Vec3& position);

  Vec3 position(NavAgentId id) const;
  Vec3 velocity(NavAgentId id) const;
  float facingYaw(NavAgentId id) const;  // degrees about +Y, 0 facing +Z
  void setFacingYaw(NavAgentId id, float degrees);
  // Distance along the current path to its end; 0 without a path; infinity while it is unknown
  // (a path still being searched).
  float remainingDistance(NavAgentId id) const;
  bool hasPath(NavAgentId id) const;
  bool pathPending(NavAgentId id) const;
  NavPathStatus pathStatus(NavAgentId id) const;
  bool isOnNavMesh(NavAgentId id) const;
  // The corners of the agent's current path from its position to the path's end.
  std::vector<Vec3> pathCorners(NavAgentId id) const;

  // Obstacles.
  NavObstacleId addObstacle(const NavObstacleDesc& desc);
  void removeObstacle(NavObstacleId id);
  void setObstacle(NavObstacleId id, const NavObstacleDesc& desc);  // shape, mode and flag together
  void setObstacleEnabled(NavObstacleId id, bool enabled);
  void moveObstacle(NavObstacleId id, const Vec3& center, const Quat& rotation);
  bool obstacleEnabled(NavObstacleId id) const;
  int obstacleCount() const;

  // Advances the crowd by dt seconds of game time in whole fixed steps (the remainder waits for
  // the next call). Returns the number of steps taken.
  int update(float dt);
  // One crowd step of exactly dt: carving changes, move requests, dtCrowd::update, then our
  // agents' speeds, facings and distances.
  void step(float dt);
  uint64_t stepCount() const { return steps_; }

 private:
  struct Agent;
  struct Obstacle;
  Agent* agent(NavAgentId id);
  const Agent* agent(NavAgentId id) const;
  // The corners of an agent's straight path into pts (3 floats each, room for max); their count.
  int straightCorners(NavAgentId id, float* pts, int max) const;
  Obstacle* obstacle(NavObstacleId id);
  const Obstacle* obstacle(NavObstacleId id) const;
  void rebuildCrowd();
  bool place(Agent& a);
  void unplace(Agent& a);
  void issueRequests();
  void afterStep(float dt);
  void pinObstacles();
  void updateObstacles(float dt);
  void placeSteeringObstacle(Obstacle& o);
  void unplaceSteeringObstacle(Obstacle& o);
  void fillCrowdParams(const Agent& a, float maxSpeed, void* out) const;
  Vec3 queryExtents() const;

  Config config_;
  std::unique_ptr<NavMesh> mesh_;
  dtCrowd* crowd_ = nullptr;
  std::vector<Agent> agents_;
  std::vector<uint32_t> freeAgents_;
  std::vector<Obstacle> obstacles_;
  std::vector<uint32_t> freeObstacles_;
  std::vector<NavCarve> carveChanges_;
  double accumulator_ = 0;
  uint64_t steps_ = 0;
  uint64_t meshVersionSeen_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Scene components and the engine's navigation system
//
// The navmesh of the loaded scenes is built from every active, enabled NavMeshSurface and the
// static colliders such surfaces mark (and from any geometry source registered with
// Navigation::addGeometrySource) when a scene has loaded or unloaded, at the next navigation
// update. Its settings come from the scene file's "navigation" block, e.g. {"navigation":
// {"agentRadius": 0.5, "agentHeight": 2, "maxClimb": 0.4, "maxSlope": 45, "cellSize": 0.17,
// "cellHeight": 0.085, "tileSize": 64}}; the first loaded scene that has one decides. The build is cached under Navigation::cacheDirectory(), keyed by the
// loaded scene files' contents, the settings and the geometry itself.
//
// Each frame the engine calls Navigation::update(deltaTime) in its frame stage (after input, before
// the scripts' first-frame and frame calls): agents and obstacles read their fields and their
// objects' transforms, the crowd steps at its fixed rate, and agents write their positions and
// facings back to their transforms. A script that moves an agent's object itself (as the checkpoint
// walk does before enabling the agent) has the agent follow: the agent is put on the navmesh where
// the object now stands and keeps its destination.

template <>
struct EnumNames<NavAvoidance> {
  static constexpr std::array<const char*, 5> names{"None", "Low", "Medium", "Good", "High"};
};
template <>
struct EnumNames<NavPathStatus> {
  static constexpr std::array<const char*, 3> names{"Complete", "Partial", "Invalid"};
};

class Navigation;

// Static level geometry for the navmesh, walkable or a blocker only:
// - Box: a box given by centre and size in this object's frame;
// - Mesh: a triangle mesh with vertices in this object's frame;
// - Colliders: marks the static colliders (enabled, not triggers, not part of a rigid body) on this
//   object and below it; each collider's shape goes into the navmesh. The nearest such marker
//   above a collider decides whether it is walkable. Colliders no marker reaches are left out, so
//   a moving character's collider never ends up baked into the level.
// Transforms are read when the navmesh is built; moving the geometry later changes nothing until
// the next build.
class NavMeshSurface : public Behaviour {
  FL_OBJECT(NavMeshSurface, Behaviour)
 public:
  enum class Shape : uint8_t { Box, Mesh, Colliders };
  Shape shape = Shape::Box;
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};
  std::vector<Vec3> vertices;
  std::vector<int> indices;  // three per triangle, counter-clockwise seen from above for floors
  bool walkable = true;

  // Adds this surface in world space (a Colliders marker adds nothing itself).
  void addTo(NavGeometry& g) const;
  // Adds the marked static colliders of the engine's active objects in world space.
  static void addMarkedColliders(const Engine& engine, NavGeometry& g);
};
template <>
struct EnumNames<NavMeshSurface::Shape> {
  static constexpr std::array<const char*, 3> names{"Box", "Mesh", "Colliders"};
};

// An agent moving its object over the navmesh.
class NavMeshAgent : public Behaviour {
  FL_OBJECT(NavMeshAgent, Behaviour)
 public:
  ~NavMeshAgent() override;

  // Editor-set; a change takes effect at the next navigation update.
  float speed = 3.5f;
  float angularSpeed = 120.0f;  // degrees per second
  float acceleration = 8.0f;
  float stoppingDistance = 0.0f;
  bool autoBraking = true;
  float radius = 0.5f;
  float height = 2.0f;
  float baseOffset = 0.0f;  // the object's position is this far above the agent's foot
  NavAvoidance obstacleAvoidanceType = NavAvoidance::High;
  bool updatePosition = true;  // the agent moves its object
  bool updateRotation = true;  // the agent turns its object to face where it walks

  // False when the agent is disabled or the point is not near the navmesh; see NavWorld.
  bool setDestination(const Vec3& target);
  Vec3 destination() const;
  bool isStopped() const;
  void setIsStopped(bool stopped);
  void resetPath();
  // Puts the agent (and its object) on the navmesh point nearest to `position`; the path is
  // dropped. False when no navmesh point is near.
  bool warp(const Vec3& position);

  float remainingDistance() const;
  bool hasPath() const;
  bool pathPending() const;
  NavPathStatus pathStatus() const;
  Vec3 velocity() const;
  bool isOnNavMesh() const;
  std::vector<Vec3> pathCorners() const;
  NavAgentId id() const { return id_; }

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class Navigation;
  NavAgentParams params() const;
  Navigation* nav_ = nullptr;
  NavAgentId id_ = 0;
  bool stopped_ = false;  // kept while the agent is off, like the other fields
  bool wrote_ = false;    // written_ holds what the agent last put in the transform
  Vec3 written_{0, 0, 0};
  float writtenYaw_ = 0;
};

enum class NavObstacleShape : uint8_t { Capsule, Box };
template <>
struct EnumNames<NavObstacleShape> {
  static constexpr std::array<const char*, 2> names{"Capsule", "Box"};
};

// Something agents keep out of: a standing capsule (radius, height) or a box (size), centred at
// `center` in its object's frame. Carving cuts it out of the navmesh so paths go round it (once it
// stands still, when carveOnlyStationary); otherwise agents steer round it as they walk.
class NavMeshObstacle : public Behaviour {
  FL_OBJECT(NavMeshObstacle, Behaviour)
 public:
  ~NavMeshObstacle() override;

  NavObstacleShape shape = NavObstacleShape::Capsule;
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};
  float radius = 0.5f;
  float height = 2.0f;
  bool carving = false;
  bool carveOnlyStationary = true;
  float carvingMoveThreshold = 0.1f;
  float carvingTimeToStationary = 0.5f;

  NavObstacleId id() const { return id_; }

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class Navigation;
  NavObstacleDesc desc() const;
  Navigation* nav_ = nullptr;
  NavObstacleId id_ = 0;
};

class Navigation : public EngineSystem {
 public:
  explicit Navigation(Engine& engine);
  ~Navigation() override;

  // The running engine's navigation (null without an engine).
  static Navigation* current();

  // One frame of navigation for deltaTime seconds of game time (0 while the game is paused: the
  // agents stand). Builds the navmesh first when the loaded scenes changed. The engine calls this
  // from its frame stage; tests may call it directly.
  void update(float dt);

  // Builds the navmesh of the loaded scenes now.
  void rebuild();
  const NavBuildReport& lastBuild() const { return lastBuild_; }
  NavWorld& world();  // builds first when due
  NavMesh* mesh();

  // Nearest navmesh point within maxDistance; false when there is none.
  bool samplePosition(const Vec3& p, float maxDistance, Vec3* out);
  // The corners of the path between two points; false when either end is off the navmesh.
  bool calculatePath(const Vec3& from, const Vec3& to, std::vector<Vec3>* corners, bool* partial = nullptr);

  // Where builds are cached (default: "fireline-navcache" in the system's temporary directory);
  // empty turns the cache off.
  static void setCacheDirectory(std::string dir);
  static std::string cacheDirectory();

  // More static geometry for the navmesh (static colliders marked walkable, for instance), added
  // after the NavMeshSurfaces at every build. Registered once per process, by name.
  using GeometrySource = std::function<void(Engine&, NavGeometry&)>;
  static void addGeometrySource(const std::string& name, GeometrySource source);

  // EngineSystem
  void frameStage(float dt) override { update(dt); }
  void sceneLoaded(int handle) override;
  void sceneUnloading(int handle) override;

 private:
  friend class NavMeshAgent;
  friend class NavMeshObstacle;
  void attach(NavMeshAgent& a);
  void detach(NavMeshAgent& a);
  void attach(NavMeshObstacle& o);
  void detach(NavMeshObstacle& o);
  void readSettings(NavBuildSettings* s, std::string* contentKey) const;
  void syncBeforeStep();
  void syncAfterStep();

  Engine& engine_;
  NavWorld world_;
  NavBuildReport lastBuild_;
  bool dirty_ = false;
  bool shuttingDown_ = false;
  std::vector<NavMeshAgent*> agents_;
  std::vector<NavMeshObstacle*> obstacles_;
};

}  // namespace fl
