// Rendering data: materials and shaders, cameras, quality, particles, trails and image passes.
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "runtime_fixture.h"

namespace fl {

// An image pass that writes down what it saw and changes the picture in one of a few ways.
class PassProbe : public Script {
  // Each call first records what it was given and then acts by does, so one class can show pass
  // order, chaining and a camera that vanishes mid-pipeline.
  FL_OBJECT(PassProbe, Script)
 public:
  // Mark changes a single pixel, Grey rewrites the whole image, and DestroyCamera leaves the image
  // alone and removes the Camera on the probe's own object.
  enum class Does { Mark, Grey, DestroyCamera };
  std::string label = "p";
  Does does = Does::Mark;
  Color mark = Color::red;
  // Borrowed, not owned. Several probes can point at one vector, which is how their relative order
  // is read; with null, seen is still filled.
  std::vector<std::string>* log = nullptr;
  std::vector<Color> seen;  // src pixel (0, 0) at each call
  void onRenderImage(const RenderImage& src, RenderImage& dst) override {
    if (log) log->push_back(label);
    // Read before the switch changes anything, so the entry is the input of this pass and not its
    // own output.
    seen.push_back(src.getPixel(0, 0));
    switch (does) {
      case Does::Mark:
        // Touches pixel (0, 0) and nothing else. The pass-order test relies on the rest of dst
        // already holding the source picture, since it later reads pixel (3, 3).
        dst.setPixel(0, 0, mark);
        break;
      case Does::Grey:
        Graphics::blit(src, dst, Material(Shader::find("Snapshot/Greyscale")));
        break;
      case Does::DestroyCamera:
        // Runs while the camera's own pipeline is calling this pass, so the pipeline has to cope
        // with its camera going away under it.
        destroy(getComponent<Camera>());
        break;
    }
  }
};
FL_REGISTER(PassProbe) {}

// A script on the camera that has no image pass.
class PassBystander : public Script {
  // Sits between real passes in the tests to show that a plain script is passed over.
  FL_OBJECT(PassBystander, Script)
};
FL_REGISTER(PassBystander) {}

namespace {

class Render : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so cameras, pooled textures and quality
  // changes do not carry over from one test to the next.
  Engine engine{fixtureOptions()};
  RenderSystem& rs() { return *engine.system<RenderSystem>(); }
};

// Reads the stored bytes directly, with no conversion to float colours, and widens them to int so
// that failures print as numbers. The pixel must lie inside the image, because the pointer is not
// checked here.
std::array<int, 4> bytes(const RenderImage& img, int x, int y) {
  const uint8_t* p = img.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// ---------------------------------------------------------------------------------------------
// Images and the greyscale pass

TEST(RenderImages, GreyscaleUsesLuminanceWeightsAndKeepsAlpha) {
  // The expected greys pin rounding to the nearest value: 149.7 gives 150 and 140.75 gives 141,
  // where cutting off the fraction would give 149 and 140. The alphas 128, 0 and 77 show that
  // alpha is neither weighted nor forced to opaque.
  struct Case {
    std::array<uint8_t, 4> in;
    int grey;
  };
  const Case cases[] = {
      {{255, 0, 0, 255}, 76},                                                        // 0.299 * 255 = 76.2
      {{0, 255, 0, 128}, 150},                                                       // 0.587 * 255 = 149.7
      {{0, 0, 255, 0}, 29},                                                          // 0.114 * 255 = 29.1
      {{255, 255, 255, 255}, 255}, {{0, 0, 0, 255}, 0}, {{100, 150, 200, 77}, 141},  // 29.9 + 88.05 + 22.8 = 140.75
  };
  // One row with one pixel per case, so the column number is the case number.
  RenderImage src(static_cast<int>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) std::copy(cases[i].in.begin(), cases[i].in.end(), src.pixel(int(i), 0));
  // Starts empty, so greyscale() has to give it the size of src. The width is asserted before the
  // loop because bytes() reads raw pixel memory.
  RenderImage dst;
  greyscale(src, dst);
  ASSERT_EQ(dst.width(), src.width());
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto px = bytes(dst, int(i), 0);
    EXPECT_EQ(px[0], cases[i].grey) << "case " << i;
    EXPECT_EQ(px[1], cases[i].grey);
    EXPECT_EQ(px[2], cases[i].grey);
    EXPECT_EQ(px[3], cases[i].in[3]) << "alpha kept";
  }
  // The material pass does the same, also in place.
  RenderImage same = src;
  // Source and destination are the same object here. A pass that cleared or resized dst before it
  // had read src would lose the picture.
  Graphics::blit(same, same, Material(Shader::find("Snapshot/Greyscale")));
  EXPECT_EQ(same.pixels(), dst.pixels());
}

TEST(RenderImages, BlitCopiesOrScalesAndBadSizesStayEmpty) {
  // Four different colours in a 2 by 2 image, so swapped axes or a flipped row would show.
  RenderImage src(2, 2);
  src.setPixel(0, 0, Color::red);
  src.setPixel(1, 0, Color::green);
  src.setPixel(0, 1, Color::blue);
  src.setPixel(1, 1, Color::white);
  // An empty destination takes the size of the source, which makes this a plain copy.
  RenderImage copy;
  Graphics::blit(src, copy);
  EXPECT_EQ(copy.pixels(), src.pixels());
  // A destination that already has a size keeps it and the picture is stretched. Column 3 of 4
  // falls on source column 3 * 2 / 4 = 1, so (3, 0) reads the green pixel at (1, 0), and (0, 3)
  // reads the blue one at (0, 1).
  RenderImage big(4, 4);
  Graphics::blit(src, big);
  EXPECT_EQ(big.getPixel(3, 0), Color::green) << "nearest pixel";
  EXPECT_EQ(big.getPixel(0, 3), Color::blue);
  // A material without a pass copies.
  RenderImage plain;
  Graphics::blit(src, plain, Material(Shader::find("Default/Unlit")));
  EXPECT_EQ(plain.pixels(), src.pixels());

  // One negative side is enough to make the whole image empty, even though the height is valid.
  // Reads then give the clear colour and writes do nothing.
  RenderImage bad(-3, 5);
  EXPECT_TRUE(bad.empty());
  EXPECT_EQ(bad.getPixel(0, 0), Color::clear);
  bad.setPixel(0, 0, Color::red);  // ignored, not a crash
}

// ---------------------------------------------------------------------------------------------
// Materials and shaders

TEST(Materials, PropertiesWithShaderDefaults) {
  // An unknown name gives a shader that tests as false, so callers can check the result before
  // they build a material on it.
  EXPECT_FALSE(Shader::find("No/Such"));
  Material m(Shader::find("Default/Lit"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m.getColor("_Color"), Color::white) << "the shader's default";
  EXPECT_FLOAT_EQ(m.getFloat("_Shine"), 0.5f);
  EXPECT_TRUE(m.hasProperty("_Color"));
  EXPECT_FALSE(m.hasProperty("_TintColor"));
  // A property that neither the material nor its shader has reads as all zeros, alpha included.
  // Use hasProperty() to tell that apart from a real transparent black.
  EXPECT_EQ(m.getColor("_TintColor"), (Color{0, 0, 0, 0}));

  // Setting a property the shader does not declare is allowed, and hasProperty() reports it from
  // then on.
  m.setColor("_TintColor", Color{1, 0.5f, 0, 0.25f});
  m.setFloat("_Shine", 0.9f);
  m.setTexture("_Texture", "camo");
  EXPECT_TRUE(m.hasProperty("_TintColor"));
  EXPECT_EQ(m.getColor("_TintColor"), (Color{1, 0.5f, 0, 0.25f}));
  EXPECT_FLOAT_EQ(m.getFloat("_Shine"), 0.9f);
  EXPECT_EQ(m.getTexture("_Texture"), "camo");
  EXPECT_FLOAT_EQ(m.getFloat("_TintColor"), 0.0f) << "a colour is not a float";

  // Copies are handles to the same material; clone() is a separate one.
  Material shared = m;
  shared.setColor(Color::red);
  EXPECT_EQ(m.color(), Color::red);
  // The clone starts with the values set so far, which is why _Shine is still 0.9 in it, and goes
  // its own way afterwards.
  Material copy = m.clone();
  copy.setColor(Color::blue);
  EXPECT_EQ(m.color(), Color::red);
  EXPECT_FALSE(copy == m);
  EXPECT_FLOAT_EQ(copy.getFloat("_Shine"), 0.9f);

  // A default material refers to nothing: writes are dropped and reads give zeros, so code may use
  // one without testing it first.
  Material none;
  none.setColor(Color::red);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.color(), (Color{0, 0, 0, 0}));
  EXPECT_FALSE(none.hasProperty("_Color"));
}

TEST_F(Render, RendererHandsOutItsOwnCopiesAndSharedOnes) {
  Material flash(Shader::find("Default/Particle"), "Flash");
  auto& a = engine.createObject("A").addComponent<MeshRenderer>();
  auto& b = engine.createObject("B").addComponent<MeshRenderer>();
  // Both renderers start with a handle to the same material, so a change made through flash itself
  // would show on both.
  a.setMaterial(flash);
  b.setMaterial(flash);

  // The first material() call swaps the renderer's shared handle for a private copy and returns
  // that copy. From then on sharedMaterial() returns the copy too, so reading through material()
  // is not free of side effects; use sharedMaterial() just to look.
  Material own = a.material();
  own.setColor("_TintColor", Color::red);
  // Nothing set _TintColor on flash, so the four halves are the particle shader's default, and
  // seeing them here means the red went to a's copy alone.
  EXPECT_EQ(b.sharedMaterial().getColor("_TintColor"), (Color{0.5f, 0.5f, 0.5f, 0.5f})) << "b keeps the shared one";
  EXPECT_EQ(flash.getColor("_TintColor"), (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(a.material() == own) << "made once, then the same copy";
  EXPECT_TRUE(a.sharedMaterial() == own);
  EXPECT_EQ(own.name(), "Flash (Instance)");

  // A list taken from materials() and tinted shows in the renderer.
  Material second(Shader::find("Default/Lit"));
  b.setMaterials({flash, second});
  // The list holds handles, so tinting its entries reaches the copies the renderer now uses,
  // without a call to setMaterials().
  for (Material& m : b.materials()) m.setColor("_Color", Color::green);
  EXPECT_EQ(b.sharedMaterials()[1].color(), Color::green);
  EXPECT_EQ(second.color(), Color::white) << "the list's entries were b's own copies";
  EXPECT_EQ(b.materialCount(), 2);
  b.color = Color{1, 1, 1, 0.5f};
  // The renderer's own colour is multiplied in: green (0, 1, 0, 1) times (1, 1, 1, 0.5) gives (0,
  // 1, 0, 0.5). The material itself is not written to.
  EXPECT_EQ(b.displayColor(), (Color{0, 1, 0, 0.5f}));
}

TEST_F(Render, MaterialsAndSkyFromSceneFiles) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  fs::path dir = fs::temp_directory_path() / ("fl_render_" + std::to_string(::getpid()));
  fs::create_directories(dir / "materials");
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // on disk before the engine below reads them.
  std::ofstream(dir / "materials" / "Brick.json")
      << R"({"shader": "Default/Lit", "properties": {"_Color": [0.5, 0.2, 0.1], "_Texture": "brick"}})";
  std::ofstream(dir / "materials" / "Sky.json") << R"({"shader": "Default/Sky", "properties": {"_Brightness": 1.3}})";
  // Broken on purpose: its shader name is unknown, and the error cases further down refer to it.
  std::ofstream(dir / "materials" / "Bad.json") << R"({"shader": "Default/Shiny"})";
  Engine::Options o;
  o.contentDir = dir.string();
  // The directory made above has a materials folder and nothing else, so the engine is told not to
  // load a build table from it.
  o.loadBuildTable = false;
  {
    // Lives in its own block so that it is gone before the directory is deleted.
    Engine e(o);
    // WallB mixes both ways to give a material: "Brick" by name, shared with WallA, and "Glow"
    // written out in place.
    Json doc = Json::parse(R"({
      "render": {"skybox": "Sky", "fog": true, "fogColor": [0.1, 0.2, 0.3]},
      "objects": [
        {"name": "WallA", "components": [{"type": "MeshRenderer", "shape": "Box", "materials": ["Brick"]}]},
        {"name": "WallB", "components": [{"type": "MeshRenderer", "materials": ["Brick",
          {"name": "Glow", "shader": "Default/Particle", "properties": {"_TintColor": [1, 0, 0, 0.5], "_Speed": 2}}]}]}]})");
    // Loads at once instead of queueing for the next frame, so the objects can be looked up
    // without a tick.
    LoadResult r = e.scenes().loadDocumentNow("walls.json", doc);
    ASSERT_TRUE(r.ok) << r.error;
    // Asks for the base class and gets the MeshRenderer, so the lookup accepts derived types.
    auto* a = e.find("WallA")->getComponent<Renderer>();
    auto* b = e.find("WallB")->getComponent<Renderer>();
    EXPECT_EQ(a->shape, ShapeKind::Box);
    ASSERT_EQ(b->materialCount(), 2);
    EXPECT_TRUE(a->sharedMaterial() == b->sharedMaterial()) << "a named material is one shared asset";
    EXPECT_EQ(a->sharedMaterial().getTexture("_Texture"), "brick");
    // The file gives three numbers for the colour, and the missing alpha becomes 1.
    EXPECT_EQ(a->sharedMaterial().color(), (Color{0.5f, 0.2f, 0.1f, 1}));
    Material glow = b->sharedMaterials()[1];
    EXPECT_EQ(glow.name(), "Glow");
    EXPECT_EQ(glow.getColor("_TintColor"), (Color{1, 0, 0, 0.5f}));
    EXPECT_FLOAT_EQ(glow.getFloat("_Speed"), 2.0f);

    // These are the settings of the engine in this block, although the fixture's engine is alive
    // as well.
    RenderSettings& rs = RenderSettings::current();
    ASSERT_TRUE(rs.skybox);
    EXPECT_FLOAT_EQ(rs.skybox.getFloat("_Brightness"), 1.3f);
    EXPECT_TRUE(rs.fog);
    EXPECT_EQ(rs.fogColor, (Color{0.1f, 0.2f, 0.3f, 1}));

    // Saving writes a named material by name, an inline one in full.
    Json saved = e.scenes().loader().save(*e.find("WallB"));
    std::string text = saved.dump();
    EXPECT_NE(text.find("\"Brick\""), std::string::npos) << text;
    // The search text stops after the 2, so it matches whether the number is written as 2 or as
    // 2.0.
    EXPECT_NE(text.find("\"_Speed\":2"), std::string::npos) << text;

    // The message is a part of the full error text, so a case can check just the path and what was
    // expected.
    struct Case {
      const char* component;
      const char* message;
    };
    const Case cases[] = {
        {R"({"type": "MeshRenderer", "materials": ["Bad"]})",
         "bad.json: /objects/0/components/0/materials/0: expected a usable material in content/materials"},
        {R"({"type": "MeshRenderer", "materials": ["Nowhere"]})", "cannot be read (no material \"Nowhere\")"},
        {R"({"type": "MeshRenderer", "materials": [{"shader": "Default/Shiny"}]})",
         "bad.json: /objects/0/components/0/materials/0/shader: expected a known shader"},
        {R"({"type": "MeshRenderer", "materials": [{"shader": "Default/Lit", "properties": {"_Color": true}}]})",
         "/materials/0/properties/_Color: expected a colour [r,g,b(,a)], a number or a texture name"},
        {R"({"type": "MeshRenderer", "shape": "Cone"})", "/objects/0/components/0/shape: expected one of"},
    };
    for (const auto& c : cases) {
      // The component always lands at object 0, component 0, which is why the paths in the cases
      // start with /objects/0/components/0.
      Json bad = Json::parse(std::string(R"({"objects": [{"name": "X", "components": [)") + c.component + "]}]}");
      LogCapture quiet;
      LoadResult br = e.scenes().loadDocumentNow("bad.json", bad);
      EXPECT_FALSE(br.ok) << c.component;
      EXPECT_NE(br.error.find(c.message), std::string::npos) << br.error;
    }
    // Asked for directly, the same broken material is reported under its own file name, Bad.json,
    // with a path inside that file. Through a scene, the error names the scene document and the
    // place that used the material.
    std::string err;
    EXPECT_FALSE(e.system<RenderSystem>()->material("Bad", &err));
    EXPECT_NE(err.find("Bad.json: /shader: expected a known shader"), std::string::npos) << err;
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Cameras

TEST_F(Render, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  auto& off = engine.createObject("Off");
  off.tag = "MainCamera";
  // Tagged but disabled, so it is skipped by main() and is also missing from allCameras(): the
  // count of 3 below is plain, first and second.
  off.addComponent<Camera>().setEnabled(false);
  auto& plain = engine.createObject("Plain").addComponent<Camera>();
  auto& first = engine.createObject("First");
  first.tag = "MainCamera";
  auto& firstCam = first.addComponent<Camera>();
  auto& second = engine.createObject("Second");
  second.tag = "MainCamera";
  auto& secondCam = second.addComponent<Camera>();

  EXPECT_EQ(Camera::main(), &firstCam);
  EXPECT_EQ(Camera::allCameras().size(), 3u);
  // Switching off the object takes its camera out of the running, although the camera component
  // itself stays enabled.
  first.setActive(false);
  EXPECT_EQ(Camera::main(), &secondCam);
  secondCam.setEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr) << "an untagged camera is never the main one";
  first.setActive(true);
  EXPECT_EQ(Camera::main(), &firstCam);
  engine.destroy(first);
  // Gives the destruction a frame to finish before the camera list is compared.
  engine.tick(1 / 60.f);
  EXPECT_EQ(Camera::main(), nullptr);
  // The untagged camera is still listed. Tags matter to main() alone, while the disabled cameras
  // of Off and Second are left out.
  EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{&plain});
}

TEST_F(Render, CameraProjection) {
  auto& cam = engine.createObject("Cam").addComponent<Camera>();
  cam.fieldOfView = 60;
  // With no window in the test, the frame size is set by hand. The aspect ratio and the pixel
  // coordinates below follow from it.
  rs().setFrameSize(160, 90);
  EXPECT_FLOAT_EQ(cam.aspect(), 160.0f / 90.0f);
  // Viewport coordinates run from 0 to 1 across the picture, so a point straight ahead is at 0.5,
  // 0.5, and z carries its distance from the camera.
  Vec3 ahead = cam.worldToViewportPoint({0, 0, 10});
  EXPECT_NEAR(ahead.x, 0.5f, 1e-6f);
  EXPECT_NEAR(ahead.y, 0.5f, 1e-6f);
  EXPECT_NEAR(ahead.z, 10.0f, 1e-5f);
  // The field of view is the full vertical angle. At distance 10 the upper edge is 10 * tan(30
  // degrees) = 5.77 above the axis, and that height must map to y = 1.
  float top = 10 * std::tan(30 * degToRad);
  EXPECT_NEAR(cam.worldToViewportPoint({0, top, 10}).y, 1.0f, 1e-5f);
  // Screen points are viewport points in pixels: 0.5 * 160 = 80.
  EXPECT_NEAR(cam.worldToScreenPoint({0, 0, 5}).x, 80.0f, 1e-4f);

  // Turned right by 90 degrees: a point on +X is straight ahead.
  cam.transform().setEulerAngles({0, 90, 0});
  Vec3 p = cam.worldToViewportPoint({7, 0, 0});
  EXPECT_NEAR(p.x, 0.5f, 1e-5f);
  EXPECT_NEAR(p.z, 7.0f, 1e-4f);
  // (80, 45) is the centre of the 160 by 90 frame, so the ray follows the view axis. It starts on
  // the near plane, not at the camera's position.
  CameraRay ray = cam.screenPointToRay({80, 45});
  EXPECT_NEAR(ray.direction.x, 1.0f, 1e-5f);
  EXPECT_NEAR(ray.origin.x, cam.nearClipPlane, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Image passes

TEST_F(Render, ImagePassesRunInComponentOrderOnTheCameraImage) {
  std::vector<std::string> log;
  auto& obj = engine.createObject("Cam");
  auto& cam = obj.addComponent<Camera>();
  cam.backgroundColor = Color{0.5f, 0.25f, 1, 1};
  // Passes run in the order the components were added: a, then b, with the bystander and the
  // disabled probe between them left out.
  auto& a = obj.addComponent<PassProbe>();
  a.label = "a";
  a.log = &log;
  obj.addComponent<PassBystander>();
  auto& off = obj.addComponent<PassProbe>();
  off.label = "off";
  off.log = &log;
  off.setEnabled(false);
  auto& b = obj.addComponent<PassProbe>();
  b.label = "b";
  b.log = &log;
  // Greys the whole image, so its result shows both what a changed and what a left alone.
  b.does = PassProbe::Does::Grey;
  // Must come before the tick, because the camera image takes this size.
  rs().setFrameSize(8, 4);

  engine.tick(1 / 60.f);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(a.seen.size(), 1u);
  EXPECT_EQ(bytes(cam.lastImage(), 3, 3), (std::array<int, 4>{105, 105, 105, 255}))
      << "grey of (128, 64, 255): 38.3 + 37.6 + 29.1";
  EXPECT_EQ(RenderImage::toByte(a.seen[0].r), 128) << "the headless image is the background colour";
  // The passes form a chain: the output of one is the input of the next, and the last output
  // becomes lastImage().
  EXPECT_EQ(b.seen[0], Color::red) << "b sees what a wrote";
  EXPECT_EQ(bytes(cam.lastImage(), 0, 0), (std::array<int, 4>{76, 76, 76, 255})) << "grey of a's red mark";
  EXPECT_EQ(cam.lastImage().width(), 8);
  EXPECT_EQ(cam.renderCount(), 1u);

  // Without passes the picture is the source itself; the test pattern starts with white bars.
  auto& plain = engine.createObject("Plain").addComponent<Camera>();
  plain.gameObject().addComponent<PassBystander>();
  EXPECT_TRUE(cam.hasImagePasses());
  EXPECT_FALSE(plain.hasImagePasses()) << "a script without an image pass is not one";
  // The frame is still 8 pixels wide, so x = 0 and x = 7 are the outermost bars, white and black.
  rs().setHeadlessImage(RenderSystem::HeadlessImage::TestPattern);
  engine.tick(1 / 60.f);
  EXPECT_EQ(plain.lastImage().getPixel(0, 0), Color::white);
  EXPECT_EQ(plain.lastImage().getPixel(7, 0), Color::black);

  // A pass that destroys its own camera ends that camera's pipeline.
  auto& doomed = engine.createObject("Doomed");
  doomed.addComponent<Camera>();
  auto& killer = doomed.addComponent<PassProbe>();
  killer.does = PassProbe::Does::DestroyCamera;
  engine.tick(1 / 60.f);
  // The second tick is what proves the point: with the camera gone the probe is not called again,
  // so seen keeps its single entry.
  engine.tick(1 / 60.f);
  EXPECT_EQ(killer.seen.size(), 1u);
}

TEST_F(Render, TemporaryRenderTexturesComeFromAPool) {
  RenderTexture* a = RenderTexture::getTemporary(8, 8);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isTemporary());
  EXPECT_EQ(a->width(), 8);
  // Same size as a, which is still in use, so the pool has to make a second texture.
  RenderTexture* b = RenderTexture::getTemporary(8, 8);
  EXPECT_NE(a, b) << "one in use is not handed out twice";
  RenderTexture::releaseTemporary(a);
  EXPECT_EQ(RenderTexture::getTemporary(8, 8), a) << "a released one is reused";
  // Puts a back once more. The release two lines down is therefore the second in a row and is
  // reported, not carried out.
  RenderTexture::releaseTemporary(a);
  LogCapture logs;
  RenderTexture::releaseTemporary(a);
  // Made by the caller and owned by this test, so the pool refuses to take it and logs that
  // instead.
  RenderTexture mine(2, 2);
  RenderTexture::releaseTemporary(&mine);
  EXPECT_TRUE(logs.containsSubstring("released twice"));
  EXPECT_TRUE(logs.containsSubstring("did not come from the temporary pool"));
  RenderTexture::releaseTemporary(b);
  // Released textures still count while they wait in the pool: a and b are both free here.
  EXPECT_EQ(rs().temporaryCount(), 2);
  // 130 frames are about 2.2 seconds without use, enough for the pool to drop both textures.
  // Neither a nor b may be used after this loop.
  for (int i = 0; i < 130; ++i) engine.tick(1 / 60.f);
  EXPECT_EQ(rs().temporaryCount(), 0) << "unused scratch images are let go";
}

// ---------------------------------------------------------------------------------------------
// Quality and particles and trails

TEST_F(Render, QualityLevelsApplyTheirPresetAndSettingsClamp) {
  QualitySettings& q = QualitySettings::current();
  // Level 0 is the starting level, and the three values checked below are its preset.
  EXPECT_EQ(q.level(), 0);
  EXPECT_EQ(q.masterTextureLimit(), 0);
  EXPECT_EQ(q.pixelLightCount(), 4);
  EXPECT_TRUE(q.shadows());

  q.setMasterTextureLimit(2);
  q.setPixelLightCount(0);
  q.setShadows(false);
  // Each step of the limit halves both sides of a texture, so limit 2 divides by 2 * 2 = 4.
  EXPECT_EQ(q.textureDivisor(), 4) << "limit 2: a quarter of the size per side";
  // The level is 0 already. The call must not return early as "no change", because it is also the
  // way to undo single settings.
  q.setLevel(0);
  EXPECT_EQ(q.masterTextureLimit(), 0) << "setting a level applies its preset again";
  EXPECT_TRUE(q.shadows());

  // Too high an index is clamped to the last level, and that level's preset, which has no shadows,
  // is applied.
  q.setLevel(99);
  EXPECT_EQ(q.level(), static_cast<int>(q.levels().size()) - 1);
  EXPECT_FALSE(q.shadows());
  q.setMasterTextureLimit(-1);
  q.setPixelLightCount(-5);
  EXPECT_EQ(q.masterTextureLimit(), 0);
  EXPECT_EQ(q.pixelLightCount(), 0);
  // The level was the last of the old list. With one entry left it drops to 0, and the new entry's
  // preset applies straight away, as the limit of 1 shows.
  q.setLevels({{"Only", 1, 1, true}});
  EXPECT_EQ(q.level(), 0);
  EXPECT_EQ(q.masterTextureLimit(), 1);
}

TEST_F(Render, ParticleEmissionIsCounted) {
  auto& obj = engine.createObject("Smoke");
  obj.transform().setPosition({1, 2, 3});
  auto& ps = obj.addComponent<ParticleSystem>();
  // No emission by rate, so the counts below come from the emit() calls alone.
  ps.emissionRate = 0;
  ps.startLifetime = 0.5f;
  EXPECT_TRUE(ps.isPlaying()) << "plays on awake";
  ps.emit(3);
  ps.emit(2);
  // Zero and negative requests are ignored altogether: the sum stays 3 + 2 = 5, the calls stay at
  // 2, and the last count stays 2.
  ps.emit(0);
  ps.emit(-4);
  EXPECT_EQ(ps.emitCount(), 5);
  EXPECT_EQ(ps.emitCallCount(), 2);
  EXPECT_EQ(ps.lastEmitCount(), 2);
  EXPECT_EQ(ps.lastEmitPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(ps.particleCount(), 5);
  engine.run(0.6, 0.1f);
  EXPECT_EQ(ps.particleCount(), 0) << "lived their 0.5 s";

  // Emission by rate, while playing, on game time.
  ps.emissionRate = 10;
  // Long enough that no particle dies in the two seconds that follow, so particleCount() shows
  // emission alone.
  ps.startLifetime = 10;
  engine.run(1.0, 0.1f);
  // The total never starts over within this test, so the 5 particles emitted by hand are taken
  // off: 10 a second for 1 second leaves 10.
  EXPECT_EQ(ps.totalEmitted() - 5, 10);
  ps.stop();
  EXPECT_FALSE(ps.isPlaying());
  engine.run(1.0, 0.1f);
  EXPECT_EQ(ps.totalEmitted() - 5, 10) << "a stopped system makes no more";
  EXPECT_EQ(ps.particleCount(), 10) << "particles already out live on";
  ps.emit(1);
  EXPECT_EQ(ps.particleCount(), 11) << "emit works while stopped";

  // The particle cap bounds what is made, not what was asked for.
  auto& capped = engine.createObject("Capped").addComponent<ParticleSystem>();
  capped.maxParticles = 4;
  capped.emissionRate = 0;
  capped.emit(10);
  EXPECT_EQ(capped.particleCount(), 4);
  EXPECT_EQ(capped.emitCount(), 10);
  EXPECT_EQ(capped.totalEmitted(), 4);

  // Hiding the object clears it; showing it again starts over.
  capped.gameObject().setActive(false);
  EXPECT_EQ(capped.particleCount(), 0);
  EXPECT_FALSE(capped.isPlaying());
  capped.gameObject().setActive(true);
  EXPECT_TRUE(capped.isPlaying());
}

TEST_F(Render, ParticleSystemThatDoesNotLoopStopsAfterItsDuration) {
  auto& ps = engine.createObject("Burst").addComponent<ParticleSystem>();
  ps.playOnAwake = false;
  ps.looping = false;
  ps.duration = 0.25f;
  ps.emissionRate = 10;
  ps.startLifetime = 0.25f;
  // playOnAwake was changed after the component had been added, so stop() makes sure the system is
  // idle before the timed run.
  ps.stop();
  EXPECT_FALSE(ps.isPlaying());
  ps.play();
  // Three steps of 0.1 s pass the duration of 0.25 s. Emission must end at 0.25 s and not at the
  // end of the step: 10 * 0.25 = 2.5, which makes 2 whole particles.
  engine.run(0.3, 0.1f);
  EXPECT_EQ(ps.totalEmitted(), 2) << "10 a second for 0.25 s";
  EXPECT_FALSE(ps.isEmitting());
  EXPECT_TRUE(ps.isPlaying()) << "its particles are still out";
  // By now the last particles are older than their 0.25 s. isPlaying() turns false when they are
  // gone, later than isEmitting().
  engine.run(0.5, 0.1f);
  EXPECT_EQ(ps.totalEmitted(), 2);
  EXPECT_FALSE(ps.isPlaying());

  // Paused: particles neither age nor come.
  ps.looping = true;
  ps.play();
  engine.run(0.2, 0.1f);
  int before = ps.particleCount();
  ps.pause();
  // One second is four times the particle lifetime, so an unchanged count means the particles did
  // not age and not merely that no new ones came.
  engine.run(1.0, 0.1f);
  EXPECT_EQ(ps.particleCount(), before);
  EXPECT_TRUE(ps.isPaused());
}

TEST_F(Render, TrailKeepsThePointsOfItsLastSeconds) {
  auto& obj = engine.createObject("Bullet");
  auto& trail = obj.addComponent<TrailRenderer>();
  trail.time = 0.5f;
  trail.minVertexDistance = 0.5f;
  // Each tick looks at where the object is and adds a point if it moved far enough. The points are
  // 1 apart here, so all three are kept, the newest last.
  for (int i = 0; i < 3; ++i) {
    obj.transform().setPosition({0, 0, float(i)});
    engine.tick(0.1f);
  }
  EXPECT_EQ(trail.positionCount(), 3);
  EXPECT_EQ(trail.position(2), Vec3(0, 0, 2));
  // Only 0.2 from the newest point at z = 2, below the minimum of 0.5.
  obj.transform().setPosition({0, 0, 2.2f});
  engine.tick(0.1f);
  EXPECT_EQ(trail.positionCount(), 3) << "closer than the minimum vertex distance";
  // Every step is 1 long, so each tick adds a point and age alone limits the trail. With 0.1 s
  // between points, 0.5 s holds 5 or 6 of them, depending on how the sums of 0.1 round, hence the
  // two bounds.
  for (int i = 0; i < 10; ++i) {
    obj.transform().setPosition({0, 0, 3.0f + i});
    engine.tick(0.1f);
  }
  EXPECT_LE(trail.positionCount(), 6);
  EXPECT_GE(trail.positionCount(), 5);
  trail.clear();
  EXPECT_EQ(trail.positionCount(), 0);
  trail.emitting = false;
  // A move of this length would add a point if emitting were on.
  obj.transform().setPosition({0, 5, 0});
  engine.tick(0.1f);
  EXPECT_EQ(trail.positionCount(), 0);
}

}  // namespace
}  // namespace fl
