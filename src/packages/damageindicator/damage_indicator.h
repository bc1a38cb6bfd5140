#pragma once
// Where damage came from, on the HUD.
//
// `DamageIndicator` sits on the HUD (one per scene; the newest enabled one is the single
// instance). `NewEntry` is told where a blow came from and by whom; the indicator keeps one child
// object per attacker, named "DamageIndicator" and carrying a `DamageIndicatorItem`, which points
// from the player's view toward the attacker and fades out over its time to show. A second blow
// from the same attacker refreshes its item instead of adding one. Items remove themselves when
// their time is up; anyone may destroy them sooner (a checkpoint clears them all).
//
// Hook point: `enableHook()` (a single slot, empty by default) runs whenever an indicator is
// enabled, so the game can make sure its damage events reach it.
//
// The window front-end draws every live item as an arrow round the screen's centre, at the angle
// `screenAngle` gives, with the item's alpha.
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace fl {

class DamageIndicatorItem : public Script {
  FL_OBJECT(DamageIndicatorItem, Script)
 public:
  Vec3 direction{0};       // the attacker's position when the item was last refreshed
  Ref<SceneObject> sender;  // the attacker, may be empty
  Color color{1, 1, 1, 0};
  float timeToShow = 7;    // seconds of game time
  float shownAt = 0;       // game time of the last refresh
  float alpha = 1;         // run-time: 1 when fresh, 0 when done

  void onFrame() override;
  // The point the item points at: the live attacker's position, else where it stood.
  Vec3 source() const;
  // The angle in degrees, clockwise from straight ahead, from the view to the source.
  float screenAngle(const Transform& view) const;

 private:
  bool destroyedSoon_ = false;
};

class DamageIndicator : public Script {
  FL_OBJECT(DamageIndicator, Script)
 public:
  static Ref<DamageIndicator> instance;
  using Hook = std::function<void(DamageIndicator&)>;
  static Hook& enableHook();

  float timeToShow = 7;  // used when an entry asks for 0 or less
  int maxItems = 8;      // the oldest item makes room for a new attacker beyond this

  void onEnable() override;
  void onDisable() override;

  // A blow from `position` by `sender` (may be null). Returns the item shown for it.
  DamageIndicatorItem* NewEntry(const Vec3& position, SceneObject* sender, float showFor = 0,
                                const Color& color = Color{1, 1, 1, 0});
  // The live items, oldest first.
  std::vector<DamageIndicatorItem*> items() const;
  // The same into a list of the caller's, which keeps its room.
  void items(std::vector<DamageIndicatorItem*>& out) const;
  // Removes every item at once.
  void Clear();

 private:
  std::vector<DamageIndicatorItem*> live_;  // NewEntry's list, kept so a blow allocates nothing
};

}  // namespace fl
