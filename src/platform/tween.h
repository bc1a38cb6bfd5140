#pragma once
// Tweens: a value moved from where it is to a target over a duration, with an ease, an optional
// delay and a completion callback.
//
//     Tween::moveLocal(strip, TweenAxis::X, offset, speed)
//         .setEase(Ease::Linear)
//         .setDelay(random.range(minDelay, maxDelay))
//         .setOnComplete([this] { ... });
//
// Every tween belongs to a scene object (the one it moves, or the owner given to `value`); when
// that object is destroyed the tween ends without calling back, and `cancel(obj)` ends all of an
// object's tweens. Tweens run on game time by default (a time scale of 0 holds them), or on
// unscaled time with `setUnscaledTime()` for menus shown while the game is paused.
//
// Timing. Tweens advance once per frame in the systems' frame stage (after input, before the
// scripts' frame calls). A tween started during a frame first moves in the next frame. The start
// value is read when the delay has run out, so a tween follows wherever its target was put during
// the delay. On the frame its time is up the target gets exactly the end value, then the
// completion callback runs once; a callback may start new tweens (they join the next frame).
#include <cstdint>
#include <functional>
#include <map>

#include "platform/engine.h"
#include "platform/math.h"

namespace fl {

enum class Ease : uint8_t {
  Linear,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InSine, OutSine, InOutSine,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

// The eased fraction for t in [0, 1] (t outside is clamped). Every ease gives exactly 0 at t = 0
// and exactly 1 at t = 1; back and elastic overshoot in between.
float applyEase(Ease e, float t);

enum class TweenAxis : uint8_t { X, Y, Z };

class Tween;

// Names one tween and sets it up; every setter returns the handle so calls chain. A handle to a
// tween that has ended (or failed to start) does nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  int id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

  TweenHandle& setEase(Ease e);
  TweenHandle& setDelay(float seconds);
  TweenHandle& setUnscaledTime(bool unscaled = true);
  TweenHandle& setOnComplete(std::function<void()> fn);
  // Starts from this value instead of the target's value when the delay runs out.
  TweenHandle& setFrom(float v);

 private:
  friend class Tween;
  TweenHandle(Tween* t, int id) : tween_(t), id_(id) {}
  Tween* tween_ = nullptr;
  int id_ = 0;
};

class Tween : public EngineSystem {
 public:
  explicit Tween(Engine& e) : engine_(e) {}

  // The current engine's tweens, or null when no engine runs.
  static Tween* get();

  // Moves one axis of the object's local position.
  static TweenHandle moveLocal(SceneObject& obj, TweenAxis axis, float to, float duration);
  // Moves one axis of the interface element's anchored position (its UiRect). Fails (empty
  // handle, logged) when the object has no UiRect.
  static TweenHandle moveAnchored(SceneObject& obj, TweenAxis axis, float to, float duration);
  // Any float: `onUpdate` receives each frame's value (from, ..., to).
  static TweenHandle value(SceneObject& owner, float from, float to, float duration,
                           std::function<void(float)> onUpdate);

  // Ends tweens without calling their completion: one by id, or all of an object's.
  static bool cancel(int id);
  static int cancel(SceneObject& obj);
  static bool isTweening(int id);
  static bool isTweening(const SceneObject& obj);
  static int count();

  void frameStage(float dt) override;

 private:
  friend class TweenHandle;
  enum class Target : uint8_t { LocalPosition, AnchoredPosition, Value };
  struct Entry {
    Ref<SceneObject> owner;
    Target target = Target::Value;
    TweenAxis axis = TweenAxis::X;
    float from = 0, to = 0;
    bool fromSet = false;
    bool started = false;  // the delay is over and the start value is known
    float duration = 0;
    float delay = 0;
    float elapsed = 0;
    Ease ease = Ease::Linear;
    bool unscaled = false;
    bool dead = false;
    std::function<void(float)> onUpdate;
    std::function<void()> onComplete;
  };
  TweenHandle add(SceneObject& owner, Target target, TweenAxis axis, float to, float duration);
  Entry* find(int id);
  bool read(const Entry& e, float& out) const;
  void write(Entry& e, float v);
  bool cancelId(int id);
  int cancelObject(const SceneObject& obj);
  void sweep();

  Engine& engine_;
  std::map<int, Entry> entries_;  // by id, so tweens advance in the order they were made
  int nextId_ = 1;
  bool updating_ = false;
};

}  // namespace fl
