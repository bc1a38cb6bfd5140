// The sky, fog and ambient light, and the quality levels.
#include "platform/render.h"

#include <algorithm>

#include "platform/render_internal.h"

namespace fl {

using render_detail::requireRenderSystem;

// ---------------------------------------------------------------------------------------------
// Render settings and quality

void RenderSettings::reflect(Fields<RenderSettings>& r) {
  r.field("skybox", &RenderSettings::skybox);
  r.field("fog", &RenderSettings::fog);
  r.field("fogColor", &RenderSettings::fogColor);
  r.field("fogDensity", &RenderSettings::fogDensity);
  r.field("fogStartDistance", &RenderSettings::fogStartDistance);
  r.field("fogEndDistance", &RenderSettings::fogEndDistance);
  r.field("ambientLight", &RenderSettings::ambientLight);
}

RenderSettings& RenderSettings::current() { return requireRenderSystem().settings(); }

QualitySettings::QualitySettings() {
  // Level 0 is the full picture; the device rules lower single settings from there.
  levels_ = {{"Full", 0, 4, true}, {"Reduced", 1, 2, true}, {"Low", 2, 0, false}};
  setLevel(0);
}

QualitySettings& QualitySettings::current() { return requireRenderSystem().quality(); }

void QualitySettings::setLevel(int level) {
  if (levels_.empty()) return;
  level_ = std::clamp(level, 0, static_cast<int>(levels_.size()) - 1);
  const QualityLevel& q = levels_[static_cast<size_t>(level_)];
  setMasterTextureLimit(q.masterTextureLimit);
  setPixelLightCount(q.pixelLightCount);
  shadows_ = q.shadows;
}

void QualitySettings::setLevels(std::vector<QualityLevel> levels) {
  if (levels.empty()) return;
  levels_ = std::move(levels);
  setLevel(std::min(level_, static_cast<int>(levels_.size()) - 1));
}

// A limit beyond 8 would shrink every texture below a pixel.
void QualitySettings::setMasterTextureLimit(int limit) { textureLimit_ = std::clamp(limit, 0, 8); }
void QualitySettings::setPixelLightCount(int n) { pixelLights_ = std::max(0, n); }

}  // namespace fl
