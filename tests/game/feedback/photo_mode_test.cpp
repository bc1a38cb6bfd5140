// The greyscale snapshot on a camera, the interface tint, and the lens model's conversions.
#include <gtest/gtest.h>

#include "game/feedback/lens.h"
#include "game/feedback/snapshot_mode.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace fl {
namespace {

TEST(PhotoMode, SnapshotModeOnACameraRendersTheFrameGreyUntilSwitchedOff) {
  Engine::Options o;
  o.loadBuildTable = false;
  Engine e(o);
  e.system<RenderSystem>()->setHeadlessImage(RenderSystem::HeadlessImage::TestPattern);
  SceneObject& cam = e.createObject("Camera");
  Camera& camera = cam.addComponent<Camera>();
  SnapshotMode& snap = cam.addComponent<SnapshotMode>();
  ASSERT_EQ(snap.filters.size(), 1u);
  EXPECT_EQ(snap.filters[0]->GetName(), "Greyscale");
  EXPECT_TRUE(approximately(snap.filters[0]->GetColor(), Color::white));
  e.tick(1.0f / 60);
  const RenderImage& grey = camera.lastImage();
  ASSERT_FALSE(grey.empty());
  bool colourful = false;
  RenderImage source;
  e.system<RenderSystem>()->makeHeadlessImage(camera, source);
  for (int y = 0; y < grey.height(); y += 7)
    for (int x = 0; x < grey.width(); x += 5) {
      const uint8_t* p = grey.pixel(x, y);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
      const uint8_t* s = source.pixel(x, y);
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
  snap.filterIndex = 3;
  e.tick(1.0f / 60);
  EXPECT_EQ(camera.lastImage().pixels(), source.pixels());
}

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
  const Cut cuts[] = {{3.14159f, 2, 3.14f}, {3.14159f, 0, 3}, {3.99f, -1, 3}, {0.29f, 2, 0.29f},
                      {-3.14159f, 2, -3.14f}, {2.5f, 3, 2.5f}};
  for (const Cut& c : cuts) EXPECT_FLOAT_EQ(UnitConverter::Truncate(c.val, c.places), c.want) << c.val << " " << c.places;

  EXPECT_NEAR(Lens::GetHorizontalFOV(16.0f / 9.0f, 60), 91.49f, 0.05f);
  EXPECT_NEAR(Lens::GetHorizontalFOV(1, 60), 60, 1e-3f);

  const std::vector<FStop>& stops = FStop::l();
  ASSERT_EQ(stops.size(), 9u);
  EXPECT_EQ(stops.front().name, "f1.4");
  EXPECT_FLOAT_EQ(stops.front().fstop, 1.4f);
  EXPECT_EQ(stops.back().name, "f22");
  EXPECT_EQ(&FStop::l(), &stops) << "built once";
}

}  // namespace
}  // namespace fl
