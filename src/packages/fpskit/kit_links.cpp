/*
 * Walks an object's components with dynamic_cast, which can reach a link class that stands beside
 * the component's own base; the first match in list order wins.
 */
#include "packages/fpskit/kit_links.h"

namespace fl {

namespace {
template <class L>
L* firstOn(const SceneObject& obj) {
  for (const auto& c : obj.components())
    if (auto* l = dynamic_cast<L*>(c.get())) return l;
  return nullptr;
}
}  // namespace

KitWeapon* kitWeaponOn(const SceneObject& obj) { return firstOn<KitWeapon>(obj); }
LookControl* lookOn(const SceneObject& obj) { return firstOn<LookControl>(obj); }
BodyPartTarget* bodyPartOn(const SceneObject& obj) { return firstOn<BodyPartTarget>(obj); }

}  // namespace fl
