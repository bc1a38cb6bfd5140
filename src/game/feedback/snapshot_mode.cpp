/*
 * Keeps a list of filters and runs the one at `filterIndex` over the camera picture. A filter's
 * colour plays no part in that pass; it is only handed to the canvas graphics.
 */
#include "game/feedback/snapshot_mode.h"

namespace fl {

// The material takes the member `name`, as `n` has been moved from by then; `name` must therefore
// stay declared before `mainMaterial`.
SnapshotFilter::SnapshotFilter(std::string n, Color c, const Shader& shader)
    : name(std::move(n)), color(c), mainMaterial(shader, name) {}

void BaseFilter::OnRenderImage(const RenderImage& src, RenderImage& dst) { Graphics::blit(src, dst, mainMaterial); }

FL_REGISTER(SnapshotMode) {
  r.field("filterIndex", &SnapshotMode::filterIndex);
}

void SnapshotMode::onCreate() {
  greyscaleShader = Shader::find("Snapshot/Greyscale");
  filters.push_back(std::make_unique<BaseFilter>("Greyscale", Color::white, greyscaleShader));
}

void SnapshotMode::onRenderImage(const RenderImage& src, RenderImage& dst) {
  if (filterIndex < 0 || filterIndex >= static_cast<int>(filters.size())) return;
  filters[static_cast<size_t>(filterIndex)]->OnRenderImage(src, dst);
}

FL_REGISTER(SnapshotCanvas) {
  r.field("graphics", &SnapshotCanvas::graphics);
}

void SnapshotCanvas::SetFilterProperties(const SnapshotFilter& filter) {
  for (const Ref<Graphic>& g : graphics)
    if (Graphic* x = g.get()) x->color = filter.GetColor();
}

}  // namespace fl
