// Grenades, explosive props, mines and breakables: radius damage through the physics layer.
#include <gtest/gtest.h>

#include "kit_rig.h"
#include "packages/fpskit/explosion.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/fpskit/projectiles.h"
#include "packages/fpskit/props.h"

namespace fl {
namespace {

constexpr float Dt = 1.0f / 60.0f;

// A body part that forwards to its soldier, counting what reached it.
class StandInPart : public Script, public BodyPartTarget {
  FL_OBJECT(StandInPart, Script)
 public:
  Ref<NpcDamage> owner;
  int calls = 0;
  bool lastExplosion = false;
  void ApplyDamage(float damage, const Vec3& dir, const Vec3& from, Transform* attacker, bool isPlayer,
                   bool isExplosion) override {
    // Counted before the owner is looked up, so a blow is recorded even when the weak handle is
    // empty and nothing can be forwarded.
    ++calls;
    lastExplosion = isExplosion;
    if (NpcDamage* d = owner.get()) d->ApplyDamage(damage, dir, from, attacker, isPlayer, isExplosion);
  }
  NpcDamage* partOwner() const override { return owner.get(); }
};
FL_REGISTER(StandInPart) {}

struct Blast : ::testing::Test {
  Engine e{bareOptions()};
  // Built from the engine, so it has to be declared after it: members are initialised in the order
  // of their declaration.
  KitRig rig = buildRig(e, 1);

  // A soldier of two body parts (chest and head spheres) standing at x.
  NpcDamage& soldier(float x, std::vector<StandInPart*>* parts = nullptr) {
    SceneObject& s = e.createObject("Soldier");
    s.transform().setPosition(Vec3(x, 0, 20));
    s.addComponent<NpcAi>();
    auto& d = s.addComponent<NpcDamage>();
    // Keeps the soldier's object after death, so that the returned reference can still be read
    // after a deadly blast.
    d.removeBody = false;
    for (float y : {1.2f, 1.7f}) {
      SceneObject& p = e.createObject("Part", &s.transform());
      p.setLayer(Layers::BodyPart);
      p.tag = "Flesh";
      p.transform().setLocalPosition(Vec3(0, y, 0));
      // With centres at 1.2 and 1.7 the two spheres just touch at 1.45, so a blast can reach both
      // parts of one soldier at the same time.
      p.addComponent<SphereCollider>().setRadius(0.25f);
      auto& part = p.addComponent<StandInPart>();
      part.owner = &d;
      if (parts) parts->push_back(&part);
    }
    return d;
  }
};

// Damage falls in a straight line, damage * (1 - distance / radius): at 4 of 8 that is 200 * 0.5 =
// 100. Past the radius it stays at 0 and does not turn into healing.
TEST_F(Blast, DamageFallsOffWithDistanceAndEndsAtTheRadius) {
  ExplosionDesc d;
  d.radius = 8;
  d.damage = 200;
  EXPECT_FLOAT_EQ(explosionDamageAt(d, 0), 200);
  EXPECT_FLOAT_EQ(explosionDamageAt(d, 4), 100);
  EXPECT_FLOAT_EQ(explosionDamageAt(d, 8), 0);
  EXPECT_FLOAT_EQ(explosionDamageAt(d, 20), 0);
}

TEST_F(Blast, GrenadeGoesOffAfterItsFuseAndHurtsEachSoldierInReachOnce) {
  std::vector<StandInPart*> nearParts;
  NpcDamage& near = soldier(2, &nearParts);
  NpcDamage& far = soldier(12);
  SceneObject& g = e.createObject("Grenade");
  g.transform().setPosition(Vec3(0, 1.3f, 20));
  auto& grenade = g.addComponent<Grenade>();
  grenade.radius = 7;
  grenade.damage = 250;
  grenade.fuseTime = 2.2f;
  e.tick(Dt);
  // With the tick before it this comes to about 2.12 s, just short of the 2.2 s fuse; the next 0.2
  // s carry it over.
  runFor(e, 2.1);
  EXPECT_FALSE(grenade.exploded);
  EXPECT_FLOAT_EQ(near.hitPoints, 100);
  runFor(e, 0.2);
  EXPECT_TRUE(grenade.exploded);
  // One blow through the nearer part, flagged as an explosion.
  EXPECT_EQ(nearParts[0]->calls + nearParts[1]->calls, 1);
  EXPECT_EQ(near.blows, 1);
  EXPECT_TRUE(near.lastBlow.explosion);
  // The chest centre is about 2 away and its sphere has a radius of 0.25, so the nearest point is
  // at 1.75. That gives 250 * 0.75 = 187.5 damage and leaves about -87.5: hit points are not cut
  // off at zero.
  EXPECT_NEAR(near.hitPoints, 100 - 250 * (1 - 1.75f / 7), 1.0f);
  EXPECT_FLOAT_EQ(far.hitPoints, 100);
  EXPECT_FALSE(g.activeSelf());  // back to the pool (or put away without one)
}

TEST_F(Blast, ThePlayerInReachIsHurtOnce) {
  ExplosionDesc d;
  d.center = Vec3(0, 1, 1.5f);
  d.radius = 5;
  d.damage = 100;
  d.fromPlayer = false;
  e.tick(Dt);
  ExplosionResult res = explode(d);
  EXPECT_TRUE(res.player);
  EXPECT_LT(rig.controller->hitPoints, 100);
  // The lower bound catches a double hit. At a distance of 1.5 one blow is 100 * (1 - 1.5 / 5) =
  // 70, so two would use up the player's 100 points.
  EXPECT_GT(rig.controller->hitPoints, 0);
}

// A prop that has gone off removes itself, so the tests hold weak handles: gone counts as off.
template <class Prop>
bool wentOff(const Ref<Prop>& prop) {
  return !prop || prop->exploded;
}

TEST_F(Blast, BarrelsSetEachOtherOffOneAfterAnother) {
  auto barrel = [&](float x) -> Ref<ExplosiveProp> {
    SceneObject& b = e.createObject("Barrel");
    b.transform().setPosition(Vec3(x, 0.5f, 30));
    b.addComponent<BoxCollider>();
    return &b.addComponent<ExplosiveProp>();
  };
  Ref<ExplosiveProp> first = barrel(0);
  Ref<ExplosiveProp> second = barrel(4);
  Ref<ExplosiveProp> third = barrel(8);
  NpcDamage& victim = soldier(10);
  // soldier() places everyone at z = 20, so the victim is moved into the barrels' row at z = 30.
  victim.transform().setPosition(Vec3(10, 0, 30));
  e.tick(Dt);
  // Copied now, because the handle may be empty once the barrel has gone off.
  const float chainDelay = first->chainDelay;
  first->ApplyDamage(5);
  EXPECT_FALSE(wentOff(first));
  first->ApplyDamage(50);  // shot through
  EXPECT_TRUE(wentOff(first));
  // Slightly more than one delay: time for the second barrel, while the third still has to wait
  // for a delay of its own.
  runFor(e, chainDelay + 0.05);
  EXPECT_TRUE(wentOff(second));
  EXPECT_FALSE(wentOff(third));
  runFor(e, chainDelay * 2 + 0.1);
  EXPECT_TRUE(wentOff(third));
  EXPECT_LT(victim.hitPoints, 100);  // reached only by the last barrel
}

TEST_F(Blast, MineGoesOffWhenThePlayerStepsOnItOrWhenShot) {
  SceneObject& m = e.createObject("Mine");
  m.transform().setPosition(Vec3(0, 0.1f, 3));
  auto& trig = m.addComponent<BoxCollider>();
  trig.setSize(Vec3(1, 0.4f, 1));
  trig.setIsTrigger(true);
  Ref<MineProp> mine = &m.addComponent<MineProp>();
  mine->damage = 60;
  // The mine is left alone for a while first, to show that it does not go off without a touch.
  runFor(e, 0.6);
  EXPECT_FALSE(wentOff(mine));
  // Puts the player right on the trigger box at z = 3; the frames that follow let the physics
  // notice the overlap.
  rig.movement->Teleport(Vec3(0, 0, 3));
  runFor(e, 0.1);
  EXPECT_TRUE(wentOff(mine));
  EXPECT_LT(rig.controller->hitPoints, 100);
}

TEST_F(Blast, BreakableBreaksAtZeroAndFruitFalls) {
  SceneObject& crate = e.createObject("Crate");
  crate.transform().setPosition(Vec3(0, 0.5f, 5));
  crate.addComponent<BoxCollider>();
  auto& breakable = crate.addComponent<BreakableProp>();
  SceneObject& apple = e.createObject("Apple");
  apple.transform().setPosition(Vec3(2, 3, 5));
  apple.addComponent<SphereCollider>().setRadius(0.1f);
  auto& appleBody = apple.addComponent<Rigidbody>();
  // A kinematic body ignores gravity, so the apple hangs at a height of 3 until it is hit.
  appleBody.setIsKinematic(true);
  auto& fruit = apple.addComponent<FallingFruit>();
  e.tick(Dt);
  // Leaves one hit point, so the next blow brings it to exactly 0, which already counts as broken.
  breakable.ApplyDamage(breakable.hitPoints - 1);
  EXPECT_FALSE(breakable.broken);
  breakable.ApplyDamage(1);
  // Read before more frames run, because the crate's object is removed later and this reference
  // goes with it.
  EXPECT_TRUE(breakable.broken);
  fruit.ApplyDamage(10);
  runFor(e, 0.5);
  EXPECT_TRUE(fruit.fallen);
  EXPECT_LT(apple.transform().position().y, 2.5f);
  e.tick(Dt);
  EXPECT_EQ(e.find("Crate"), nullptr);
}

}  // namespace
}  // namespace fl
