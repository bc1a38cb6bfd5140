/*
 * Replaces the materials of the meshes gathered at first frame; before that, both looks have
 * nothing to act on.
 */
#include "game/feedback/weapon_mats.h"

namespace fl {

Ref<WeaponMats> WeaponMats::instance;

FL_REGISTER(WeaponMats) {
  r.field("gunMats", &WeaponMats::gunMats);
  r.field("greenMats", &WeaponMats::greenMats);
  r.field("oldMats", &WeaponMats::oldMats);
  r.method("RestoreLook", &WeaponMats::RestoreLook);
}

void WeaponMats::onFirstFrame() {
  gunMeshes.clear();
  for (MeshRenderer* m : gameObject().getComponentsInChildren<MeshRenderer>(true)) gunMeshes.push_back(m);
  newGunMats.clear();
}

void WeaponMats::wear(const std::vector<Material>& mats) {
  // An empty list keeps the current look and avoids a modulo by zero below.
  if (mats.empty()) return;
  for (const Ref<MeshRenderer>& ref : gunMeshes)
    if (MeshRenderer* m = ref.get()) {
      std::vector<Material> list = m->sharedMaterials();
      // Every slot is filled by cycling the list: three slots and two materials get 0, 1, 0.
      for (size_t i = 0; i < list.size(); ++i) list[i] = mats[i % mats.size()];
      m->setMaterials(std::move(list));
    }
}

void WeaponMats::ShowSpawnLook(double seconds) {
  wear(greenMats);
  // A second call restarts the time: 5 s asked for at 0 and again at 3 ends at 8, not at 5.
  cancelInvoke("RestoreLook");
  invoke("RestoreLook", seconds);
}

void WeaponMats::RestoreLook() { wear(gunMats); }

}  // namespace fl
