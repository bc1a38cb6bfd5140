// A soldier's damage receiver: the kill hook on the killing blow, once.
#include <gtest/gtest.h>

#include "kit_rig.h"
#include "packages/fpskit/npc_ai.h"

namespace fl {
namespace {

class NpcKit : public ::testing::Test {
 protected:
  // The hook is static and outlives a test, while the lambda put there refers to the test's local
  // variables. TearDown also runs after a failed assertion, so no later test calls a dead lambda.
  void TearDown() override { NpcDamage::killHook = nullptr; }
};

TEST_F(NpcKit, KillHookRunsOnceOnTheKillingBlowAndTheAiStops) {
  Engine e(bareOptions());
  SceneObject& soldier = e.createObject("Soldier");
  auto& ai = soldier.addComponent<NpcAi>();
  auto& dmg = soldier.addComponent<NpcDamage>();
  dmg.removeBody = false;
  std::vector<float> atKill;
  NpcDamage::killHook = [&](NpcDamage& d) { atKill.push_back(d.hitPoints); };
  e.tick(1.0f / 60);
  dmg.ApplyDamage(60, Vec3(0, 0, 1), Vec3(0), nullptr, true, false);
  EXPECT_TRUE(atKill.empty());
  EXPECT_TRUE(ai.enabled());
  dmg.ApplyDamage(60, Vec3(0, 0, 1), Vec3(0), nullptr, true, true);
  dmg.ApplyDamage(60, Vec3(0, 0, 1), Vec3(0), nullptr, true, false);  // a dead soldier takes nothing
  ASSERT_EQ(atKill.size(), 1u);
  // Two blows of 60 from 100 leave -20: the hook sees the value below zero, not one cut off at 0.
  // A third counted blow would have made it -80.
  EXPECT_FLOAT_EQ(atKill[0], -20);
  EXPECT_TRUE(dmg.dead);
  EXPECT_TRUE(dmg.ragdoll);
  EXPECT_FALSE(ai.enabled());
  EXPECT_TRUE(dmg.lastBlow.explosion);
  EXPECT_EQ(dmg.blows, 2);
}

TEST_F(NpcKit, CustomDamageDealsItsAmountFromNowhere) {
  Engine e(bareOptions());
  SceneObject& soldier = e.createObject("Soldier");
  auto& dmg = soldier.addComponent<NpcDamage>();
  dmg.customDamage = 30;
  // The 0 passed in is not the damage dealt; customDamage is, so 100 - 30 leaves 70.
  dmg.ApplyCustomDamage(0, nullptr);
  EXPECT_FLOAT_EQ(dmg.hitPoints, 70);
  EXPECT_FALSE(dmg.lastBlow.fromPlayer);
}

}  // namespace
}  // namespace fl
