#pragma once
// Health on the interface: a soldier's bar (EnemyHealth), the player's bar and number (HealthBar),
// and PlayerDeath, a script the player object carries that has nothing to do. Both bars also keep
// the health they show within 0..100.
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {

class NpcDamage;
class PlayerController;

class EnemyHealth : public Script {
  FL_OBJECT(EnemyHealth, Script)
 public:
  Ref<Slider> healthBar;
  Ref<NpcDamage> characterDamage;  // on the same object, found on the first frame

  void onFirstFrame() override;
  void onFrame() override;
};

class HealthBar : public Script {
  FL_OBJECT(HealthBar, Script)
 public:
  bool isRegenerate = false;
  Ref<Slider> slider;
  Ref<Text> healthText;
  Ref<PlayerController> fPSPlayer;
  float pointIncreasedPS = 0;

  void onFrame() override;
  // The slider's value as the interface writes numbers: "100", "37.5".
  static std::string generalNumber(float v);
};

class PlayerDeath : public Script {
  FL_OBJECT(PlayerDeath, Script)
};

}  // namespace fl
