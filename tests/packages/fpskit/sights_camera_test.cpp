// The iron sights' zoom and the look sensitivity they hand on, the camera controller's eye and
// third-person distance, and the off-hand grenade's trip through the inventory.
#include <gtest/gtest.h>

#include "kit_rig.h"
#include "platform/input.h"

namespace fl {
namespace {

// Each test gets a new engine and rig and begins half a second into the game, with the first
// weapon up and not zoomed.
struct Sights : ::testing::Test {
  Engine e{bareOptions()};
  KitRig r = buildRig(e);
  Camera* cam() const { return r.camera->getComponent<Camera>(); }
  void SetUp() override {
    // All weapons get the same zoom values before the first frame runs, so the tests do not depend
    // on which one is held.
    for (auto* w : r.weapons) {
      w->handling.zoomFOV = 40;
      w->handling.zoomSensitivity = 0.5f;
    }
    runFor(e, 0.5);
  }
};

TEST_F(Sights, AZoomPressTogglesTheZoomAndTheViewNarrows) {
  Input::get()->holdTouchButton(TouchControls::aim, 1);
  runFor(e, 1.0);
  EXPECT_TRUE(r.controller->zoomed);
  EXPECT_NEAR(cam()->fieldOfView, 40, 0.1f);
  // The base sensitivity of 4 is multiplied by the weapon's zoom factor of 0.5, giving 2.
  EXPECT_FLOAT_EQ(r.look->sensitivityAmt, 4 * 0.5f);
  // The weapon holder moves to the weapon's sighting position.
  EXPECT_NEAR(r.holder->transform().localPosition().x, r.weapons[0]->handling.zoomPosition.x, 0.003f);
  // The same press again ends the zoom, so field of view and sensitivity must return to their
  // unzoomed values.
  Input::get()->holdTouchButton(TouchControls::aim, 1);
  runFor(e, 1.0);
  EXPECT_FALSE(r.controller->zoomed);
  EXPECT_NEAR(cam()->fieldOfView, r.sights->defaultFov, 0.1f);
  EXPECT_FLOAT_EQ(r.look->sensitivityAmt, 4);
}

TEST_F(Sights, ASensitivityChangeTakesEffectTheNextFrame) {
  // Only the base value changes here. Unzoomed it is handed on without a factor, so 7 arrives as
  // 7.
  r.look->sensitivity = 7;
  e.tick(1.0f / 60);
  EXPECT_FLOAT_EQ(r.look->sensitivityAmt, 7);
}

TEST_F(Sights, ReloadsAndWeaponsThatCannotZoomEndTheZoomAndItRefusesTheSprint) {
  Input::get()->holdTouchButton(TouchControls::aim, 1);
  runFor(e, 0.2);
  ASSERT_TRUE(r.controller->zoomed);
  r.sights->reloading = true;
  e.tick(1.0f / 60);
  EXPECT_FALSE(r.controller->zoomed);
  // Lowered again so that the next press can start a zoom for the second half of the test.
  r.sights->reloading = false;

  Input::get()->holdTouchButton(TouchControls::aim, 1);
  runFor(e, 0.2);
  ASSERT_TRUE(r.controller->zoomed);
  Input::get()->setStick(TouchControls::moveStick, Vec2(0, 1));
  Input::get()->pressTouchButton(TouchControls::sprint);
  runFor(e, 0.2);
  // Zoomed, the sprint is refused rather than the zoom ended.
  EXPECT_TRUE(r.controller->zoomed);
  EXPECT_TRUE(r.movement->cancelSprint);

  // The change is made on the held weapon in mid-zoom and must be noticed within one frame,
  // without a new press.
  r.weapons[0]->handling.canZoom = false;
  e.tick(1.0f / 60);
  EXPECT_FALSE(r.controller->zoomed);
}

TEST_F(Sights, ThirdPersonBacksTheCameraOffAndClearsTheClimb) {
  r.look->recoil = Vec2(3, 5);
  r.cameraControl->SetThirdPerson(true);
  EXPECT_TRUE(r.look->thirdPerson);
  // The recoil is cleared within the SetThirdPerson call, before any frame has run.
  EXPECT_EQ(r.look->recoil, Vec2(0));
  runFor(e, 1.5);
  EXPECT_NEAR(r.cameraControl->zoomDistance, r.cameraControl->thirdPersonDistance, 0.01f);
  // Taken once and used again after the switch back; this holds because the player gets no
  // movement input in between.
  Vec3 eye = r.cameraControl->eyePosition();
  // The tolerance is far wider than for zoomDistance above, as this measures where the camera
  // really ends up.
  EXPECT_NEAR(glm::length(r.camera->transform().position() - eye), r.cameraControl->thirdPersonDistance, 0.35f);
  EXPECT_LT(r.camera->transform().position().z, eye.z);  // behind, looking forward
  r.cameraControl->ToggleThirdPerson();
  runFor(e, 1.5);
  EXPECT_NEAR(glm::length(r.camera->transform().position() - eye), 0, 0.01f);
}

TEST(OffhandGrenade, RaisesTheGrenadeAndReturnsToTheGunAfterTheThrow) {
  Engine e(bareOptions());
  // Four weapons, so that slot 2 can serve as the grenade and slot 3 as the gun to return to.
  // These settings must be in place before the first frame picks the starting weapon.
  KitRig r = buildRig(e, 4);
  r.inventory->grenadeWeapon = 2;
  r.weapons[2]->handling.ammo = 2;
  r.inventory->firstWeapon = 3;
  runFor(e, 0.5);
  ASSERT_EQ(r.inventory->currentWeapon, 3);
  Input::get()->holdTouchButton(TouchControls::grenade, 1);
  runFor(e, 0.1);
  // After 0.1 s the throw is under way, but the grenade is checked as the current weapon only half
  // a second later, when the switch has had time to finish.
  EXPECT_TRUE(r.inventory->offhandThrowActive);
  EXPECT_TRUE(r.inventory->pulledGrenade);
  runFor(e, 0.5);
  EXPECT_EQ(r.inventory->currentWeapon, 2);
  EXPECT_FALSE(r.inventory->displayingGrenade);  // raised
  // The grenade's own throw says when it has left.
  r.inventory->grenadeThrown = true;
  runFor(e, 0.6);
  EXPECT_EQ(r.inventory->currentWeapon, 3);
  EXPECT_TRUE(r.weapons[3]->offhandThrow);  // the short ready delay after a throw
  EXPECT_FALSE(r.inventory->offhandThrowActive);
}

TEST(OffhandGrenade, NoThrowWithoutGrenades) {
  Engine e(bareOptions());
  KitRig r = buildRig(e, 4);
  r.inventory->grenadeWeapon = 2;
  r.weapons[2]->handling.ammo = 0;
  r.inventory->firstWeapon = 3;
  runFor(e, 0.5);
  Input::get()->holdTouchButton(TouchControls::grenade, 1);
  // As long as the 0.1 s and 0.5 s of the test above, by which time a permitted throw would have
  // brought up slot 2.
  runFor(e, 0.6);
  EXPECT_EQ(r.inventory->currentWeapon, 3);
  EXPECT_FALSE(r.inventory->offhandThrowActive);
}

}  // namespace
}  // namespace fl
