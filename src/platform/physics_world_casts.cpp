// Casts: rays, sphere sweeps, line casts and sphere overlaps, with layer masks and triggers.
#include "platform/physics_world_impl.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

namespace fl {

namespace {

using Impl = PhysicsWorld::Impl;
using RawHit = Impl::RawHit;

// A direction that is already unit length is used as given, bit for bit.
glm::vec3 unit(const glm::vec3& dir, float len) {
  // A direction of (0, 0, 2) has length 2 and becomes (0, 0, 1). Dividing a near-unit one would
  // only disturb its last bits.
  return std::fabs(len - 1.0f) < 1e-6f ? dir : dir / len;
}

// Receives Bullet's ray hits and keeps either the nearest or all of them. The value returned from
// addSingleResult() is how far along the ray Bullet should still look, so returning
// m_closestHitFraction unchanged ignores a hit.
struct RayCb : public btCollisionWorld::RayResultCallback {
  const Impl* w;
  uint32_t mask;
  bool noTriggers;
  bool all;
  btVector3 from, to;
  // A null collider means nothing was hit.
  RawHit best{nullptr, 1.0f, {}, {}};
  std::vector<RawHit> hits;

  bool needsCollision(btBroadphaseProxy* p) const override {
    // A coarse test per Bullet object. A body's proxy has the layer bits of all its children, so
    // single children are checked again in addSingleResult().
    return Impl::proxyPasses(p, mask, noTriggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    // For a compound, Bullet reports the child's index in the triangle field; -1 stands for no
    // shape information.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderRec* c = w->resolve(r.m_collisionObject, child);
    if (!c) return m_closestHitFraction;
    // With children on layers 3 and 5 and a mask for layer 5 alone, the body passes the coarse
    // test but its layer 3 child is dropped here.
    if (c->compoundChild() && !(mask & (1u << c->layer))) return m_closestHitFraction;
    // A ray that starts inside a collider does not hit it, and goes on to what lies beyond.
    if (w->contains(*c, from)) return m_closestHitFraction;
    btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    btVector3 p;
    p.setInterpolate3(from, to, r.m_hitFraction);
    if (all) {
      hits.push_back(RawHit{c, r.m_hitFraction, p, n});
      // The fraction stays at 1, so the ray isn't shortened and farther colliders are reported
      // too.
      return m_closestHitFraction;
    }
    // Shortens the ray to this hit, so a later result can only be nearer.
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    best = RawHit{c, r.m_hitFraction, p, n};
    return r.m_hitFraction;
  }
};

// The counterpart of RayCb for a moving sphere, with the same rules for masks, children and return
// values.
struct SweepCb : public btCollisionWorld::ConvexResultCallback {
  const Impl* w;
  uint32_t mask;
  bool noTriggers;
  bool all;
  btVector3 from;
  float radius;
  RawHit best{nullptr, 1.0f, {}, {}};
  std::vector<RawHit> hits;

  bool needsCollision(btBroadphaseProxy* p) const override {
    return Impl::proxyPasses(p, mask, noTriggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderRec* c = w->resolve(r.m_hitCollisionObject, child);
    if (!c) return m_closestHitFraction;
    if (c->compoundChild() && !(mask & (1u << c->layer))) return m_closestHitFraction;
    // A collider the sphere already overlaps where it starts is not met.
    if (c->shape.type == ShapeType::Mesh) {
      // No distance is measured to a mesh; a hit at fraction zero is taken as an overlap at the
      // start.
      if (r.m_hitFraction <= 0) return m_closestHitFraction;
    } else if (w->distanceTo(*c, from) < radius - kInsideEps) {
      return m_closestHitFraction;
    }
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (all) {
      // Despite its name, m_hitPointLocal is in world space, so it is stored as it is.
      hits.push_back(RawHit{c, r.m_hitFraction, r.m_hitPointLocal, n});
      return m_closestHitFraction;
    }
    m_closestHitFraction = r.m_hitFraction;
    best = RawHit{c, r.m_hitFraction, r.m_hitPointLocal, n};
    return r.m_hitFraction;
  }
};

}  // namespace

// Length of a cast: a finite request as given, an endless one cut at the world's far side.
float PhysicsWorld::Impl::castLength(const btVector3& from, const btVector3& dir, float maxDist,
                                     float pad) const {
  // An endless cast needs a finite end point, as the callers compute from + d * len.
  if (std::isfinite(maxDist) && maxDist <= kClipLength) return maxDist;
  btVector3 mn, mx;
  broadphase.getBroadphaseAabb(mn, mx);
  float tExit = INFINITY;
  for (int k = 0; k < 3; ++k) {
    // An axis the cast hardly moves along is never left through, and dividing by it would blow up.
    if (std::fabs(dir[k]) < 1e-12f) continue;
    // Distance to the face the cast is heading for; the smallest over the axes is where it leaves
    // the bounds. The pad widens the box by the sphere's radius, so a sweep can still reach
    // objects at the edge.
    float t = dir[k] > 0 ? (mx[k] + pad - from[k]) / dir[k] : (mn[k] - pad - from[k]) / dir[k];
    tExit = std::min(tExit, t);
  }
  if (!std::isfinite(tExit)) tExit = kClipLength;
  // Bounds ending at x = 50 and a start at x = 10 going along +x give 40, and with one unit of
  // slack 41. A start well past the far side gives 0, which the callers take as a miss.
  return std::max(0.0f, std::min(maxDist, tExit + 1.0f));
}

WorldHit PhysicsWorld::Impl::toHit(const RawHit& h, float length) const {
  WorldHit out;
  out.collider = h.c->id();
  // A collider without a body yields a default BodyId.
  out.body = h.c->body != kNone ? bodyAt(h.c->body)->id() : BodyId{};
  out.owner = h.c->owner;
  out.point = gl(h.point);
  glm::vec3 n = gl(h.normal);
  float nl = glm::length(n);
  // A vanishing normal is passed on as it is rather than divided by almost zero.
  out.normal = nl > 1e-12f ? n / nl : n;
  // Length scales a fraction to a distance. The single-hit calls pass 1, since ray() and sweep()
  // have already scaled theirs.
  out.distance = h.fraction * length;
  return out;
}

// One hit per collider, its nearest; sorted by distance, ties by collider id.
std::vector<WorldHit> PhysicsWorld::Impl::finishAll(std::vector<RawHit>& hits,
                                                    float length) const {
  // Brings the hits of one collider together with the nearest in front, so the loop keeps just the
  // first of each run: A at 0.4, B at 0.3 and A at 0.2 leave A at 0.2 and B at 0.3.
  std::sort(hits.begin(), hits.end(), [](const RawHit& a, const RawHit& b) {
    if (a.c->index != b.c->index) return a.c->index < b.c->index;
    return a.fraction < b.fraction;
  });
  std::vector<WorldHit> out;
  for (size_t i = 0; i < hits.size(); ++i)
    if (i == 0 || hits[i].c != hits[i - 1].c) out.push_back(toHit(hits[i], length));
  // Must be stable: it keeps the index order from the first sort among equal distances.
  std::stable_sort(out.begin(), out.end(), [](const WorldHit& a, const WorldHit& b) {
    return a.distance < b.distance;
  });
  return out;
}

bool PhysicsWorld::Impl::ray(const glm::vec3& origin, const glm::vec3& dir, float maxDist,
                             uint32_t mask, QueryTriggers qt, bool all, RawHit* best,
                             std::vector<WorldHit>* allOut) {
  // Done before anything else, as both castLength() and the cast read the world's present state.
  sync();
  float dl = glm::length(dir);
  // The tests are written so that NaN fails them too; an infinite maxDist is allowed. On this
  // early way out neither output is touched.
  if (!(dl > 1e-12f) || !(maxDist > 0) || std::isnan(maxDist)) return false;
  btVector3 from = bt(origin), d = bt(unit(dir, dl));
  float len = castLength(from, d, maxDist, 0.0f);
  if (!(len > 0)) return false;
  RayCb cb;
  cb.w = this;
  cb.mask = mask;
  cb.noTriggers = skipTriggers(qt);
  cb.all = all;
  cb.from = from;
  cb.to = from + d * len;
  // Triangles facing away from the ray are passed through, so a mesh is hit from its front only.
  cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  // The query is logged before the cast and its entry completed by noteHit() afterwards, so misses
  // are logged as well.
  const size_t logged = logQuery({WorldQuery::Kind::Ray, all, cb.noTriggers, gl(cb.from), gl(cb.to), 0.0f, mask});
  world.rayTest(cb.from, cb.to, cb);
  noteHit(logged, all ? !cb.hits.empty() : cb.best.c != nullptr);
  if (all) {
    *allOut = finishAll(cb.hits, len);
    return !allOut->empty();
  }
  if (!cb.best.c) return false;
  *best = cb.best;
  // Single hits leave here in world units, while the list made by finishAll() is scaled in
  // toHit().
  best->fraction *= len;  // as a distance from here on
  return true;
}

bool PhysicsWorld::Impl::sweep(const glm::vec3& origin, float radius, const glm::vec3& dir,
                               float maxDist, uint32_t mask, QueryTriggers qt, bool all,
                               RawHit* best, std::vector<WorldHit>* allOut) {
  sync();
  float dl = glm::length(dir);
  if (!(dl > 1e-12f) || !(maxDist > 0) || std::isnan(maxDist)) return false;
  // An unusable radius (zero, negative, NaN or infinite) becomes a tiny one, so the sweep acts
  // nearly like a ray instead of failing.
  if (!(radius > 0) || !std::isfinite(radius)) radius = 1e-4f;
  btVector3 from = bt(origin), d = bt(unit(dir, dl));
  float len = castLength(from, d, maxDist, radius);
  if (!(len > 0)) return false;
  btSphereShape sphere(radius);
  SweepCb cb;
  cb.w = this;
  cb.mask = mask;
  cb.noTriggers = skipTriggers(qt);
  cb.all = all;
  cb.from = from;
  cb.radius = radius;
  btTransform t0(btQuaternion::getIdentity(), from), t1(btQuaternion::getIdentity(), from + d * len);
  const size_t logged =
      logQuery({WorldQuery::Kind::Sweep, all, cb.noTriggers, origin, gl(t1.getOrigin()), radius, mask});
  world.convexSweepTest(&sphere, t0, t1, cb);
  noteHit(logged, all ? !cb.hits.empty() : cb.best.c != nullptr);
  if (all) {
    *allOut = finishAll(cb.hits, len);
    return !allOut->empty();
  }
  if (!cb.best.c) return false;
  *best = cb.best;
  best->fraction *= len;
  return true;
}

// ---- casts

void PhysicsWorld::setQueryLog(std::vector<WorldQuery>* log) { impl_->queryLog = log; }

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& dir, WorldHit* out,
                           float maxDistance, uint32_t mask, QueryTriggers triggers) {
  Impl::RawHit h;
  if (!impl_->ray(origin, dir, maxDistance, mask, triggers, false, &h, nullptr)) return false;
  // The fraction already is a distance, hence the length of 1.
  if (out) *out = impl_->toHit(h, 1.0f);
  return true;
}

std::vector<WorldHit> PhysicsWorld::raycastAll(const glm::vec3& origin, const glm::vec3& dir,
                                               float maxDistance, uint32_t mask,
                                               QueryTriggers triggers) {
  std::vector<WorldHit> out;
  impl_->ray(origin, dir, maxDistance, mask, triggers, true, nullptr, &out);
  return out;
}

bool PhysicsWorld::sphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir,
                              WorldHit* out, float maxDistance, uint32_t mask,
                              QueryTriggers triggers) {
  Impl::RawHit h;
  if (!impl_->sweep(origin, radius, dir, maxDistance, mask, triggers, false, &h, nullptr))
    return false;
  if (out) *out = impl_->toHit(h, 1.0f);
  return true;
}

std::vector<WorldHit> PhysicsWorld::sphereCastAll(const glm::vec3& origin, float radius,
                                                  const glm::vec3& dir, float maxDistance,
                                                  uint32_t mask, QueryTriggers triggers) {
  std::vector<WorldHit> out;
  impl_->sweep(origin, radius, dir, maxDistance, mask, triggers, true, nullptr, &out);
  return out;
}

bool PhysicsWorld::linecast(const glm::vec3& start, const glm::vec3& end, WorldHit* out,
                            uint32_t mask, QueryTriggers triggers) {
  const glm::vec3 d = end - start;
  const float len = glm::length(d);
  if (!(len > 1e-12f)) return false;
  // The direction goes in unscaled, since ray() makes it unit length; len limits the reach. From
  // the origin to (3, 4, 0) that is 5. Equal end points were turned away above, having no
  // direction.
  return raycast(start, d, out, len, mask, triggers);
}

std::vector<ColliderId> PhysicsWorld::overlapSphere(const glm::vec3& center, float radius,
                                                    uint32_t mask, QueryTriggers triggers) {
  Impl& w = *impl_;
  w.sync();
  std::vector<ColliderId> out;
  // Zero is accepted, unlike a negative or NaN radius, and tests a tiny sphere about the point.
  if (!(radius >= 0) || !std::isfinite(radius)) return out;
  btSphereShape sphere(std::max(radius, 1e-4f));
  // The probe is never added to the world; contactTest() only compares it with what is there.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));

  // Collects the colliders touching the probe. One with several contact points turns up several
  // times and is thinned out after the test.
  struct Cb : public btCollisionWorld::ContactResultCallback {
    const Impl* w;
    const btCollisionObject* probe;
    uint32_t mask;
    bool noTriggers;
    std::vector<ColliderRec*> found;
    bool needsCollision(btBroadphaseProxy* p) const override {
      return Impl::proxyPasses(p, mask, noTriggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
      // Bullet can report points that are near but still apart; these have a positive distance.
      if (cp.getDistance() > 0) return 0;
      // The probe may come as either side of the pair, so the other side's object and child index
      // are picked together.
      const bool first = w0->getCollisionObject() == probe;
      const btCollisionObject* o = first ? w1->getCollisionObject() : w0->getCollisionObject();
      ColliderRec* c = w->resolve(o, first ? i1 : i0);
      if (c && (mask & (1u << c->layer))) found.push_back(c);
      return 0;
    }
  } cb;
  cb.w = &w;
  cb.probe = &probe;
  cb.mask = mask;
  cb.noTriggers = w.skipTriggers(triggers);
  const size_t logged =
      w.logQuery({WorldQuery::Kind::Overlap, true, cb.noTriggers, center, center, sphere.getRadius(), mask});
  w.world.contactTest(&probe, cb);
  w.noteHit(logged, !cb.found.empty());
  // Sorting by index brings repeats together, which std::unique needs, and gives the result an
  // order that doesn't hang on Bullet's.
  std::sort(cb.found.begin(), cb.found.end(),
            [](const ColliderRec* a, const ColliderRec* b) { return a->index < b->index; });
  cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
  for (ColliderRec* c : cb.found) out.push_back(c->id());
  return out;
}

}  // namespace fl
