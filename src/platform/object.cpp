/*
 * Keeps a tree of transforms and the active state of the objects on it in step. A change of pose
 * marks the node and its subtree dirty at once, while world matrices are rebuilt only when read.
 * Each SceneObject owns its components, its Transform first; switching or reparenting it sends
 * refreshActive down the tree, which tells the engine what starts and stops. Scripts pass their
 * sequences and delayed calls to the engine's scheduler. While loading_ is set, such changes are
 * stored without telling the engine.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflect.h"

namespace fl {

// ---------------------------------------------------------------------------------------------
// Registration of the base classes

FL_REGISTER(Component) {}
// Registered with its setter, so a write through the property takes the same route as a call to
// setEnabled.
FL_REGISTER(Behaviour) { r.property("enabled", &Behaviour::enabled, &Behaviour::setEnabled); }
FL_REGISTER(Script) {}
FL_REGISTER(Transform) {}

// ---------------------------------------------------------------------------------------------
// Behaviour and Script

void Behaviour::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  SceneObject* o = gameObjectPtr();
  // The flag is already stored. On an inactive object nothing more is due now, because
  // refreshActive hands the components to the engine when the object comes up.
  if (!o || o->loading_ || !o->activeInHierarchy()) return;
  // The second argument of componentDeactivated is false here, and true when refreshActive takes
  // the whole object down.
  if (e) o->engine_->componentActivated(*this);
  else o->engine_->componentDeactivated(*this, false);
}

bool Behaviour::isActiveAndEnabled() const {
  SceneObject* o = gameObjectPtr();
  return enabled_ && o && o->activeInHierarchy();
}

Script::~Script() {
  // A script may outlive the engine at shutdown, so there may be nothing to sign off from. The
  // slot lists spare the scheduler a search for scripts that never used it.
  if (Engine* e = Engine::currentOrNull()) {
    if (!sequenceSlots_.empty()) e->scheduler().stopAll(this);
    if (!callSlots_.empty()) e->scheduler().cancelInvokes(this);
    e->unlistScript(*this);
  }
}

SequenceHandle Script::startSequence(std::string_view name, Sequence seq) {
  return Engine::current().scheduler().start(this, name, std::move(seq));
}

// Calls the method registered as starting a sequence and leaves the starting to it. The returned
// handle is empty even on success, so such a sequence has to be stopped by name.
SequenceHandle Script::startSequence(std::string_view methodName) {
  const MethodInfo* m = type().method(methodName);
  if (!m || !m->startsSequence) {
    Log::error("no sequence named " + std::string(methodName) + " on " + type().name);
    return {};
  }
  m->call(*this, Arg::none());
  return {};
}

void Script::stopSequence(std::string_view name) { Engine::current().scheduler().stopByName(this, name); }
void Script::stopSequence(SequenceHandle h) { Engine::current().scheduler().stop(h); }
void Script::stopAllSequences() { Engine::current().scheduler().stopAll(this); }
bool Script::isSequenceRunning(SequenceHandle h) const { return Engine::current().scheduler().running(h); }

void Script::invoke(std::string_view method, double delay) {
  // A period of 0 marks a single call; invokeRepeating passes its own period instead.
  Engine::current().scheduler().invoke(this, method, delay, 0);
}
void Script::invokeRepeating(std::string_view method, double delay, double period) {
  Engine::current().scheduler().invoke(this, method, delay, period);
}
void Script::cancelInvoke(std::string_view method) { Engine::current().scheduler().cancelInvoke(this, method); }
void Script::cancelInvoke() { Engine::current().scheduler().cancelInvokes(this); }
bool Script::isInvoking(std::string_view method) const {
  return Engine::current().scheduler().isInvoking(this, method);
}
bool Script::isInvoking() const { return Engine::current().scheduler().isInvoking(this); }

// ---------------------------------------------------------------------------------------------
// Transform

void Transform::markDirty() {
  // A dirty node's subtree is dirty too, but watchers and versions must hear about every move,
  // so the walk always goes down.
  worldDirty_ = true;
  // Rises even if the node was already dirty, so comparing a remembered number reveals any move
  // since.
  ++version_;
  if (watcher_) watcher_->transformChanged(*this);
  for (Transform* c : children_) c->markDirty();
}

// Asks the parent for its matrix first, which climbs until it meets a clean ancestor. For an
// unturned, unscaled parent at x 10 and a local x of 2, the world x is 12.
void Transform::updateWorld() const {
  if (!worldDirty_) return;
  Mat4 local = trs(localPos_, localRot_, localScale_);
  world_ = parent_ ? parent_->localToWorld() * local : local;
  worldDirty_ = false;
}

const Mat4& Transform::localToWorld() const {
  updateWorld();
  return world_;
}
Mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }

void Transform::setLocalPosition(const Vec3& p) {
  localPos_ = p;
  markDirty();
}
void Transform::setLocalRotation(const Quat& q) {
  // Normalized on the way in, so rounding errors do not build up over repeated turns.
  localRot_ = glm::normalize(q);
  markDirty();
}
void Transform::setLocalScale(const Vec3& s) {
  localScale_ = s;
  markDirty();
}
void Transform::setLocalPositionAndRotation(const Vec3& p, const Quat& q) {
  localPos_ = p;
  localRot_ = glm::normalize(q);
  // One call for both changes, so watchers are told once and the version rises by one.
  markDirty();
}
Vec3 Transform::localEulerAngles() const { return quatToEuler(localRot_); }
void Transform::setLocalEulerAngles(const Vec3& deg) { setLocalRotation(eulerToQuat(deg)); }

Vec3 Transform::position() const { return Vec3(localToWorld()[3]); }
// Multiplies the local rotations up the chain, parent on the left, and does not take them from the
// matrix, where scale would be mixed in.
Quat Transform::rotation() const {
  Quat q = localRot_;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRot_ * q;
  return glm::normalize(q);
}
// A plain product per axis, 2 above 3 giving 6. It leaves rotation out, so under a turned parent
// with uneven scale it is only an approximation.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}
void Transform::setPosition(const Vec3& p) {
  // Brings the world point into the parent's space: with the parent at x 10 and scale 2, world x
  // 14 becomes local x 2.
  localPos_ = parent_ ? Vec3(glm::inverse(parent_->localToWorld()) * Vec4(p, 1)) : p;
  markDirty();
}
void Transform::setRotation(const Quat& q) {
  localRot_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  markDirty();
}
void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
  localPos_ = parent_ ? Vec3(glm::inverse(parent_->localToWorld()) * Vec4(p, 1)) : p;
  localRot_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  markDirty();
}
Vec3 Transform::eulerAngles() const { return quatToEuler(rotation()); }
void Transform::setEulerAngles(const Vec3& deg) { setRotation(eulerToQuat(deg)); }

Vec3 Transform::forward() const { return rotation() * Vec3(0, 0, 1); }
Vec3 Transform::right() const { return rotation() * Vec3(1, 0, 0); }
Vec3 Transform::up() const { return rotation() * Vec3(0, 1, 0); }
void Transform::setForward(const Vec3& f) { setRotation(lookRotation(f, Vec3(0, 1, 0))); }

void Transform::translate(const Vec3& v, Space space) {
  // In Self space the vector is turned by the object's rotation but not scaled.
  setPosition(position() + (space == Space::Self ? rotation() * v : v));
}
void Transform::rotate(const Vec3& eulerDeg, Space space) {
  Quat r = eulerToQuat(eulerDeg);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self) setLocalRotation(localRot_ * r);
  else setRotation(r * rotation());
}
void Transform::rotateAround(const Vec3& point, const Vec3& axis, float deg) {
  Vec3 a = normalizeSafe(axis);
  if (glm::length(a) == 0) return;
  Quat q = glm::angleAxis(glm::radians(deg), a);
  // The offset from the point and the object's own rotation turn together, so it keeps the same
  // side towards the point. Around the origin, 90 degrees about y takes x 1 to z -1.
  setPositionAndRotation(point + q * (position() - point), q * rotation());
}
void Transform::lookAt(const Vec3& target, const Vec3& worldUp) {
  Vec3 d = target - position();
  // Closer than about a millionth of a unit there is no usable direction, so the rotation is kept.
  if (glm::dot(d, d) < 1e-12f) return;
  setRotation(lookRotation(d, worldUp));
}

// With w at 1 the translation applies; the vector versions below use 0 and get only rotation and
// scale. The direction versions use the rotation alone, so length is kept.
Vec3 Transform::transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1)); }
Vec3 Transform::inverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocal() * Vec4(p, 1)); }
Vec3 Transform::transformDirection(const Vec3& d) const { return rotation() * d; }
Vec3 Transform::inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }
Vec3 Transform::transformVector(const Vec3& v) const { return Vec3(localToWorld() * Vec4(v, 0)); }
Vec3 Transform::inverseTransformVector(const Vec3& v) const { return Vec3(worldToLocal() * Vec4(v, 0)); }

void Transform::setParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  // Starts at p itself, so parenting to oneself is refused as well. A loop here would make every
  // walk up the parents endless.
  for (Transform* q = p; q; q = q->parent_)
    if (q == this) {
      Log::error("cannot parent " + name() + " under its own child");
      return;
    }
  Vec3 wp;
  Quat wr;
  Vec3 ws;
  // The world pose must be read before the links change, since it is worked out through the old
  // parent.
  if (worldPositionStays) {
    wp = position();
    wr = rotation();
    ws = lossyScale();
  }
  // The parent's list and parent_ describe the same link and have to change together.
  if (parent_) std::erase(parent_->children_, this);
  parent_ = p;
  if (p) p->children_.push_back(this);
  if (worldPositionStays) {
    if (p) {
      localPos_ = Vec3(glm::inverse(p->localToWorld()) * Vec4(wp, 1));
      localRot_ = glm::normalize(glm::inverse(p->rotation()) * wr);
      Vec3 ps = p->lossyScale();
      // Divides out the parent's scale: world 6 under 2 gives 3. An axis the parent flattens to 0
      // gets 0 and no division.
      localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
    } else {
      localPos_ = wp;
      localRot_ = wr;
      localScale_ = ws;
    }
  }
  markDirty();
  SceneObject& o = gameObject();
  if (!o.loading_) {
    // A child takes its parent's scene. A new root goes to the scene manager's target scene,
    // unless its handle is -1, which is kept.
    o.sceneHandle_ = p ? p->gameObject().sceneHandle_ : (o.sceneHandle_ == -1 ? -1 : o.engine_->scenes().targetSceneHandle());
    // The new parent may be inactive, so the active state is worked out again; a root counts as
    // having an active parent.
    o.refreshActive(p ? p->gameObject().activeInHierarchy() : true);
  } else if (p) {
    o.sceneHandle_ = p->gameObject().sceneHandle_;
  }
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform* Transform::child(int i) const {
  if (i < 0 || i >= childCount()) return nullptr;
  return children_[static_cast<size_t>(i)];
}

// Walks the path name by name and takes the first child that matches. Empty parts are skipped, so
// a//b equals a/b, and an empty path returns this transform. It does not go back: if two children
// are named a and only the second has b, a/b finds nothing.
Transform* Transform::find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

// A transform counts as a child of itself.
bool Transform::isChildOf(const Transform& p) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &p) return true;
  return false;
}

int Transform::siblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}
void Transform::setSiblingIndex(int i) {
  if (!parent_) return;
  auto& v = parent_->children_;
  // Removed first, so the index counts the other siblings: moving A to 1 in A, B, C gives B, A, C.
  // Clamping to the shortened size allows the very end.
  std::erase(v, this);
  i = std::clamp(i, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + i, this);
}
// Any index past the end is clamped, so a huge one means last.
void Transform::setAsLastSibling() { setSiblingIndex(1 << 30); }
void Transform::setAsFirstSibling() { setSiblingIndex(0); }
void Transform::detachChildren() {
  // setParent removes each child from children_, which would upset a loop over the list itself.
  auto copy = children_;
  for (Transform* c : copy) c->setParent(nullptr, true);
}

// ---------------------------------------------------------------------------------------------
// SceneObject

SceneObject::SceneObject() {
  auto t = std::unique_ptr<Transform>(new Transform());
  transform_ = t.get();
  transform_->owner_ = this;
  // The transform is put in first and stays at index 0, which the destructor relies on to release
  // it last.
  components_.push_back(std::move(t));
}

SceneObject::~SceneObject() {
  // Components go before the transform they may still read in their destructors.
  while (components_.size() > 1) components_.pop_back();
  components_.clear();
}

SceneObject& SceneObject::create(std::string_view name, Transform* parent) {
  return Engine::current().createObject(name, parent);
}

// Takes ownership and sets the owner and call mask before activation, since code run by the
// activation may already need them.
Component& SceneObject::addComponent(std::unique_ptr<Component> c, uint32_t callMask) {
  Component& ref = *c;
  c->owner_ = this;
  if (auto* s = dynamic_cast<Script*>(c.get())) s->callMask_ = callMask;
  components_.push_back(std::move(c));
  if (!loading_ && activeInHierarchy_ && engine_) activateComponent(ref);
  return ref;
}

Component* SceneObject::getComponentByTypeName(std::string_view typeName) const {
  const TypeInfo* t = Types::find(typeName);
  if (!t) return nullptr;
  return findComponentOfType(*this, *t);
}

// Returns true if at least one component has the method. The handles go empty when a receiver
// destroys a component or the object itself, and the rest of the list is then skipped.
bool SceneObject::sendMessage(std::string_view method) {
  bool any = false;
  Ref<SceneObject> self(this);
  // Copy: a call may add or remove components.
  std::vector<Ref<Component>> list;
  for (auto& c : components_) list.emplace_back(c.get());
  for (auto& r : list) {
    Component* c = r.get();
    if (!c || !self) continue;
    if (c->type().method(method)) {
      callMethod(*c, method);
      any = true;
    }
  }
  return any;
}

// Read from the root, because setParent updates the handle of the moved object only and those of
// its descendants may be out of date.
int SceneObject::sceneHandle() const { return transform_->root().gameObject().sceneHandle_; }

void SceneObject::activateComponent(Component& c) { engine_->componentActivated(c); }

void SceneObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  // Only the object's own wish; whether it is really active also depends on its parents, which
  // refreshActive works out.
  activeSelf_ = active;
  if (loading_ || !engine_) return;
  Transform* p = transform_->parent();
  refreshActive(p ? p->gameObject().activeInHierarchy() : true);
}

void SceneObject::refreshActive(bool parentActive) {
  bool now = activeSelf_ && parentActive && !loading_;
  // No change here means none for the children through this object, so the walk stops and
  // unchanged subtrees cost nothing.
  if (now == activeInHierarchy_) return;
  // Set before the engine is called, so a callback that adds a component or switches the object
  // again sees the new state.
  activeInHierarchy_ = now;
  Ref<SceneObject> self(this);
  if (now) {
    everActive_ = true;
    // Index loop: a component's onCreate may add components, which then activate themselves.
    for (size_t i = 0; i < components_.size() && self && activeInHierarchy_; ++i) {
      Component* c = components_[i].get();
      if (c == transform_) continue;
      engine_->componentActivated(*c);
    }
  } else {
    // Unlike the loop above, this one does not stop if a callback switches the object back on.
    for (size_t i = 0; i < components_.size() && self; ++i) {
      Component* c = components_[i].get();
      if (c == transform_) continue;
      engine_->componentDeactivated(*c, true);
    }
  }
  // A callback may have destroyed this object, and its members must not be touched after that.
  if (!self) return;
  // The children as they are now, as handles (the calls below may move or destroy them); a few
  // fit on the stack, so switching a small object on and off (a pooled shell) allocates nothing.
  constexpr size_t kFew = 8;
  const std::vector<Transform*>& children = transform_->children();
  Ref<Transform> few[kFew];
  std::vector<Ref<Transform>> many;
  const size_t n = children.size();
  Ref<Transform>* kids = few;
  if (n > kFew) {
    many.assign(children.begin(), children.end());
    kids = many.data();
  } else {
    std::copy(children.begin(), children.end(), few);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!self) return;
    // Reads the current state and not now, so if a child's callback switches this object, the
    // remaining children get the newer value.
    if (Transform* t = kids[i].get()) t->gameObject().refreshActive(activeInHierarchy_);
  }
}

}  // namespace fl
