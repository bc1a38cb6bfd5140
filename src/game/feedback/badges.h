#pragma once
// Kill badges. The kill badge and the head-shot badge are shown by a team match's death handling
// and hidden a second later by their watchers; `Badges` plays its own short sequences of badges
// when scene events ask for them.
#include <vector>

#include "platform/engine.h"

namespace fl {

// A watcher: once `isOn` is set, it clears it and hides its badge 1 s later (game time); the hide
// is also what it does when it is disabled. A second request within the second schedules a
// second hide; the badge goes at the first.
class BadgeWatcher : public Script {
  FL_OBJECT(BadgeWatcher, Script)
 public:
  bool isOn = false;  // run-time: a hide is requested
  void onFrame() override;
  void onDisable() override { Hide(); }
  virtual void Hide() {}
};

// Hides the mission controller's kill badge.
class DisableKillerBdges : public BadgeWatcher {
  FL_OBJECT(DisableKillerBdges, BadgeWatcher)
 public:
  static Ref<DisableKillerBdges> instance;
  void onCreate() override { instance = this; }
  void Hide() override;
};

// Hides the head-shot badge and mutes its sound.
class HeadShotBadges : public BadgeWatcher {
  FL_OBJECT(HeadShotBadges, BadgeWatcher)
 public:
  static Ref<HeadShotBadges> instance;
  void onCreate() override { instance = this; }
  void Hide() override;
};

// Hides the kill badge too; only its disabling makes it do so.
class DisableBdges : public BadgeWatcher {
  FL_OBJECT(DisableBdges, BadgeWatcher)
 public:
  static Ref<DisableBdges> instance;
  void onCreate() override { instance = this; }
  void Hide() override;
};

// The badges are the mission controller's (the match host's): nothing shows or hides without it.
// Shows the kill badge and asks its watcher to hide it.
void ShowKillerBadge();
// Shows the head-shot badge with its sound and asks its watcher to hide them.
void ShowHeadShotBadge();

// A badge panel: a kill-streak badge, then a head-shot badge and a closing badge; or a single
// monster badge.
class Badges : public Script {
  FL_OBJECT(Badges, Script)
 public:
  static inline int badgesToShow = 0;  // the last number drawn by RandomNumberGenerator

  std::vector<Ref<SceneObject>> badges;  // 0 kill streak, 9 monster, 11 head shot, 12 closing
  std::vector<int> selectedIndex{0, 0};
  float intervalDelay = 1;
  bool showKillStreak = false;
  bool showHeadShot = false;

  void ShowBadges();
  void showOnlyMonsterBadge();
  void CallCoroutineWithDelay();
  Sequence BadgesToShow();
  Sequence showMonster();
  // A number from 1 to 8, never the one drawn last (by any panel); the arguments are not used.
  int RandomNumberGenerator(int min, int max);

 private:
  // Shows (and then plays, unless told not to) or hides entry i.
  void showEntry(size_t i, bool on, bool withSound = true);
};

}  // namespace fl
