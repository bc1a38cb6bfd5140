/*
 * Supplies a team match with its arena number, its spawn materials and its squad links. The two
 * material holders publish themselves through static instances on creation, where the latest one
 * created wins, and enable their renderers on the first frame. The squad setter hands its
 * followers over during creation.
 */
#include "game/teammatch/arena_markers.h"

namespace fl {

FL_REGISTER(EnvironmentScript) {
  r.field("isPoolEnv", &EnvironmentScript::isPoolEnv);
  r.field("isUrbanEnv", &EnvironmentScript::isUrbanEnv);
  r.field("isParkMap", &EnvironmentScript::isParkMap);
  r.field("isHangerMap", &EnvironmentScript::isHangerMap);
  r.field("isWinterMap", &EnvironmentScript::isWinterMap);
}

// The position in the array is the result, so its order must stay pool to winter. With both the
// urban and winter flags set, the answer is 1.
int EnvironmentScript::arenaIndex() const {
  const bool flags[] = {isPoolEnv, isUrbanEnv, isParkMap, isHangerMap, isWinterMap};
  for (int i = 0; i < 5; ++i)
    if (flags[i]) return i;
  return -1;
}

Ref<CompanionMats> CompanionMats::instance;

FL_REGISTER(CompanionMats) {
  r.field("newMats", &CompanionMats::newMats);
  r.field("oldMats", &CompanionMats::oldMats);
  r.field("renderer", &CompanionMats::renderer);
}

void CompanionMats::onCreate() { instance = this; }
void CompanionMats::onFirstFrame() {
  if (SkinnedMeshRenderer* r = renderer.get()) r->setEnabled(true);
}

Ref<ChangedMaterials> ChangedMaterials::instance;

FL_REGISTER(ChangedMaterials) {
  r.field("newMat", &ChangedMaterials::newMat);
  r.field("oldMat", &ChangedMaterials::oldMat);
  r.field("rend", &ChangedMaterials::rend);
}

void ChangedMaterials::onCreate() { instance = this; }
void ChangedMaterials::onFirstFrame() {
  if (SkinnedMeshRenderer* r = rend.get()) r->setEnabled(true);
}

// Edits a copy of the material list and hands it back whole. The shorter list sets the limit: with
// three materials and two entries in mats, the third material stays as it was.
void swapMaterials(Renderer& renderer, const std::vector<Material>& mats) {
  std::vector<Material> list = renderer.sharedMaterials();
  for (size_t i = 0; i < list.size() && i < mats.size(); ++i) list[i] = mats[i];
  renderer.setMaterials(std::move(list));
}

FL_REGISTER(SquadMemberSetter) {
  r.field("captain", &SquadMemberSetter::captain);
  r.field("squadMembers", &SquadMemberSetter::squadMembers);
}

void SquadMemberSetter::onCreate() {
  if (SquadCaptain* c = captain.get()) c->setFollowers(squadMembers);
}

FL_REGISTER(DestroyTDMAI) {}
FL_REGISTER(soldieroff) {}

}  // namespace fl
