// The aircraft of the Snow and Market aircraft levels comes within reach of the gun the player
// starts those levels with while it slows to fire: a plane that only ever flies beyond the gun's
// range could never be shot down.
#include <gtest/gtest.h>

#include <limits>

#include "game/enemies/aircraft.h"
#include "game/weapons/weapon_behavior.h"
#include "mission_run.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"

namespace fl::test {
namespace {

const WeaponBehavior* heldGun() {
  PlayerController* pc = PlayerController::instance.get();
  WeaponInventory* inv = pc ? pc->inventory.get() : nullptr;
  return inv ? dynamic_cast<const WeaponBehavior*>(inv->heldWeapon()) : nullptr;
}

TEST(AircraftReach, TheAircraftPassesWithinTheStartingGunsRangeOnItsFiringStretch) {
  for (Campaign c : {Campaign::Snow, Campaign::Market}) {
    for (int level : {4, 9, 14, 19}) {
      MissionRun m;
      m.open(c, level);
      m.run(0.5);
      const WeaponBehavior* gun = heldGun();
      AirCraftShooting* plane = m.e->findObjectOfType<AirCraftShooting>();
      ASSERT_NE(gun, nullptr) << level;
      ASSERT_NE(plane, nullptr) << level;
      const Vec3 eye = Camera::main()->transform().position();
      // One lap of the path: the nearest it comes while on the stretch where it fires.
      float nearest = std::numeric_limits<float>::infinity();
      bool fired = false;
      for (int frame = 0; frame < 60 * 60; ++frame) {
        m.tick();
        if (!plane->lineOfSight) continue;
        fired = true;
        nearest = std::min(nearest, glm::distance(plane->transform().position(), eye));
      }
      EXPECT_TRUE(fired) << level;
      EXPECT_LT(nearest, gun->range * 0.8f) << (c == Campaign::Snow ? "Snow " : "Market ") << level;
    }
  }
}

}  // namespace
}  // namespace fl::test
