// Snow level 19, the last aircraft level of the Snow campaign, at its busiest: all six of its
// soldiers in the fight at once, the aircraft on the stretch of its path where it slows and fires,
// and the player holding the mini-gun's trigger down range. Nobody can die here (the soldiers and
// the player have hit points enough for the run), so every timed frame is a frame of that fight.
//
// Ours: one whole engine frame of the game's mission scene (every script, the transforms synced
// into the physics world, the fixed steps, the crowd step).
// Raw: the work that frame asked of the libraries, done on bare ones: every cast and step our
// physics world was asked for (logged as the world did it: same ends, radii, masks and trigger
// rule) on a plain Bullet dynamics world holding the same shapes, bodies and layer filter, placed
// where the scene has them before each raw frame; and one dtCrowd::update for each of our crowd's
// steps, on a crowd that mirrors ours (same navmesh, agents, parameters and avoidance settings)
// and gets the same move targets, looked up on the navmesh, when ours get new ones. The two run
// interleaved frame by frame, so both see the same fight.
//
// Also: heap allocations in the steady frames of the fight (the global operator new is counted
// while our frames run; expected 0), and how much faster than real time the whole level plays
// headless, from its load to the result panel, with the player holding the trigger and, every two
// seconds, shooting the nearest soldier dead and, once it is on its firing stretch, the aircraft.
// Last lines: `enemies_frame_vs_libs ratio=X` (ours / raw, medians), `enemies_frame_allocations
// value=N` and `enemies_realtime value=X x`.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "game/enemies/aircraft.h"
#include "game/menu/new_main_menu.h"
#include "game/mission/game_manager.h"
#include "game/shell/keys.h"
#include "game/shell/level_controller.h"
#include "game/shell/scenes.h"
#include "game/weapons/location_damage.h"
#include "game/weapons/weapon_behavior.h"
#include "packages/camerapath/path_cart.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/ui.h"

#include "alloc_count.h"

namespace {

using namespace fl;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kLevel = 19;
constexpr float kEndless = 1e9f;  // hit points nobody shoots through in a run

btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
btQuaternion bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "enemies bench: %s\n", what);
  std::abort();
}

// The mission scene with a Snow level loaded and its play begun.
std::unique_ptr<Engine> snowMission(int level) {
  NewMainMenu::MultiplayerMode = NewMainMenu::marketMode = false;
  NewMainMenu::snowMode = true;
  auto e = std::make_unique<Engine>();
  keys::SnowLevelToLoad.write(e->prefs(), level);
  keys::Cutscene.write(e->prefs(), 1);  // the campaign intro seen: the level starts at once
  e->scenes().loadScene(scenes::Mission);
  for (int i = 0; i < 60 * 5; ++i) {
    e->tick(kDt);
    GameManager* gm = GameManager::instance.get();
    if (gm && gm->gameControls && gm->gameControls->activeInHierarchy()) return e;
  }
  fail("the Snow level's play did not begin");
}

// On an aircraft level the player's gun fires while the trigger is held: it is pressed once and
// held down from then on.
void holdTrigger() {
  if (!TouchControls::button(TouchControls::fire)) Input::get()->pressTouchButton(TouchControls::fire);
}

// The raw side's Bullet world: the scene's colliders and bodies again, built when the set of
// colliders changes and placed where the scene has them before each raw frame (both outside the
// timing).
class RawPhysics {
 public:
  RawPhysics() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {}
  ~RawPhysics() { clear(); }

  // True when it had to be built again.
  bool follow(Engine& e) {
    colliders_.clear();
    for (Collider* c : e.findObjectsOfType<Collider>())
      if (c->inWorld()) colliders_.push_back(c->worldId());
    if (colliders_ != built_) {
      build(e);
      built_ = colliders_;
      return true;
    }
    place();
    return false;
  }

  int run(const WorldQuery& q) {
    switch (q.kind) {
      case WorldQuery::Kind::Ray: return ray(q);
      case WorldQuery::Kind::Sweep: return sweep(q);
      case WorldQuery::Kind::Overlap: return overlap(q);
      case WorldQuery::Kind::Step: return step(q.size);
    }
    return 0;
  }

 private:
  struct Entry {
    Ref<Collider> collider;  // a static or trigger collider's own object
    Ref<Rigidbody> body;     // or a body with its solid colliders
    Vec3 center{0.0f};
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::unique_ptr<btCollisionObject> object;
  };

  static btCollisionShape* shapeOf(const ShapeDesc& s) {
    switch (s.type) {
      case ShapeType::Box: {
        const Vec3 h = s.size * 0.5f;
        auto* b = new btBoxShape(bt(h));
        b->setMargin(std::min(0.01f, std::min(h.x, std::min(h.y, h.z)) * 0.2f));
        return b;
      }
      case ShapeType::Sphere: return new btSphereShape(s.radius);
      case ShapeType::Capsule: return new btCapsuleShape(s.radius, std::max(0.0f, s.height - 2 * s.radius));
      case ShapeType::Mesh: break;
    }
    return new btSphereShape(0.1f);
  }

  // The layer filter of our world as Bullet's group and mask.
  static int maskOf(int layer) {
    int m = 0;
    for (int l = 0; l < 32; ++l)
      if (!Physics::getIgnoreLayerCollision(layer, l)) m |= static_cast<int>(LayerMask::bit(l));
    return m;
  }

  void clear() {
    for (Entry& en : entries_) {
      if (auto* rb = btRigidBody::upcast(en.object.get())) world_.removeRigidBody(rb);
      else world_.removeCollisionObject(en.object.get());
    }
    entries_.clear();
  }

  void build(Engine& e) {
    clear();
    world_.setGravity(bt(Physics::gravity()));
    for (Rigidbody* b : e.findObjectsOfType<Rigidbody>()) {
      if (!b->inWorld()) continue;
      Entry en;
      en.body = b;
      en.compound = std::make_unique<btCompoundShape>();
      const Transform& root = b->transform();
      for (Collider* c : b->gameObject().getComponentsInChildren<Collider>()) {
        if (!c->inWorld() || c->attachedRigidbody() != b || c->isTrigger()) continue;
        const Transform& t = c->transform();
        const ShapeDesc s = scaledShape(c->shapeDesc(), t.lossyScale());
        en.parts.emplace_back(shapeOf(s));
        const Vec3 local = glm::inverse(root.rotation()) * (t.position() - root.position()) + s.center;
        const Quat turn = glm::inverse(root.rotation()) * t.rotation();
        en.compound->addChildShape(btTransform(bt(turn), bt(local)), en.parts.back().get());
      }
      const float mass = b->isKinematic() ? 0.0f : b->mass();
      btVector3 inertia(0, 0, 0);
      if (mass > 0 && en.compound->getNumChildShapes() > 0) en.compound->calculateLocalInertia(mass, inertia);
      auto rb = std::make_unique<btRigidBody>(
          btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, en.compound.get(), inertia));
      if (b->isKinematic()) {
        rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb->setActivationState(DISABLE_DEACTIVATION);
      }
      if (b->freezeRotation()) rb->setAngularFactor(0);
      rb->setDamping(b->drag(), b->angularDrag());
      const int layer = b->gameObject().layer();
      world_.addRigidBody(rb.get(), static_cast<int>(LayerMask::bit(layer)), maskOf(layer));
      if (!b->useGravity()) rb->setGravity(btVector3(0, 0, 0));
      en.object = std::move(rb);
      entries_.push_back(std::move(en));
    }
    for (Collider* c : e.findObjectsOfType<Collider>()) {
      if (!c->inWorld() || (c->attachedRigidbody() && !c->isTrigger())) continue;
      Entry en;
      en.collider = c;
      const ShapeDesc s = scaledShape(c->shapeDesc(), c->transform().lossyScale());
      en.center = s.center;
      en.shape.reset(shapeOf(s));
      en.object = std::make_unique<btCollisionObject>();
      en.object->setCollisionShape(en.shape.get());
      if (c->isTrigger()) en.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
      en.object->setUserIndex(c->isTrigger() ? 1 : 0);
      const int layer = c->gameObject().layer();
      world_.addCollisionObject(en.object.get(), static_cast<int>(LayerMask::bit(layer)), maskOf(layer));
      entries_.push_back(std::move(en));
    }
    place();
  }

  void place() {
    for (Entry& en : entries_) {
      if (Rigidbody* b = en.body.get()) {
        auto* rb = btRigidBody::upcast(en.object.get());
        const btTransform t(bt(b->rotation()), bt(b->position()));
        rb->setWorldTransform(t);
        if (rb->getMotionState() == nullptr) rb->setInterpolationWorldTransform(t);
        if (!b->isKinematic()) {
          rb->setLinearVelocity(bt(b->velocity()));
          rb->setAngularVelocity(bt(b->angularVelocity()));
        }
      } else if (Collider* c = en.collider.get()) {
        const Transform& t = c->transform();
        en.object->setWorldTransform(btTransform(bt(t.rotation()), bt(t.transformPoint(en.center))));
      }
    }
    world_.updateAabbs();
  }

  // The cast rule of our world: a proxy of a layer outside the mask, or a trigger when triggers
  // are left out, is not tested.
  template <class Base>
  struct Filtered : Base {
    using Base::Base;
    uint32_t mask = 0;
    bool noTriggers = false;
    bool needsCollision(btBroadphaseProxy* p) const override {
      if (!(static_cast<uint32_t>(p->m_collisionFilterGroup) & mask)) return false;
      const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
      return !(noTriggers && o->getUserIndex() == 1);
    }
  };

  int ray(const WorldQuery& q) {
    const btVector3 a = bt(q.from), b = bt(q.to);
    if (q.all) {
      Filtered<btCollisionWorld::AllHitsRayResultCallback> cb(a, b);
      cb.mask = q.mask;
      cb.noTriggers = q.noTriggers;
      world_.rayTest(a, b, cb);
      return cb.m_collisionObjects.size();
    }
    Filtered<btCollisionWorld::ClosestRayResultCallback> cb(a, b);
    cb.mask = q.mask;
    cb.noTriggers = q.noTriggers;
    world_.rayTest(a, b, cb);
    return cb.hasHit() ? 1 : 0;
  }

  struct AllSweep : btCollisionWorld::ConvexResultCallback {
    int hits = 0;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override {
      ++hits;
      return m_closestHitFraction;
    }
  };

  int sweep(const WorldQuery& q) {
    btSphereShape sphere(q.size);
    const btTransform t0(btQuaternion::getIdentity(), bt(q.from)), t1(btQuaternion::getIdentity(), bt(q.to));
    if (q.all) {
      Filtered<AllSweep> cb;
      cb.mask = q.mask;
      cb.noTriggers = q.noTriggers;
      world_.convexSweepTest(&sphere, t0, t1, cb);
      return cb.hits;
    }
    Filtered<btCollisionWorld::ClosestConvexResultCallback> cb(t0.getOrigin(), t1.getOrigin());
    cb.mask = q.mask;
    cb.noTriggers = q.noTriggers;
    world_.convexSweepTest(&sphere, t0, t1, cb);
    return cb.hasHit() ? 1 : 0;
  }

  struct Touching : btCollisionWorld::ContactResultCallback {
    int hits = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (cp.getDistance() <= 0) ++hits;
      return 0;
    }
  };

  int overlap(const WorldQuery& q) {
    btSphereShape sphere(q.size);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(q.from)));
    Filtered<Touching> cb;
    cb.mask = q.mask;
    cb.noTriggers = q.noTriggers;
    world_.contactTest(&probe, cb);
    return cb.hits;
  }

  // A step, and the walk over its touching pairs that finding contacts and triggers takes.
  int step(float dt) {
    world_.stepSimulation(dt, 0, dt);
    int touching = 0;
    const int n = dispatcher_.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
      for (int k = 0; k < m->getNumContacts(); ++k)
        if (m->getContactPoint(k).getDistance() <= 0) {
          ++touching;
          break;
        }
    }
    return touching;
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<Entry> entries_;
  std::vector<ColliderId> colliders_, built_;
};

// A raw crowd that mirrors ours: the same agents with the same parameters, given the targets ours
// were given, each looked up on the navmesh as ours was.
class RawCrowd {
 public:
  explicit RawCrowd(NavWorld& nav) : ours_(nav.crowd()) {
    crowd_ = dtAllocCrowd();
    if (!nav.mesh() || !crowd_->init(nav.config().maxAgents, nav.config().maxAgentRadius, nav.mesh()->detour()))
      fail("no crowd on the level's navmesh");
    for (int i = 0; i < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++i)
      crowd_->setObstacleAvoidanceParams(i, ours_->getObstacleAvoidanceParams(i));
    *crowd_->getEditableFilter(0) = *ours_->getFilter(0);
    for (int i = 0; i < ours_->getAgentCount(); ++i) {
      const dtCrowdAgent* a = ours_->getAgent(i);
      if (!a->active) {
        ids_.push_back(-1);
        continue;
      }
      ids_.push_back(crowd_->addAgent(a->npos, &a->params));
    }
    sent_.assign(ids_.size(), Vec3(std::numeric_limits<float>::infinity()));
  }
  ~RawCrowd() { dtFreeCrowd(crowd_); }

  // The move requests of the frame: an agent of ours whose target changed gets it here too.
  void request() {
    const float ext[3] = {2, 4, 2};
    for (size_t i = 0; i < ids_.size(); ++i) {
      const dtCrowdAgent* a = ours_->getAgent(static_cast<int>(i));
      if (ids_[i] < 0 || !a->active || a->targetState == DT_CROWDAGENT_TARGET_NONE) continue;
      const Vec3 t(a->targetPos[0], a->targetPos[1], a->targetPos[2]);
      if (t == sent_[i]) continue;
      sent_[i] = t;
      dtPolyRef ref = 0;
      float at[3];
      crowd_->getNavMeshQuery()->findNearestPoly(a->targetPos, ext, crowd_->getFilter(0), &ref, at);
      if (ref) crowd_->requestMoveTarget(ids_[i], ref, at);
    }
  }
  void step(float dt) { crowd_->update(dt, nullptr); }

 private:
  dtCrowd* ours_;
  dtCrowd* crowd_ = nullptr;
  std::vector<int> ids_;
  std::vector<Vec3> sent_;
};

// The fight at its busiest, ours and raw side by side.
struct Fight {
  std::unique_ptr<Engine> engine;
  std::vector<WorldQuery> log;
  RawPhysics raw;
  std::unique_ptr<RawCrowd> crowd;
  AirCraftShooting* aircraft = nullptr;
  WeaponBehavior* gun = nullptr;
  uint64_t crowdSteps = 0;
  long playerShots = 0;
  long casts = 0, agreed = 0;  // casts that found something both ways or nothing both ways

  Fight() {
    engine = snowMission(kLevel);
    // Every soldier of the level in the fight at once, and nobody dies.
    for (NpcAi* ai : engine->findObjectsOfType<NpcAi>(true)) ai->gameObject().setActive(true);
    engine->tick(kDt);
    for (NpcDamage* d : engine->findObjectsOfType<NpcDamage>()) d->hitPoints = kEndless;
    PlayerController* pc = PlayerController::instance.get();
    if (!pc) fail("no player");
    pc->maximumHitPoints = pc->hitPoints = kEndless;
    auto planes = engine->findObjectsOfType<AirCraftShooting>();
    if (planes.empty()) fail("no aircraft in the level");
    aircraft = planes.front();
    // The fight has begun, the aircraft has come onto its firing stretch and fired a while.
    for (int i = 0; i < 60 * 60 && !aircraft->lineOfSight; ++i) frame();
    for (int i = 0; i < 60 * 3; ++i) frame();
    if (!aircraft->lineOfSight) fail("the aircraft never came onto its firing stretch");
    log.reserve(1 << 14);
    Physics::world().setQueryLog(&log);
    crowd = std::make_unique<RawCrowd>(Navigation::current()->world());
    crowdSteps = Navigation::current()->world().stepCount();
  }
  ~Fight() { Physics::world().setQueryLog(nullptr); }

  // Before each frame, as the player's hands (outside the timing and the count): the trigger held
  // down and the held gun's magazine full, so it never stops to reload. Its shots are counted.
  void press() {
    holdTrigger();
    if (!gun)
      for (WeaponBehavior* w : engine->findObjectsOfType<WeaponBehavior>())
        if (w->isActiveAndEnabled()) gun = w;
    if (gun) gun->bulletsLeft = gun->bulletsPerClip;
    log.clear();
  }
  void ours() {
    engine->tick(kDt);
    if (gun) playerShots += gun->bulletsPerClip - gun->bulletsLeft;
  }
  void frame() {
    press();
    ours();
  }

  // Outside the timing: the raw world placed as ours is; the sound track the run records for
  // tests is drained, as its reader would.
  void prepareRaw() {
    raw.follow(*engine);
    if (AudioSystem* a = engine->system<AudioSystem>()) a->clearTrack();
  }

  void theirs() {
    crowd->request();
    for (const WorldQuery& q : log) {
      const int hits = raw.run(q);
      if (q.kind == WorldQuery::Kind::Step) continue;
      ++casts;
      agreed += (hits > 0) == q.hit ? 1 : 0;
    }
    const NavWorld& nav = Navigation::current()->world();
    for (; crowdSteps < nav.stepCount(); ++crowdSteps) crowd->step(1.0f / nav.config().stepRate);
  }
};

// The fight is made for the run and gone after it: the game's single instances are the first
// engine's while it lives.
void BM_EnemiesFrameOurs(benchmark::State& state) {
  Fight f;
  for (auto _ : state) {
    state.PauseTiming();
    f.press();
    state.ResumeTiming();
    f.ours();
    state.PauseTiming();
    f.prepareRaw();
    f.theirs();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EnemiesFrameOurs)->Unit(benchmark::kMicrosecond)->Iterations(300);

// ---------------------------------------------------------------------------------------------
// The whole level

struct LevelRun {
  double gameSeconds = 0, wallSeconds = 0;
  int kills = 0;
  bool won = false, aircraftDown = false;
};

bool shown(const Ref<SceneObject>& o) { return o && o->activeInHierarchy(); }

NpcDamage* nearestSoldier(Engine& e, const Vec3& from) {
  NpcDamage* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (NpcAi* ai : e.findObjectsOfType<NpcAi>()) {
    if (!ai->enabled() || !ai->characterDamage) continue;
    const float d = glm::distance(ai->transform().position(), from);
    if (d < bestD) {
      bestD = d;
      best = ai->characterDamage.get();
    }
  }
  return best;
}

LevelRun playLevel() {
  constexpr double ShotEvery = 2, GiveUpAfter = 600;
  LevelRun out;
  std::unique_ptr<Engine> e = snowMission(kLevel);
  const double start = Time::time();
  double nextShot = start + ShotEvery;
  AudioSystem* audio = e->system<AudioSystem>();
  out.wallSeconds = bench::seconds([&] {
    while (Time::time() - start < GiveUpAfter) {
      holdTrigger();
      e->tick(kDt);
      if (audio) audio->clearTrack();
      GameManager* gm = GameManager::instance.get();
      if (!gm) break;
      if (shown(gm->levelCompletePanel)) {
        out.won = true;
        break;
      }
      if (shown(gm->failedPanel)) break;
      // The reward track waits for its continue buttons, pressed as soon as they show.
      for (const Ref<SceneObject>* b : {&gm->RewardNextButton, &gm->finalRewardNxtBtn})
        if (shown(*b)) ui::click(*b->get());
      if (!out.aircraftDown)
        for (AirCraftShooting* a : e->findObjectsOfType<AirCraftShooting>())
          if (a->lineOfSight && a->aircraft_health) {
            a->aircraft_health->ApplyDamage(1000);
            out.aircraftDown = true;
          }
      if (Time::time() < nextShot) continue;
      nextShot += ShotEvery;
      PlayerController* pc = PlayerController::instance.get();
      NpcDamage* s = pc ? nearestSoldier(*e, pc->transform().position()) : nullptr;
      Transform* torso = s ? s->transform().find("Torso") : nullptr;
      if (!torso) continue;
      if (auto* part = torso->gameObject().getComponent<LocationDamage>()) {
        part->ApplyDamage(1000, Vec3(0, 0, 1), pc->transform().position(), &pc->transform(), true, false);
        ++out.kills;
      }
    }
  });
  out.gameSeconds = Time::time() - start;
  return out;
}

int soldierShots(Engine& e) {
  int n = 0;
  for (NpcAi* ai : e.findObjectsOfType<NpcAi>()) n += ai->shotsFired;
  return n;
}

void report() {
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours, raw;
  long allocated = 0;
  {
    Fight f;
    int soldiers = 0;
    for (NpcAi* ai : f.engine->findObjectsOfType<NpcAi>()) soldiers += ai->enabled() ? 1 : 0;
    const int soldierShots0 = soldierShots(*f.engine);
    const long playerShots0 = f.playerShots, casts0 = f.casts, agreed0 = f.agreed;
    int frames = 0, aircraftShots = 0;
    long queries = 0;
    float lastShot = f.aircraft->nextActionTime;
    // As long as the aircraft stays on its firing stretch, at most 15 s.
    for (; frames < 60 * 15 && f.aircraft->lineOfSight; ++frames) {
      f.press();
      const auto t0 = Clock::now();
      counting = true;
      f.ours();
      counting = false;
      const auto t1 = Clock::now();
      f.prepareRaw();
      const auto t2 = Clock::now();
      f.theirs();
      const auto t3 = Clock::now();
      ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      raw.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
      queries += static_cast<long>(f.log.size());
      if (f.aircraft->nextActionTime != lastShot) {
        lastShot = f.aircraft->nextActionTime;
        ++aircraftShots;
      }
    }
    allocated = allocations.load();
    std::printf("Snow level %d, %d frames with the aircraft on its firing stretch: %d soldiers fighting (%d shots), "
                "the aircraft %d shots, the player %ld shots; %.1f casts and steps a frame\n",
                kLevel, frames, soldiers, soldierShots(*f.engine) - soldierShots0, aircraftShots,
                f.playerShots - playerShots0, frames ? double(queries) / frames : 0.0);
    std::printf("casts that found something (or nothing) both ways: %ld of %ld\n", f.agreed - agreed0,
                f.casts - casts0);
  }
  std::printf("frame medians: ours %.1f us, raw casts + steps + dtCrowd::update %.1f us\n", bench::median(ours),
              bench::median(raw));

  std::vector<double> factors;
  LevelRun last;
  for (int i = 0; i < 3; ++i) {
    last = playLevel();
    if (last.wallSeconds > 0) factors.push_back(last.gameSeconds / last.wallSeconds);
  }
  std::printf("Snow level %d: %s after %.1f s of game time, %d soldiers shot, aircraft %s, %.3f s of wall time\n",
              kLevel, last.won ? "won" : "not won", last.gameSeconds, last.kills, last.aircraftDown ? "down" : "flying",
              last.wallSeconds);
  std::printf("enemies_frame_vs_libs ratio=%.3f\n", bench::median(ours) / bench::median(raw));
  std::printf("enemies_frame_allocations value=%ld\n", allocated);
  std::printf("enemies_realtime value=%.0f x\n", bench::median(factors));
}

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, report); }
