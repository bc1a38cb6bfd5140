// A campaign frame with 50 fighting soldiers against the library work it asks for, done raw.
//
// Ours: one whole frame of the engine (the soldiers' minds, their agents, the transforms synced
// into the physics world, the physics step, the crowd step) on a yard with walls, the player in
// the middle and 50 copies of the campaign soldier's template around him: a third hold their
// ground, a third run to cover, a third close in, and all of them look and shoot; the player walks
// to and fro, so the ones that lose sight of him move again.
// Raw: the same frame's casts (each soldier's sight lines and shots of that frame, from the same
// points, with the same masks) through a raw Bullet collision world that holds the same level,
// player and soldier shapes, moved to where the soldiers stand, with its collision detection run
// once as a step would; and a raw dtCrowd::update of a crowd that mirrors the soldiers' agents
// (same parameters, same positions, the same move targets when they change) on the same navmesh.
// The two run interleaved frame by frame, so both see the same fight.
//
// Also counted: heap allocations in steady frames (the global operator new is counted while our
// frames run), which must be 0. The sound track that the run records for its tests is drained
// between frames, outside the count, as its reader would.
// Last lines: `mission_frame_vs_libs ratio=X` (ours / raw, medians; target <= 1.5) and
// `mission_frame_allocations value=N`.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <btBulletCollisionCommon.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench_util.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/player_controller.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene.h"

#include "alloc_count.h"

namespace {

using fl::Json;
using fl::Vec3;

constexpr int kSoldiers = 50;
constexpr int kWalls = 40;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kHalf = 60;

Json object(const std::string& name, Json components, Json children = Json::array()) {
  return Json{{"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
}

struct WallSpec {
  Vec3 centre, size;
};

std::vector<WallSpec> walls() {
  std::vector<WallSpec> w;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-50, 50), len(2, 6);
  while (static_cast<int>(w.size()) < kWalls) {
    Vec3 c(pos(rng), 0, pos(rng));
    if (glm::length(c) < 8) continue;  // the player's clearing
    const bool alongX = rng() % 2 == 0;
    const float h = (rng() % 3 == 0) ? 1.1f : 2.5f;
    Vec3 s = alongX ? Vec3(len(rng), h, 0.6f) : Vec3(0.6f, h, len(rng));
    c.y = h / 2;
    w.push_back({c, s});
  }
  return w;
}

Json yard() {
  Json level = object("Level", Json::array({Json{{"type", "NavMeshSurface"}, {"shape", "Colliders"}}}));
  Json ground = object("Ground", Json::array({Json{{"type", "BoxCollider"}, {"size", {2 * kHalf, 1, 2 * kHalf}}}}));
  ground["position"] = {0, -0.5, 0};
  level["children"].push_back(ground);
  int i = 0;
  for (const WallSpec& w : walls()) {
    Json o = object("Wall" + std::to_string(i++),
                    Json::array({Json{{"type", "BoxCollider"}, {"size", {w.size.x, w.size.y, w.size.z}}}}));
    o["position"] = {w.centre.x, w.centre.y, w.centre.z};
    level["children"].push_back(o);
  }
  Json player = object("Player", Json::array({Json{{"type", "Rigidbody"}, {"freezeRotation", true}},
                                               Json{{"type", "CapsuleCollider"}},
                                               Json{{"type", "MovementController"}},
                                               Json{{"type", "InputState"}},
                                               Json{{"type", "PlayerController"}, {"hitPoints", 1e9},
                                                    {"maximumHitPoints", 1e9}}}));
  player["layer"] = fl::Layers::Player;
  Json camera = object("Main Camera", Json::array({Json{{"type", "Camera"}},
                                                   Json{{"type", "CameraController"}, {"playerObj", "Player"}}}));
  camera["tag"] = "MainCamera";
  Json objects = Json::array({level, player, camera});
  for (int s = 0; s < kSoldiers; ++s) {
    const float a = 6.2831853f * s / kSoldiers;
    const float r = 24.0f + 22.0f * ((s * 7) % 10) / 10.0f;
    const Vec3 at(r * std::sin(a), 0, r * std::cos(a));
    Json copy{{"template", "CampaignSoldier"}, {"name", "Soldier" + std::to_string(s)}};
    copy["position"] = {at.x, 0, at.z};
    copy["rotation"] = {0, a * 57.29578f + 180, 0};
    Json orders{{"type", "NpcOrders"}};
    if (s % 3 == 0) orders["holdPosition"] = true;
    if (s % 3 == 1) {
      const Vec3 cover = at * 0.8f + Vec3(2, 0, 0);
      Json c = object("Cover" + std::to_string(s), Json::array());
      c["position"] = {cover.x, 0, cover.z};
      objects.push_back(c);
      orders["takeCover"] = true;
      orders["coverPoints"] = Json::array({"Cover" + std::to_string(s)});
    }
    copy["children"] = Json::array({object("Orders", Json::array({orders}))});
    objects.push_back(copy);
  }
  return Json{{"objects", objects},
              {"navigation", {{"agentRadius", 0.4}, {"agentHeight", 1.8}, {"cellSize", 0.2}, {"cellHeight", 0.1}}}};
}

btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

btCollisionShape* shapeOf(const fl::ShapeDesc& s) {
  switch (s.type) {
    case fl::ShapeType::Box: return new btBoxShape(btVector3(s.size.x, s.size.y, s.size.z) * 0.5f);
    case fl::ShapeType::Sphere: return new btSphereShape(s.radius);
    case fl::ShapeType::Capsule: return new btCapsuleShape(s.radius, std::max(0.0f, s.height - 2 * s.radius));
    case fl::ShapeType::Mesh: break;
  }
  return new btSphereShape(0.1f);
}

// The raw side: a plain Bullet collision world and a raw crowd, fed from our scene.
struct Raw {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btCollisionObject*> soldierObjects;
  dtCrowd* crowd = nullptr;
  std::vector<int> crowdIds;
  std::vector<Vec3> targets;

  ~Raw() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
    if (crowd) dtFreeCrowd(crowd);
  }

  btCollisionObject* add(btCollisionShape* shape, const Vec3& at, const fl::Quat& rot, int layer) {
    shapes.emplace_back(shape);
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    o->setWorldTransform(btTransform(btQuaternion(rot.x, rot.y, rot.z, rot.w), bt(at)));
    world.addCollisionObject(o.get(), static_cast<int>(1u << layer), -1);
    objects.push_back(std::move(o));
    return objects.back().get();
  }

  void build(fl::Engine& e, const std::vector<fl::NpcAi*>& ais) {
    // The level and the player, each collider its own object.
    for (fl::Collider* c : e.findObjectsOfType<fl::Collider>()) {
      fl::SceneObject& o = c->gameObject();
      if (o.getComponentInParent<fl::NpcAi>()) continue;
      const fl::Transform& t = o.transform();
      fl::ShapeDesc s = fl::scaledShape(c->shapeDesc(), t.lossyScale());
      add(shapeOf(s), t.position() + t.rotation() * s.center, t.rotation(), o.layer());
    }
    // Each soldier: one compound of its parts, as our world builds it.
    for (fl::NpcAi* ai : ais) {
      auto* compound = new btCompoundShape();
      const fl::Transform& root = ai->transform();
      for (fl::Collider* c : ai->gameObject().getComponentsInChildren<fl::Collider>()) {
        const fl::Transform& t = c->transform();
        fl::ShapeDesc s = fl::scaledShape(c->shapeDesc(), t.lossyScale());
        shapes.emplace_back(shapeOf(s));
        const Vec3 local = glm::inverse(root.rotation()) * (t.position() - root.position()) + s.center;
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), bt(local)), shapes.back().get());
      }
      soldierObjects.push_back(add(compound, root.position(), root.rotation(), fl::Layers::BodyPart));
    }
    // The crowd: the same navmesh, parameters and avoidance settings as ours.
    fl::NavWorld& nav = fl::Navigation::current()->world();
    crowd = dtAllocCrowd();
    if (!crowd->init(nav.config().maxAgents, nav.config().maxAgentRadius, nav.mesh()->detour())) std::abort();
    for (int i = 0; i < 4; ++i) crowd->setObstacleAvoidanceParams(i, nav.crowd()->getObstacleAvoidanceParams(i));
    crowd->getEditableFilter(0)->setIncludeFlags(fl::NavFlagWalk);
    for (fl::NpcAi* ai : ais) {
      fl::NavMeshAgent* a = ai->agent.get();
      const dtCrowdAgent* mine = nullptr;
      for (int i = 0; i < nav.crowd()->getAgentCount(); ++i) {
        const dtCrowdAgent* ca = nav.crowd()->getAgent(i);
        if (ca->active && glm::length(Vec3(ca->npos[0], ca->npos[1], ca->npos[2]) - ai->transform().position()) < 0.3f)
          mine = ca;
      }
      dtCrowdAgentParams ap = mine ? mine->params : dtCrowdAgentParams{};
      const Vec3 p = ai->transform().position();
      const float pos[3] = {p.x, p.y, p.z};
      crowdIds.push_back(crowd->addAgent(pos, &ap));
      targets.push_back(a ? a->destination() : p);
      request(crowdIds.size() - 1, targets.back());
    }
  }

  void request(size_t i, const Vec3& target) {
    uint32_t ref = 0;
    Vec3 at;
    if (!fl::Navigation::current()->world().mesh()->nearest(target, {2, 4, 2}, &at, &ref)) return;
    const float p[3] = {at.x, at.y, at.z};
    crowd->requestMoveTarget(crowdIds[i], ref, p);
  }

  bool cast(const Vec3& from, const Vec3& to, uint32_t mask) {
    btCollisionWorld::ClosestRayResultCallback cb(bt(from), bt(to));
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = static_cast<int>(mask);
    world.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
    return cb.hasHit();
  }
};

// What one soldier asked of the libraries in one frame.
struct Asked {
  int sights = 0, shots = 0;
  Vec3 eye, head, muzzle, chest, feet, destination;
  fl::Quat facing;
};

struct Fight {
  std::unique_ptr<fl::Engine> engine;
  std::vector<fl::NpcAi*> ais;
  std::vector<Asked> asked;
  Raw raw;
  int hitsRaw = 0;
  int frames = 0;

  Fight() {
    fl::Engine::Options o;
    o.loadBuildTable = false;
    o.seed = 3;
    engine = std::make_unique<fl::Engine>(o);
    fl::LoadResult r = engine->scenes().loadDocumentNow("bench-yard.json", yard());
    if (!r.ok) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      std::abort();
    }
    for (int i = 0; i < 60 * 20; ++i) {  // everyone has found his place in the fight
      walkThePlayer();
      engine->tick(kDt);
    }
    ais = engine->findObjectsOfType<fl::NpcAi>();
    asked.resize(ais.size());
    raw.build(*engine, ais);
  }

  // The player walks to and fro across his clearing (four seconds each way), so soldiers lose
  // sight of him behind walls, close in again and turn to follow.
  void walkThePlayer() {
    if (frames++ % 240 != 0) return;  // the stick is moved when the way changes, not every frame
    const bool left = (frames / 240) % 2 == 0;
    fl::Input::get()->setAxis("Horizontal", left ? -1.0f : 1.0f);
  }

  // One frame of ours; notes what each soldier asked for.
  void ours() {
    walkThePlayer();
    for (size_t i = 0; i < ais.size(); ++i) {
      asked[i].sights = ais[i]->sightTests;
      asked[i].shots = ais[i]->shotsFired;
    }
    engine->tick(kDt);
    for (size_t i = 0; i < ais.size(); ++i) {
      fl::NpcAi& ai = *ais[i];
      Asked& a = asked[i];
      a.sights = ai.sightTests - a.sights;
      a.shots = ai.shotsFired - a.shots;
      a.eye = ai.eyePoint();
      a.head = ai.targetHead();
      a.muzzle = ai.muzzlePoint();
      a.chest = ai.targetChest();
      a.feet = ai.transform().position();
      a.facing = ai.transform().rotation();
      fl::NavMeshAgent* ag = ai.agent.get();
      a.destination = ag ? ag->destination() : a.feet;
    }
  }

  // The same frame's library work, done raw.
  void theirs() {
    for (size_t i = 0; i < asked.size(); ++i) {
      const Asked& a = asked[i];
      btCollisionObject* o = raw.soldierObjects[i];
      o->setWorldTransform(btTransform(btQuaternion(a.facing.x, a.facing.y, a.facing.z, a.facing.w), bt(a.feet)));
      raw.world.updateSingleAabb(o);
      if (glm::length(a.destination - raw.targets[i]) > 1e-3f) {
        raw.targets[i] = a.destination;
        raw.request(i, a.destination);
      }
    }
    raw.world.performDiscreteCollisionDetection();
    for (const Asked& a : asked) {
      for (int k = 0; k < a.sights; ++k) hitsRaw += raw.cast(a.eye, a.head, fl::NpcAi::SightMask);
      for (int k = 0; k < a.shots; ++k)
        hitsRaw += raw.cast(a.muzzle, a.muzzle + glm::normalize(a.chest - a.muzzle) * 90.0f, fl::NpcAi::ShotMask);
    }
    raw.crowd->update(kDt, nullptr);
  }
};

void BM_MissionFrameOurs(benchmark::State& state) {
  static Fight f;
  for (auto _ : state) {
    f.ours();
    state.PauseTiming();
    f.theirs();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MissionFrameOurs)->Unit(benchmark::kMicrosecond)->Iterations(600);

void report() {
  using Clock = std::chrono::steady_clock;
  Fight f;
  std::vector<double> ours, raw;
  constexpr int kFrames = 1800;
  int sights = 0, shots = 0, moving = 0;
  long allocated = 0;
  fl::AudioSystem* audio = f.engine->system<fl::AudioSystem>();
  for (int i = 0; i < kFrames; ++i) {
    // The run's sound track is a recording for tests to read; its reader drains it now and then,
    // so its growth is not counted as the frame's.
    if (i % 300 == 0) audio->clearTrack();
    auto t0 = Clock::now();
    counting = true;
    f.ours();
    counting = false;
    auto t1 = Clock::now();
    f.theirs();
    auto t2 = Clock::now();
    ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    raw.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    for (const Asked& a : f.asked) {
      sights += a.sights;
      shots += a.shots;
    }
  }
  allocated = allocations.load();
  int alive = 0;
  for (fl::NpcAi* ai : f.ais) {
    alive += ai->enabled() ? 1 : 0;
    fl::NavMeshAgent* a = ai->agent.get();
    moving += a && glm::length(a->velocity()) > 0.2f ? 1 : 0;
  }
  std::printf("%d soldiers (%d walking at the end), %d frames: %.1f sight lines and %.1f shots a frame\n", alive,
              moving, kFrames, double(sights) / kFrames, double(shots) / kFrames);
  std::printf("frame medians: ours %.1f us, raw casts + collision pass + dtCrowd::update %.1f us\n",
              fl::bench::median(ours), fl::bench::median(raw));
  std::printf("mission_frame_vs_libs ratio=%.3f\n", fl::bench::median(ours) / fl::bench::median(raw));
  std::printf("mission_frame_allocations value=%ld\n", allocated);
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
