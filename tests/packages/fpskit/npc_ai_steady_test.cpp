// A steady frame of a fight allocates nothing: soldiers looking, walking on the navmesh, turning,
// firing bursts and reloading, the player taking the hits, whole engine frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/audio.h"
#include "soldier_field.h"

#include "alloc_count.h"

namespace fl::test {
namespace {

TEST(NpcAiSteadyFrame, AFightAllocatesNothing) {
  YardOptions o;
  for (int i = 0; i < 6; ++i) {
    SoldierPlace s{.name = "S" + std::to_string(i), .position = Vec3(-15 + 6 * i, 0, 28 + (i % 2) * 6)};
    if (i % 3 == 0) s.orders = Json{{"holdPosition", true}};
    o.soldiers.push_back(s);
  }
  o.extraObjects.push_back(wall("Low", Vec3(4, 0.5f, 10), Vec3(6, 1, 0.5f)));
  Yard y(o);
  y.player().hitPoints = y.player().maximumHitPoints = 1e9f;
  y.run(10);  // everyone is in place, has fired and reloaded
  int shots = 0;
  for (int i = 0; i < 6; ++i) shots += y.ai("S" + std::to_string(i)).shotsFired;
  ASSERT_GT(shots, 30);
  // The sound track is the test's own recording: drained first so its growth is not counted.
  y.engine().system<AudioSystem>()->clearTrack();
  allocations = 0;
  counting = true;
  y.tick(240);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace fl::test
