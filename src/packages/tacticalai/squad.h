#pragma once
// Squads: a captain and the soldiers who follow it. A follower keeps near its captain while
// nobody is in sight (behind it and to one side); a flanker goes wide of the captain's target,
// across the line between them, so the target is taken from two sides. A follower whose captain
// is dead or gone fights on its own.
#include <vector>

#include "platform/engine.h"

namespace fl {

class SquadFollower;
class SoldierBrain;

class SquadCaptain : public Script {
  FL_OBJECT(SquadCaptain, Script)
 public:
  std::vector<Ref<SquadFollower>> followers;

  void onCreate() override;
  // Makes `members` this captain's followers (each follower's captain becomes this one).
  void setFollowers(const std::vector<Ref<SquadFollower>>& members);
  // The captain's own brain while the captain lives, else null.
  SoldierBrain* liveBrain() const;
};

enum class SquadRole : uint8_t { Follower, Flanker };
template <>
struct EnumNames<SquadRole> {
  static constexpr std::array<const char*, 2> names{"Follower", "Flanker"};
};

class SquadFollower : public Script {
  FL_OBJECT(SquadFollower, Script)
 public:
  Ref<SquadCaptain> captain;
  SquadRole role = SquadRole::Follower;
  float followDistance = 3;  // metres behind and beside the captain
  float flankDistance = 9;   // metres off the line from the captain to its target
  int side = 1;              // 1 right, -1 left of the captain
};

}  // namespace fl
