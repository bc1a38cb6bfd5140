/*
 * Runs the frame loop and the lifecycle of scene objects and scripts. An Engine makes itself
 * current while it is built, ticked or torn down, so the static Time calls and the free destroy
 * functions find it. Each tick advances the clocks, then takes scripts and systems through a fixed
 * sequence of stages. Activation queues a script for its first-frame call, and only after that
 * does the script join the lists the stages walk. Leaving those lists and freeing objects both
 * leave null holes, which are closed later, so loops by index stay valid while scripts make or
 * destroy things.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/log.h"

namespace fl {

namespace {
// The engine that static calls resolve to. Engines nest: each remembers the one it displaced in
// previous_ and puts it back when destroyed.
Engine* g_current = nullptr;

struct SystemEntry {
  std::type_index type;
  int order;
  Engine::SystemFactory factory;
};
// A function-local static is built on first use, so a registration made from another file's static
// initializer finds a constructed vector whatever the initialization order.
std::vector<SystemEntry>& systemRegistry() {
  static std::vector<SystemEntry> r;
  return r;
}
}  // namespace

// The first registration of a type wins and later ones are ignored. Constructors copy the
// registry, so a type registered afterwards reaches only engines built later.
void Engine::registerSystem(std::type_index type, int order, SystemFactory factory) {
  auto& r = systemRegistry();
  for (auto& e : r)
    if (e.type == type) return;
  r.push_back({type, order, std::move(factory)});
}

// Aborts rather than returning null, so callers may use the reference unchecked. Code that can run
// without an engine must ask currentOrNull instead.
Engine& Engine::current() {
  if (!g_current) {
    Log::error("no engine is running");
    std::abort();
  }
  return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(const Options& opts) : opts_(opts) {
  // Becomes current before anything else is built, because the scene manager and the system
  // factories may already call Engine::current().
  previous_ = g_current;
  g_current = this;
  // A zero, negative or NaN option fails the comparison and falls back to 0.02.
  time_.fixedDeltaTime = opts.fixedDeltaTime > 0 ? opts.fixedDeltaTime : 0.02f;
  device_.random.seed(opts.seed);
  scenes_ = std::make_unique<SceneManager>(*this);
  if (opts.loadBuildTable) {
    std::string table = opts.contentDir + "/scenes/build.json";
    // A missing table is passed over silently. One that exists but fails to load is logged, and
    // construction carries on.
    if (std::filesystem::exists(table)) {
      std::string err;
      if (!scenes_->loadBuildTable(table, &err)) Log::error(err);
    }
  }
  if (!opts.prefsPath.empty()) prefs_.open(opts.prefsPath);
  // Sorts a copy, leaving the shared registry in registration order. The sort is stable, so
  // systems of equal order keep that order, and systems_ then fixes the sequence of every
  // per-system stage.
  auto entries = systemRegistry();
  std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.order < b.order; });
  for (auto& e : entries) {
    auto sys = e.factory(*this);
    systemsByType_[e.type] = sys.get();
    systems_.push_back(std::move(sys));
  }
}

Engine::~Engine() {
  // Teardown runs script and system code that may call Engine::current(), so this engine has to be
  // the current one even if another was when the destructor began.
  Engine* saved = g_current;
  g_current = this;
  for (auto& s : systems_) s->sceneUnloading(-2);
  // Tear down every object with its lifecycle calls, roots first in creation order.
  std::vector<Ref<SceneObject>> roots;
  // Held as Refs because destroying one root may run calls that destroy another; the loop below
  // skips those that have become null.
  for (SceneObject* o : objects_)
    if (o && !o->transform().parent()) roots.emplace_back(o);
  for (auto& r : roots)
    if (SceneObject* o = r.get()) destroyTree(*o);
  // Objects made during teardown.
  while (true) {
    // destroyTree leaves null slots, so the list is compacted before back() is read. Climbing to
    // the root takes the whole tree at once.
    compactObjects();
    if (objects_.empty()) break;
    SceneObject* o = objects_.back();
    destroyTree(o->transform().root().gameObject());
  }
  // The map only borrows pointers, so it is emptied before their owners go. Systems are then
  // destroyed in reverse order of creation, letting a later system rely on an earlier one until
  // its own end.
  systemsByType_.clear();
  while (!systems_.empty()) systems_.pop_back();
  prefs_.commit();
  prefs_.close();
  // If this engine was current on entry, the one it displaced returns; otherwise whichever was
  // current stays so.
  g_current = saved == this ? previous_ : saved;
}

// ---------------------------------------------------------------------------------------------
// Time

float Time::deltaTime() { return Engine::current().time().deltaTime; }
float Time::unscaledDeltaTime() { return Engine::current().time().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return Engine::current().time().fixedDeltaTime; }
float Time::smoothDeltaTime() { return Engine::current().time().smoothDeltaTime; }
double Time::time() { return Engine::current().time().time; }
double Time::unscaledTime() { return Engine::current().time().unscaledTime; }
double Time::realtimeSinceStartup() { return Engine::current().time().realtimeSinceStartup; }
// Measured in game time, so it stands still at time scale 0 and slows or speeds up with the scale.
double Time::timeSinceLevelLoad() {
  auto& t = Engine::current().time();
  return t.time - t.levelLoadTime;
}
double Time::audioTime() { return Engine::current().time().audioTime; }
uint64_t Time::frameCount() { return Engine::current().time().frameCount; }
float Time::timeScale() { return Engine::current().time().timeScale; }
// Clamps to 0..100: -1 becomes 0 and 250 becomes 100. NaN has to be turned away first, since this
// min/max pair would make it 0 and stop game time.
void Time::setTimeScale(float s) {
  if (std::isnan(s)) return;
  Engine::current().time().timeScale = std::max(0.0f, std::min(s, 100.0f));
}
// The negated comparison also catches NaN. A refused value leaves the old step in place, and a
// change made during a fixed step counts from the next frame, because runFixedSteps copies the
// step once.
void Time::setFixedDeltaTime(float s) {
  if (!(s > 0.0001f) || !std::isfinite(s)) return;
  Engine::current().time().fixedDeltaTime = s;
}

// ---------------------------------------------------------------------------------------------
// Frame

void Engine::tick(float dt) {
  Engine* saved = g_current;
  g_current = this;
  inFrame_ = true;
  // A negative, NaN or infinite dt becomes 0: the frame still runs and is counted, but no clock
  // moves. One NaN let through would stay in the running sums for good.
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  TimeState& t = time_;
  ++t.frameCount;
  t.unscaledDeltaTime = dt;
  t.unscaledTime += dt;
  t.realtimeSinceStartup += dt;
  t.audioTime += dt;
  device_.advanceClock(dt);
  // Only game time is capped, and the cap comes before the scale. With a maximum of 0.1 and a
  // scale of 2, a 0.5 s frame gives deltaTime 0.2 while the unscaled, real and audio clocks move
  // the full 0.5.
  float capped = std::min(dt, t.maximumDeltaTime);
  t.deltaTime = capped * t.timeScale;
  t.time += t.deltaTime;
  // The first frame seeds the average, which would otherwise climb slowly from its initial value.
  // After that a steady 0.02 followed by a 0.07 frame gives 0.016 + 0.014 = 0.03.
  t.smoothDeltaTime = t.frameCount == 1 ? t.deltaTime : t.smoothDeltaTime * 0.8f + t.deltaTime * 0.2f;
  // Set before scene loads and scripts run, so whatever they schedule is timed from this frame and
  // not the last.
  scheduler_.setClock({t.time, t.realtimeSinceStartup, t.frameCount});

  // 1. scene loads
  scenes_->applyPending();
  // 2. fixed steps
  fixedAccumulator_ += t.deltaTime;
  runFixedSteps();
  // 3. input, then the systems' frame stage
  for (auto& s : systems_) s->inputStage();
  // A separate loop, so every system has finished its input stage before the first frame stage
  // begins.
  for (auto& s : systems_) s->frameStage(t.deltaTime);
  // 4. first-frame calls
  runStarts();
  // 5. frame calls
  {
    // The count is taken once, so a script listed during the pass waits for the next frame. Access
    // by index survives a reallocation of the list, and scripts unlisted midway read as null.
    size_t n = frameList_.size();
    for (size_t i = 0; i < n; ++i)
      if (Script* s = frameList_[i]) s->onFrame();
  }
  for (auto& s : systems_) s->afterFrameCalls(t.deltaTime);
  // 6. sequences and delayed calls
  scheduler_.runFramePass();
  // 7. late-frame calls
  {
    // Counted only now, so a script that had its first-frame call earlier in this tick already
    // gets a late-frame call in it.
    size_t n = lateList_.size();
    for (size_t i = 0; i < n; ++i)
      if (Script* s = lateList_[i]) s->onLateFrame();
  }
  // 8. rendering
  for (auto& s : systems_) s->renderStage();
  // 9. destruction, then the store's commit
  flushDestroyed();
  // Runs after the flush to close the holes that destruction made too, at a point where no pass is
  // walking the lists.
  compactLists();
  for (auto& s : systems_) s->endOfFrame();
  // Comes last so that values written by onDisable and onDestroy calls are part of this frame's
  // commit.
  prefs_.commitFrame();
  inFrame_ = false;
  g_current = saved;
}

// A dt of 0 or less, or NaN, would never reach the end time, so it returns at once. The half-step
// margin absorbs rounding in the summed clock: 1 second at 0.1 gives ten ticks, not eleven.
void Engine::run(double seconds, float dt) {
  if (!(dt > 0)) return;
  double until = time_.realtimeSinceStartup + seconds;
  while (time_.realtimeSinceStartup + dt * 0.5 < until) tick(dt);
}

void Engine::runFixedSteps() {
  TimeState& t = time_;
  const double step = t.fixedDeltaTime;
  // A frame never runs more fixed steps than its capped game time holds.
  int guard = 0;
  // The small tolerance keeps a step from slipping a frame through rounding. With a step of 0.02,
  // an accumulated 0.05 runs two steps and carries 0.01 over. The guard ends the loop after 1000
  // steps, and time still owed stays in the accumulator.
  while (fixedAccumulator_ + 1e-9 >= step && guard++ < 1000) {
    fixedAccumulator_ -= step;
    t.inFixedStep = true;
    t.fixedTime += step;
    size_t n = physicsList_.size();
    for (size_t i = 0; i < n; ++i)
      if (Script* s = physicsList_[i]) s->onPhysicsStep();
    for (auto& s : systems_) s->physicsStep(static_cast<float>(step));
    // Kept apart from the loop above so that every system has stepped before the first one handles
    // the results.
    for (auto& s : systems_) s->afterPhysicsStep();
    scheduler_.runPhysicsPass();
    t.inFixedStep = false;
  }
  // The tolerance can leave a tiny negative remainder, which is dropped.
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

void Engine::runStarts() {
  startScratch_.clear();
  // Swapping empties the queue first, so scripts queued by an onFirstFrame call wait for the next
  // call of this method instead of growing the list being walked.
  std::swap(startScratch_, startQueue_);
  for (auto& r : startScratch_) {
    Script* s = r.get();
    if (!s) continue;
    // Cleared even when the start is skipped, so a script disabled before its first frame can be
    // queued again once it is enabled.
    s->startQueued_ = false;
    if (s->started_ || !s->running_) continue;
    // Set before the call: if onFirstFrame disables and re-enables the script, activation then
    // lists it directly rather than queueing a second start.
    s->started_ = true;
    Ref<Script> alive(s);
    if (s->callMask_ & CallFirstFrame) s->onFirstFrame();
    // onFirstFrame may have destroyed or disabled the script, and neither may enter the lists,
    // which hold raw pointers.
    if (alive && s->running_) listScript(*s);
  }
  startScratch_.clear();
}

void Engine::compactLists() {
  if (!listsHaveHoles_) return;
  listsHaveHoles_ = false;
  // Slides live entries down in order and rewrites each stored index. [A, null, C] becomes [A, C]
  // and C's index goes from 2 to 1; a stale index would make unlistScript miss its entry.
  auto compact = [](std::vector<Script*>& list, uint32_t Script::*index) {
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (Script* s = list[i]) {
        s->*index = static_cast<uint32_t>(w);
        list[w++] = s;
      }
    }
    list.resize(w);
  };
  compact(frameList_, &Script::frameIndex_);
  compact(lateList_, &Script::lateIndex_);
  compact(physicsList_, &Script::physicsIndex_);
}

// Pausing commits the preferences, resuming does not. The flag alone does not stop tick, which
// never reads it.
void Engine::setPaused(bool p) {
  paused_ = p;
  if (p) prefs_.commit();
}

void Engine::quit() {
  prefs_.commit();
  device_.quit();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle plumbing

void Engine::listScript(Script& s) {
  // UINT32_MAX marks a script as absent from a list, so listing it twice adds nothing. Otherwise
  // the index is its slot, which lets unlistScript find it without a search.
  if ((s.callMask_ & CallFrame) && s.frameIndex_ == UINT32_MAX) {
    s.frameIndex_ = static_cast<uint32_t>(frameList_.size());
    frameList_.push_back(&s);
  }
  if ((s.callMask_ & CallLateFrame) && s.lateIndex_ == UINT32_MAX) {
    s.lateIndex_ = static_cast<uint32_t>(lateList_.size());
    lateList_.push_back(&s);
  }
  if ((s.callMask_ & CallPhysicsStep) && s.physicsIndex_ == UINT32_MAX) {
    s.physicsIndex_ = static_cast<uint32_t>(physicsList_.size());
    physicsList_.push_back(&s);
  }
}

void Engine::unlistScript(Script& s) {
  if (s.frameIndex_ != UINT32_MAX) {
    // The slot is nulled, not erased, because a pass may be walking this list by index, and
    // shifting the entries would make it skip a script.
    if (s.frameIndex_ < frameList_.size() && frameList_[s.frameIndex_] == &s) frameList_[s.frameIndex_] = nullptr;
    s.frameIndex_ = UINT32_MAX;
    listsHaveHoles_ = true;
  }
  if (s.lateIndex_ != UINT32_MAX) {
    if (s.lateIndex_ < lateList_.size() && lateList_[s.lateIndex_] == &s) lateList_[s.lateIndex_] = nullptr;
    s.lateIndex_ = UINT32_MAX;
    listsHaveHoles_ = true;
  }
  if (s.physicsIndex_ != UINT32_MAX) {
    if (s.physicsIndex_ < physicsList_.size() && physicsList_[s.physicsIndex_] == &s)
      physicsList_[s.physicsIndex_] = nullptr;
    s.physicsIndex_ = UINT32_MAX;
    listsHaveHoles_ = true;
  }
}

void Engine::queueStart(Script& s) {
  // Only one first-frame call is ever queued or made per script. The queue holds Refs, so a script
  // may die while it waits.
  if (s.startQueued_ || s.started_) return;
  s.startQueued_ = true;
  startQueue_.emplace_back(&s);
}

// Takes a script through onCreate, once in its life, and then onEnable. Each flag is set before
// its call, so a nested activation does not repeat it, and after each call the script is checked
// again because the call may have destroyed or disabled it.
void Engine::componentActivated(Component& c) {
  SceneObject& o = c.gameObject();
  if (auto* s = dynamic_cast<Script*>(&c)) {
    Ref<Script> alive(s);
    if (!s->created_) {
      s->created_ = true;
      s->onCreate();
      // The Ref is tested first: if the script is gone its object may be too, and o must not be
      // read.
      if (!alive || !o.activeInHierarchy()) return;
    }
    if (s->enabled_ && !s->running_) {
      s->running_ = true;
      s->onEnable();
      if (!alive || !s->running_) return;
      // A script that has had its first-frame call returns straight to the lists; others wait in
      // the queue for runStarts.
      if (s->started_) listScript(*s);
      else queueStart(*s);
    }
  } else if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    if (b->enabled_ && !b->running_) {
      b->running_ = true;
      b->enabledStateChanged(true);
    }
  }
}

// Disabling just the script leaves its sequences running; they stop only when the whole object
// goes inactive. Delayed calls are not cancelled here in either case.
void Engine::componentDeactivated(Component& c, bool objectDeactivating) {
  if (auto* s = dynamic_cast<Script*>(&c)) {
    Ref<Script> alive(s);
    if (s->running_) {
      s->running_ = false;
      unlistScript(*s);
      s->onDisable();
      if (!alive) return;
    }
    if (objectDeactivating) scheduler_.stopAll(s);
  } else if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    if (b->running_) {
      b->running_ = false;
      b->enabledStateChanged(false);
    }
  }
}

// Links the object in but activates nothing: the caller must follow with refreshActive or
// finishLoading. The slot number kept in engineIndex_ must match the object's place in objects_,
// as freeing relies on it.
SceneObject* Engine::newObject(std::string_view name, Transform* parent, bool loading) {
  auto* o = new SceneObject();
  o->name.assign(name);
  o->engine_ = this;
  o->loading_ = loading;
  o->sceneHandle_ = scenes_->targetSceneHandle();
  o->engineIndex_ = static_cast<uint32_t>(objects_.size());
  objects_.push_back(o);
  if (parent) {
    o->transform_->parent_ = parent;
    parent->children_.push_back(o->transform_);
    // A child belongs to its parent's scene, whichever scene is the current target.
    o->sceneHandle_ = parent->gameObject().sceneHandle_;
  }
  return o;
}

SceneObject& Engine::createObject(std::string_view name, Transform* parent) {
  SceneObject* o = newObject(name, parent, false);
  o->refreshActive(parent ? parent->gameObject().activeInHierarchy() : true);
  return *o;
}

// The marks go first because the finders skip loading objects; a script activated early in the
// tree can then look up one further down.
void Engine::finishLoading(SceneObject& root) {
  // Clear the loading mark on the whole tree, then activate from the root down.
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->loading_ = false;
    for (Transform* c : o->transform_->children()) stack.push_back(&c->gameObject());
  }
  Transform* p = root.transform_->parent();
  root.refreshActive(p ? p->gameObject().activeInHierarchy() : true);
}

// Frees a tree with no lifecycle calls, no word to the systems and no unlisting of scripts, so it
// suits only trees that were never activated.
void Engine::discardUnstarted(SceneObject& root) {
  std::vector<SceneObject*> all;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    all.push_back(o);
    for (Transform* c : o->transform_->children()) stack.push_back(&c->gameObject());
  }
  // The parent outlives this tree and must not keep a pointer to a freed transform.
  if (Transform* p = root.transform_->parent()) std::erase(p->children_, root.transform_);
  root.transform_->parent_ = nullptr;
  for (SceneObject* o : all)
    if (o->engineIndex_ < objects_.size() && objects_[o->engineIndex_] == o) objects_[o->engineIndex_] = nullptr;
  // Children before parents so no transform outlives... the trees are freed as a whole.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    (*it)->transform_->children_.clear();
    (*it)->transform_->parent_ = nullptr;
    delete *it;
  }
  compactObjects();
}

void Engine::destroy(SceneObject& obj, double delay) {
  if (obj.destroyQueued_) return;
  // A delayed destroy leaves the object unmarked, so it can still be found, and an immediate
  // destroy in the meantime still goes through. The due time is in game time: a delay of 2 at time
  // 10 falls due at 12, and later in real time if the scale drops.
  if (delay <= 0) obj.destroyQueued_ = true;
  pendingDestroy_.push_back({Ref<Object>(&obj), time_.time + std::max(0.0, delay), false});
}

void Engine::destroy(Component& c, double delay) {
  // The object, its parent links and the tree walks all go through the transform, so it can only
  // go together with its object.
  if (&c == &c.gameObject().transform()) {
    Log::error("a transform cannot be destroyed on its own; destroy its object");
    return;
  }
  pendingDestroy_.push_back({Ref<Object>(&c), time_.time + std::max(0.0, delay), true});
}

// Runs the lifecycle calls and frees the tree before returning, so references into it are dead
// afterwards.
void Engine::destroyImmediate(SceneObject& obj) { destroyTree(obj); compactObjects(); }

void Engine::dontDestroyOnLoad(SceneObject& obj) {
  // The mark goes on the root whichever object of the tree is passed; the handles of existing
  // children stay as they are.
  SceneObject& root = obj.transform().root().gameObject();
  root.sceneHandle_ = -1;
}

void Engine::flushDestroyed() {
  if (pendingDestroy_.empty()) return;
  // Entries added by onDestroy calls are handled in this same flush when due; entries not yet due
  // wait for a later frame. The lists swap their buffers, so a frame with delayed destroys waiting
  // allocates nothing.
  std::vector<PendingDestroy>& later = destroyLater_;
  later.clear();
  while (!pendingDestroy_.empty()) {
    destroyScratch_.clear();
    std::swap(destroyScratch_, pendingDestroy_);
    for (size_t i = 0; i < destroyScratch_.size(); ++i) {
      PendingDestroy e = destroyScratch_[i];
      Object* target = e.target.get();
      // The target was already freed, for example with its parent or by an earlier entry for the
      // same object.
      if (!target) continue;
      if (e.due > time_.time + 1e-9) {
        later.push_back(e);
        continue;
      }
      // The Ref knows only the base class, so the flag recorded when the entry was queued decides
      // which cast is valid.
      if (e.isComponent) destroyComponent(*static_cast<Component*>(target));
      else destroyTree(*static_cast<SceneObject*>(target));
    }
  }
  destroyScratch_.clear();
  std::swap(pendingDestroy_, later);
  compactObjects();
}

// Ends one component and leaves its object alive. Each call into the script may destroy the
// component itself, hence the Ref checks between steps.
void Engine::destroyComponent(Component& comp) {
  Component* c = &comp;
  SceneObject& o = c->gameObject();
  Ref<Component> alive(c);
  if (auto* s = dynamic_cast<Script*>(c)) {
    if (s->running_) {
      s->running_ = false;
      unlistScript(*s);
      s->onDisable();
    }
    if (alive && s->created_) {
      s->created_ = false;
      s->onDestroy();
    }
  } else if (auto* b = dynamic_cast<Behaviour*>(c)) {
    if (b->running_) {
      b->running_ = false;
      b->enabledStateChanged(false);
    }
  }
  if (!alive) return;
  // Looked up by pointer only now, because the calls above may have added or removed components
  // and moved its position.
  for (auto it = o.components_.begin(); it != o.components_.end(); ++it)
    if (it->get() == c) {
      o.components_.erase(it);
      break;
    }
}

// Works in whole-tree passes: every onDisable, then every onDestroy, then the systems, and only
// then the freeing. Scripts can thus still reach other members of the tree during their calls.
// Members are held as Refs because those calls may free some of them early.
void Engine::destroyTree(SceneObject& root) {
  // Gather the tree (parents before children).
  std::vector<Ref<SceneObject>> tree;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    // Hides the object from the finders and turns a later destroy of it into a no-op.
    o->destroyQueued_ = true;
    tree.emplace_back(o);
    for (Transform* c : o->transform_->children()) stack.push_back(&c->gameObject());
  }
  // onDisable for what was running, then onDestroy for every created script.
  for (auto& r : tree) {
    SceneObject* o = r.get();
    if (!o) continue;
    // The size is read again on each turn, since a call may add or remove components.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (auto* s = dynamic_cast<Script*>(c)) {
        if (s->running_) {
          s->running_ = false;
          unlistScript(*s);
          Ref<SceneObject> alive(o);
          s->onDisable();
          if (!alive) break;
        }
      } else if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->running_) {
          b->running_ = false;
          b->enabledStateChanged(false);
        }
      }
    }
  }
  for (auto& r : tree) {
    SceneObject* o = r.get();
    if (!o) continue;
    o->activeInHierarchy_ = false;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      if (auto* s = dynamic_cast<Script*>(o->components_[i].get())) {
        scheduler_.stopAll(s);
        scheduler_.cancelInvokes(s);
        if (s->created_) {
          s->created_ = false;  // onDestroy once
          Ref<SceneObject> alive(o);
          s->onDestroy();
          if (!alive) break;
        }
      }
    }
  }
  for (auto& r : tree)
    if (SceneObject* o = r.get())
      for (auto& s : systems_) s->objectDestroyed(*o);
  // Detach the root, then free children before parents.
  if (SceneObject* o = tree.front().get()) {
    if (Transform* p = o->transform_->parent()) std::erase(p->children_, o->transform_);
    o->transform_->parent_ = nullptr;
  }
  // Walks the gathered list backwards. A root with children A and B is gathered as root, B, A and
  // freed as A, B, root.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    SceneObject* o = it->get();
    if (!o) continue;
    // Anything parented under the tree during the calls above goes with it (tree members were
    // freed already and took themselves off this list).
    while (!o->transform_->children_.empty()) {
      Transform* c = o->transform_->children_.back();
      o->transform_->children_.pop_back();
      // The link is cut on both sides before recursing, so the nested call does not edit the
      // children list this loop is emptying.
      c->parent_ = nullptr;
      destroyTree(c->gameObject());
    }
    if (Transform* p = o->transform_->parent_) {
      std::erase(p->children_, o->transform_);
      o->transform_->parent_ = nullptr;
    }
    freeObject(o);
  }
}

// Closes the holes while keeping creation order, which decides the match the finders return first.
// Indexes are rewritten to keep each object matched to its slot.
void Engine::compactObjects() {
  size_t w = 0;
  for (size_t i = 0; i < objects_.size(); ++i)
    if (SceneObject* o = objects_[i]) {
      o->engineIndex_ = static_cast<uint32_t>(w);
      objects_[w++] = o;
    }
  objects_.resize(w);
}

void Engine::freeObject(SceneObject* o) {
  // Only nulls the slot, because removing it would shift the objects behind it and falsify their
  // indexes.
  if (o->engineIndex_ < objects_.size() && objects_[o->engineIndex_] == o) objects_[o->engineIndex_] = nullptr;
  // A call during teardown may have enabled a script again, and the frame lists would then keep a
  // pointer to freed memory.
  for (size_t i = 0; i < o->components_.size(); ++i)
    if (auto* s = dynamic_cast<Script*>(o->components_[i].get())) unlistScript(*s);
  delete o;
}

// ---------------------------------------------------------------------------------------------
// Finding

SceneObject* Engine::findWithTag(std::string_view tag) const {
  // Scans in creation order, so the oldest active match wins. Null slots appear between a free and
  // the next compaction.
  for (SceneObject* o : objects_)
    if (o && !o->loading_ && !o->destroyQueued_ && o->activeInHierarchy() && o->tag == tag) return o;
  return nullptr;
}

std::vector<SceneObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (SceneObject* o : objects_)
    if (o && !o->loading_ && !o->destroyQueued_ && o->activeInHierarchy() && o->tag == tag) out.push_back(o);
  return out;
}

// The first part of the path names a root and the rest is looked up beneath it: "/World/Door"
// searches for "Door" under the root "World". If that root has no active match, the next root of
// the same name is tried.
SceneObject* Engine::find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (SceneObject* o : objects_) {
    if (!o || o->loading_ || o->destroyQueued_ || o->transform().parent() || o->name != rootName) continue;
    Transform* t = o->transform().find(rest);
    if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
  }
  return nullptr;
}

// Returns null both for an unknown type name and when no object carries the type, so a misspelt
// name looks like an empty scene.
Component* Engine::findObjectOfTypeName(std::string_view typeName, bool includeInactive) const {
  const TypeInfo* t = Types::find(typeName);
  if (!t) return nullptr;
  for (SceneObject* o : objects_) {
    if (!o || o->loading_ || o->destroyQueued_ || (!includeInactive && !o->activeInHierarchy())) continue;
    if (Component* c = findComponentOfType(*o, *t)) return c;
  }
  return nullptr;
}

// Null is dropped before the engine is looked up, so destroying nothing does not abort even when
// no engine is running.
void destroy(SceneObject* obj, double delay) {
  if (obj) Engine::current().destroy(*obj, delay);
}
void destroy(Component* c, double delay) {
  if (c) Engine::current().destroy(*c, delay);
}

}  // namespace fl
