#pragma once
// The small data holders of a team match: which arena is loaded, the spawn materials of
// companions and enemies, the squads of an arena, and the markers that soldiers carry.
#include <vector>

#include "packages/tacticalai/squad.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace fl {

// Each arena scene carries one, with exactly its own flag set. Arena order wherever the flags
// are tested: pool, urban, park, hangar, winter; the first flag set wins.
class EnvironmentScript : public Script {
  FL_OBJECT(EnvironmentScript, Script)
 public:
  bool isPoolEnv = false;
  bool isUrbanEnv = false;
  bool isParkMap = false;
  bool isHangerMap = false;
  bool isWinterMap = false;

  // 0 pool .. 4 winter, -1 when no flag is set.
  int arenaIndex() const;
};

// The companions' spawn-time look. Its object's animation controller is the spawn effect.
class CompanionMats : public Script {
  FL_OBJECT(CompanionMats, Script)
 public:
  static Ref<CompanionMats> instance;
  std::vector<Material> newMats;  // worn while spawning
  std::vector<Material> oldMats;  // the companions' normal materials
  Ref<SkinnedMeshRenderer> renderer;

  void onCreate() override;
  void onFirstFrame() override;
};

// The enemies' spawn-time look.
class ChangedMaterials : public Script {
  FL_OBJECT(ChangedMaterials, Script)
 public:
  static Ref<ChangedMaterials> instance;
  std::vector<Material> newMat;
  std::vector<Material> oldMat;
  Ref<SkinnedMeshRenderer> rend;

  void onCreate() override;
  void onFirstFrame() override;
};

// Entry i of `mats` in place of material i of the renderer, for every place both have.
void swapMaterials(Renderer& renderer, const std::vector<Material>& mats);

// Gives a squad captain its followers when the arena comes alive.
class SquadMemberSetter : public Script {
  FL_OBJECT(SquadMemberSetter, Script)
 public:
  Ref<SquadCaptain> captain;
  std::vector<Ref<SquadFollower>> squadMembers;
  void onCreate() override;
};

// Markers without behaviour: team-match soldiers carry DestroyTDMAI; decorative soldiers that are
// hidden when the blue team wins carry soldieroff.
class DestroyTDMAI : public Script {
  FL_OBJECT(DestroyTDMAI, Script)
};
class soldieroff : public Script {
  FL_OBJECT(soldieroff, Script)
};

}  // namespace fl
