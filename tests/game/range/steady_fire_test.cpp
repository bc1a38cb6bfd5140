// A steady frame of firing at the range allocates nothing: whole engine frames of the assault rifle
// held on fire, shells ejected from the pool and landing on the ground (their contacts delivered),
// tracers, marks and impacts, the physics step and the drawing stage included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/weapons/weapon_behavior.h"
#include "packages/fpskit/object_pool.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/projectiles.h"
#include "packages/fpskit/weapon_inventory.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"

#include "alloc_count.h"

namespace fl {

// Counts the shells that land on the object it sits on.
class ShellLandings : public Script {
  FL_OBJECT(ShellLandings, Script)
 public:
  long landed = 0;
  void onCollisionEnter(const Collision& c) override {
    if (c.gameObject && c.gameObject->getComponent<ShellCasing>()) ++landed;
  }
};
FL_REGISTER(ShellLandings) {}

namespace {

constexpr float Dt = 1.0f / 60.0f;

TEST(RangeSteadyFire, HoldingFireWithShellsFromThePoolAllocatesNothing) {
  Engine e;  // the game's own content
  e.scenes().loadScene("Range");
  for (int i = 0; i < 5; ++i) e.tick(Dt);
  ASSERT_NE(PlayerController::instance.get(), nullptr);
  WeaponInventory* inv = PlayerController::instance->inventory.get();
  ASSERT_NE(inv, nullptr);
  WeaponBehavior* rifle = nullptr;
  int number = -1;
  for (int n = 0; n < 20 && !rifle; ++n)
    if (SceneObject* o = inv->weaponObject(n); o && o->name == "WeaponAssaultRifle") {
      rifle = o->getComponent<WeaponBehavior>();
      number = n;
    }
  ASSERT_NE(rifle, nullptr);
  SceneObject* ground = nullptr;
  for (SceneObject* o : e.objects())
    if (o->name == "Ground") ground = o;
  ASSERT_NE(ground, nullptr);
  auto& landings = ground->addComponent<ShellLandings>();
  ASSERT_NE(ObjectPool::instance.get(), nullptr);

  inv->SelectWeapon(number);
  e.run(1.0);
  // The sound track is a record for tests that copies each sound's source and clip names; the
  // rifle's alternating shot sources are left silent so that record is not what is measured.
  rifle->autoFireAsource1.reset();
  rifle->autoFireAsource2.reset();
  Input::get()->pressTouchButton(TouchControls::fire);
  auto* audio = e.system<AudioSystem>();
  auto frame = [&] {
    rifle->bulletsLeft = 30;  // never reloads: a steady string of shots
    e.tick(Dt);
    audio->clearTrack();  // the sound track is a recording for tests; it keeps its room
  };
  for (int i = 0; i < 300; ++i) frame();  // every pool, list and ring at its working size
  long handedOut = 0;
  for (int i = 0; i < ObjectPool::instance->poolCount(); ++i) handedOut += ObjectPool::instance->handedOut(i);
  const long landedBefore = landings.landed;
  allocations = 0;
  counting = true;
  for (int i = 0; i < 600; ++i) frame();
  counting = false;
  Input::get()->releaseTouchButton(TouchControls::fire);
  EXPECT_EQ(allocations.load(), 0);

  long handedOutAfter = 0;
  for (int i = 0; i < ObjectPool::instance->poolCount(); ++i)
    handedOutAfter += ObjectPool::instance->handedOut(i);
  EXPECT_GE(handedOutAfter - handedOut, 50) << "the rifle should eject shells from the pool";
  EXPECT_GT(landings.landed - landedBefore, 0) << "shells should land and their contacts be delivered";
}

}  // namespace
}  // namespace fl
