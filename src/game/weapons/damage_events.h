#pragma once
// The damage-event hub: where damage came from and how much, for the damage indicator on the HUD.
// `bl_DamageDelegate` is class-wide only; whoever wants to hear about damage adds a listener to
// one of its three events. A `bl_DamageCallback` on an object counts that object's health down
// and raises the hub's events as it goes.
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace fl {

// How much damage and from whom.
struct bl_DamageInfo {
  float Damage = 0;
  Ref<SceneObject> Sender;

  bl_DamageInfo() = default;
  explicit bl_DamageInfo(float damage) : Damage(damage) {}
};

// One entry of the damage indicator: the direction the damage came from and how to show it.
struct bl_IndicatorInfo {
  Vec3 Direction{0};
  ::fl::Color Color{1, 1, 1, 0};
  Ref<SceneObject> Sender;
  Vec2 Size{0};
  bool ShowDistance = false;
  float TimeToShow = 7;
  float PivotSize = 20;

  bl_IndicatorInfo() = default;
  explicit bl_IndicatorInfo(const Vec3& direction) : Direction(direction) {}
};

class bl_DamageDelegate {
 public:
  // A list of listeners; raising an event with no listener does nothing.
  template <class... A>
  struct Event {
    std::vector<std::function<void(A...)>> listeners;
    void add(std::function<void(A...)> fn) { listeners.push_back(std::move(fn)); }
    void clear() { listeners.clear(); }
    bool empty() const { return listeners.empty(); }
    void raise(A... args) const {
      // A listener may add or remove listeners; walk a copy so the list never changes under us.
      // The copy keeps its room between raises; a raise from inside a listener makes its own.
      if (listeners.empty()) return;
      if (!walking_.empty()) {  // raised from inside a listener
        auto copy = listeners;
        for (auto& fn : copy)
          if (fn) fn(args...);
        return;
      }
      walking_.assign(listeners.begin(), listeners.end());
      for (auto& fn : walking_)
        if (fn) fn(args...);
      walking_.clear();
    }

   private:
    mutable std::vector<std::function<void(A...)>> walking_;  // not empty while a raise walks it
  };

  static inline Event<const bl_IndicatorInfo&> OnIndicator;
  static inline Event<const bl_DamageInfo&> OnDamageEvent;
  static inline Event<> OnDieEvent;

  static void NewEntry(const bl_IndicatorInfo& info) { OnIndicator.raise(info); }
  static void OnDamage(const bl_DamageInfo& info) { OnDamageEvent.raise(info); }
  static void OnDie() { OnDieEvent.raise(); }
  // Builds an entry from where the attacker stands and passes it on (the indicator routine).
  static void Indicate(SceneObject& attacker);
};

// Health of one object, counted down by the damage it is told about.
class bl_DamageCallback : public Script {
  FL_OBJECT(bl_DamageCallback, Script)
 public:
  float Health = 100;
  bool isDie = false;

  void OnDamage(const bl_DamageInfo& info);
  void Die();
};

}  // namespace fl
