// A team-match frame with eight soldiers fighting (four a side, in a walled arena with cover),
// against the work it asks of the libraries done raw in the same process.
//
// Ours: one whole engine frame: every soldier's sight lines, choices, aim and shots, the guns,
// the crowd's step through our navigation layer, and the engine's own frame around them.
// Raw: the very casts that frame made (recorded as they were cast: same ends, same masks) as
// plain Bullet ray tests on a collision world holding the same shapes where the scene has them,
// and one dtCrowd::update of a crowd of eight agents on the same navmesh walking to the same
// destinations. The soldiers cannot be hurt here, so every frame is a frame of the fight.
//
// Also: allocations in a steady frame of the soldiers' own work (expected 0), and how many
// seconds of match one second of this machine plays (`teammatch_realtime`): whole matches of the
// game's team-match scene in the pool arena, bots alone, from the scene's load through the start
// sequence, the fight to 40 points and the end sequence to the results table (`fireline match`'s
// runner), game seconds over wall seconds.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_util.h"
#include "match.h"
#include "packages/tacticalai/soldier_brain.h"
#include "packages/tacticalai/tactical_casts.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"

#include "alloc_count.h"

namespace {

using namespace fl;
constexpr float kDt = 1.0f / 60.0f;

Json box(const char* name, Vec3 at, Vec3 size) {
  return Json{{"name", name}, {"position", {at.x, at.y, at.z}},
              {"components", Json::array({Json{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}})}};
}

Json soldier(const std::string& name, int team, Vec3 at) {
  auto part = [](const char* n, Json collider, Json pos, float mult) {
    return Json{{"name", n}, {"position", pos},
                {"components", Json::array({std::move(collider), Json{{"type", "HitBox"}, {"damageMultiplier", mult}}})}};
  };
  return Json{{"name", name}, {"position", {at.x, at.y, at.z}}, {"rotation", {0, team == 0 ? 0 : 180, 0}},
              {"components", Json::array({Json{{"type", "TacticalTarget"}, {"team", team}},
                                          Json{{"type", "SoldierHealth"}, {"isEnemy", team == 1}},
                                          Json{{"type", "SoldierBrain"}},
                                          Json{{"type", "NavMeshAgent"}, {"radius", 0.4}, {"speed", 3.5}}})},
              {"children", Json::array({part("Chest", Json{{"type", "BoxCollider"}, {"size", {0.5, 0.7, 0.3}}}, {0, 1.2, 0}, 5),
                                        part("Head", Json{{"type", "SphereCollider"}, {"radius", 0.15}}, {0, 1.65, 0}, 20),
                                        Json{{"name", "Gun"}, {"position", {0.2, 1.45, 0.35}},
                                             {"components", Json::array({Json{{"type", "SoldierGun"}, {"muzzle", name + "/Gun"}}})}}})}};
}

Json arena() {
  Json level = Json::array({box("Floor", {0, -0.5f, 0}, {50, 1, 50}), box("Pillar", {0, 1.5f, 0}, {3, 3, 3}),
                            box("West wall", {-9, 1.5f, -4}, {6, 3, 0.6f}), box("East wall", {9, 1.5f, 4}, {6, 3, 0.6f}),
                            box("North crate", {4, 0.75f, 12}, {2, 1.5f, 1}), box("South crate", {-4, 0.75f, -12}, {2, 1.5f, 1})});
  Json objects = Json::array({Json{{"name", "Level"},
                                   {"components", Json::array({Json{{"type", "NavMeshSurface"}, {"shape", "Colliders"}}})},
                                   {"children", level}}});
  const Vec3 cover[] = {{-4, 0, -13}, {4, 0, 13}, {-9, 0, -5}, {9, 0, 5}, {-2, 0, -2}, {2, 0, 2}};
  for (const Vec3& c : cover)
    objects.push_back(Json{{"name", "Cover"}, {"position", {c.x, c.y, c.z}}, {"components", Json::array({Json{{"type", "CoverPoint"}}})}});
  for (int i = 0; i < 4; ++i) {
    const float x = -9.0f + 6.0f * static_cast<float>(i);
    objects.push_back(soldier("Blue " + std::to_string(i + 1), 0, {x, 0, -20}));
    objects.push_back(soldier("Red " + std::to_string(i + 1), 1, {x, 0, 20}));
  }
  return Json{{"navigation", {{"cellSize", 0.2}, {"cellHeight", 0.1}, {"tileSize", 32}, {"agentRadius", 0.4}}},
              {"objects", objects}};
}

// The scene's colliders again as a plain Bullet collision world, moved to where the scene has
// them before each raw round (outside the timing).
class RawWorld {
 public:
  explicit RawWorld(Engine& e) : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &config_) {
    for (SceneObject* o : e.objects())
      for (Collider* c : o->getComponents<Collider>()) {
        if (!c->inWorld()) continue;
        const ShapeDesc s = scaledShape(c->shapeDesc(), c->transform().lossyScale());
        std::unique_ptr<btCollisionShape> shape;
        if (s.type == ShapeType::Box) {
          const glm::vec3 h = s.size * 0.5f;
          auto b = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
          b->setMargin(std::min(0.01f, std::min(h.x, std::min(h.y, h.z)) * 0.2f));
          shape = std::move(b);
        } else {
          shape = std::make_unique<btSphereShape>(s.radius);
        }
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(shape.get());
        world_.addCollisionObject(obj.get(), static_cast<int>(LayerMask::bit(o->layer())), -1);
        entries_.push_back({c, s.center, std::move(shape), std::move(obj)});
      }
    place();
  }
  ~RawWorld() {
    for (auto& en : entries_) world_.removeCollisionObject(en.object.get());
  }
  void place() {
    for (auto& en : entries_) {
      const Transform& t = en.collider->transform();
      const Vec3 p = t.transformPoint(en.center);
      const Quat q = t.rotation();
      en.object->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
    }
    world_.updateAabbs();
  }
  struct Masked : btCollisionWorld::ClosestRayResultCallback {
    Masked(const btVector3& a, const btVector3& b, uint32_t m) : ClosestRayResultCallback(a, b), mask(m) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
      return (static_cast<uint32_t>(p->m_collisionFilterGroup) & mask) != 0;
    }
    uint32_t mask;
  };
  int cast(const tactical::CastRecord& r) {
    const btVector3 a(r.from.x, r.from.y, r.from.z), b(r.to.x, r.to.y, r.to.z);
    Masked cb(a, b, r.mask);
    world_.rayTest(a, b, cb);
    return cb.hasHit() ? 1 : 0;
  }

 private:
  struct Entry {
    Collider* collider;
    Vec3 center;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
  };
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld world_;
  std::vector<Entry> entries_;
};

// Eight raw crowd agents on the same navmesh, sent where our agents are sent.
class RawCrowd {
 public:
  RawCrowd(NavMesh& mesh, const std::vector<NavMeshAgent*>& ours) : mesh_(mesh), ours_(ours) {
    crowd_ = dtAllocCrowd();
    if (!crowd_->init(32, 2.0f, mesh.detour())) std::abort();
    crowd_->getEditableFilter(0)->setIncludeFlags(NavFlagWalk);
    for (NavMeshAgent* a : ours) {
      dtCrowdAgentParams ap{};
      ap.radius = 0.4f;
      ap.height = 2.0f;
      ap.maxAcceleration = 8.0f;
      ap.maxSpeed = 3.5f;
      ap.collisionQueryRange = ap.radius * 12;
      ap.pathOptimizationRange = ap.radius * 30;
      ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_OBSTACLE_AVOIDANCE;
      ap.obstacleAvoidanceType = 3;
      const Vec3 p = a->transform().position();
      const float pos[3] = {p.x, p.y, p.z};
      ids_.push_back(crowd_->addAgent(pos, &ap));
      sent_.push_back(Vec3(1e9f));
    }
  }
  ~RawCrowd() { dtFreeCrowd(crowd_); }
  void follow() {
    for (size_t i = 0; i < ours_.size(); ++i) {
      const Vec3 d = ours_[i]->destination();
      if (glm::distance(d, sent_[i]) < 0.01f) continue;
      uint32_t ref = 0;
      Vec3 at;
      if (!mesh_.nearest(d, {2, 4, 2}, &at, &ref)) continue;
      const float p[3] = {at.x, at.y, at.z};
      crowd_->requestMoveTarget(ids_[i], ref, p);
      sent_[i] = d;
    }
  }
  void step() { crowd_->update(kDt, nullptr); }

 private:
  NavMesh& mesh_;
  std::vector<NavMeshAgent*> ours_;
  dtCrowd* crowd_;
  std::vector<int> ids_;
  std::vector<Vec3> sent_;
};

struct Match {
  Match() {
    Engine::Options o;
    o.loadBuildTable = false;
    o.seed = 5;
    engine = std::make_unique<Engine>(o);
    if (!engine->scenes().loadDocumentNow("bench_arena.json", arena()).ok) std::abort();
    engine->tick(kDt);
    for (SoldierHealth* h : engine->findObjectsOfType<SoldierHealth>()) h->damageBlocked = true;
    for (SoldierBrain* b : engine->findObjectsOfType<SoldierBrain>()) brains.push_back(b);
    for (SoldierGun* g : engine->findObjectsOfType<SoldierGun>()) guns.push_back(g);
    for (NavMeshAgent* a : engine->findObjectsOfType<NavMeshAgent>()) agents.push_back(a);
    casts.reserve(4096);
    tactical::CastLog::records = &casts;
    for (int i = 0; i < 600; ++i) frame();  // into the thick of it
    raw = std::make_unique<RawWorld>(*engine);
    NavMesh* mesh = engine->system<Navigation>()->mesh();
    if (!mesh) std::abort();
    crowd = std::make_unique<RawCrowd>(*mesh, agents);
  }
  ~Match() { tactical::CastLog::records = nullptr; }
  void frame() {
    casts.clear();
    engine->tick(kDt);
  }
  int rawFrame() {
    int hits = 0;
    for (const tactical::CastRecord& r : casts) hits += raw->cast(r);
    crowd->step();
    return hits;
  }
  void prepareRaw() {
    raw->place();
    crowd->follow();
  }
  // The soldiers' own share of a frame, called directly.
  void soldiersWork() {
    for (SoldierBrain* b : brains) b->onFrame();
    for (SoldierGun* g : guns) g->onFrame();
    engine->system<Navigation>()->update(kDt);
  }

  std::unique_ptr<Engine> engine;
  std::vector<SoldierBrain*> brains;
  std::vector<SoldierGun*> guns;
  std::vector<NavMeshAgent*> agents;
  std::vector<tactical::CastRecord> casts;
  std::unique_ptr<RawWorld> raw;
  std::unique_ptr<RawCrowd> crowd;
};

Match& match() {
  static Match m;
  return m;
}

void BM_TeamMatchFrame(benchmark::State& state) {
  Match& m = match();
  for (auto _ : state) m.frame();
}
BENCHMARK(BM_TeamMatchFrame)->Unit(benchmark::kMicrosecond);

void BM_TeamMatchRawCastsAndCrowd(benchmark::State& state) {
  Match& m = match();
  for (auto _ : state) {
    state.PauseTiming();
    m.frame();
    m.prepareRaw();
    state.ResumeTiming();
    benchmark::DoNotOptimize(m.rawFrame());
  }
}
BENCHMARK(BM_TeamMatchRawCastsAndCrowd)->Unit(benchmark::kMicrosecond);

// Whole matches of bots alone. Played before the frame benchmark's arena exists: the soldiers of
// one engine must not see those of another.
constexpr int kMatches = 3;
struct WholeMatches {
  double gameSeconds = 0, wallSeconds = 0;
} wholeMatches;

void playWholeMatches() {
  fl::app::MatchSettings settings;
  settings.tdmEnv = 2;  // the pool
  settings.seed = 11;
  fl::app::MatchSeries series(settings);
  fl::app::MatchFailure failure;
  fl::app::MatchResult r;
  wholeMatches.wallSeconds = fl::bench::seconds([&] {
    for (int i = 0; i < kMatches; ++i)
      if (!series.next(r, failure)) {
        std::fprintf(stderr, "match %d: %s\n", i + 1, failure.why.c_str());
        std::abort();
      }
  });
  wholeMatches.gameSeconds = series.gameSeconds();
}

void report() {
  using Clock = std::chrono::steady_clock;
  Match& m = match();
  std::vector<double> ours, raw;
  long casts = 0, shots0 = 0, shots1 = 0;
  for (SoldierGun* g : m.guns) shots0 += g->shotsFired;
  constexpr int kFrames = 3000;
  for (int i = 0; i < kFrames; ++i) {
    const auto t0 = Clock::now();
    m.frame();
    const auto t1 = Clock::now();
    m.prepareRaw();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(m.rawFrame());
    const auto t3 = Clock::now();
    ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    raw.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    casts += static_cast<long>(m.casts.size());
  }
  for (SoldierGun* g : m.guns) shots1 += g->shotsFired;

  // Allocations of the soldiers' own work once it has run a while at its working sizes.
  for (int i = 0; i < 120; ++i) m.soldiersWork();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 600; ++i) m.soldiersWork();
  counting = false;
  const long soldierAllocs = allocations.load();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 600; ++i) m.frame();
  counting = false;
  const long frameAllocs = allocations.load();

  std::printf("%d frames, 8 soldiers: %.1f casts a frame, %ld shots; frame median %.1f us, raw casts and crowd median %.1f us\n",
              kFrames, static_cast<double>(casts) / kFrames, shots1 - shots0, fl::bench::median(ours), fl::bench::median(raw));
  std::printf("allocations in 600 steady frames: soldiers' own work %ld, whole engine frame %ld\n", soldierAllocs, frameAllocs);
  std::printf("teammatch_frame_vs_libs ratio=%.3f\n", fl::bench::median(ours) / fl::bench::median(raw));
  std::printf("teammatch_soldier_allocations value=%ld allocations\n", soldierAllocs);
  std::printf("%d whole matches: %.0f game seconds in %.1f wall seconds\n", kMatches, wholeMatches.gameSeconds,
              wholeMatches.wallSeconds);
  std::printf("teammatch_realtime value=%.0f x\n", wholeMatches.gameSeconds / wholeMatches.wallSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  playWholeMatches();
  return fl::bench::runBenchmarks(argc, argv, report);
}
