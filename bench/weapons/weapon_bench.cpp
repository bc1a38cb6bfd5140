// The held weapon against raw Bullet, side by side on one scene: a player with the kit's parts and
// a field of 50 soldiers (head, chest and legs each). Every collider of the scene, the player's own
// capsule included (the camera stands inside it, so neither side reports it, but both test it), is
// built a second time in a plain Bullet collision world with the same shapes, margins and
// placements.
//
//   weapon_frame_vs_raw_ray    the held rifle's whole frame step, aim ray included, against one raw
//                              rayTest of the same ray (target <= 1.5)
//   shotgun_shot_vs_raw_rays   one shot of an 8-pellet shotgun (kick, spread, casts, hits, effects,
//                              sound) against the 8 raw rayTests of its pellets (target <= 1.5)
//   steady_fire_heap_allocations   heap allocations in 600 whole engine frames of holding fire
//                              (target 0), the physics step and the drawing stage included
//
// Before timing, every ray is checked to meet the same collider at the same distance both ways.
#include <btBulletCollisionCommon.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench_util.h"
#include "game/weapons/combat_report.h"
#include "game/weapons/smooth_mouse_look.h"
#include "game/weapons/weapon_behavior.h"
#include "game/weapons/weapon_links.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"

#include "alloc_count.h"

namespace {

using fl::Json;

// Default cast mask minus the Player layer, so a shot passes through the shooter's own capsule.
// Both guns get it as bulletMask, and checkPellets casts with it so its rays see what the gun's
// pellets see.
constexpr uint32_t kShotMask = fl::LayerMask::without(fl::LayerMask::defaultCast, fl::Layers::Player);

Json object(const std::string& name, Json components, Json children = Json::array()) {
  return Json{{"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
}

// Nests name, Mesh and Muzzle, and writes the same path as text into weaponMesh and muzzleFlash.
// Those strings only resolve if the caller really hangs the result under `holder`; renaming a
// level here means changing both the nesting and the strings.
Json weapon(const std::string& name, const std::string& holder, Json fields) {
  fields["type"] = "WeaponBehavior";
  fields["weaponMesh"] = holder + "/" + name + "/Mesh";
  fields["muzzleFlash"] = holder + "/" + name + "/Mesh/Muzzle";
  Json muzzle = object("Muzzle", Json::array({Json{{"type", "Renderer"},
                                                   {"materials", Json::array({Json{{"name", "flash"},
                                                                                   {"shader", "Default/Particle"}}})}}}));
  muzzle["position"] = {0, 0, 0.6};
  return object(name, Json::array({fields}),
                Json::array({object("Mesh", Json::array({Json{{"type", "Animator"}}}), Json::array({muzzle}))}));
}

Json scene() {
  Json objects = Json::array();
  Json ground = object("Ground", Json::array({Json{{"type", "BoxCollider"}, {"size", {200, 1, 200}}}}));
  // The box is 1 high and centred at -0.5, so its top face lies at y = 0, the height the soldiers
  // are placed at.
  ground["position"] = {0, -0.5, 0};
  objects.push_back(ground);
  Json player = object("Player", Json::array({Json{{"type", "Rigidbody"}}, Json{{"type", "CapsuleCollider"}},
                                               Json{{"type", "MovementController"}}, Json{{"type", "InputState"}},
                                               Json{{"type", "WeaponEffects"}}, Json{{"type", "PlayerController"}}}));
  player["layer"] = fl::Layers::Player;
  objects.push_back(player);
  // A shell pool, so the rifle's steady fire ejects shells as it would in play.
  objects.push_back(object("Pool", Json::array({Json{{"type", "ObjectPool"},
                                                     {"pools", Json::array({Json{{"prefab", "BenchShell"},
                                                                                 {"count", 16}}})}}})));

  // Has to spell out the nesting built further down: Main Camera, then Pivot, then WeaponHolder.
  // The weapon order, the camera scripts and the mesh paths all refer to objects by it.
  const std::string holder = "Main Camera/Pivot/WeaponHolder";
  // Fields shared by both guns. The update calls below add to them or override them, as the
  // shotgun does with fireSnd. The range of 200 stays for both and is the ray length that
  // rawPellets and checkPellets use for the shotgun.
  Json common{{"haveWeapon", true}, {"ammo", 900}, {"maxAmmo", 999}, {"bulletMask", kShotMask},
              {"fireSnd", "rifle"}, {"range", 200}, {"damage", 1}};
  Json rifle = common;
  rifle.update(Json{{"bulletsLeft", 30}, {"bulletsPerClip", 30}, {"bulletsToReload", 30}, {"fireRate", 0.097},
                    {"shotSpread", 0.01}, {"useTracers", true}, {"tracerDist", 200}, {"spawnShell", true},
                    {"shellEjectPosition", holder + "/Rifle/Mesh/Muzzle"}, {"shellRBPoolIndex", 0}});
  Json shotgun = common;
  shotgun.update(Json{{"bulletsLeft", 7}, {"bulletsPerClip", 7}, {"bulletsToReload", 1}, {"fireRate", 0.8},
                      {"projectileCount", 8}, {"shotSpread", 0.04}, {"semiAuto", true}, {"useTracers", false},
                      {"fireSnd", "shotgun"}});
  // Slot 0 of weaponOrder is null, which makes the rifle weapon 1 and the shotgun weapon 2. Bench,
  // checkPellets and steadyFireAllocations use these indices.
  Json holderObj = object(
      "WeaponHolder",
      Json::array({Json{{"type", "AudioSource"}, {"playOnAwake", false}}, Json{{"type", "AudioSource"}, {"playOnAwake", false}},
                   Json{{"type", "AudioSource"}, {"playOnAwake", false}},
                   Json{{"type", "WeaponInventory"},
                        {"weaponOrder", Json::array({nullptr, holder + "/Rifle", holder + "/Shotgun"})},
                        {"firstWeapon", 1}}}),
      Json::array({weapon("Rifle", holder, rifle), weapon("Shotgun", holder, shotgun)}));
  Json camera = object("Main Camera",
                       Json::array({Json{{"type", "Camera"}},
                                    Json{{"type", "CameraController"}, {"playerObj", "Player"}, {"weaponObj", holder}},
                                    Json{{"type", "IronSights"}, {"gun", holder}}, Json{{"type", "CamAndWeapAnims"}},
                                    Json{{"type", "SmoothMouseLook"}}}),
                       Json::array({object("Pivot", Json::array({Json{{"type", "WeaponPivot"}}}), Json::array({holderObj}))}));
  camera["tag"] = "MainCamera";
  camera["position"] = {0, 1.65, 0};
  objects.push_back(camera);

  for (int i = 0; i < 50; ++i) {
    const std::string name = "Soldier " + std::to_string(i);
    // Makes one hit zone. It names its soldier through AIComponent, so each soldier needs a name
    // of its own, which the loop index provides.
    auto part = [&](const char* p, Json collider, float y, float mult) {
      Json c = object(p, Json::array({std::move(collider), Json{{"type", "LocationDamage"}, {"AIComponent", name},
                                                                {"damageMultiplier", mult}}}));
      c["position"] = {0, y, 0};
      c["layer"] = fl::Layers::BodyPart;
      c["tag"] = "Flesh";
      return c;
    };
    // The three zones stack without a gap: legs from 0 to 0.9, chest from 0.9 to 1.5, head from
    // 1.5 to 1.8. The huge hitPoints keep the field standing through the timed shots: 31 rounds of
    // 500 shots with 8 pellets make 124,000 hits at most, each of a few points.
    Json soldier = object(
        name, Json::array({Json{{"type", "NpcAi"}}, Json{{"type", "NpcDamage"}, {"hitPoints", 1e12}, {"removeBody", false}}}),
        Json::array({part("Head", Json{{"type", "SphereCollider"}, {"radius", 0.15}}, 1.65f, 4),
                     part("Chest", Json{{"type", "BoxCollider"}, {"size", {0.5, 0.6, 0.3}}}, 1.2f, 1),
                     part("Legs", Json{{"type", "CapsuleCollider"}, {"radius", 0.15}, {"height", 0.9}}, 0.45f, 0.7f)}));
    // Ten soldiers to a row, rows 4 apart, odd rows shifted by 0.4 to show in the gaps. Soldier 4
    // lands at x 0, z 6, straight ahead of the camera's placement; soldier 14 is row 1, column 4,
    // at x 0.4, z 10.
    const int row = i / 10, col = i % 10;
    soldier["position"] = {(col - 4) * 1.6f + (row % 2) * 0.4f, 0, 6 + row * 4.0f};
    objects.push_back(soldier);
  }
  objects.push_back(object("Level", Json::array({Json{{"type", "LevelController"}}})));
  return Json{{"objects", objects}};
}

// ---- the same colliders in a plain Bullet world

class RawWorld {
 public:
  RawWorld() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &config_) {}
  ~RawWorld() {
    // The members declared last are destroyed first, so the objects would be gone while the world
    // still lists them. Bullet's world destructor walks that list, hence the removal by hand.
    for (auto& o : objects_) world_.removeCollisionObject(o.get());
  }
  // Copies the collider's scaled shape and its present pose once. Nothing follows later movement,
  // so a collider that moves after this call no longer matches its copy.
  void add(fl::Collider& c) {
    fl::Transform& t = c.transform();
    const fl::ShapeDesc w = fl::scaledShape(c.shapeDesc(), t.lossyScale());
    std::unique_ptr<btCollisionShape> shape;
    if (w.type == fl::ShapeType::Box) {
      glm::vec3 h = w.size * 0.5f;
      auto box = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
      // A fifth of the smallest half extent, capped at 0.01. The chest's thinnest half extent is
      // 0.15, giving 0.03 and so 0.01; a box only 0.01 thick gets 0.001.
      box->setMargin(std::min(0.01f, std::min(h.x, std::min(h.y, h.z)) * 0.2f));
      shape = std::move(box);
    } else if (w.type == fl::ShapeType::Sphere) {
      shape = std::make_unique<btSphereShape>(w.radius);
    } else {
      // Bullet's capsule height leaves out the two round caps, while the engine's height includes
      // them: the legs, 0.9 high with radius 0.15, become 0.6. The clamp turns a capsule shorter
      // than its own caps into a sphere instead of giving a negative height.
      shape = std::make_unique<btCapsuleShape>(w.radius, std::max(0.0f, w.height - 2 * w.radius));
    }
    const glm::quat q = t.rotation();
    const glm::vec3 p = t.position();
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape.get());
    // The shape's centre is multiplied on the right, so the offset turns with the object instead
    // of being added along world axes.
    o->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)) *
                         btTransform(btQuaternion::getIdentity(), btVector3(w.center.x, w.center.y, w.center.z)));
    // Lets ray() hand back the engine's own collider, so that both sides can be compared by
    // pointer. The raw world does not own it.
    o->setUserPointer(&c);
    world_.addCollisionObject(o.get());
    // The world keeps plain pointers to shape and object. Growing the vectors moves only the
    // unique_ptrs, so those pointers stay valid.
    shapes_.push_back(std::move(shape));
    objects_.push_back(std::move(o));
  }
  // The collider met first along the ray, and its distance; null for a miss.
  fl::Collider* ray(const fl::Vec3& from, const fl::Vec3& dir, float length, float* dist) {
    // With a unit direction, the ray is exactly `length` long, and the hit fraction times `length`
    // is a true distance: 0.02 of a 300 ray is 6.
    const fl::Vec3 d = glm::normalize(dir);
    btVector3 a(from.x, from.y, from.z), b(from.x + d.x * length, from.y + d.y * length, from.z + d.z * length);
    btCollisionWorld::ClosestRayResultCallback cb(a, b);
    world_.rayTest(a, b, cb);
    // A miss leaves *dist untouched, so callers that read it without checking the result start it
    // at 0.
    if (!cb.hasHit()) return nullptr;
    *dist = cb.m_closestHitFraction * length;
    return static_cast<fl::Collider*>(cb.m_collisionObject->getUserPointer());
  }
  int size() const { return static_cast<int>(objects_.size()); }

 private:
  // Declaration order matters: the world holds pointers to the configuration, dispatcher and
  // broadphase, so they must be built before it and destroyed after it.
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
};

// The scene in both forms, with shortcuts to the parts the measurements use. The engine owns the
// guns, the camera and the colliders that `raw` points to; `raw` is declared after it and so goes
// first.
struct Bench {
  std::unique_ptr<fl::Engine> engine;
  RawWorld raw;
  fl::WeaponBehavior* rifle = nullptr;
  fl::WeaponBehavior* shotgun = nullptr;
  fl::Transform* cam = nullptr;

  Bench() {
    fl::Engine::Options o;
    o.loadBuildTable = false;
    engine = std::make_unique<fl::Engine>(o);
    // Registered before the scene loads, because the scene's shell pool names this template as its
    // prefab.
    engine->scenes().templates().add(
        "BenchShell", Json{{"name", "Shell"},
                           {"components", Json::array({Json{{"type", "Rigidbody"}},
                                                       Json{{"type", "BoxCollider"}, {"size", {0.01, 0.01, 0.03}}},
                                                       Json{{"type", "ShellCasing"}}})}});
    fl::LoadResult r = engine->scenes().loadDocumentNow("bench.json", scene());
    if (!r.ok) {
      std::fprintf(stderr, "scene: %s\n", r.error.c_str());
      std::exit(1);
    }
    // Three seconds of frames run before the colliders are copied below. A copy taken earlier
    // would miss any settling of the player's Rigidbody, and the two worlds would disagree.
    engine->run(3.0);
    auto* inv = engine->findObjectOfType<fl::WeaponInventory>();
    rifle = inv->weaponObject(1)->getComponent<fl::WeaponBehavior>();
    shotgun = inv->weaponObject(2)->getComponent<fl::WeaponBehavior>();
    cam = &fl::Camera::main()->transform();
    for (fl::Collider* c : engine->findObjectsOfType<fl::Collider>()) raw.add(*c);
  }
};

Bench& bench() {
  // Built on the first call and shared by all checks and timings, so what one of them changes,
  // such as the selected weapon, is still there for the next.
  static Bench b;
  return b;
}

// ---- the frame step and its ray

void frameStep() { bench().rifle->onFrame(); }

fl::Collider* rawAimRay(float* dist) {
  // Casts the ray the rifle's last frame step left in weaponRay, so a frameStep has to come first,
  // as in checkAimRay.
  fl::WeaponBehavior& w = *bench().rifle;
  return bench().raw.ray(w.weaponRay.origin, w.weaponRay.direction, 300, dist);
}

void checkAimRay() {
  frameStep();
  fl::WeaponBehavior& w = *bench().rifle;
  fl::Hit ours;
  const bool hit = fl::Physics::raycast(w.weaponRay.origin, w.weaponRay.direction, ours, 300);
  float d = 0;
  fl::Collider* theirs = rawAimRay(&d);
  // A miss on both sides also counts as a mismatch, since !hit is enough. Past this block `theirs`
  // is therefore not null, and the line printed below can read its names.
  if (!hit || ours.collider.get() != theirs || std::fabs(ours.distance - d) > 1e-4f) {
    std::fprintf(stderr, "MISMATCH: the aim ray meets %s at %.5f, raw Bullet %s at %.5f\n",
                 hit ? ours.gameObject()->name.c_str() : "nothing", static_cast<double>(ours.distance),
                 theirs ? theirs->gameObject().name.c_str() : "nothing", static_cast<double>(d));
    std::exit(1);
  }
  std::printf("aim ray: both meet %s/%s at %.3f\n", theirs->transform().parent()->gameObject().name.c_str(),
              theirs->gameObject().name.c_str(), static_cast<double>(d));
}

// ---- one shotgun shot and its pellets

constexpr uint64_t kShotSeed = 1234;

// Undoes what a shot leaves behind, so that shots can follow one another at the same engine time:
// the fire times go back to 0 despite the 0.8 fire rate, the semi-automatic latch opens and the
// clip is full again.
void resetShot() {
  fl::WeaponBehavior& w = *bench().shotgun;
  w.lastFireTime = w.nextFireTime = 0;
  w.semiState = false;
  w.bulletsLeft = 7;
  // Pitched down a little, so the pellets spread over the chests of the first rows.
  bench().cam->setLocalRotation(glm::angleAxis(6 * fl::degToRad, fl::Vec3(1, 0, 0)));
}

void shotgunShot() {
  resetShot();
  // Seeding before each shot gives every shot the same spread, so all timed shots send the pellets
  // that gPellets holds.
  fl::device().random.seed(kShotSeed);
  bench().shotgun->Fire();
}

// The pellet directions of the shot just fired: the same random stream, drawn the same way (the
// pitch of the shot sound and four for the kick come first).
std::vector<fl::Vec3> pelletDirections() {
  fl::WeaponBehavior& w = *bench().shotgun;
  fl::device().random.seed(kShotSeed);
  // Skips the five draws Fire makes before its first pellet. A draw added or dropped there must
  // change this count too, or the directions no longer belong to the shot.
  for (int i = 0; i < 5; ++i) fl::device().random.value();
  std::vector<fl::Vec3> dirs;
  for (int i = 0; i < w.projectileCount; ++i) dirs.push_back(w.SprayDirection());
  return dirs;
}

// Filled by checkPellets. Until that has run, rawPellets loops over nothing and its timing means
// nothing.
std::vector<fl::Vec3> gPellets;

void rawPellets() {
  const fl::Vec3 from = bench().cam->position();
  float d = 0;
  for (const fl::Vec3& dir : gPellets) benchmark::DoNotOptimize(bench().raw.ray(from, dir, 200, &d));
}

// Fires one real shot while collecting its hit reports, then rebuilds the pellet directions and
// casts each one in both worlds. It leaves the shotgun selected and gPellets filled, as the timing
// after it needs.
void checkPellets() {
  fl::WeaponBehavior& w = *bench().shotgun;
  w.transform().gameObject().setActive(true);
  auto* inv = bench().engine->findObjectOfType<fl::WeaponInventory>();
  inv->SelectWeapon(2);
  bench().engine->run(1.0);
  std::vector<std::string> hits;
  fl::CombatReport::sink = [&](std::string_view kind, std::string_view detail) {
    if (kind == "hit") hits.emplace_back(detail);
  };
  shotgunShot();
  // The sink refers to the local `hits`, so it must be cleared before this function returns; the
  // timed shots then run without it as well.
  fl::CombatReport::sink = nullptr;
  gPellets = pelletDirections();
  const fl::Vec3 from = bench().cam->position();
  int rawHits = 0;
  for (const fl::Vec3& dir : gPellets) {
    float d = 0;
    fl::Hit ours;
    const bool hit = fl::Physics::raycast(from, dir, ours, 200, kShotMask);
    fl::Collider* theirs = bench().raw.ray(from, dir, 200, &d);
    // Unlike the aim ray, a pellet may miss, provided it misses on both sides. When it hits,
    // collider and distance must agree.
    if (hit != (theirs != nullptr) || (hit && (ours.collider.get() != theirs || std::fabs(ours.distance - d) > 1e-4f))) {
      std::fprintf(stderr, "MISMATCH: a pellet meets different colliders\n");
      std::exit(1);
    }
    rawHits += theirs != nullptr;
  }
  // Ties the rebuilt directions to the shot itself: if 6 of the 8 rays meet something, the shot
  // must have reported 6 hits.
  if (static_cast<int>(hits.size()) != rawHits) {
    std::fprintf(stderr, "MISMATCH: the shot reported %zu hits, its pellets meet %d colliders\n", hits.size(), rawHits);
    std::exit(1);
  }
  std::printf("shotgun: %zu pellets, %d hits on both sides\n", gPellets.size(), rawHits);
}

// ---- steady fire

long steadyFireAllocations(int frames) {
  Bench& b = bench();
  auto* inv = b.engine->findObjectOfType<fl::WeaponInventory>();
  inv->SelectWeapon(1);
  // Gives the switch back from the shotgun a second to finish before fire is pressed.
  b.engine->run(1.0);
  fl::Input::get()->pressTouchButton(fl::TouchControls::fire);
  auto* audio = b.engine->system<fl::AudioSystem>();
  auto frame = [&] {
    b.rifle->bulletsLeft = 30;  // never reloads: a steady string of shots
    b.engine->tick(1.0f / 60.0f);
    audio->clearTrack();  // the sound track is a recording for tests; it keeps its room
  };
  // 240 frames are 4 seconds, about 40 shots at a fire rate of 0.097, so the 16 pooled shells have
  // been round more than once before counting starts.
  for (int i = 0; i < 240; ++i) frame();  // warm up: pools, sequence frames, lists
  allocations = 0;
  counting = true;
  for (int i = 0; i < frames; ++i) frame();
  // Counting ends before the button is released, so neither the release nor the tick that follows
  // it enters the result.
  counting = false;
  fl::Input::get()->releaseTouchButton(fl::TouchControls::fire);
  b.engine->tick(1.0f / 60.0f);
  return allocations.load();
}

void BM_WeaponFrameStep(benchmark::State& state) {
  for (auto _ : state) frameStep();
}
BENCHMARK(BM_WeaponFrameStep);

void BM_RawAimRay(benchmark::State& state) {
  float d;
  for (auto _ : state) benchmark::DoNotOptimize(rawAimRay(&d));
}
BENCHMARK(BM_RawAimRay);

// The order matters: the aim ray is timed while the rifle is still out, checkPellets then switches
// to the shotgun, and the steady fire comes last because it switches back and runs the engine on.
void report() {
  Bench& b = bench();
  std::printf("scene: %d colliders\n", b.raw.size());
  checkAimRay();
  auto frame = fl::bench::compare(
      31,
      [] {
        for (int i = 0; i < 2000; ++i) frameStep();
      },
      [] {
        float d;
        for (int i = 0; i < 2000; ++i) benchmark::DoNotOptimize(rawAimRay(&d));
      });
  // Each median covers a whole round in seconds; dividing by the 2000 calls and multiplying by 1e6
  // gives microseconds per call, so 0.002 s reads as 1 us.
  std::printf("frame step %.3f us, raw ray %.3f us (medians of 31 rounds of 2000)\n", frame.ours / 2000 * 1e6,
              frame.theirs / 2000 * 1e6);

  checkPellets();
  auto shot = fl::bench::compare(
      31,
      [] {
        for (int i = 0; i < 500; ++i) shotgunShot();
      },
      [] {
        for (int i = 0; i < 500; ++i) rawPellets();
      });
  std::printf("shotgun shot %.3f us, 8 raw rays %.3f us (medians of 31 rounds of 500)\n", shot.ours / 500 * 1e6,
              shot.theirs / 500 * 1e6);

  // This local hides the global counter of the same name; it holds the count for the 600 frames.
  const long allocations = steadyFireAllocations(600);
  std::printf("weapon_frame_vs_raw_ray ratio=%.3f\n", frame.ratio());
  std::printf("shotgun_shot_vs_raw_rays ratio=%.3f\n", shot.ratio());
  std::printf("steady_fire_heap_allocations value=%ld allocations\n", allocations);
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
