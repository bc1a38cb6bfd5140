// A steady frame of play allocates nothing: the player walking and looking, the HUD's ammunition
// text, shells from the pool, tracers, marks and impacts recorded each frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "kit_rig.h"
#include "packages/fpskit/ammo_text.h"
#include "packages/fpskit/object_pool.h"
#include "packages/fpskit/projectiles.h"
#include "platform/input.h"
#include "platform/ui.h"

#include "alloc_count.h"

namespace fl {
namespace {

// The kit's own share of a frame, called directly so that what the engine's frame itself costs
// (its sorts and contact lists) is not counted here.
TEST(SteadyFrame, TheKitsFrameWorkAllocatesNothing) {
  Engine e(bareOptions());
  KitRig r = buildRig(e);
  SceneObject& wall = e.createObject("Wall");
  wall.transform().setPosition(Vec3(0, 1, 40));
  wall.addComponent<BoxCollider>().setSize(Vec3(40, 6, 1));
  SceneObject& hud = e.createObject("Ammo");
  hud.addComponent<Text>();
  auto& ammo = hud.addComponent<AmmoText>();
  r.controller->ammoUiObj = &hud;
  Input::get()->setStick(TouchControls::moveStick, Vec2(0.3f, 1));
  Input::get()->pressTouchButton(TouchControls::fire);
  runFor(e, 1.0);

  int bullets = 30;
  auto kitFrame = [&] {
    r.input->refresh();
    r.movement->onPhysicsStep();
    r.movement->onFrame();
    r.inventory->onFrame();
    r.sights->onFrame();
    r.pivot->onFrame();
    r.controller->onFrame();
    ammo.onFrame();
    r.cameraControl->onLateFrame();
    // What a firing weapon asks of the kit each frame.
    Vec3 from = r.camera->transform().position(), dir = r.camera->transform().forward();
    r.effects->BulletTracers(dir, from, 100, 10, true);
    Hit h;
    if (Physics::raycast(from, dir, h, 100)) {
      r.effects->ImpactEffects(h.collider.get(), h.point, false, false, h.normal);
      r.effects->BulletMarks(h, false);
      r.controller->HitNotice();
    }
    ammo.magazine = bullets = bullets > 0 ? bullets - 1 : 30;
    ammo.reserve = 90;
  };
  for (int i = 0; i < 200; ++i) kitFrame();  // every ring and text at its working size
  allocations = 0;
  counting = true;
  for (int i = 0; i < 200; ++i) kitFrame();
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GE(r.effects->tracers.total, 400u);
  EXPECT_GE(r.effects->marks.total, 400u);
}

// Pooled objects go out and come back without new objects being made.
TEST(SteadyFrame, ThePoolServesShellsWithoutMakingObjects) {
  Engine e(bareOptions());
  e.scenes().templates().add("Shell", Json::parse(R"({"name": "Shell", "components": [
      {"type": "Rigidbody", "mass": 0.02}, {"type": "SphereCollider", "radius": 0.01}, {"type": "ShellCasing"}]})"));
  buildRig(e);
  SceneObject& poolObj = e.createObject("Pool");
  poolObj.setActive(false);
  auto& pool = poolObj.addComponent<ObjectPool>();
  PoolEntry shells;
  shells.prefab = *e.scenes().templates().find("Shell");
  shells.count = 8;
  pool.pools.push_back(shells);
  poolObj.setActive(true);
  e.tick(1.0f / 60);
  const size_t objects = e.objects().size();
  for (int i = 0; i < 300; ++i) {
    if (SceneObject* s = pool.SpawnPooledObject(0, Vec3(0, 1.5f, 0), quatIdentity))
      s->getComponent<ShellCasing>()->InitializeShell();
    e.tick(1.0f / 60);
  }
  EXPECT_EQ(e.objects().size(), objects);
  EXPECT_EQ(pool.handedOut(0), 300);
}

}  // namespace
}  // namespace fl
