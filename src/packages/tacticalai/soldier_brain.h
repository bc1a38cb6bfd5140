#pragma once
// The soldier's brain: what a team-match soldier sees, where it goes and when it shoots.
//
// Every `perceptionPeriod` the soldier looks at each living target of the other team within its
// sight range: a target is seen when a line from the soldier's eye to the target's chest meets
// nothing on `sightMask` before the target itself (walls hide, and so does another soldier in
// the way). It keeps a target while it can see it, else takes the nearest one it sees, else
// heads for the nearest living enemy it knows of.
//
// States, re-decided each frame:
//   Engage    a seen target within `engageRange`: stand, turn to it, and once it has been in
//             sight for `reactionTime`, fire with a spread of `aimSpread` degrees;
//   TakeCover the gun is reloading: walk to the nearest free cover point that hides from the
//             target and reload there;
//   Flank     a flanker of a squad whose captain has a target: go wide of that target;
//   Follow    a follower whose captain lives and nobody is in sight: keep near the captain;
//   Advance   otherwise: walk towards the target (or the nearest enemy).
// A soldier that walks without moving for `stuckTime` (two of them pressed together at a wall's
// corner, where the crowd's avoidance can hold both still) steps half a metre aside and walks on.
// Every random draw comes from the soldier's own generator, seeded from the run's generator
// when the soldier is created, so a run with the same seed fights the same fight.
//
// Hook point (single slot, empty by default):
//   frameHook  runs at the end of every frame the soldier thinks (the game turns enemies that
//              come close to the player towards him there).
#include <cstdint>
#include <functional>
#include <vector>

#include "packages/tacticalai/soldier_gun.h"
#include "packages/tacticalai/soldier_health.h"
#include "packages/tacticalai/squad.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace fl {

// A side in the fight: anything soldiers look for, aim at and shoot. Soldiers carry one; the
// game gives the player one too. A target with a SoldierHealth is alive while that lives; any
// other while `down` is clear (its owner keeps `down`).
class TacticalTarget : public Script {
  FL_OBJECT(TacticalTarget, Script)
 public:
  int team = 0;                    // 0 blue, 1 red
  Vec3 aimOffset{0, 1.3f, 0};      // the chest, from the object's position
  bool down = false;               // run-time

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

  bool alive() const;
  Vec3 aimPoint() const;
  // Every enabled target, in the order they were enabled (some entries may read empty).
  static const std::vector<Ref<TacticalTarget>>& all();

 private:
  Ref<SoldierHealth> health_;
};

// A place to take cover at; one soldier at a time.
class CoverPoint : public Script {
  FL_OBJECT(CoverPoint, Script)
 public:
  float height = 1.2f;  // where a soldier crouched here would be seen from
  Ref<Script> occupant;  // run-time

  void onEnable() override;
  void onDisable() override;
  static const std::vector<Ref<CoverPoint>>& all();
};

enum class SoldierState : uint8_t { Advance, Engage, TakeCover, Flank, Follow };
template <>
struct EnumNames<SoldierState> {
  static constexpr std::array<const char*, 5> names{"Advance", "Engage", "TakeCover", "Flank", "Follow"};
};

class SoldierBrain : public Script {
  FL_OBJECT(SoldierBrain, Script)
 public:
  static std::function<void(SoldierBrain&)> frameHook;

  float eyeHeight = 1.6f;
  float sightRange = 45;
  int sightMask = static_cast<int>(LayerMask::of(Layers::Default, Layers::Player));
  float reactionTime = 0.4f;     // seconds a target is in sight before the first shot
  float aimSpread = 3;           // degrees, half-angle of the cone shots leave in
  float turnSpeed = 360;         // degrees per second while engaging
  float engageRange = 30;
  float perceptionPeriod = 0.25f;
  float coverSearchRadius = 15;
  float repathDistance = 1.5f;   // a destination moves at least this far before the path is redone
  float stuckTime = 0.75f;       // seconds walking without moving before the soldier steps aside

  // Run-time.
  SoldierState state = SoldierState::Advance;
  Ref<TacticalTarget> target;
  bool targetVisible = false;
  float visibleFor = 0;  // seconds the current target has been in sight without a break
  Ref<CoverPoint> cover;

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onFrame() override;

  TacticalTarget* self() const { return self_.get(); }
  SoldierGun* gun() const { return gun_.get(); }
  Vec3 eye() const;
  // Looks around now instead of at the next perception time.
  void Perceive();
  bool canSee(const TacticalTarget& t) const;

 private:
  void decide();
  void move();
  void aimAndFire(float dt);
  void goTo(const Vec3& p);
  void hold();
  void unstick(float dt);
  CoverPoint* findCover(const TacticalTarget* from);
  void leaveCover();
  SquadCaptain* liveCaptain() const;

  Ref<TacticalTarget> self_;
  Ref<SoldierGun> gun_;
  Ref<NavMeshAgent> agent_;
  Ref<SoldierHealth> health_;
  Ref<SquadFollower> follower_;
  Random rng_;
  double nextPerceptionAt_ = 0;
  Vec3 lastDestination_{0};
  bool hasDestination_ = false;
  bool coverSearched_ = false;
  float stuckFor_ = 0;
};

}  // namespace fl
