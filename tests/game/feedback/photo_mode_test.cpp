// The greyscale snapshot on a camera, the interface tint, the lens model's conversions, and the
// small look scripts: the campaign's sky, the effect that hides itself and the two free cameras.
#include <gtest/gtest.h>

#include "game/feedback/lens.h"
#include "game/feedback/scene_looks.h"
#include "game/feedback/snapshot_mode.h"
#include "game/mission/game_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace fl {
namespace {

// Uses a coloured test pattern, because a picture that was grey from the start would pass the grey
// checks without any filter at work.
TEST(PhotoMode, SnapshotModeOnACameraRendersTheFrameGreyUntilSwitchedOff) {
  Engine::Options o;
  o.loadBuildTable = false;
  Engine e(o);
  e.system<RenderSystem>()->setHeadlessImage(RenderSystem::HeadlessImage::TestPattern);
  SceneObject& cam = e.createObject("Camera");
  Camera& camera = cam.addComponent<Camera>();
  SnapshotMode& snap = cam.addComponent<SnapshotMode>();
  // The filter list is filled as soon as the component is added, before any frame has run.
  ASSERT_EQ(snap.filters.size(), 1u);
  EXPECT_EQ(snap.filters[0]->GetName(), "Greyscale");
  EXPECT_TRUE(approximately(snap.filters[0]->GetColor(), Color::white));
  e.tick(1.0f / 60);
  const RenderImage& grey = camera.lastImage();
  ASSERT_FALSE(grey.empty());
  bool colourful = false;
  RenderImage source;
  // Makes the unfiltered picture for the same camera, the reference for both the grey values and
  // the pass-through checks below.
  e.system<RenderSystem>()->makeHeadlessImage(camera, source);
  // Steps of 7 and 5 sample the picture instead of reading each pixel.
  for (int y = 0; y < grey.height(); y += 7)
    for (int x = 0; x < grey.width(); x += 5) {
      const uint8_t* p = grey.pixel(x, y);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
      const uint8_t* s = source.pixel(x, y);
      // The weights add up to 1, so white stays at 255, while pure red 255 becomes about 76. The
      // tolerance of 1 allows for rounding to a byte.
      const float lum = 0.299f * s[0] + 0.587f * s[1] + 0.114f * s[2];
      EXPECT_NEAR(p[0], lum, 1.0f);
      EXPECT_EQ(p[3], s[3]) << "alpha kept";
      colourful = colourful || s[0] != s[1] || s[1] != s[2];
    }
  EXPECT_TRUE(colourful) << "the source had colour to lose";

  snap.setEnabled(false);
  e.tick(1.0f / 60);
  EXPECT_EQ(camera.lastImage().pixels(), source.pixels());

  // A filter index beyond the list passes the picture through instead of failing.
  snap.setEnabled(true);
  // The list has one entry, so 0 is the only valid index.
  snap.filterIndex = 3;
  e.tick(1.0f / 60);
  EXPECT_EQ(camera.lastImage().pixels(), source.pixels());
}

// One graphic sits on the canvas object and one on a separate object. Both take the tint because
// they are in the graphics list, not because of their place in the scene.
TEST(PhotoMode, SnapshotCanvasTintsItsGraphicsWithTheFiltersColour) {
  Engine::Options o;
  o.loadBuildTable = false;
  Engine e(o);
  SceneObject& ui = e.createObject("Canvas");
  Image& a = ui.addComponent<Image>();
  SceneObject& other = e.createObject("Label");
  Text& b = other.addComponent<Text>();
  SnapshotCanvas& canvas = ui.addComponent<SnapshotCanvas>();
  canvas.graphics = {&a, &b};
  BaseFilter sepia("Sepia", Color{0.44f, 0.26f, 0.08f, 1}, Shader::find("Snapshot/Greyscale"));
  canvas.SetFilterProperties(sepia);
  EXPECT_TRUE(approximately(a.color, sepia.GetColor()));
  EXPECT_TRUE(approximately(b.color, sepia.GetColor()));
}

TEST(Lens, UnitConversionsTruncationAndFieldOfView) {
  struct Case {
    float val;
    Units from, to;
    float want;
  };
  // The tolerance is absolute. Near 304.8 neighbouring floats lie about 0.00003 apart, so the
  // largest result has room for only some three steps of rounding.
  const Case cases[] = {
      {1, Units::Inch, Units::Centimeter, 2.54f},   {5, Units::Meter, Units::Meter, 5},
      {2, Units::Foot, Units::Inch, 24},            {250, Units::Millimeter, Units::Meter, 0.25f},
      {3, Units::Meter, Units::Foot, 9.84252f},     {12, Units::Inch, Units::Foot, 0.9999996f},
      {1, Units::Centimeter, Units::Millimeter, 10}, {1, Units::Foot, Units::Millimeter, 304.8f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(UnitConverter::Convert(c.val, c.from, c.to), c.want, 1e-4f)
        << c.val << " from " << int(c.from) << " to " << int(c.to);

  struct Cut {
    float val;
    int places;
    float want;
  };
  // Cutting goes toward zero, so -3.14159 gives -3.14 where rounding down would give -3.15.
  // Negative places act like 0. The value 0.29f is stored slightly below 0.29: scaled by 100 in
  // double it is 28.9999992, and a plain cut would turn that into 0.28.
  const Cut cuts[] = {{3.14159f, 2, 3.14f}, {3.14159f, 0, 3}, {3.99f, -1, 3}, {0.29f, 2, 0.29f},
                      {-3.14159f, 2, -3.14f}, {2.5f, 3, 2.5f}};
  for (const Cut& c : cuts) EXPECT_FLOAT_EQ(UnitConverter::Truncate(c.val, c.places), c.want) << c.val << " " << c.places;

  // The vertical angle is widened through its half-angle tangent: tan 30 = 0.577, times 16/9 =
  // 1.026, whose arctangent is 45.75 degrees, doubled 91.49. A square picture keeps its angle.
  EXPECT_NEAR(Lens::GetHorizontalFOV(16.0f / 9.0f, 60), 91.49f, 0.05f);
  EXPECT_NEAR(Lens::GetHorizontalFOV(1, 60), 60, 1e-3f);

  const std::vector<FStop>& stops = FStop::l();
  ASSERT_EQ(stops.size(), 9u);
  EXPECT_EQ(stops.front().name, "f1.4");
  EXPECT_FLOAT_EQ(stops.front().fstop, 1.4f);
  EXPECT_EQ(stops.back().name, "f22");
  // Compares addresses, not contents, so a fresh copy with the same nine stops would fail.
  EXPECT_EQ(&FStop::l(), &stops) << "built once";
}

Engine::Options bareEngine() {
  Engine::Options o;
  o.loadBuildTable = false;
  return o;
}

TEST(SceneLooks, TheSkyFollowsTheMissionsCampaign) {
  struct Case {
    bool mission, snow, market;
    const char* sky;
  };
  // Snow wins when both flags are set, and a scene without a mission manager gets the classic sky.
  const Case cases[] = {{true, false, false, "classic"}, {true, true, false, "snow"}, {true, false, true, "market"},
                        {true, true, true, "snow"},      {false, false, false, "classic"}};
  for (const Case& c : cases) {
    // A new engine for each case, so the case without a mission cannot find the manager of the one
    // before.
    Engine e(bareEngine());
    if (c.mission) {
      GameManager& gm = e.createObject("Mission").addComponent<GameManager>();
      // The manager has its first frame before the flags go in, and the sky object is created
      // after that, so the sky's first frame finds them set.
      e.tick(1.0f / 60);
      gm.selectedMode = c.snow;
      gm.marketMode = c.market;
    }
    SkyBoxScript& sky = e.createObject("Sky").addComponent<SkyBoxScript>();
    // The three materials share a shader and differ only by name, and the name is what the check
    // compares.
    const Shader shader = Shader::find("Default/Lit");
    sky.skyBoxClassic = Material(shader, "classic");
    sky.skyBoxSnow = Material(shader, "snow");
    sky.marketSkybox = Material(shader, "market");
    e.tick(1.0f / 60);
    EXPECT_EQ(RenderSettings::current().skybox.name(), c.sky) << c.snow << c.market << c.mission;
  }
}

TEST(SceneLooks, AnEffectHidesItselfOneSecondAfterItComesUp) {
  Engine e(bareEngine());
  SceneObject& fx = e.createObject("Sparks");
  fx.addComponent<VfxEffects>();
  // 0.95 and then 1.05 seconds enclose the one-second delay.
  e.run(0.95);
  EXPECT_TRUE(fx.activeSelf());
  e.run(0.1);
  EXPECT_FALSE(fx.activeSelf());
}

// A camera on a rigid body with a box collider, in the given mode.
CameraMove& cameraIn(Engine& e, const char* mode) {
  // The collider starts with the material "ice" in both modes, so a test can tell a mode that
  // clears it from one that leaves it alone. The returned component belongs to the engine and must
  // not be used after it.
  Json doc{{"objects", Json::array({Json{{"name", "Free camera"},
                                         {"components", Json::array({Json{{"type", "Rigidbody"}},
                                                                     Json{{"type", "BoxCollider"}, {"material", "ice"}},
                                                                     Json{{"type", "CameraMove"}, {"cameraMode", mode}}})}}})}};
  EXPECT_TRUE(e.scenes().loadDocumentNow("camera.json", doc).ok);
  return *e.find("Free camera")->getComponent<CameraMove>();
}

TEST(SceneLooks, TheFreeCameraFliesWhereItLooksAndFasterWithSpace) {
  Engine e(bareEngine());
  CameraMove& cam = cameraIn(e, "Free");
  Rigidbody& body = *cam.getComponent<Rigidbody>();
  // These hold before the first tick, so the mode is applied while the scene loads.
  EXPECT_FALSE(body.useGravity());
  EXPECT_EQ(cam.getComponent<Collider>()->material(), "") << "the free camera slides on nothing";
  EXPECT_EQ(Cursor::lockState(), CursorLockMode::Locked);

  Input& in = *Input::get();
  in.setAxis("Vertical", 1);
  in.addMouseDelta(Vec2(10, 0));  // 10 units of mouse X turn it by 30 degrees
  e.tick(1.0f / 60);
  // The raw mouse sum is kept in rotation and scaled by 3 when applied to the transform, hence 10
  // here and 30 below.
  EXPECT_FLOAT_EQ(cam.rotation.y, 10);
  EXPECT_NEAR(cam.transform().eulerAngles().y, 30, 1e-3f);
  // The move vector is in the camera's own axes and ignores the turn. The body's velocity is that
  // vector turned by 30 degrees: 3.75 along x and about 6.5 along z.
  EXPECT_EQ(cam.moveVector, Vec3(0, 0, 7.5f));
  e.run(0.1);
  const Vec3 v = body.velocity();
  EXPECT_NEAR(v.x, 7.5f * std::sin(glm::radians(30.0f)), 1e-3f);
  EXPECT_NEAR(v.z, 7.5f * std::cos(glm::radians(30.0f)), 1e-3f);
  EXPECT_NEAR(v.y, 0, 1e-4f) << "no gravity";

  in.pressKey(Key::Space);
  e.tick(1.0f / 60);
  // Space multiplies the speed by 2.5: 7.5 x 2.5 = 18.75.
  EXPECT_EQ(cam.moveVector, Vec3(0, 0, 18.75f));
  in.releaseKey(Key::Space);
  in.setAxis("Vertical", 0);
}

TEST(SceneLooks, TheGravityCameraKeepsItsFallAndJumpsOnSpace) {
  Engine e(bareEngine());
  CameraMove& cam = cameraIn(e, "Gravity");
  Rigidbody& body = *cam.getComponent<Rigidbody>();
  EXPECT_TRUE(body.useGravity());
  EXPECT_EQ(cam.getComponent<Collider>()->material(), "ice");
  e.run(0.5);
  // Remembered so the jump can be measured as a change on top of the fall. A camera that overwrote
  // the vertical speed while walking would lose it.
  const float falling = body.velocity().y;
  EXPECT_LT(falling, -1) << "it falls";

  Input& in = *Input::get();
  in.setAxis("Horizontal", 1);
  in.pressKey(Key::Space);
  e.tick(1.0f / 60);
  // The frame stores the jump and a later physics step applies it, so it is still pending here and
  // back at 0 after the next 0.05 seconds.
  EXPECT_FLOAT_EQ(cam.jump, 5);
  EXPECT_EQ(cam.moveVector, Vec3(7.5f, 0, 0)) << "Space does not speed up the walker";
  in.releaseKey(Key::Space);
  e.run(0.05);
  EXPECT_FLOAT_EQ(cam.jump, 0) << "spent by the physics step";
  EXPECT_NEAR(body.velocity().x, 7.5f, 1e-3f);
  // An impulse of 5 changes the speed by 5 divided by the mass. The spare 1 covers gravity over
  // these four or so frames, about 0.65 at 9.8 units a second squared.
  EXPECT_GT(body.velocity().y, falling + 5 / body.mass() - 1) << "the jump's impulse, less a little gravity";
  in.setAxis("Horizontal", 0);
}

TEST(SceneLooks, TheCameraManWalksOnTheKeysAndTurnsOnlyWhileTheMouseButtonIsHeld) {
  Engine e(bareEngine());
  CameraMan& man = e.createObject("Camera man").addComponent<CameraMan>();
  man.moveSpeed = 2;
  Input& in = *Input::get();
  // Sixty frames at speed 2 give 2 units, and the thirty frames of D below give 1. The tolerance
  // of 0.05 leaves room for one frame more or less, which is 0.033 units.
  in.holdKey(Key::W, 60);
  e.run(1.0);
  EXPECT_NEAR(man.transform().position().z, 2, 0.05f);
  in.holdKey(Key::D, 30);
  e.run(0.5);
  EXPECT_NEAR(man.transform().position().x, 1, 0.05f);

  // Movement made without the button must be dropped, not saved up. If these 30 units were kept,
  // the turn below would end near 60 degrees instead of 40.
  for (int i = 0; i < 30; ++i) {
    in.addMouseDelta(Vec2(1, 0));
    e.tick(1.0f / 60);
  }
  EXPECT_NEAR(man.transform().eulerAngles().y, 0, 1e-3f) << "no button, no turn";
  in.pressMouseButton(0);
  for (int i = 0; i < 60; ++i) {
    in.addMouseDelta(Vec2(1, 0));
    e.tick(1.0f / 60);
  }
  EXPECT_NEAR(man.transform().eulerAngles().y, 40, 1.0f) << "40 degrees a second per unit of mouse X";
  in.releaseMouseButton(0);
}

}  // namespace
}  // namespace fl
