// The vehicles the campaign levels carry: the Classic helicopter levels' helicopter on its circuit
// (the wave manager's helicopter), the Snow and Market aircraft levels' aircraft on its path.
#include <gtest/gtest.h>

#include "game/enemies/aircraft.h"
#include "game/enemies/helicopter.h"
#include "mission_run.h"
#include "packages/camerapath/path_cart.h"

namespace fl::test {
namespace {

TEST(MissionVehicles, TheClassicHelicopterLevelsFlyTheirHelicopter) {
  for (int level : {4, 8}) {
    MissionRun m;
    m.open(Campaign::Classic, level);
    HeliController* heli = m.e->findObjectOfType<HeliController>();
    ASSERT_NE(heli, nullptr) << level;
    EXPECT_EQ(m.lm().heliObj.get(), &heli->gameObject()) << level;
    const Vec3 from = heli->transform().position();
    m.run(2);
    EXPECT_GT(glm::distance(heli->transform().position(), from), 20) << level;
  }
  MissionRun m;
  m.open(Campaign::Classic, 3);
  EXPECT_EQ(m.e->findObjectOfType<HeliController>(), nullptr);
}

TEST(MissionVehicles, TheAircraftLevelsSendAnAircraftAroundTheirPath) {
  for (Campaign c : {Campaign::Snow, Campaign::Market}) {
    for (int level : {4, 9, 14, 19}) {
      MissionRun m;
      m.open(c, level);
      AirCraftShooting* plane = m.e->findObjectOfType<AirCraftShooting>();
      ASSERT_NE(plane, nullptr) << level;
      PathCart& cart = *plane->dolly_cart1;
      const float at = cart.m_Position;
      m.run(1);
      EXPECT_GT(cart.m_Position, at) << level;
      EXPECT_EQ(plane->mainPlayer.get(), &m.gm().playerPos->transform()) << level;
    }
  }
  MissionRun m;
  m.open(Campaign::Snow, 3);
  EXPECT_EQ(m.e->findObjectOfType<AirCraftShooting>(), nullptr);
}

}  // namespace
}  // namespace fl::test
