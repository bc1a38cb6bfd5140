// The crowd: our agents and obstacles over dtCrowd.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/navigation.h"

namespace fl {

namespace {

// Stands for "no cap" in brakeLimit, where std::min then leaves the speed alone, and for a
// distance that is not known yet in remainingDistance.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Corners per path query. The buffers live on the stack (256 * 3 floats), and a path with more
// corners is cut short there.
constexpr int kMaxStraight = 256;

// The crowd holds a request but has no finished path for it. This is also true during a replan, so
// callers look at targetReplan as well to tell a first search from a repeated one.
bool pendingState(unsigned char s) {
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

Vec3 v3(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

// One slot of agents_. It outlives its crowd member: position, destination and flags stay here
// while the agent is disabled, off the mesh or between two crowds.
struct NavWorld::Agent {
  // The upper half of the id. It starts at 1 and grows at each removal, so an id kept from an
  // earlier user of the slot no longer matches.
  uint32_t generation = 1;
  bool used = false;
  NavAgentParams params;
  bool enabled = true;
  bool stopped = false;
  Vec3 pos{0, 0, 0};
  Vec3 vel{0, 0, 0};
  float yaw = 0;
  // Index in the present crowd, -1 while not placed. It means nothing once that crowd is freed, so
  // setMesh clears it.
  int crowdIndex = -1;

  bool hasDestination = false;  // set and not reset since
  Vec3 dest{0, 0, 0};
  bool requestDue = false;      // not yet handed to the crowd
  bool requestFailed = false;   // no path to the destination could be made
  // Requests repeated after the crowd reported failure. A new destination starts the count again.
  int retries = 0;

  float brakeLimit = kInf;  // speed cap from the braking curve, set after each step
  float appliedSpeed = -1;  // maxSpeed the crowd has now

  // Placement failed for this mesh version at this position; not retried until either changes.
  uint64_t placeFailVersion = 0;
  Vec3 placeFailPos{0, 0, 0};

  // Step at which `remaining` was measured. UINT64_MAX marks it stale; both are mutable so that
  // the const remainingDistance can fill them.
  mutable uint64_t remainingStep = UINT64_MAX;
  mutable float remaining = 0;
};

// One slot of obstacles_. `desc` is what the caller wants; the other fields record what has been
// done to the mesh or the crowd so far, and updateObstacles brings the two together at each step.
struct NavWorld::Obstacle {
  uint32_t generation = 1;
  bool used = false;
  NavObstacleDesc desc;
  bool carvedActive = false;  // `carved` is cut into the mesh now
  // A copy of the shape as it was cut. When desc has since moved, this is what still finds the
  // tiles to restore.
  NavCarve carved;
  Vec3 lastSeen{0, 0, 0};
  float stillTime = 0;
  int crowdIndex = -1;  // steering obstacle: its pinned crowd member
  Vec3 pinnedAt{0, 0, 0};    // its point on the navmesh
  Vec3 placedFrom{0, 0, 0};  // the obstacle's centre when it was put there
  uint32_t pinnedRef = 0;
};

NavWorld::NavWorld() : NavWorld(Config{}) {}
// Out-of-range settings are replaced so that stepping works: update() divides by stepRate, and a
// rate of 1 or less, or NaN, becomes 60.
NavWorld::NavWorld(Config config) : config_(config) {
  config_.maxAgents = std::max(1, config_.maxAgents);
  config_.maxAgentRadius = std::max(0.1f, config_.maxAgentRadius);
  config_.stepRate = config_.stepRate > 1 ? config_.stepRate : 60.0f;
  config_.maxStepsPerUpdate = std::max(1, config_.maxStepsPerUpdate);
}

// The body runs before mesh_ is destroyed, so the crowd is freed while the navmesh it was set up
// on still exists.
NavWorld::~NavWorld() { dtFreeCrowd(crowd_); }

// Half extents of the box searched for a navmesh point. With radius 0.5 and height 2 it is 2 each
// way; with radius 0.8 the sides grow to 3.2.
Vec3 NavWorld::queryExtents() const {
  const float r = mesh_ ? mesh_->settings().agentRadius : 0.5f;
  const float h = mesh_ ? mesh_->settings().agentHeight : 2.0f;
  return {std::max(2.0f, r * 4), std::max(2.0f, h), std::max(2.0f, r * 4)};
}

// ---------------------------------------------------------------------------------------------
// Mesh and crowd

void NavWorld::setMesh(std::unique_ptr<NavMesh> mesh) {
  // No removeAgent calls are needed as the whole crowd goes. Clearing carvedActive makes
  // updateObstacles cut every enabled carving obstacle into the new mesh at the next step.
  for (auto& a : agents_) a.crowdIndex = -1;
  for (auto& o : obstacles_) {
    o.crowdIndex = -1;
    o.carvedActive = false;
  }
  // These changes were meant for tiles of the old mesh.
  carveChanges_.clear();
  // Must come before mesh_ is replaced: the crowd points into the old navmesh.
  dtFreeCrowd(crowd_);
  crowd_ = nullptr;
  mesh_ = std::move(mesh);
  rebuildCrowd();
}

// Expects crowd_ to be null, since it is overwritten without being freed. Without a mesh, or when
// init fails, crowd_ stays null, which update, step and place all check for.
void NavWorld::rebuildCrowd() {
  if (!mesh_) return;
  crowd_ = dtAllocCrowd();
  if (!crowd_ || !crowd_->init(config_.maxAgents, config_.maxAgentRadius, mesh_->detour())) {
    Log::error("Navigation: the crowd could not be created");
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    return;
  }
  // Avoidance qualities Low..High; None turns avoidance off in the agent's flags instead.
  static const unsigned char kDivs[4] = {5, 5, 7, 7}, kRings[4] = {2, 2, 2, 3}, kDepth[4] = {1, 2, 3, 3};
  // Slot i serves the avoidance level with enum value i + 1. Only the sampling pattern differs
  // between the levels; the weights are shared.
  for (int i = 0; i < 4; ++i) {
    dtObstacleAvoidanceParams p{};
    p.velBias = 0.4f;
    p.weightDesVel = 2.0f;
    p.weightCurVel = 0.75f;
    p.weightSide = 0.75f;
    p.weightToi = 2.5f;
    p.horizTime = 2.5f;
    p.gridSize = 33;
    p.adaptiveDivs = kDivs[i];
    p.adaptiveRings = kRings[i];
    p.adaptiveDepth = kDepth[i];
    crowd_->setObstacleAvoidanceParams(i, &p);
  }
  // Filter 0 is the one fillCrowdParams gives to every agent, so paths keep to polygons flagged
  // NavFlagWalk.
  dtQueryFilter* f = crowd_->getEditableFilter(0);
  f->setIncludeFlags(NavFlagWalk);
  f->setExcludeFlags(0);
  meshVersionSeen_ = mesh_->version();
  for (auto& a : agents_) {
    if (!a.used || !a.enabled) continue;
    // Mesh versions start at 1, so 0 matches none. Without this, a failure noted on the old mesh
    // could look current if the new one has the same version number.
    a.placeFailVersion = 0;
    place(a);
  }
}

// ---------------------------------------------------------------------------------------------
// Agents

NavWorld::Agent* NavWorld::agent(NavAgentId id) {
  // The low 32 bits hold the slot index plus one, so the first agent in slot 0 has id (1 << 32) |
  // 1. A low half of 0 wraps to a huge index and fails the bounds test.
  const uint64_t idx = (id & 0xffffffffu) - 1;
  if (id == 0 || idx >= agents_.size()) return nullptr;
  Agent& a = agents_[size_t(idx)];
  return a.used && a.generation == uint32_t(id >> 32) ? &a : nullptr;
}
const NavWorld::Agent* NavWorld::agent(NavAgentId id) const { return const_cast<NavWorld*>(this)->agent(id); }

// Returns a valid id even when placing fails; issueRequests tries again later. Growing agents_ can
// move its elements, so no Agent pointer or reference may be held across this call.
NavAgentId NavWorld::addAgent(const Vec3& position, const NavAgentParams& params, bool enabled) {
  uint32_t idx;
  if (!freeAgents_.empty()) {
    idx = freeAgents_.back();
    freeAgents_.pop_back();
  } else {
    idx = static_cast<uint32_t>(agents_.size());
    agents_.emplace_back();
  }
  Agent& a = agents_[idx];
  const uint32_t gen = a.generation;
  // A reused slot must not inherit the last agent's path or flags, but its generation has to carry
  // over or old ids would work again.
  a = Agent{};
  a.generation = gen;
  a.used = true;
  a.params = params;
  a.enabled = enabled;
  a.pos = position;
  if (enabled) place(a);
  return (uint64_t(gen) << 32) | (idx + 1);
}

void NavWorld::removeAgent(NavAgentId id) {
  Agent* a = agent(id);
  if (!a) return;
  unplace(*a);
  a->used = false;
  ++a->generation;
  freeAgents_.push_back(static_cast<uint32_t>(a - agents_.data()));
}

bool NavWorld::valid(NavAgentId id) const { return agent(id) != nullptr; }

int NavWorld::agentCount() const {
  return static_cast<int>(std::count_if(agents_.begin(), agents_.end(), [](const Agent& a) { return a.used; }));
}

// maxSpeed is passed apart from a.params because the crowd gets the speed after stopping and
// braking. `out` must point to a dtCrowdAgentParams; it is void* as the header doesn't declare
// that type.
void NavWorld::fillCrowdParams(const Agent& a, float maxSpeed, void* out) const {
  auto& p = *static_cast<dtCrowdAgentParams*>(out);
  p = dtCrowdAgentParams{};
  p.radius = std::max(0.01f, a.params.radius);
  p.height = std::max(0.01f, a.params.height);
  p.maxAcceleration = std::max(0.0f, a.params.acceleration);
  p.maxSpeed = std::max(0.0f, maxSpeed);
  // Both ranges grow with the radius: at 0.5 the agent looks 6 m around for neighbours and
  // obstacles, and 15 m along its path for shortcuts.
  p.collisionQueryRange = p.radius * 12.0f;
  p.pathOptimizationRange = p.radius * 30.0f;
  p.separationWeight = 0;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  if (a.params.avoidance != NavAvoidance::None) {
    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    // The enum counts None as 0, so High (4) selects slot 3 of the qualities set in rebuildCrowd.
    p.obstacleAvoidanceType = static_cast<unsigned char>(static_cast<int>(a.params.avoidance) - 1);
  }
  p.queryFilterType = 0;
}

// The crowd's speed for an agent: nothing while stopped, else the braking curve's cap.
static float effectiveSpeed(const NavAgentParams& p, bool stopped, float brakeLimit) {
  // With speed 3.5 and a brake limit of 2 the crowd gets 2. A speed of 0 lets a stopped agent slow
  // down while its corridor stays in place.
  return stopped ? 0.0f : std::min(std::max(0.0f, p.speed), brakeLimit);
}

// Puts the agent into the crowd at the navmesh point nearest to a.pos. True when it is there
// afterwards, including when it already was; on failure the mesh version and position are noted.
bool NavWorld::place(Agent& a) {
  if (!crowd_ || !mesh_ || a.crowdIndex >= 0) return a.crowdIndex >= 0;
  Vec3 at;
  if (!mesh_->nearest(a.pos, queryExtents(), &at)) {
    if (a.placeFailVersion != mesh_->version() || a.placeFailPos != a.pos)
      Log::warning("Navigation: an agent is not close enough to the navmesh to be placed");
    a.placeFailVersion = mesh_->version();
    a.placeFailPos = a.pos;
    return false;
  }
  dtCrowdAgentParams p;
  a.brakeLimit = kInf;
  a.appliedSpeed = effectiveSpeed(a.params, a.stopped, a.brakeLimit);
  fillCrowdParams(a, a.appliedSpeed, &p);
  const float pos[3] = {at.x, at.y, at.z};
  const int idx = crowd_->addAgent(pos, &p);
  if (idx < 0) {
    Log::error("Navigation: the crowd is full; an agent was left off the navmesh");
    a.placeFailVersion = mesh_->version();
    a.placeFailPos = a.pos;
    return false;
  }
  a.crowdIndex = idx;
  // The position is snapped, so callers read the navmesh point rather than the one they passed in.
  a.pos = at;
  a.vel = Vec3(0);
  // A new crowd member has no target, so a kept destination is asked for again. One already found
  // unreachable is not.
  a.requestDue = a.hasDestination && !a.requestFailed;
  a.remainingStep = UINT64_MAX;
  return true;
}

// Leaves the destination alone, which is what lets teleport keep it; callers that drop the path
// clear it themselves.
void NavWorld::unplace(Agent& a) {
  if (a.crowdIndex >= 0 && crowd_) crowd_->removeAgent(a.crowdIndex);
  a.crowdIndex = -1;
  a.vel = Vec3(0);
  a.remainingStep = UINT64_MAX;
}

void NavWorld::setParams(NavAgentId id, const NavAgentParams& params) {
  Agent* a = agent(id);
  if (!a) return;
  a->params = params;
  if (a->crowdIndex >= 0) {
    dtCrowdAgentParams p;
    // The current brake limit is kept, so changing parameters near the goal doesn't let the agent
    // speed up again.
    a->appliedSpeed = effectiveSpeed(a->params, a->stopped, a->brakeLimit);
    fillCrowdParams(*a, a->appliedSpeed, &p);
    crowd_->updateAgentParameters(a->crowdIndex, &p);
  }
}

NavAgentParams NavWorld::params(NavAgentId id) const {
  const Agent* a = agent(id);
  return a ? a->params : NavAgentParams{};
}

void NavWorld::setEnabled(NavAgentId id, bool enabled) {
  Agent* a = agent(id);
  if (!a || a->enabled == enabled) return;
  a->enabled = enabled;
  if (enabled) {
    a->placeFailVersion = 0;
    place(*a);
  } else {
    unplace(*a);
    a->hasDestination = false;
    a->requestDue = false;
    a->requestFailed = false;
  }
}

bool NavWorld::enabled(NavAgentId id) const {
  const Agent* a = agent(id);
  return a && a->enabled;
}

bool NavWorld::setDestination(NavAgentId id, const Vec3& target) {
  Agent* a = agent(id);
  if (!a || !a->enabled) return false;
  // One NaN or infinite component makes the sum non-finite, so a single test covers all three.
  if (!std::isfinite(target.x + target.y + target.z)) return false;
  // Scripts often set the same destination every frame; that must not restart the search.
  if (a->hasDestination && !a->requestFailed && glm::distance(a->dest, target) < 1e-3f) return true;
  // With no mesh yet the target is accepted unchecked; issueRequests looks it up once there is
  // one.
  if (mesh_ && !mesh_->nearest(target, queryExtents(), nullptr)) return false;
  a->hasDestination = true;
  a->dest = target;
  a->requestDue = true;
  a->requestFailed = false;
  a->retries = 0;
  a->remainingStep = UINT64_MAX;
  return true;
}

Vec3 NavWorld::destination(NavAgentId id) const {
  const Agent* a = agent(id);
  return a && a->hasDestination ? a->dest : (a ? a->pos : Vec3(0));
}

void NavWorld::resetPath(NavAgentId id) {
  Agent* a = agent(id);
  if (!a) return;
  a->hasDestination = false;
  a->requestDue = false;
  a->requestFailed = false;
  a->brakeLimit = kInf;
  a->remainingStep = UINT64_MAX;
  if (a->crowdIndex >= 0) crowd_->resetMoveTarget(a->crowdIndex);
}

void NavWorld::setStopped(NavAgentId id, bool stopped) {
  Agent* a = agent(id);
  if (!a || a->stopped == stopped) return;
  a->stopped = stopped;
  // Passes the same parameters again so that the crowd receives the new effective speed.
  setParams(id, a->params);
}

bool NavWorld::stopped(NavAgentId id) const {
  const Agent* a = agent(id);
  return a && a->stopped;
}

bool NavWorld::warp(NavAgentId id, const Vec3& position) {
  Agent* a = agent(id);
  if (!a) return false;
  unplace(*a);
  // Cleared before place(), which would otherwise request the old destination again.
  a->hasDestination = false;
  a->requestDue = false;
  a->requestFailed = false;
  a->pos = position;
  if (!a->enabled) return false;
  a->placeFailVersion = 0;
  if (!place(*a)) return false;
  if (a->crowdIndex >= 0) crowd_->resetMoveTarget(a->crowdIndex);
  return true;
}

bool NavWorld::teleport(NavAgentId id, const Vec3& position) {
  Agent* a = agent(id);
  if (!a) return false;
  unplace(*a);
  a->pos = position;
  if (!a->enabled) return false;
  a->placeFailVersion = 0;
  return place(*a);  // re-requests the destination it had
}

Vec3 NavWorld::position(NavAgentId id) const {
  const Agent* a = agent(id);
  return a ? a->pos : Vec3(0);
}

Vec3 NavWorld::velocity(NavAgentId id) const {
  const Agent* a = agent(id);
  return a ? a->vel : Vec3(0);
}

float NavWorld::facingYaw(NavAgentId id) const {
  const Agent* a = agent(id);
  return a ? a->yaw : 0.0f;
}

void NavWorld::setFacingYaw(NavAgentId id, float degrees) {
  if (Agent* a = agent(id)) a->yaw = degrees;
}

// Being in the crowd is not enough: a member whose polygon is gone stays in it with an invalid
// state.
bool NavWorld::isOnNavMesh(NavAgentId id) const {
  const Agent* a = agent(id);
  if (!a || a->crowdIndex < 0 || !crowd_) return false;
  return crowd_->getAgent(a->crowdIndex)->state != DT_CROWDAGENT_STATE_INVALID;
}

bool NavWorld::pathPending(NavAgentId id) const {
  const Agent* a = agent(id);
  if (!a || !a->hasDestination || a->requestFailed) return false;
  // Counts as pending even before the agent is placed, since the request is still waiting to be
  // issued.
  if (a->requestDue) return true;
  if (a->crowdIndex < 0) return false;
  const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex);
  return pendingState(ag->targetState) && !ag->targetReplan;
}

bool NavWorld::hasPath(NavAgentId id) const {
  const Agent* a = agent(id);
  if (!a || !a->hasDestination || a->requestDue || a->crowdIndex < 0) return false;
  const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex);
  // A replan keeps following the old corridor, so the agent still has a path meanwhile.
  return ag->targetState == DT_CROWDAGENT_TARGET_VALID || (pendingState(ag->targetState) && ag->targetReplan);
}

NavPathStatus NavWorld::pathStatus(NavAgentId id) const {
  const Agent* a = agent(id);
  if (!a) return NavPathStatus::Invalid;
  if (a->requestFailed) return NavPathStatus::Invalid;
  if (!a->hasDestination || a->requestDue || a->crowdIndex < 0) return NavPathStatus::Complete;
  const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex);
  if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) return NavPathStatus::Invalid;
  // The corridor ends on another polygon than the target's, so the search stopped at the nearest
  // place it could reach.
  if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getLastPoly() != ag->targetRef)
    return NavPathStatus::Partial;
  return NavPathStatus::Complete;
}

// Returns 0 without a path, which also guards the crowd_ and mesh_ uses below.
int NavWorld::straightCorners(NavAgentId id, float* pts, int max) const {
  if (!hasPath(id)) return 0;
  const Agent* a = agent(id);
  const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex);
  int n = 0;
  // Aims at the corridor's end, not at a->dest: on a partial path the two differ.
  mesh_->query()->findStraightPath(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(),
                                   ag->corridor.getPathCount(), pts, nullptr, nullptr, &n, max);
  return n;
}

std::vector<Vec3> NavWorld::pathCorners(NavAgentId id) const {
  float pts[kMaxStraight * 3];
  const int n = straightCorners(id, pts, kMaxStraight);
  std::vector<Vec3> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(v3(&pts[3 * i]));
  return out;
}

// Walked once a crowd step at most and on the stack, so asking every frame allocates nothing.
float NavWorld::remainingDistance(NavAgentId id) const {
  const Agent* a = agent(id);
  if (!a || !a->hasDestination || a->requestFailed) return 0.0f;
  if (pathPending(id) || a->crowdIndex < 0) return kInf;
  if (!hasPath(id)) return 0.0f;
  // steps_ changes only at the end of step(), so calls between two steps share one walk along the
  // path. Whatever alters the path in between must set remainingStep to UINT64_MAX.
  if (a->remainingStep == steps_) return a->remaining;
  float pts[kMaxStraight * 3];
  const int n = straightCorners(id, pts, kMaxStraight);
  float d = 0;
  Vec3 at = a->pos;
  for (int i = 0; i < n; ++i) {
    const Vec3 c = v3(&pts[3 * i]);
    d += glm::distance(at, c);
    at = c;
  }
  const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex);
  // Adds 0 when the last corner is already the target; otherwise the rest is taken as a straight
  // line.
  d += glm::distance(at, v3(ag->corridor.getTarget()));  // when the corner list was cut short
  a->remaining = d;
  a->remainingStep = steps_;
  return d;
}

// ---------------------------------------------------------------------------------------------
// Obstacles

NavWorld::Obstacle* NavWorld::obstacle(NavObstacleId id) {
  const uint64_t idx = (id & 0xffffffffu) - 1;
  if (id == 0 || idx >= obstacles_.size()) return nullptr;
  Obstacle& o = obstacles_[size_t(idx)];
  return o.used && o.generation == uint32_t(id >> 32) ? &o : nullptr;
}
const NavWorld::Obstacle* NavWorld::obstacle(NavObstacleId id) const {
  return const_cast<NavWorld*>(this)->obstacle(id);
}

// Only records the obstacle. Mesh and crowd change at the next updateObstacles.
NavObstacleId NavWorld::addObstacle(const NavObstacleDesc& desc) {
  uint32_t idx;
  if (!freeObstacles_.empty()) {
    idx = freeObstacles_.back();
    freeObstacles_.pop_back();
  } else {
    idx = static_cast<uint32_t>(obstacles_.size());
    obstacles_.emplace_back();
  }
  Obstacle& o = obstacles_[idx];
  const uint32_t gen = o.generation;
  o = Obstacle{};
  o.generation = gen;
  o.used = true;
  o.desc = desc;
  o.lastSeen = desc.shape.center;
  return (uint64_t(gen) << 32) | (idx + 1);
}

void NavWorld::removeObstacle(NavObstacleId id) {
  Obstacle* o = obstacle(id);
  if (!o) return;
  // The old cut must be queued before the slot is released, or its tiles would keep the hole.
  if (o->carvedActive) carveChanges_.push_back(o->carved);
  unplaceSteeringObstacle(*o);
  o->used = false;
  o->carvedActive = false;
  ++o->generation;
  freeObstacles_.push_back(static_cast<uint32_t>(o - obstacles_.data()));
}

void NavWorld::setObstacle(NavObstacleId id, const NavObstacleDesc& desc) {
  Obstacle* o = obstacle(id);
  if (!o) return;
  const bool modeChanged = o->desc.carve != desc.carve;
  const bool sizeChanged = o->desc.shape.shape != desc.shape.shape || o->desc.shape.radius != desc.shape.radius ||
                           o->desc.shape.height != desc.shape.height ||
                           o->desc.shape.halfExtents != desc.shape.halfExtents;
  o->desc = desc;
  if ((modeChanged || sizeChanged) && o->carvedActive) {
    // A new size or mode takes effect at the next step; the old cut is removed first.
    carveChanges_.push_back(o->carved);
    o->carvedActive = false;
  }
  // The crowd member's radius and height are fixed when it is added, so a new size needs a new
  // member, made at the next step.
  if (modeChanged || sizeChanged) unplaceSteeringObstacle(*o);
}

void NavWorld::setObstacleEnabled(NavObstacleId id, bool enabled) {
  if (Obstacle* o = obstacle(id)) o->desc.enabled = enabled;
}

void NavWorld::moveObstacle(NavObstacleId id, const Vec3& center, const Quat& rotation) {
  if (Obstacle* o = obstacle(id)) {
    o->desc.shape.center = center;
    o->desc.shape.rotation = rotation;
  }
}

bool NavWorld::obstacleEnabled(NavObstacleId id) const {
  const Obstacle* o = obstacle(id);
  return o && o->desc.enabled;
}

int NavWorld::obstacleCount() const {
  return static_cast<int>(std::count_if(obstacles_.begin(), obstacles_.end(), [](const Obstacle& o) { return o.used; }));
}

void NavWorld::placeSteeringObstacle(Obstacle& o) {
  if (!crowd_) return;
  // Compared with the centre it was placed from, not with pinnedAt: the snapped point can lie away
  // from the centre even when nothing moved.
  if (o.crowdIndex >= 0 && glm::distance(o.placedFrom, o.desc.shape.center) <= 1e-4f) return;
  Vec3 lo, hi;
  o.desc.shape.footprint(&lo, &hi);
  // Agents steer round a circle, so a box takes half the diagonal of its footprint: 2 by 2 metres
  // gives about 1.41.
  const float radius = o.desc.shape.shape == NavCarve::Shape::Cylinder
                           ? o.desc.shape.radius
                           : 0.5f * glm::length(Vec3(hi.x - lo.x, 0, hi.z - lo.z));
  const Vec3 ext(std::max(0.5f, radius), std::max(1.0f, (hi.y - lo.y) * 0.5f + 1.0f), std::max(0.5f, radius));
  Vec3 at;
  uint32_t ref = 0;
  if (!mesh_->nearest(o.desc.shape.center, ext, &at, &ref)) {
    unplaceSteeringObstacle(o);  // moved off the navmesh
    return;
  }
  o.pinnedAt = at;
  o.placedFrom = o.desc.shape.center;
  o.pinnedRef = ref;
  if (o.crowdIndex >= 0) return;  // moved: afterStep pins it at the new point
  // Top speed and acceleration stay 0, so the member doesn't walk by itself.
  dtCrowdAgentParams p{};
  p.radius = std::max(0.05f, radius);
  p.height = std::max(0.1f, hi.y - lo.y);
  p.collisionQueryRange = p.radius * 2;
  p.pathOptimizationRange = p.radius * 2;
  p.updateFlags = 0;
  const float pos[3] = {at.x, at.y, at.z};
  const int idx = crowd_->addAgent(pos, &p);
  if (idx < 0) {
    Log::error("Navigation: the crowd is full; an obstacle was left out");
    return;
  }
  o.crowdIndex = idx;
}

void NavWorld::unplaceSteeringObstacle(Obstacle& o) {
  if (o.crowdIndex >= 0 && crowd_) crowd_->removeAgent(o.crowdIndex);
  o.crowdIndex = -1;
}

void NavWorld::updateObstacles(float dt) {
  for (auto& o : obstacles_) {
    if (!o.used) continue;
    const NavObstacleDesc& d = o.desc;
    // Any change of the centre restarts the clock. At 60 steps a second, the default 0.5 s is
    // about 30 steps at rest.
    if (d.shape.center != o.lastSeen) {
      o.lastSeen = d.shape.center;
      o.stillTime = 0;
    } else {
      o.stillTime += dt;
    }
    const bool wantCarve = d.enabled && d.carve && mesh_;
    if (wantCarve) {
      if (!o.carvedActive) {
        // The first cut is made at once; the move threshold and waiting time apply only to later
        // ones.
        o.carved = d.shape;
        o.carvedActive = true;
        carveChanges_.push_back(o.carved);
      } else {
        // abs() because q and -q are the same rotation. The dot product is the cosine of half the
        // angle, so 0.9999 lets about 1.6 degrees of turn pass.
        const bool moved = glm::distance(d.shape.center, o.carved.center) > d.carveMoveThreshold ||
                           std::abs(glm::dot(d.shape.rotation, o.carved.rotation)) < 0.9999f;
        if (moved && o.stillTime >= d.carveTimeToStationary) {
          // Both places are queued: the old one to be restored, the new one to be cut.
          carveChanges_.push_back(o.carved);
          o.carved = d.shape;
          carveChanges_.push_back(o.carved);
        }
      }
    } else if (o.carvedActive) {
      carveChanges_.push_back(o.carved);
      o.carvedActive = false;
    }

    const bool wantSteer = d.enabled && !d.carve && crowd_;
    if (!wantSteer) {
      unplaceSteeringObstacle(o);
    } else {
      placeSteeringObstacle(o);
    }
  }
  // Gathered after the loop so it holds every obstacle's final state. Unmoved carves are needed
  // too, as a rebuilt tile loses any cut not listed.
  if (!carveChanges_.empty() && mesh_) {
    std::vector<NavCarve> active;
    for (const auto& o : obstacles_)
      if (o.used && o.carvedActive) active.push_back(o.carved);
    mesh_->updateCarving(active, carveChanges_);
  }
  carveChanges_.clear();
}

// ---------------------------------------------------------------------------------------------
// Stepping

int NavWorld::update(float dt) {
  // Written as !(dt > 0) so that NaN is turned away along with zero and negative times.
  if (!(dt > 0) || !std::isfinite(dt) || !crowd_) return 0;
  const double stepDt = 1.0 / config_.stepRate;
  accumulator_ += dt;
  int n = 0;
  // A hair of tolerance so a frame of exactly one step (as a float) is not carried over.
  while (accumulator_ >= stepDt - 1e-7 && n < config_.maxStepsPerUpdate) {
    step(static_cast<float>(stepDt));
    accumulator_ -= stepDt;
    ++n;
  }
  // Drops whole steps beyond the limit but keeps the fraction: a frame worth 7.2 steps runs 4 and
  // carries over 0.2 of a step.
  if (accumulator_ >= stepDt) accumulator_ = std::fmod(accumulator_, stepDt);
  // The tolerance above can leave a tiny negative rest.
  if (accumulator_ < 0) accumulator_ = 0;
  return n;
}

// Needs a mesh and a crowd; step() makes sure of that. Agents left out of the crowd get another
// try at placement first.
void NavWorld::issueRequests() {
  const Vec3 ext = queryExtents();
  for (auto& a : agents_) {
    if (!a.used || !a.enabled) continue;
    if (a.crowdIndex < 0) {
      if (a.placeFailVersion == mesh_->version() && a.placeFailPos == a.pos) continue;
      if (!place(a)) continue;
    }
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex);
    if (ag->state == DT_CROWDAGENT_STATE_INVALID) continue;  // off the mesh: keep the request
    if (a.hasDestination && !a.requestDue && ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
      // The crowd gave up on the search (a full queue or a path that did not join up): ask again a
      // few times before telling the script there is no path.
      if (a.retries < 3) {
        ++a.retries;
        // Taken up further down in this same pass. After three repeats, the next failure sets
        // requestFailed.
        a.requestDue = true;
      } else {
        a.requestFailed = true;
      }
    }
    if (!a.requestDue) continue;
    Vec3 at;
    uint32_t ref = 0;
    // Can happen to a destination accepted before the mesh existed, or one whose surroundings have
    // been carved away since.
    if (!mesh_->nearest(a.dest, ext, &at, &ref)) {
      a.requestDue = false;
      a.requestFailed = true;
      continue;
    }
    const float p[3] = {at.x, at.y, at.z};
    // When the crowd refuses the request, requestDue stays set and the next step asks again.
    if (crowd_->requestMoveTarget(a.crowdIndex, ref, p)) {
      a.requestDue = false;
      a.brakeLimit = kInf;
    }
  }
}

// Runs on both sides of the crowd update: before it, so agents see a moved obstacle at its new
// point; after it, to undo any push.
void NavWorld::pinObstacles() {
  for (auto& o : obstacles_) {
    if (!o.used || o.crowdIndex < 0) continue;
    // Pinned: the crowd's collision pass may have pushed it; it goes back and stays still.
    dtCrowdAgent* ag = crowd_->getEditableAgent(o.crowdIndex);
    const float at[3] = {o.pinnedAt.x, o.pinnedAt.y, o.pinnedAt.z};
    dtVcopy(ag->npos, at);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    // The corridor has to move with npos, or the crowd would go on from the polygon it was on
    // before.
    ag->corridor.reset(o.pinnedRef, at);
  }
}

void NavWorld::afterStep(float dt) {
  for (auto& a : agents_) {
    if (!a.used || a.crowdIndex < 0) continue;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex);
    a.pos = v3(ag->npos);
    a.vel = v3(ag->vel);
    const float planar = ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2];
    // A squared speed, so this is 0.01 m/s. Below that the direction is mostly noise and the agent
    // keeps its facing.
    if (planar > 1e-4f) {
      // x comes before z, so walking along +Z gives 0 degrees and along +X gives 90. At 120
      // degrees per second and 60 steps, the facing turns at most 2 degrees a step.
      const float target = glm::degrees(std::atan2(ag->vel[0], ag->vel[2]));
      a.yaw = moveTowardsAngle(a.yaw, target, std::max(0.0f, a.params.angularSpeed) * dt);
    }

    // Braking: once the end of the path is among the corners its distance is known, and the speed
    // is capped so the agent comes to rest at its stopping distance.
    float limit = kInf;
    if (a.hasDestination && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
      const int n = ag->ncorners;
      // The crowd keeps just the next few corners. If the last one isn't the path's end, their
      // summed length falls short and would brake the agent too early. No corners at all counts as
      // having arrived.
      const bool endVisible = n == 0 || (ag->cornerFlags[n - 1] & DT_STRAIGHTPATH_END);
      if (endVisible) {
        float d = 0;
        const float* at = ag->npos;
        for (int i = 0; i < n; ++i) {
          d += dtVdist(at, &ag->cornerVerts[3 * i]);
          at = &ag->cornerVerts[3 * i];
        }
        const float excess = d - std::max(0.0f, a.params.stoppingDistance);
        if (excess <= 0) {
          // Inside the stopping distance the agent halts even with autoBraking off.
          limit = 0;
        } else if (a.params.autoBraking) {
          // The speed that braking at a can bring to rest over a distance s is sqrt(2as). With a =
          // 8, 0.25 m left allows 2 m/s, and a walk at 3.5 m/s starts to slow about 0.77 m out.
          limit = std::sqrt(2.0f * std::max(0.01f, a.params.acceleration) * excess);
        }
      }
    }
    a.brakeLimit = limit;
    const float speed = effectiveSpeed(a.params, a.stopped, a.brakeLimit);
    // The crowd is told only when the value changed. The new cap governs the following step, as
    // this one has already been taken.
    if (speed != a.appliedSpeed) {
      dtCrowdAgentParams p = ag->params;
      p.maxSpeed = speed;
      crowd_->updateAgentParameters(a.crowdIndex, &p);
      a.appliedSpeed = speed;
    }
  }
}

// The order matters: carving comes first so that requests are made on the changed mesh, and
// afterStep reads what the crowd update produced.
void NavWorld::step(float dt) {
  if (!crowd_ || !(dt > 0)) return;
  updateObstacles(dt);
  pinObstacles();
  issueRequests();
  crowd_->update(dt, nullptr);
  pinObstacles();
  afterStep(dt);
  // Counted last, which makes the distances cached before this step stale.
  ++steps_;
}

}  // namespace fl
