#pragma once
// Photo-mode filters: full-screen image passes on a camera. The game registers one, greyscale,
// and switches the script on for the countdown of a team match, so the picture is grey until the
// match begins. SnapshotCanvas tints interface graphics with a filter's colour.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fl {

class SnapshotFilter {
 public:
  SnapshotFilter(std::string name, Color color, const Shader& shader);
  virtual ~SnapshotFilter() = default;
  const std::string& GetName() const { return name; }
  Color GetColor() const { return color; }
  // Renders src into dst (dst holds a copy of src when called).
  virtual void OnRenderImage(const RenderImage& src, RenderImage& dst) = 0;

  std::string name;
  Color color;
  Material mainMaterial;  // made from the filter's shader
};

// One pass of the filter's material.
class BaseFilter : public SnapshotFilter {
 public:
  using SnapshotFilter::SnapshotFilter;
  void OnRenderImage(const RenderImage& src, RenderImage& dst) override;
};

class SnapshotMode : public Script {
  FL_OBJECT(SnapshotMode, Script)
 public:
  std::vector<std::unique_ptr<SnapshotFilter>> filters;
  int filterIndex = 0;
  Shader greyscaleShader;

  void onCreate() override;
  // A filter index outside the list passes the picture through unchanged.
  void onRenderImage(const RenderImage& src, RenderImage& dst) override;
};

class SnapshotCanvas : public Script {
  FL_OBJECT(SnapshotCanvas, Script)
 public:
  std::vector<Ref<Graphic>> graphics;
  void SetFilterProperties(const SnapshotFilter& filter);
};

}  // namespace fl
