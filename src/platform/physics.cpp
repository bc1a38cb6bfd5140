// Colliders, rigid bodies and the casts scripts call, kept in step with the scene (see physics.h).
#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/log.h"

namespace fl {

// The center keeps the sign of the scale, so a mirrored object carries its shape to the other
// side, while sizes use absolute values and never turn negative through the scale. A sphere stays
// round by taking the largest axis: radius 0.5 under scale (-2, 1, 3) becomes 1.5, and a center of
// (1, 0, 0) moves to (-2, 0, 0).
ShapeDesc scaledShape(const ShapeDesc& s, const glm::vec3& scale) {
  ShapeDesc out = s;
  const glm::vec3 a = glm::abs(scale);
  out.center = s.center * scale;
  out.size = s.size * a;
  out.direction = std::clamp(s.direction, 0, 2);
  if (s.type == ShapeType::Sphere) {
    out.radius = s.radius * std::max(a.x, std::max(a.y, a.z));
  } else if (s.type == ShapeType::Capsule) {
    // The height follows the scale of the capsule's own axis and the radius the larger of the
    // other two. With direction 1 and scale (2, 3, 4), radius 0.5 becomes 2 and height 2 becomes
    // 6.
    const int ax = out.direction;
    const float across = ax == 0 ? std::max(a.y, a.z) : ax == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
    out.radius = s.radius * across;
    out.height = s.height * a[ax];
  }
  return out;
}

FL_REGISTER(Collider) {
  r.property("isTrigger", &Collider::isTrigger, &Collider::setIsTrigger);
  r.property("center", &Collider::center, &Collider::setCenter);
  r.property("material", &Collider::material, &Collider::setMaterial);
}
FL_REGISTER(BoxCollider) { r.property("size", &BoxCollider::size, &BoxCollider::setSize); }
FL_REGISTER(SphereCollider) { r.property("radius", &SphereCollider::radius, &SphereCollider::setRadius); }
FL_REGISTER(CapsuleCollider) {
  r.property("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius);
  r.property("height", &CapsuleCollider::height, &CapsuleCollider::setHeight);
  r.property("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection);
}
FL_REGISTER(MeshCollider) {
  r.property("vertices", &MeshCollider::vertices, &MeshCollider::setVertices);
  r.property("triangles", &MeshCollider::triangles, &MeshCollider::setTriangles);
}
// constraints and freezeRotation write the same stored bits: the first replaces them all, the
// second changes only the rotation bits, so their order matters when both are set.
FL_REGISTER(Rigidbody) {
  r.property("mass", &Rigidbody::mass, &Rigidbody::setMass);
  r.property("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity);
  r.property("drag", &Rigidbody::drag, &Rigidbody::setDrag);
  r.property("angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag);
  r.property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setIsKinematic);
  r.property("constraints", &Rigidbody::constraints, &Rigidbody::setConstraints);
  r.property("freezeRotation", &Rigidbody::freezeRotation, &Rigidbody::setFreezeRotation);
  r.property("maxAngularVelocity", &Rigidbody::maxAngularVelocity, &Rigidbody::setMaxAngularVelocity);
  r.property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity, FieldRuntime);
  r.property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity, FieldRuntime);
}

namespace {
const Engine::SystemRegistration<PhysicsSystem> physicsRegistration(10);

// Null when there is no engine or no physics system, so enabling a component then does nothing
// here. The casts use sys() instead, which needs both.
PhysicsSystem* currentSystem() {
  Engine* e = Engine::currentOrNull();
  return e ? e->system<PhysicsSystem>() : nullptr;
}

// Exact comparison on purpose: any real change has to reach the world, and relativePose() gives
// identical bits when only the body has moved.
bool samePose(const PhysPose& a, const PhysPose& b) {
  return a.position == b.position && a.rotation == b.rotation;
}

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Hit

SceneObject* Hit::gameObject() const {
  // The hit holds handles, so once the collider has been destroyed this reads null instead of
  // dangling.
  Collider* c = collider.get();
  return c ? &c->gameObject() : nullptr;
}
Transform* Hit::transform() const {
  // The body's transform wins over the collider's: for a collider on a child of a body this is the
  // body's object, while gameObject() still names the child.
  if (Rigidbody* b = rigidbody.get()) return &b->transform();
  Collider* c = collider.get();
  return c ? &c->transform() : nullptr;
}
SceneObject* Hit::root() const {
  Collider* c = collider.get();
  return c ? &c->transform().root().gameObject() : nullptr;
}
int Hit::layer() const {
  Collider* c = collider.get();
  return c ? c->gameObject().layer() : -1;
}
const std::string& Hit::tag() const {
  // The result is a reference, so the empty answer needs a string that outlives the call.
  static const std::string none;
  Collider* c = collider.get();
  return c ? c->gameObject().tag : none;
}

// ---------------------------------------------------------------------------------------------
// Colliders

Collider::~Collider() {
  if (sys_) sys_->colliderGone(*this);
}

void Collider::enabledStateChanged(bool running) {
  // A collider that has been in a world stays with that system; only its first start looks up the
  // current engine.
  PhysicsSystem* sys = sys_ ? sys_ : currentSystem();
  if (sys) sys->colliderRunning(*this, running);
}

void Collider::setIsTrigger(bool trigger) {
  isTrigger_ = trigger;
  // The id stays valid while the collider is disabled, so changes still reach the world then.
  // Before the first start only the field is set, and colliderRunning() passes it on when it adds
  // the collider.
  if (sys_ && id_.valid()) sys_->world().setColliderTrigger(id_, trigger);
}

void Collider::setCenter(const Vec3& c) {
  center_ = c;
  shapeChanged();
}

// Sends the unscaled shape again if the world already knows this collider. Setters must store
// their value first, because shapeDesc() reads the fields.
void Collider::shapeChanged() {
  if (sys_ && id_.valid()) sys_->world().setColliderShape(id_, shapeDesc());
}

// A valid id alone is not enough, since a disabled collider keeps its id.
bool Collider::inWorld() const { return sys_ && id_.valid() && isActiveAndEnabled(); }

bool Collider::bounds(Vec3& mn, Vec3& mx) const {
  if (!sys_ || !id_.valid()) return false;
  // Brings in transform moves made since the last sync, so the box matches where the object is
  // now.
  sys_->sync();
  return sys_->world().colliderBounds(id_, mn, mx);
}

void BoxCollider::setSize(const Vec3& s) {
  size_ = s;
  shapeChanged();
}
ShapeDesc BoxCollider::shapeDesc() const {
  ShapeDesc d;
  d.type = ShapeType::Box;
  d.center = center();
  d.size = size_;
  return d;
}

void SphereCollider::setRadius(float r) {
  // NaN or infinity leaves the old radius in place.
  radius_ = finiteOr(r, radius_);
  shapeChanged();
}
ShapeDesc SphereCollider::shapeDesc() const {
  ShapeDesc d;
  d.type = ShapeType::Sphere;
  d.center = center();
  d.radius = radius_;
  return d;
}

void CapsuleCollider::setRadius(float r) {
  radius_ = finiteOr(r, radius_);
  shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
  height_ = finiteOr(h, height_);
  shapeChanged();
}
void CapsuleCollider::setDirection(int d) {
  direction_ = std::clamp(d, 0, 2);
  shapeChanged();
}
ShapeDesc CapsuleCollider::shapeDesc() const {
  ShapeDesc d;
  d.type = ShapeType::Capsule;
  d.center = center();
  d.radius = radius_;
  d.height = height_;
  d.direction = direction_;
  return d;
}

void MeshCollider::setVertices(const std::vector<Vec3>& v) {
  vertices_ = v;
  // Drops the cached mesh so that shapeDesc() builds a new one; a holder of the old shared mesh
  // keeps its data unchanged. For a collider known to the world, each of the two setters sends the
  // shape at once, so setting vertices and then triangles builds the mesh twice, first with the
  // old triangles.
  mesh_.reset();
  shapeChanged();
}
void MeshCollider::setTriangles(const std::vector<int>& t) {
  triangles_ = t;
  mesh_.reset();
  shapeChanged();
}
ShapeDesc MeshCollider::shapeDesc() const {
  // Built on first use and then shared by pointer, so asking for the shape again copies no vertex
  // data.
  if (!mesh_) {
    auto m = std::make_shared<MeshData>();
    m->vertices = vertices_;
    m->indices.reserve(triangles_.size());
    // A negative index turns into one far past the vertex list, so the world drops its triangle.
    for (int i : triangles_) m->indices.push_back(i < 0 ? UINT32_MAX : static_cast<uint32_t>(i));
    mesh_ = std::move(m);
  }
  ShapeDesc d;
  d.type = ShapeType::Mesh;
  d.mesh = mesh_;
  return d;
}

// ---------------------------------------------------------------------------------------------
// Rigidbody

Rigidbody::~Rigidbody() {
  // The id is still valid only if the body was freed without being disabled first; bodyRunning()
  // clears it on the normal way out.
  if (sys_ && id_.valid()) leaveWorld();
}

void Rigidbody::enabledStateChanged(bool running) {
  PhysicsSystem* sys = sys_ ? sys_ : currentSystem();
  if (sys) sys->bodyRunning(*this, running);
}

// Without the scene (the object is being freed): the colliders it carried stay where they are.
void Rigidbody::leaveWorld() {
  PhysicsWorld& w = sys_->world();
  // Searches the full collider list because the hierarchy can't be walked at this point. A body_
  // left set would point at freed memory.
  for (Collider* c : sys_->colliders_)
    if (c->body_ == this) c->body_ = nullptr;
  w.removeBody(id_);
  id_ = BodyId{};
}

// Null until the body has entered the world and again after it leaves. Setters store their value
// and forward it only when this is non-null; bodyRunning() hands the stored values over on entry.
PhysicsWorld* Rigidbody::world() const { return (sys_ && id_.valid()) ? &sys_->world() : nullptr; }

void Rigidbody::setMass(float m) {
  // Written as !(m > 0) so that NaN is refused along with zero and negative values; the old mass
  // stays.
  if (!(m > 0) || !std::isfinite(m)) return;
  mass_ = m;
  if (auto* w = world()) w->setMass(id_, m);
}
void Rigidbody::setUseGravity(bool on) {
  useGravity_ = on;
  if (auto* w = world()) w->setUseGravity(id_, on);
}
void Rigidbody::setDrag(float d) {
  // Negative and non-finite values both end up as 0, unlike setMaxAngularVelocity(), which keeps
  // its old value for a non-finite one.
  drag_ = std::max(0.0f, finiteOr(d, 0.0f));
  if (auto* w = world()) w->setDrag(id_, drag_);
}
void Rigidbody::setAngularDrag(float d) {
  angularDrag_ = std::max(0.0f, finiteOr(d, 0.0f));
  if (auto* w = world()) w->setAngularDrag(id_, angularDrag_);
}
void Rigidbody::setIsKinematic(bool k) {
  isKinematic_ = k;
  if (auto* w = world()) w->setKinematic(id_, k);
}
void Rigidbody::setConstraints(uint32_t c) {
  constraints_ = c & FreezeAll;
  if (auto* w = world()) w->setConstraints(id_, constraints_);
}
void Rigidbody::setFreezeRotation(bool f) {
  // Touches only the rotation bits, so frozen position axes stay frozen.
  setConstraints(f ? (constraints_ | FreezeRotation) : (constraints_ & ~FreezeRotation));
}
void Rigidbody::setMaxAngularVelocity(float v) {
  maxAngularVelocity_ = std::max(0.0f, finiteOr(v, maxAngularVelocity_));
  if (auto* w = world()) w->setMaxAngularVelocity(id_, maxAngularVelocity_);
}

// While the body is in the world, the world owns the velocity and velocity_ is not kept up to
// date. The field only holds a value set beforehand, which becomes the starting velocity on entry.
Vec3 Rigidbody::velocity() const {
  auto* w = world();
  return w ? w->velocity(id_) : velocity_;
}
void Rigidbody::setVelocity(const Vec3& v) {
  if (auto* w = world()) w->setVelocity(id_, v);
  else velocity_ = v;
}
Vec3 Rigidbody::angularVelocity() const {
  auto* w = world();
  return w ? w->angularVelocity(id_) : angularVelocity_;
}
void Rigidbody::setAngularVelocity(const Vec3& v) {
  if (auto* w = world()) w->setAngularVelocity(id_, v);
  else angularVelocity_ = v;
}
Vec3 Rigidbody::position() const {
  if (auto* w = world()) {
    // Without this a transform moved earlier in the frame would not show yet, as moves are only
    // collected in dirty_ until a sync.
    sys_->sync();
    return w->bodyPose(id_).position;
  }
  return transform().position();
}
Quat Rigidbody::rotation() const {
  if (auto* w = world()) {
    sys_->sync();
    return w->bodyPose(id_).rotation;
  }
  return transform().rotation();
}
Vec3 Rigidbody::worldCenterOfMass() const {
  if (auto* w = world()) {
    sys_->sync();
    return w->worldCenterOfMass(id_);
  }
  return transform().position();
}

// Does nothing while the body is outside the world; forces are not stored for later. No sync is
// needed, because the vector does not depend on the body's pose.
void Rigidbody::addForce(const Vec3& f, ForceMode mode) {
  if (auto* w = world()) w->addForce(id_, f, mode);
}
void Rigidbody::addRelativeForce(const Vec3& f, ForceMode mode) {
  if (auto* w = world()) {
    // The force is given in the body's own axes, so a pending rotation has to reach the world
    // before it is turned into world axes.
    sys_->sync();
    w->addRelativeForce(id_, f, mode);
  }
}
void Rigidbody::addTorque(const Vec3& t, ForceMode mode) {
  if (auto* w = world()) w->addTorque(id_, t, mode);
}
void Rigidbody::addRelativeTorque(const Vec3& t, ForceMode mode) {
  if (auto* w = world()) {
    sys_->sync();
    w->addRelativeTorque(id_, t, mode);
  }
}
void Rigidbody::addForceAtPosition(const Vec3& f, const Vec3& p, ForceMode mode) {
  if (auto* w = world()) {
    // The torque depends on the offset from p to the body's center of mass, so the body must be at
    // its current place first.
    sys_->sync();
    w->addForceAtPosition(id_, f, p, mode);
  }
}
void Rigidbody::movePosition(const Vec3& p) {
  if (auto* w = world()) w->movePosition(id_, p);
}
void Rigidbody::moveRotation(const Quat& q) {
  if (auto* w = world()) w->moveRotation(id_, q);
}
void Rigidbody::sleep() {
  if (auto* w = world()) w->sleep(id_);
}
void Rigidbody::wakeUp() {
  if (auto* w = world()) w->wakeUp(id_);
}
bool Rigidbody::isSleeping() const {
  auto* w = world();
  return w && w->isSleeping(id_);
}

// ---------------------------------------------------------------------------------------------
// Physics

namespace {
// For calls that can't work without physics: of() logs and aborts if the system is missing, where
// currentSystem() returns null.
PhysicsSystem& sys() { return PhysicsSystem::of(Engine::current()); }

Hit toHit(const PhysicsWorld& w, const WorldHit& h) {
  Hit out;
  // The cast back from the untyped owner is valid because colliderRunning() stores a Collider
  // pointer there, not one to the derived class. Bodies do the same with Rigidbody in
  // bodyRunning().
  auto* c = static_cast<Collider*>(h.owner);
  out.collider = c;
  // A collider without a body leaves the rigidbody handle empty.
  if (h.body.valid()) out.rigidbody = static_cast<Rigidbody*>(w.bodyOwner(h.body));
  out.point = h.point;
  out.normal = h.normal;
  out.distance = h.distance;
  return out;
}

std::vector<Hit> toHits(const PhysicsWorld& w, const std::vector<WorldHit>& hs) {
  std::vector<Hit> out;
  out.reserve(hs.size());
  for (const auto& h : hs) out.push_back(toHit(w, h));
  return out;
}
}  // namespace

PhysicsWorld& Physics::world() { return sys().world(); }

bool Physics::raycast(const Vec3& origin, const Vec3& dir, Hit& out, float maxDistance, uint32_t mask,
                      QueryTriggers triggers) {
  PhysicsWorld& w = world();
  WorldHit h;
  // out is written only on a hit; on a miss the caller's old value stays.
  if (!w.raycast(origin, dir, &h, maxDistance, mask, triggers)) return false;
  out = toHit(w, h);
  return true;
}
bool Physics::raycast(const Vec3& origin, const Vec3& dir, float maxDistance, uint32_t mask,
                      QueryTriggers triggers) {
  return world().raycast(origin, dir, nullptr, maxDistance, mask, triggers);
}
std::vector<Hit> Physics::raycastAll(const Vec3& origin, const Vec3& dir, float maxDistance, uint32_t mask,
                                     QueryTriggers triggers) {
  PhysicsWorld& w = world();
  return toHits(w, w.raycastAll(origin, dir, maxDistance, mask, triggers));
}
bool Physics::sphereCast(const Vec3& origin, float radius, const Vec3& dir, Hit& out, float maxDistance,
                         uint32_t mask, QueryTriggers triggers) {
  PhysicsWorld& w = world();
  WorldHit h;
  if (!w.sphereCast(origin, radius, dir, &h, maxDistance, mask, triggers)) return false;
  out = toHit(w, h);
  return true;
}
std::vector<Hit> Physics::sphereCastAll(const Vec3& origin, float radius, const Vec3& dir, float maxDistance,
                                        uint32_t mask, QueryTriggers triggers) {
  PhysicsWorld& w = world();
  return toHits(w, w.sphereCastAll(origin, radius, dir, maxDistance, mask, triggers));
}
bool Physics::linecast(const Vec3& start, const Vec3& end, Hit& out, uint32_t mask, QueryTriggers triggers) {
  PhysicsWorld& w = world();
  WorldHit h;
  if (!w.linecast(start, end, &h, mask, triggers)) return false;
  out = toHit(w, h);
  return true;
}
bool Physics::linecast(const Vec3& start, const Vec3& end, uint32_t mask, QueryTriggers triggers) {
  return world().linecast(start, end, nullptr, mask, triggers);
}
std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius, uint32_t mask,
                                              QueryTriggers triggers) {
  PhysicsWorld& w = world();
  // These are plain pointers, not handles as in Hit, so they must not be kept beyond the life of
  // the objects.
  std::vector<Collider*> out;
  for (ColliderId id : w.overlapSphere(center, radius, mask, triggers))
    out.push_back(static_cast<Collider*>(w.colliderOwner(id)));
  return out;
}

void Physics::ignoreCollision(Collider& a, Collider& b, bool ignore) {
  // Colliders that never entered the world have nothing to ignore yet.
  if (!a.worldId().valid() || !b.worldId().valid()) return;
  world().ignoreCollision(a.worldId(), b.worldId(), ignore);
}
bool Physics::getIgnoreCollision(Collider& a, Collider& b) {
  // A pair with a collider that never entered the world reads as not ignored, matching
  // ignoreCollision(), which records nothing for it.
  return a.worldId().valid() && b.worldId().valid() && world().getIgnoreCollision(a.worldId(), b.worldId());
}
void Physics::ignoreLayerCollision(int l1, int l2, bool ignore) { world().ignoreLayerCollision(l1, l2, ignore); }
bool Physics::getIgnoreLayerCollision(int l1, int l2) { return world().getIgnoreLayerCollision(l1, l2); }
Vec3 Physics::gravity() { return world().gravity(); }
void Physics::setGravity(const Vec3& g) { world().setGravity(g); }
bool Physics::queriesHitTriggers() { return world().queriesHitTriggers(); }
void Physics::setQueriesHitTriggers(bool hit) { world().setQueriesHitTriggers(hit); }

// ---------------------------------------------------------------------------------------------
// PhysicsSystem

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(engine) {
  // Lets the world ask for pending transform moves itself, which is why the casts above do not
  // call sync(). The hook captures this, so the system must stay at its address.
  world_.setSyncHook([this] { sync(); });
}

PhysicsSystem::~PhysicsSystem() {
  // The engine frees every object before its systems; anything left must not call back.
  for (Collider* c : colliders_) c->sys_ = nullptr;
  // Bodies have no list like colliders_; one in the world is reached through the watch entry of
  // its transform.
  for (auto& [t, w] : watches_)
    if (w.body) w.body->sys_ = nullptr;
}

PhysicsSystem& PhysicsSystem::of(Engine& e) {
  PhysicsSystem* s = e.system<PhysicsSystem>();
  if (!s) {
    Log::error("the physics system is not registered with the engine");
    std::abort();
  }
  return *s;
}

// One entry serves a whole object: two colliders and a body on the same transform share it, and a
// single move then updates all three.
void PhysicsSystem::watch(Transform& t, Collider* c, Rigidbody* b) {
  Watch& w = watches_[&t];
  if (c) w.colliders.push_back(c);
  if (b) w.body = b;
  t.setWatcher(this);
}

void PhysicsSystem::unwatch(Transform& t, Collider* c, Rigidbody* b) {
  auto it = watches_.find(&t);
  if (it == watches_.end()) return;
  Watch& w = it->second;
  if (c) std::erase(w.colliders, c);
  if (b && w.body == b) w.body = nullptr;
  // The emptied entry stays (with its list's room) until the object is destroyed, so an object
  // switched off and on again, as the pool does, is watched again without a new entry.
  if (w.colliders.empty() && !w.body) {
    // The transform may still be listed in dirty_. Clearing the flag makes sync() pass over it,
    // and a later move after being watched again can list it anew.
    w.dirty = false;
    if (t.watcher() == this) t.setWatcher(nullptr);
  }
}

void PhysicsSystem::transformChanged(Transform& t) {
  // Ignores the move physicsStep() is writing back, which the world already knows. Children of
  // that transform are still marked, but a collider whose placement relative to the body is
  // unchanged sends nothing.
  if (&t == writingBack_) return;
  auto it = watches_.find(&t);
  // The flag keeps a transform listed once, however often it moves between two syncs.
  if (it == watches_.end() || it->second.dirty) return;
  it->second.dirty = true;
  dirty_.push_back(&t);
}

// Finds the nearest body, starting at the collider's own object and going up. Bodies not in the
// world are passed over, so with an inner body disabled the collider goes to an outer one.
Rigidbody* PhysicsSystem::bodyFor(const Collider& c) const {
  for (const Transform* t = &c.transform(); t; t = t->parent())
    for (const auto& comp : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()))
        if (rb->id_.valid() && rb->sys_ == this) return rb;
  return nullptr;
}

PhysPose PhysicsSystem::relativePose(const Transform& body, const Transform& t) const {
  if (&t == &body) return PhysPose{};
  // Composed from the local placements, so a body moving does not disturb the result by a bit.
  Mat4 m(1.0f);
  Quat q(1, 0, 0, 0);
  const Transform* x = &t;
  // Walks from the collider up to the body, putting each parent's placement on the left. With no
  // rotation or scale, a collider at (1, 0, 0) under a parent at (0, 2, 0) under the body gives
  // (1, 2, 0).
  for (; x && x != &body; x = x->parent()) {
    m = trs(x->localPosition(), x->localRotation(), x->localScale()) * m;
    q = x->localRotation() * q;
  }
  if (!x) {  // not below the body after all: relative to its world placement
    Quat inv = glm::inverse(body.rotation());
    return PhysPose{inv * (t.position() - body.position()), glm::normalize(inv * t.rotation())};
  }
  // A body pose has no scale, so the body's own scale is applied to the offset here: (1, 2, 0)
  // under a body scaled by 2 becomes (2, 4, 0).
  return PhysPose{body.lossyScale() * Vec3(m[3]), glm::normalize(q)};
}

// Compares body, pose, scale and layer with what was last sent and passes on only the differences;
// force sends the pose even if it looks unchanged. Needs a valid id.
void PhysicsSystem::syncCollider(Collider& c, bool force) {
  Transform& t = c.transform();
  Rigidbody* b = bodyFor(c);
  PhysPose pose = b ? relativePose(b->transform(), t) : PhysPose{t.position(), t.rotation()};
  Vec3 scale = t.lossyScale();
  if (b != c.body_) {
    world_.setColliderBody(c.id_, b ? b->id_ : BodyId{}, pose);
    c.body_ = b;
    // Changing the body already carries the pose but not the scale, so a new scale needs a call of
    // its own.
    if (scale != c.sentScale_) world_.setColliderPose(c.id_, pose, scale);
  } else if (force || !samePose(pose, c.sentPose_) || scale != c.sentScale_) {
    world_.setColliderPose(c.id_, pose, scale);
  }
  c.sentPose_ = pose;
  c.sentScale_ = scale;
  int layer = c.gameObject().layer();
  if (layer != c.sentLayer_) {
    world_.setColliderLayer(c.id_, layer);
    c.sentLayer_ = layer;
  }
}

// The first start adds the collider to the world; later stops and starts only switch it off and on
// under the same id, which lasts until colliderGone(). Watching ends with each stop, so a disabled
// collider costs nothing when its object moves.
void PhysicsSystem::colliderRunning(Collider& c, bool running) {
  if (running) {
    c.sys_ = this;
    Transform& t = c.transform();
    if (!c.id_.valid()) {
      // Pose and body must agree: relative to the body if there is one, else in world space.
      Rigidbody* b = bodyFor(c);
      ColliderDesc d;
      d.shape = c.shapeDesc();
      d.pose = b ? relativePose(b->transform(), t) : PhysPose{t.position(), t.rotation()};
      d.scale = t.lossyScale();
      d.layer = c.gameObject().layer();
      d.isTrigger = c.isTrigger_;
      d.body = b ? b->id_ : BodyId{};
      d.owner = &c;
      c.id_ = world_.addCollider(d);
      c.body_ = b;
      c.sentPose_ = d.pose;
      c.sentScale_ = d.scale;
      c.sentLayer_ = d.layer;
      c.listIndex_ = static_cast<uint32_t>(colliders_.size());
      colliders_.push_back(&c);
    } else {
      // Moves made while it was off went unnoticed, so everything is brought up to date before it
      // is enabled and can be hit at its old place.
      syncCollider(c, true);
      world_.setColliderEnabled(c.id_, true);
    }
    if (!c.watched_) {
      watch(t, &c, nullptr);
      c.watched_ = true;
    }
  } else {
    if (c.id_.valid()) world_.setColliderEnabled(c.id_, false);
    if (c.watched_) {
      unwatch(c.transform(), &c, nullptr);
      c.watched_ = false;
    }
  }
}

void PhysicsSystem::colliderGone(Collider& c) {
  // Called from the collider's destructor: its transform may already be freed, so the watch is
  // dropped by key only.
  if (c.watched_) {
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
      if (std::erase(it->second.colliders, &c)) {
        if (it->second.colliders.empty() && !it->second.body) watches_.erase(it);
        // A collider is listed under one transform only, so the search can end; it must also end
        // because the iterator may have just been erased.
        break;
      }
    }
    c.watched_ = false;
  }
  if (c.id_.valid()) world_.removeCollider(c.id_);
  // Removes without shifting the list: taking A out of [A, B, C] puts C in slot 0 and gives [C,
  // B]. If c is itself the last one it is written onto itself, which is why its index is reset
  // only afterwards.
  if (c.listIndex_ != UINT32_MAX) {
    Collider* last = colliders_.back();
    colliders_[c.listIndex_] = last;
    last->listIndex_ = c.listIndex_;
    colliders_.pop_back();
  }
  c.listIndex_ = UINT32_MAX;
  c.id_ = ColliderId{};
  c.body_ = nullptr;
  c.sys_ = nullptr;
}

namespace {
// The colliders on an object and below it, active or not, in the order getComponentsInChildren
// gives them, into a kept list.
void appendCollidersBelow(SceneObject& o, std::vector<Collider*>& out) {
  for (const auto& comp : o.components())
    if (auto* c = dynamic_cast<Collider*>(comp.get())) out.push_back(c);
  for (Transform* ch : o.transform().children()) appendCollidersBelow(ch->gameObject(), out);
}
void collidersBelow(SceneObject& o, std::vector<Collider*>& out) {
  out.clear();
  appendCollidersBelow(o, out);
}
}  // namespace

void PhysicsSystem::bodyRunning(Rigidbody& b, bool running) {
  Transform& t = b.transform();
  if (running) {
    // Entering twice would add a second body and lose the first id.
    if (b.id_.valid()) return;
    b.sys_ = this;
    BodyDesc d;
    d.pose = PhysPose{t.position(), t.rotation()};
    d.mass = b.mass_;
    d.useGravity = b.useGravity_;
    d.drag = b.drag_;
    d.angularDrag = b.angularDrag_;
    d.isKinematic = b.isKinematic_;
    d.constraints = b.constraints_;
    d.maxAngularVelocity = b.maxAngularVelocity_;
    d.velocity = b.velocity_;
    d.angularVelocity = b.angularVelocity_;
    d.owner = &b;
    // The id must be set before the colliders are synced, since bodyFor() only accepts bodies with
    // a valid id.
    b.id_ = world_.addBody(d);
    watch(t, nullptr, &b);
    // Colliders already in the world below it now belong to it.
    collidersBelow(b.gameObject(), bodyColliders_);
    // Colliders that have not started yet are left out; they find this body themselves in
    // colliderRunning(). Those nearer to another running body stay with it.
    for (Collider* c : bodyColliders_)
      if (c->sys_ == this && c->id_.valid()) syncCollider(*c, false);
    return;
  }
  if (!b.id_.valid()) return;
  collidersBelow(b.gameObject(), bodyColliders_);
  // Keeps only what this body really carried; colliders of a nested body belong to that one.
  std::erase_if(bodyColliders_, [&](Collider* c) { return c->body_ != &b; });
  std::vector<Collider*>& carried = bodyColliders_;
  world_.removeBody(b.id_);
  // Cleared before the colliders are synced again, so that bodyFor() no longer finds this body and
  // goes on to its parents.
  b.id_ = BodyId{};
  // A body that is enabled again starts at rest unless a velocity is set while it is out of the
  // world.
  b.velocity_ = Vec3(0.0f);
  b.angularVelocity_ = Vec3(0.0f);
  unwatch(t, nullptr, &b);
  // What it carried is static now, or part of a body further up.
  for (Collider* c : carried) {
    c->body_ = nullptr;
    syncCollider(*c, true);
  }
}

// Also reached by a body below another body, when the write-back of the upper one moves it.
void PhysicsSystem::syncBody(Rigidbody& b) {
  Transform& t = b.transform();
  world_.setBodyPose(b.id_, PhysPose{t.position(), t.rotation()});
}

void PhysicsSystem::sync() {
  // Calls into the world can come back here through the sync hook; the flag ends such a nested
  // call at once.
  if (syncing_ || dirty_.empty()) return;
  syncing_ = true;
  // Goes by index and reads the size each time, so an entry added during the loop is handled too
  // and can't invalidate an iterator.
  for (size_t i = 0; i < dirty_.size(); ++i) {
    auto it = watches_.find(dirty_[i]);
    // Skips objects destroyed or unwatched since they were listed. The stored pointer serves only
    // as a key here, so a freed transform does no harm.
    if (it == watches_.end() || !it->second.dirty) continue;
    it->second.dirty = false;
    // The calls below may change the map: work from copies (into a kept buffer).
    Rigidbody* body = it->second.body;
    syncColliders_.assign(it->second.colliders.begin(), it->second.colliders.end());
    if (body && body->id_.valid()) syncBody(*body);
    for (Collider* c : syncColliders_)
      if (c->id_.valid()) syncCollider(*c, false);
  }
  dirty_.clear();
  syncing_ = false;
}

void PhysicsSystem::objectDestroyed(SceneObject& obj) {
  // Normally every collider and body has left through enabledStateChanged; a transform that is
  // still watched must not be told about anything once it is freed.
  auto it = watches_.find(&obj.transform());
  if (it == watches_.end()) return;
  // Tells colliderGone() that there is no entry left to search for.
  for (Collider* c : it->second.colliders) c->watched_ = false;
  obj.transform().setWatcher(nullptr);
  watches_.erase(it);
}

void PhysicsSystem::physicsStep(float dt) {
  // Layer changes on objects carry no notice; they are picked up once per step.
  for (Collider* c : colliders_) {
    int layer = c->gameObject().layer();
    // A watched object's layer change also reaches sync() through its watcher; sentLayer_ prevents
    // a second send. Disabled colliders are not watched, so this pass is what picks up theirs.
    if (layer != c->sentLayer_) {
      world_.setColliderLayer(c->id_, layer);
      c->sentLayer_ = layer;
    }
  }
  world_.step(dt);
  for (BodyId id : world_.movedBodies()) {
    auto* rb = static_cast<Rigidbody*>(world_.bodyOwner(id));
    if (!rb) continue;
    Transform& t = rb->transform();
    PhysPose p = world_.bodyPose(id);
    // Set only around this one write, so transformChanged() can tell the simulation's own move
    // from one made by other code.
    writingBack_ = &t;
    t.setPositionAndRotation(p.position, p.rotation);
    writingBack_ = nullptr;
  }
}

void PhysicsSystem::afterPhysicsStep() {
  // Events are copied with handles before any script runs, because a script may destroy objects or
  // change the world while the list is being delivered.
  pending_.clear();
  pending_.reserve(world_.events().capacity());  // as much room as the world keeps for them
  for (const ContactEvent& e : world_.events()) {
    // The owner pointers may be used only while both colliders still exist in the world, so this
    // test comes before they are turned into handles.
    if (!world_.alive(e.a) || !world_.alive(e.b)) continue;
    pending_.push_back({e.kind, static_cast<Collider*>(e.ownerA), static_cast<Collider*>(e.ownerB), e.point,
                        e.normal, e.relativeVelocity});
  }
  for (const PendingContact& p : pending_) {
    ContactEvent e;
    e.kind = p.kind;
    e.ownerA = p.a.get();
    e.ownerB = p.b.get();
    // An earlier script in this same loop may have removed one of the pair.
    if (!e.ownerA || !e.ownerB) continue;
    e.point = p.point;
    e.normal = p.normal;
    e.relativeVelocity = p.relativeVelocity;
    deliver(e);
  }
}

namespace {
void fillCollision(Collision& c, Collider& self, Collider& other, const Vec3& point, const Vec3& normal,
                   const Vec3& rv, bool enter) {
  c.collider = &other;
  c.rigidbody = other.attachedRigidbody();
  c.gameObject = &other.gameObject();
  c.transform = c.rigidbody ? &c.rigidbody->transform() : &other.transform();
  c.relativeVelocity = rv;
  // Keeps the list's memory for the next event. An enter reports one contact point, an exit none.
  c.contacts.clear();
  if (enter) c.contacts.push_back(ContactPoint{point, normal, &self, &other});
}
}  // namespace

// The objects that hear about a collider's events are its own and its body's; their scripts are
// taken as handles first, so one that goes during another's call is skipped.
void PhysicsSystem::gatherListeners(Collider& c) {
  scripts_.clear();
  auto add = [this](SceneObject& o) {
    for (const auto& comp : o.components())
      if (auto* s = dynamic_cast<Script*>(comp.get())) scripts_.emplace_back(s);
  };
  add(c.gameObject());
  // Adds the body's scripts only when it sits on another object, so none is called twice. Objects
  // between the collider and its body hear nothing.
  if (Rigidbody* b = c.attachedRigidbody())
    if (&b->gameObject() != &c.gameObject()) add(b->gameObject());
}

void PhysicsSystem::deliver(const ContactEvent& e) {
  Ref<Collider> ra(static_cast<Collider*>(e.ownerA));
  Ref<Collider> rb(static_cast<Collider*>(e.ownerB));
  const bool trigger = e.kind == ContactKind::TriggerEnter || e.kind == ContactKind::TriggerExit;
  const bool enter = e.kind == ContactKind::TriggerEnter || e.kind == ContactKind::CollisionEnter;
  // Side a hears about b, then side b about a.
  for (int side = 0; side < 2; ++side) {
    Collider* self = (side == 0 ? ra : rb).get();
    Collider* other = (side == 0 ? rb : ra).get();
    if (!self || !other) return;
    // Normal and relative velocity are given from side a; side b gets them reversed, so (0, 1, 0)
    // becomes (0, -1, 0).
    const float sign = side == 0 ? 1.0f : -1.0f;
    gatherListeners(*self);
    Ref<Collider> otherRef(other);
    for (size_t i = 0; i < scripts_.size(); ++i) {
      Script* s = scripts_[i].get();
      // Leaves out scripts destroyed by an earlier call and those whose onCreate has not run. The
      // enabled flag is not tested, so disabled scripts hear contacts too.
      if (!s || !s->created()) continue;
      // Read again for each script, since the one before may have destroyed the other collider.
      Collider* o = otherRef.get();
      if (!o) break;
      if (trigger) {
        if (enter) s->onTriggerEnter(*o);
        else s->onTriggerExit(*o);
        continue;
      }
      Collider* me = (side == 0 ? ra : rb).get();
      if (!me) break;
      // One shared record is refilled before each call, so a script that needs the data later must
      // copy it.
      fillCollision(collision_, *me, *o, e.point, e.normal * sign, e.relativeVelocity * sign, enter);
      if (enter) s->onCollisionEnter(collision_);
      else s->onCollisionExit(collision_);
    }
  }
}

}  // namespace fl
