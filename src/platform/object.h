#pragma once
// Scene objects, transforms, components and scripts.
//
// A scene object has a name, a tag, a layer (0..31), an active flag and a transform, and carries
// components. Scripts are components with lifecycle moments; the engine calls them in the frame
// order written down in engine.h. Lifecycle contract:
// - creation of an object that is active in the hierarchy runs each component's onCreate and, when
//   enabled, its onEnable before the creating call returns (component by component, in order);
//   an object created inactive gets onCreate when it first becomes active in the hierarchy;
// - onFirstFrame runs once, before the script's first onFrame, in the first-frame pass of the frame
//   after (or the frame in which, if before that pass) the script became enabled and active;
// - deactivating an object (or a parent) runs onDisable of its enabled scripts and ends the timed
//   sequences of every script below it; disabling one script stops its frame calls only;
// - destroy() takes effect at the end of the frame (after delays, at the end of the frame in which
//   the delay ran out): onDisable if it was running, then onDestroy, then every handle to the object
//   and its components reads empty.
// Scripts pay only for the calls they use: the calls a class overrides are found at compile time
// when the component is created, and a script without onFrame is never visited by the frame pass.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"
#include "platform/schedule.h"

namespace fl {

class SceneObject;
class Transform;
class Collider;
struct Collision;
struct TypeInfo;
class Engine;
class RenderImage;

// ---------------------------------------------------------------------------------------------
// Component

class Component : public Object {
 public:
  using Super = Component;
  static const TypeInfo& staticType();
  virtual const TypeInfo& type() const;

  SceneObject& gameObject() const { return *owner_; }
  SceneObject* gameObjectPtr() const { return owner_; }
  Transform& transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool compareTag(std::string_view t) const;

  template <class T>
  T* getComponent() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;

 protected:
  Component() = default;

 private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* owner_ = nullptr;
};

// A component with an enabled flag.
class Behaviour : public Component {
 public:
  using Super = Component;
  static const TypeInfo& staticType();
  const TypeInfo& type() const override;

  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  bool isActiveAndEnabled() const;

 protected:
  // Behaviours that are not scripts (colliders, agents, audio sources, ...) hear about state changes
  // here; scripts use the lifecycle methods below instead.
  virtual void enabledStateChanged(bool /*runningNow*/) {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class Script;
  bool enabled_ = true;
  bool running_ = false;  // enabled and active in hierarchy, onEnable delivered
};

// Bits of the calls a script class overrides.
enum ScriptCall : uint32_t {
  CallFrame = 1u << 0,
  CallLateFrame = 1u << 1,
  CallPhysicsStep = 1u << 2,
  CallFirstFrame = 1u << 3,
  CallRenderImage = 1u << 4,
};

class Script : public Behaviour {
 public:
  using Super = Behaviour;
  static const TypeInfo& staticType();
  const TypeInfo& type() const override;
  ~Script() override;

  // Lifecycle moments.
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onFirstFrame() {}
  virtual void onFrame() {}
  virtual void onLateFrame() {}
  virtual void onPhysicsStep() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onCollisionEnter(const Collision& /*c*/) {}
  virtual void onCollisionExit(const Collision& /*c*/) {}
  // Camera image pass: scripts on a camera object may rewrite the frame.
  virtual void onRenderImage(const RenderImage& /*src*/, RenderImage& /*dst*/) {}

  // Timed sequences.
  SequenceHandle startSequence(std::string_view name, Sequence seq);
  // Starts a registered sequence method by name (a method returning Sequence, at most one argument
  // given as text/number in the usual way). Returns an empty handle if no such method.
  SequenceHandle startSequence(std::string_view methodName);
  void stopSequence(std::string_view name);
  void stopSequence(SequenceHandle h);
  void stopAllSequences();
  bool isSequenceRunning(SequenceHandle h) const;

  // Delayed calls of registered methods by name, on game time.
  void invoke(std::string_view method, double delay);
  void invokeRepeating(std::string_view method, double delay, double period);
  void cancelInvoke(std::string_view method);
  void cancelInvoke();
  bool isInvoking(std::string_view method) const;
  bool isInvoking() const;

  uint32_t callMask() const { return callMask_; }
  bool created() const { return created_; }
  bool started() const { return started_; }

 protected:
  Script() = default;

 private:
  friend class SceneObject;
  friend class Engine;
  friend class Scheduler;
  uint32_t callMask_ = CallFrame | CallLateFrame | CallPhysicsStep | CallFirstFrame | CallRenderImage;
  bool created_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  // Positions in the engine's call lists (UINT32_MAX when not listed).
  uint32_t frameIndex_ = UINT32_MAX;
  uint32_t lateIndex_ = UINT32_MAX;
  uint32_t physicsIndex_ = UINT32_MAX;
  std::vector<uint32_t> sequenceSlots_;
  std::vector<uint32_t> callSlots_;
};

// Compile-time detection of the calls a class overrides: an inherited member keeps the type of the
// class that declared it.
template <class T>
constexpr uint32_t scriptCallMask() {
  uint32_t m = 0;
  if constexpr (std::is_base_of_v<Script, T>) {
    if (!std::is_same_v<decltype(&T::onFrame), void (Script::*)()>) m |= CallFrame;
    if (!std::is_same_v<decltype(&T::onLateFrame), void (Script::*)()>) m |= CallLateFrame;
    if (!std::is_same_v<decltype(&T::onPhysicsStep), void (Script::*)()>) m |= CallPhysicsStep;
    if (!std::is_same_v<decltype(&T::onFirstFrame), void (Script::*)()>) m |= CallFirstFrame;
    if (!std::is_same_v<decltype(&T::onRenderImage), void (Script::*)(const RenderImage&, RenderImage&)>)
      m |= CallRenderImage;
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Transform

// Told when a transform (or one of its parents) moves; physics keeps its bodies in step this way.
class TransformWatcher {
 public:
  virtual void transformChanged(Transform& t) = 0;
  // The object's layer changed (by default treated like a move, which re-sends the object).
  virtual void layerChanged(Transform& t) { transformChanged(t); }

 protected:
  ~TransformWatcher() = default;
};

enum class Space { World, Self };

class Transform : public Component {
 public:
  using Super = Component;
  static const TypeInfo& staticType();
  const TypeInfo& type() const override;

  // Local placement.
  const Vec3& localPosition() const { return localPos_; }
  const Quat& localRotation() const { return localRot_; }
  const Vec3& localScale() const { return localScale_; }
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& q);
  void setLocalScale(const Vec3& s);
  Vec3 localEulerAngles() const;
  void setLocalEulerAngles(const Vec3& deg);
  void setLocalPositionAndRotation(const Vec3& p, const Quat& q);

  // World placement.
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void setPosition(const Vec3& p);
  void setRotation(const Quat& q);
  void setPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 eulerAngles() const;
  void setEulerAngles(const Vec3& deg);
  const Mat4& localToWorld() const;
  Mat4 worldToLocal() const;

  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;
  void setForward(const Vec3& f);

  void translate(const Vec3& v, Space space = Space::Self);
  void rotate(const Vec3& eulerDeg, Space space = Space::Self);
  void rotateAround(const Vec3& point, const Vec3& axis, float deg);
  void lookAt(const Vec3& target, const Vec3& worldUp = Vec3(0, 1, 0));

  Vec3 transformPoint(const Vec3& p) const;
  Vec3 inverseTransformPoint(const Vec3& p) const;
  Vec3 transformDirection(const Vec3& d) const;
  Vec3 inverseTransformDirection(const Vec3& d) const;
  Vec3 transformVector(const Vec3& v) const;
  Vec3 inverseTransformVector(const Vec3& v) const;

  // Hierarchy.
  Transform* parent() const { return parent_; }
  // worldPositionStays keeps the world placement (the default); false keeps the local values.
  void setParent(Transform* p, bool worldPositionStays = true);
  Transform& root();
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* child(int i) const;
  const std::vector<Transform*>& children() const { return children_; }
  // Finds a descendant by a name path such as "Panel/PlayButton".
  Transform* find(std::string_view path) const;
  bool isChildOf(const Transform& p) const;
  int siblingIndex() const;
  void setSiblingIndex(int i);
  void setAsLastSibling();
  void setAsFirstSibling();
  void detachChildren();

  // One watcher per transform (the physics world); told whenever this transform or a parent moves.
  void setWatcher(TransformWatcher* w) { watcher_ = w; }
  TransformWatcher* watcher() const { return watcher_; }
  // Counts every change of this transform's world placement (own or inherited).
  uint64_t version() const { return version_; }

 private:
  friend class SceneObject;
  friend class SceneLoader;
  friend class Engine;
  void markDirty();
  void updateWorld() const;

  Vec3 localPos_{0, 0, 0};
  Quat localRot_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  TransformWatcher* watcher_ = nullptr;
  uint64_t version_ = 0;
  mutable Mat4 world_{1.0f};
  mutable bool worldDirty_ = true;
};

// ---------------------------------------------------------------------------------------------
// SceneObject

class SceneObject : public Object {
 public:
  std::string name;
  std::string tag = "Untagged";

  int layer() const { return layer_; }
  // A layer outside 0..31 reads as 0. The transform's watcher hears of the change at once, so a
  // cast made right after it already sees the new layer.
  void setLayer(int l);

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  bool compareTag(std::string_view t) const { return tag == t; }

  // Components.
  template <class T, class... Args>
  T& addComponent(Args&&... args);
  Component& addComponent(std::unique_ptr<Component> c, uint32_t callMask);
  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* getComponentByTypeName(std::string_view typeName) const;

  // Calls a registered method by name on every script of this object that has it.
  bool sendMessage(std::string_view method);

  // Which loaded scene holds this object (its root's), -1 for objects kept across loads.
  int sceneHandle() const;
  bool destroyed() const { return destroyQueued_; }

  // Use SceneObject::create / Engine to make objects: they must be known to the engine.
  static SceneObject& create(std::string_view name, Transform* parent = nullptr);

  ~SceneObject() override;

 private:
  friend class Engine;
  friend class Transform;
  friend class Behaviour;
  friend class SceneLoader;
  friend class SceneManager;
  SceneObject();
  void refreshActive(bool parentActive);
  void activateComponent(Component& c);

  Transform* transform_;
  std::vector<std::unique_ptr<Component>> components_;  // components_[0] is the transform
  int layer_ = 0;
  int sceneHandle_ = 0;
  uint32_t engineIndex_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool everActive_ = false;
  bool destroyQueued_ = false;
  bool loading_ = false;  // built by a loader, not yet started: no lifecycle calls
  Engine* engine_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// inline templates

inline void SceneObject::setLayer(int l) {
  int v = (l < 0 || l > 31) ? 0 : l;
  if (v == layer_) return;
  layer_ = v;
  if (TransformWatcher* w = transform_->watcher()) w->layerChanged(*transform_);
}

template <class T, class... Args>
T& SceneObject::addComponent(Args&&... args) {
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  addComponent(std::move(c), scriptCallMask<T>());
  return ref;
}

template <class T>
T* SceneObject::getComponent() const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto* t = getComponent<T>()) return t;
  for (Transform* ch : transform_->children())
    if (auto* t = ch->gameObject().getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (auto* t : getComponents<T>()) out.push_back(t);
  for (Transform* ch : transform_->children()) {
    auto sub = ch->gameObject().getComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

template <class T>
T* SceneObject::getComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (auto* c = t->gameObject().getComponent<T>()) return c;
  return nullptr;
}

template <class T>
T* Component::getComponent() const {
  return owner_->getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
  return owner_->getComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
  return owner_->getComponentInParent<T>();
}

inline Transform& Component::transform() const { return owner_->transform(); }
inline const std::string& Component::name() const { return owner_->name; }
inline const std::string& Component::tag() const { return owner_->tag; }
inline bool Component::compareTag(std::string_view t) const { return owner_->tag == t; }

}  // namespace fl
