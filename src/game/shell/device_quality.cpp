#include "game/shell/device_quality.h"

#include "platform/render.h"

namespace fl {

FL_REGISTER(Device_Spec) { r.method("CustomQualitySetings", &Device_Spec::CustomQualitySetings); }

void Device_Spec::onCreate() { CustomQualitySetings(); }

void Device_Spec::CustomQualitySetings() { applyMemoryRules(QualitySettings::current(), device().systemMemoryMB); }

void Device_Spec::applyMemoryRules(QualitySettings& q, int memoryMB) {
  q.setLevel(0);
  // The bounds are as shipped: exactly 1200 MB falls in neither band and keeps the full picture.
  if (memoryMB > 1200 && memoryMB <= 2048) {
    q.setMasterTextureLimit(2);
    q.setPixelLightCount(0);
    q.setShadows(false);
  } else if (memoryMB < 1200) {
    q.setShadows(false);
    q.setMasterTextureLimit(3);
    q.setPixelLightCount(0);
  }
}

}  // namespace fl
