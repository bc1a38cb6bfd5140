#pragma once
// A field of static colliders built twice: once through our PhysicsWorld and once as a plain
// Bullet collision world with the very same shapes, margins and placements, so casts through our
// layer can be timed and checked against raw Bullet queries side by side.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench_util.h"
#include "platform/physics.h"

namespace fl::bench {

struct FieldCollider {
  ShapeType type;
  glm::vec3 pos;
  glm::quat rot;
  glm::vec3 size;  // box
  float radius;
  float height;
  int layer;
};

class Field {
 public:
  // n colliders over a square of side `side`, all below y = 6; layerOf(i) picks each one's layer.
  template <class LayerOf>
  Field(int n, float side, unsigned seed, LayerOf layerOf)
      : dispatcher_(&config_), raw_(&dispatcher_, &broadphase_, &config_) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
      FieldCollider c;
      int kind = static_cast<int>(u(rng) * 3.0f) % 3;
      c.type = kind == 0 ? ShapeType::Box : kind == 1 ? ShapeType::Sphere : ShapeType::Capsule;
      c.pos = {(u(rng) - 0.5f) * side, u(rng) * 3.0f, (u(rng) - 0.5f) * side};
      glm::vec3 axis = glm::normalize(glm::vec3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f) + 1e-3f);
      c.rot = glm::angleAxis(u(rng) * 6.2831853f, axis);
      c.size = {0.3f + u(rng) * 2.0f, 0.3f + u(rng) * 2.0f, 0.3f + u(rng) * 2.0f};
      c.radius = 0.2f + u(rng) * 0.8f;
      c.height = 2.0f * c.radius + u(rng) * 2.0f;
      c.layer = layerOf(i);
      colliders_.push_back(c);
    }
    for (const FieldCollider& c : colliders_) {
      addOurs(c);
      addRaw(c);
    }
  }
  ~Field() {
    for (auto& o : rawObjects_) raw_.removeCollisionObject(o.get());
  }

  PhysicsWorld& ours() { return ours_; }
  btCollisionWorld& raw() { return raw_; }
  int indexOfOurs(ColliderId id) const { return static_cast<int>(id.index); }
  int indexOfRaw(const btCollisionObject* o) const { return o ? o->getUserIndex() : -1; }
  const btCollisionShape& rawShape(int i) const { return *rawShapes_[static_cast<size_t>(i)]; }
  const FieldCollider& collider(int i) const { return colliders_[static_cast<size_t>(i)]; }

 private:
  void addOurs(const FieldCollider& c) {
    ColliderDesc d;
    d.shape.type = c.type;
    d.shape.size = c.size;
    d.shape.radius = c.radius;
    d.shape.height = c.height;
    d.pose.position = c.pos;
    d.pose.rotation = c.rot;
    d.layer = c.layer;
    ColliderId id = ours_.addCollider(d);
    if (static_cast<size_t>(id.index) != rawObjects_.size()) std::abort();
  }
  // The same shape as our world makes for it (see buildShape in physics_world_shapes.cpp).
  void addRaw(const FieldCollider& c) {
    std::unique_ptr<btCollisionShape> shape;
    if (c.type == ShapeType::Box) {
      glm::vec3 h = c.size * 0.5f;
      auto box = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
      box->setMargin(std::min(0.01f, std::min(h.x, std::min(h.y, h.z)) * 0.2f));
      shape = std::move(box);
    } else if (c.type == ShapeType::Sphere) {
      shape = std::make_unique<btSphereShape>(c.radius);
    } else {
      shape = std::make_unique<btCapsuleShape>(c.radius, std::max(0.0f, c.height - 2.0f * c.radius));
    }
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape.get());
    glm::quat q = c.rot / glm::length(c.rot);  // as our world normalises a pose
    o->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(c.pos.x, c.pos.y, c.pos.z)));
    o->setUserIndex(static_cast<int>(rawObjects_.size()));
    raw_.addCollisionObject(o.get());
    rawShapes_.push_back(std::move(shape));
    rawObjects_.push_back(std::move(o));
  }

  std::vector<FieldCollider> colliders_;
  PhysicsWorld ours_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld raw_;
  std::vector<std::unique_ptr<btCollisionShape>> rawShapes_;
  std::vector<std::unique_ptr<btCollisionObject>> rawObjects_;
};

struct CastRay {
  glm::vec3 origin;
  glm::vec3 dir;  // unit length
};

// Rays from above every collider (y 8..10) slanting down across the field, length `length`.
inline std::vector<CastRay> fieldRays(int n, float side, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<CastRay> rays;
  rays.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    glm::vec3 o{(u(rng) - 0.5f) * side, 8.0f + u(rng) * 2.0f, (u(rng) - 0.5f) * side};
    glm::vec3 d{u(rng) - 0.5f, -0.15f - u(rng) * 0.5f, u(rng) - 0.5f};
    rays.push_back({o, glm::normalize(d)});
  }
  return rays;
}

inline btVector3 bt3(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

// Raw Bullet's nearest hit along a ray of `length`: the collider's index and distance, -1 for a miss.
template <class Callback = btCollisionWorld::ClosestRayResultCallback>
int rawNearestRay(Field& field, const CastRay& r, float length, float* dist) {
  btVector3 from = bt3(r.origin), to = bt3(r.origin + r.dir * length);
  Callback cb(from, to);
  field.raw().rayTest(from, to, cb);
  if (!cb.hasHit()) return -1;
  *dist = cb.m_closestHitFraction * length;
  return field.indexOfRaw(cb.m_collisionObject);
}

// A Google Benchmark body: one cast an iteration, going round the list.
template <class Cast>
void castEach(benchmark::State& state, const std::vector<CastRay>& casts, Cast cast) {
  size_t i = 0;
  float d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cast(casts[i], &d));
    i = (i + 1) % casts.size();
  }
}

// Every cast must name the same collider at the same distance both ways; the program fails on the
// first that does not. Returns how many hit.
template <class A, class B>
int checkSameHits(const char* what, const std::vector<CastRay>& casts, A ours, B reference) {
  int hits = 0;
  for (size_t i = 0; i < casts.size(); ++i) {
    float da = 0, db = 0;
    int a = ours(casts[i], &da);
    int b = reference(casts[i], &db);
    if (a != b || (a >= 0 && std::fabs(da - db) > 1e-4f)) {
      std::fprintf(stderr, "MISMATCH (%s) at cast %zu: ours collider %d at %.6f, Bullet collider %d at %.6f\n",
                   what, i, a, static_cast<double>(da), b, static_cast<double>(db));
      std::exit(1);
    }
    hits += a >= 0;
  }
  return hits;
}

// Whole passes over the list, ours against the reference, interleaved round by round.
template <class A, class B>
Comparison compareCasts(int rounds, const std::vector<CastRay>& casts, A ours, B reference) {
  return compare(
      rounds,
      [&] {
        float d;
        for (const auto& r : casts) benchmark::DoNotOptimize(ours(r, &d));
      },
      [&] {
        float d;
        for (const auto& r : casts) benchmark::DoNotOptimize(reference(r, &d));
      });
}

}  // namespace fl::bench
