#pragma once
// The player's weapon meshes and their looks: after a revive in a team match the weapon wears
// its spawn look for a few seconds, then its own materials again.
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"

namespace fl {

class WeaponMats : public Script {
  FL_OBJECT(WeaponMats, Script)
 public:
  static Ref<WeaponMats> instance;
  std::vector<Material> gunMats;    // the weapon's own materials
  std::vector<Material> greenMats;  // the spawn look
  std::vector<Material> oldMats;
  std::vector<Ref<MeshRenderer>> gunMeshes;  // run-time: every mesh renderer below, at first frame
  std::vector<Material> newGunMats;          // run-time

  void onCreate() override { instance = this; }
  void onFirstFrame() override;
  // The spawn look on every gun mesh for `seconds`, then the weapon's own materials.
  void ShowSpawnLook(double seconds);
  void RestoreLook();

 private:
  void wear(const std::vector<Material>& mats);
};

}  // namespace fl
