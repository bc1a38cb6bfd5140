#pragma once
// Picks the picture quality from the phone's memory when the start-up scene is created: phones of
// 2 GB or less get smaller textures and lose per-pixel lights and shadows.
#include "platform/engine.h"

namespace fl {

class QualitySettings;

class Device_Spec : public Script {
  FL_OBJECT(Device_Spec, Script)
 public:
  void onCreate() override;
  // Applies the memory rules to the engine's quality settings.
  void CustomQualitySetings();

  // The rules themselves, for a given memory size in MB.
  static void applyMemoryRules(QualitySettings& q, int memoryMB);
};

}  // namespace fl
