#pragma once
// The engine: one call of Engine::tick(dt) runs one frame, in this order.
//
//  1. scene loads requested during the previous frame are applied (a single load destroys every
//     object not kept across loads, then creates the new scene's objects; the preference store is
//     committed first);
//  2. fixed steps: while the accumulated scaled time holds a fixed step (default 0.02 s): every
//     enabled script's onPhysicsStep, then the systems' physics step (the physics world steps), then
//     the systems' post-step delivery (trigger and collision callbacks), then sequences waiting for
//     the physics step resume;
//  3. input is sampled (or injected by the headless driver) — systems' input stage;
//     systems' frame stage (navigation agents move, ad services deliver) runs right after;
//  4. onFirstFrame for enabled scripts that have not had one;
//  5. every enabled script's onFrame;
//     systems' after-frame stage (animation controllers advance and fire their events);
//  6. timed sequences and delayed calls that are due resume, in due order;
//  7. every enabled script's onLateFrame;
//  8. rendering (camera image passes) — systems' render stage, used by the window front-end;
//  9. objects whose destruction is due are destroyed (onDisable, then onDestroy, then freed);
//     the preference store commits when a key changed this frame.
// Objects and scripts created during a pass join the next pass; lists are never changed while
// they are walked (removals leave a hole that is closed after the pass).
//
// Time: deltaTime = dt x time scale; the headless driver ticks with a fixed dt and its real time and
// audio clock advance by that same dt, so every run is reproducible; the window driver passes real
// elapsed time. The engine is a documented process-wide singleton while it lives (`Engine::current`).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/device.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/schedule.h"

namespace fl {

struct TimeState {
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;
  float timeScale = 1;
  float maximumDeltaTime = 1.0f / 3.0f;  // a long frame runs at most this much game time
  float smoothDeltaTime = 0;
  double time = 0;            // scaled, since start
  double unscaledTime = 0;
  double fixedTime = 0;
  double realtimeSinceStartup = 0;
  double levelLoadTime = 0;   // `time` when the last single load was applied
  double audioTime = 0;       // the audio clock, double seconds
  uint64_t frameCount = 0;
  bool inFixedStep = false;
};

// Reading and setting time from scripts, through the current engine.
struct Time {
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static float smoothDeltaTime();
  static double time();
  static double unscaledTime();
  static double realtimeSinceStartup();
  static double timeSinceLevelLoad();
  static double audioTime();
  static uint64_t frameCount();
  static float timeScale();
  static void setTimeScale(float s);  // clamped to >= 0; NaN is refused
  static void setFixedDeltaTime(float s);
};

// Runtime services that plug into the frame order (physics, navigation, animation, audio, input,
// ads). Each overrides the stages it needs.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void physicsStep(float /*dt*/) {}
  virtual void afterPhysicsStep() {}
  virtual void inputStage() {}
  virtual void frameStage(float /*dt*/) {}
  virtual void afterFrameCalls(float /*dt*/) {}
  virtual void renderStage() {}
  virtual void endOfFrame() {}
  // Before objects of a scene are destroyed by a single load or an unload (and at shutdown).
  virtual void sceneUnloading(int /*sceneHandle*/) {}
  virtual void sceneLoaded(int /*sceneHandle*/) {}
  // A new scene is built and the old one gone, just before its objects' creation calls.
  virtual void sceneStarting(int /*sceneHandle*/) {}
  // An object is about to be freed.
  virtual void objectDestroyed(SceneObject& /*obj*/) {}
};

class Engine {
 public:
  struct Options {
    std::string contentDir = FIRELINE_CONTENT_DIR;
    std::string prefsPath;  // "" keeps the store in memory
    uint64_t seed = 1;
    float fixedDeltaTime = 0.02f;
    bool loadBuildTable = true;  // read contentDir/scenes/build.json
  };

  Engine();
  explicit Engine(const Options& opts);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static Engine* currentOrNull();

  // Runs one frame of dt seconds of unscaled time.
  void tick(float dt);
  // Runs frames of dt until `seconds` of unscaled time have passed.
  void run(double seconds, float dt = 1.0f / 60.0f);

  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }
  Scheduler& scheduler() { return scheduler_; }
  SceneManager& scenes() { return *scenes_; }
  Prefs& prefs() { return prefs_; }
  Device& device() { return device_; }
  const Options& options() const { return opts_; }

  // Pause and quit: the store commits at once on both.
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  void quit();

  // Systems, created by the factories registered with registerSystem in each system's .cpp.
  template <class T>
  T* system() const {
    auto it = systemsByType_.find(std::type_index(typeid(T)));
    return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
  }
  using SystemFactory = std::function<std::unique_ptr<EngineSystem>(Engine&)>;
  // order decides the order of systems within a stage (lower first).
  static void registerSystem(std::type_index type, int order, SystemFactory factory);
  template <class T>
  struct SystemRegistration {
    explicit SystemRegistration(int order) {
      registerSystem(std::type_index(typeid(T)), order,
                     [](Engine& e) { return std::unique_ptr<EngineSystem>(new T(e)); });
    }
  };

  // Objects.
  SceneObject& createObject(std::string_view name, Transform* parent = nullptr);
  void destroy(SceneObject& obj, double delay = 0);
  void destroy(Component& c, double delay = 0);
  // Destroys now, inside the call (onDisable/onDestroy run before it returns). Use with care.
  void destroyImmediate(SceneObject& obj);
  void dontDestroyOnLoad(SceneObject& obj);
  const std::vector<SceneObject*>& objects() const { return objects_; }

  // Finding, in active objects unless said otherwise.
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
  // "Canvas/Panel/Play": a root's name, then children's names.
  SceneObject* find(std::string_view namePath) const;
  template <class T>
  T* findObjectOfType(bool includeInactive = false) const {
    for (SceneObject* o : objects_) {
      if (o->destroyed() || o->loading_ || (!includeInactive && !o->activeInHierarchy())) continue;
      if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (SceneObject* o : objects_) {
      if (o->destroyed() || o->loading_ || (!includeInactive && !o->activeInHierarchy())) continue;
      for (T* t : o->getComponents<T>()) out.push_back(t);
    }
    return out;
  }
  Component* findObjectOfTypeName(std::string_view typeName, bool includeInactive = false) const;

  // Listeners for the transcript and tests.
  std::function<void(const Scene&)> onSceneLoaded;
  // Just before a loaded scene's objects come alive (the transcript announces the scene here, so
  // lines logged by its creation calls follow the announcement).
  std::function<void(const Scene&)> onSceneStarting;

 private:
  friend class SceneObject;
  friend class Behaviour;
  friend class Script;
  friend class Transform;
  friend class SceneManager;
  friend class SceneLoader;

  // lifecycle plumbing
  void objectBecameActive(SceneObject& o);
  void componentActivated(Component& c);
  void componentDeactivated(Component& c, bool objectDeactivating);
  void scriptRunningChanged(Script& s, bool running);
  void listScript(Script& s);
  void unlistScript(Script& s);
  void queueStart(Script& s);
  SceneObject* newObject(std::string_view name, Transform* parent, bool loading);
  void discardUnstarted(SceneObject& obj);  // a refused file: free without lifecycle
  void finishLoading(SceneObject& root);
  void flushDestroyed();
  void freeObject(SceneObject* o);
  void compactObjects();
  void destroyTree(SceneObject& o);
  void destroyComponent(Component& c);
  void runFixedSteps();
  void compactLists();
  void runStarts();
  void commitPrefs();

  Options opts_;
  TimeState time_;
  Scheduler scheduler_;
  Prefs prefs_;
  Device device_;
  std::unique_ptr<SceneManager> scenes_;
  Engine* previous_ = nullptr;
  double fixedAccumulator_ = 0;
  bool paused_ = false;
  bool inFrame_ = false;

  std::vector<SceneObject*> objects_;
  std::vector<Script*> frameList_, lateList_, physicsList_;
  bool listsHaveHoles_ = false;
  std::vector<Ref<Script>> startQueue_;
  std::vector<Ref<Script>> startScratch_;
  struct PendingDestroy {
    Ref<Object> target;
    double due;  // unscaled time? no: game time (delays run on game time)
    bool isComponent;
  };
  std::vector<PendingDestroy> pendingDestroy_;
  std::vector<PendingDestroy> destroyScratch_;
  std::vector<PendingDestroy> destroyLater_;  // entries not yet due, kept with their room

  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::unordered_map<std::type_index, EngineSystem*> systemsByType_;
};

// Shortcuts for scripts.
inline Engine& engine() { return Engine::current(); }
inline Prefs& prefs() { return Engine::current().prefs(); }
inline Device& device() { return Engine::current().device(); }
void destroy(SceneObject* obj, double delay = 0);
void destroy(Component* c, double delay = 0);

}  // namespace fl
