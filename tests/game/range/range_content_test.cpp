// The test range and the player's templates as the content tool writes them: targets on every
// layer and tag the hit rules use, a soldier of body parts, and weapons set the way a shooter's
// designer sets them, each in its inventory slot.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/weapons/weapon_behavior.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_inventory.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace fl {
namespace {

constexpr float Dt = 1.0f / 60.0f;

struct Range : ::testing::Test {
  LogCapture log;
  Engine e;  // the game's own content
  void SetUp() override {
    e.scenes().loadScene("Range");
    for (int i = 0; i < 5; ++i) e.tick(Dt);
    ASSERT_NE(e.scenes().activeScene(), nullptr);
    ASSERT_EQ(e.scenes().activeScene()->name, "Range");
  }
  WeaponBehavior* weapon(int number) {
    WeaponInventory* inv = PlayerController::instance ? PlayerController::instance->inventory.get() : nullptr;
    SceneObject* o = inv ? inv->weaponObject(number) : nullptr;
    return o ? o->getComponent<WeaponBehavior>() : nullptr;
  }
  WeaponBehavior* weaponNamed(const std::string& name) {
    for (int n = 0; n < 20; ++n)
      if (WeaponBehavior* w = weapon(n); w && w->gameObject().name == name) return w;
    return nullptr;
  }
};

TEST_F(Range, OpensWithoutComplaintAndHasTargetsOnEveryLayerAndTag) {
  for (const LogLine& l : log.lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;
  std::set<int> layers;
  std::set<std::string> tags;
  for (SceneObject* o : e.objects()) {
    if (!o->activeInHierarchy()) continue;
    tags.insert(o->tag);
    if (o->getComponent<Collider>()) layers.insert(o->layer());
  }
  for (int layer : {Layers::Default, Layers::Breakable, Layers::Player, Layers::BodyPart, Layers::Aircraft,
                    Layers::Drone, Layers::Water, Layers::PlayerLean})
    EXPECT_TRUE(layers.count(layer)) << "no target on layer " << layer;
  for (const char* tag : {"Flesh", "Enemy", "Heli", "Water", "HUD", "MainCamera"})
    EXPECT_TRUE(tags.count(tag)) << "nothing tagged " << tag;
}

// The window draws a renderer's unit shape at its object's scale; a shot meets the collider. Where
// an object has both, they must be the same shape of the same size, or shots hit what is not drawn.
TEST_F(Range, WhatIsDrawnIsWhatShotsMeet) {
  int checked = 0;
  for (SceneObject* o : e.objects()) {
    Renderer* r = o->getComponent<Renderer>();
    Collider* c = o->getComponent<Collider>();
    if (!r || !c || r->shape == ShapeKind::None) continue;
    SCOPED_TRACE(o->name);
    const Vec3 scale = o->transform().lossyScale();
    const ShapeDesc hit = scaledShape(c->shapeDesc(), scale);
    EXPECT_LT(glm::length(hit.center), 1e-4f);
    switch (r->shape) {
      case ShapeKind::Box:
        ASSERT_EQ(hit.type, ShapeType::Box);
        EXPECT_LT(glm::length(hit.size - scale), 1e-4f);
        break;
      case ShapeKind::Sphere:
        ASSERT_EQ(hit.type, ShapeType::Sphere);
        EXPECT_NEAR(scale.x, scale.y, 1e-5f);
        EXPECT_NEAR(scale.x, scale.z, 1e-5f);
        EXPECT_NEAR(hit.radius, 0.5f * scale.x, 1e-5f);
        break;
      case ShapeKind::Capsule:
        ASSERT_EQ(hit.type, ShapeType::Capsule);
        EXPECT_EQ(hit.direction, 1);
        EXPECT_NEAR(hit.radius, 0.5f * scale.x, 1e-5f);
        EXPECT_NEAR(hit.height, 2 * scale.y, 1e-5f);
        break;
      case ShapeKind::None: break;
    }
    ++checked;
  }
  EXPECT_GT(checked, 20);  // the targets and the soldier's parts
}

TEST_F(Range, TheSoldierIsMadeOfBodyPartsWithAHead) {
  SceneObject* soldier = e.find("Soldier");
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(soldier->getComponent<NpcDamage>(), nullptr);
  for (const char* part : {"Head", "Chest", "Pelvis", "UpperArmL", "UpperArmR", "ThighL", "ShinR"}) {
    SCOPED_TRACE(part);
    Transform* t = soldier->transform().find(part);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->gameObject().layer(), Layers::BodyPart);
    EXPECT_EQ(t->gameObject().tag, "Flesh");
    EXPECT_NE(t->gameObject().getComponent<Collider>(), nullptr);
  }
  // Within head-shot reach of the player's start.
  EXPECT_LT(glm::length(soldier->transform().position() - PlayerController::instance->transform().position()), 15);
}

TEST_F(Range, EveryWeaponSitsInTheSlotOfItsNumber) {
  WeaponInventory* inv = PlayerController::instance->inventory.get();
  ASSERT_NE(inv, nullptr);
  int weapons = 0;
  for (int n = 0; n < static_cast<int>(inv->weaponOrder.size()); ++n) {
    if (WeaponBehavior* w = weapon(n)) {
      EXPECT_EQ(w->weaponNumber, n) << w->gameObject().name;
      ++weapons;
    }
  }
  EXPECT_EQ(weapons, 15);  // ten store weapons, empty hands, knife, grenade, bow, mini-gun
  EXPECT_TRUE(weapon(0)->unarmed);
  EXPECT_EQ(inv->grenadeWeapon, 2);
}

TEST_F(Range, WeaponsAsADesignerSetThem) {
  WeaponBehavior* pistol = weaponNamed("WeaponPistol");
  WeaponBehavior* rifle = weaponNamed("WeaponAssaultRifle");
  WeaponBehavior* carbine = weaponNamed("WeaponCarbine");
  WeaponBehavior* shotgun = weaponNamed("WeaponShotgun");
  WeaponBehavior* sniper = weaponNamed("WeaponSniperRifle");
  WeaponBehavior* grenade = weaponNamed("WeaponHandGrenade");
  WeaponBehavior* bow = weaponNamed("WeaponBow");
  ASSERT_TRUE(pistol && rifle && carbine && shotgun && sniper && grenade && bow);
  EXPECT_TRUE(pistol->semiAuto);
  EXPECT_TRUE(pistol->PistolSprintAnim);
  EXPECT_FLOAT_EQ(rifle->fireRate, 0.097f);
  EXPECT_FALSE(rifle->semiAuto);
  EXPECT_TRUE(carbine->burstAndAuto);
  EXPECT_TRUE(carbine->fireModeSelectable);
  EXPECT_EQ(carbine->burstShots, 3);
  EXPECT_EQ(shotgun->projectileCount, 8);
  EXPECT_EQ(shotgun->bulletsToReload, 1);  // shell by shell
  EXPECT_LT(shotgun->bulletsToReload, shotgun->bulletsPerClip);
  EXPECT_LT(sniper->zoomFOV, 20);
  EXPECT_GT(sniper->damage, rifle->damage * 3);
  EXPECT_TRUE(grenade->fireOnRelease);
  EXPECT_GT(grenade->projectilePoolIndex, 0);
  EXPECT_TRUE(bow->fireOnRelease);
  EXPECT_GT(bow->projectilePoolIndex, 0);
  EXPECT_EQ(rifle->bulletMask & LayerMask::bit(Layers::Player), 0u);  // shots never meet the player
  EXPECT_NE(rifle->bulletMask & LayerMask::bit(Layers::Water), 0u);
}

}  // namespace
}  // namespace fl
