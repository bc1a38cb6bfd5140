/*
 * Copies health into sliders and text each frame, then clamps the health itself.
 */
#include "game/weapons/health_display.h"

#include <algorithm>
#include <cstdio>

#include "game/weapons/weapon_links.h"

namespace fl {

FL_REGISTER(EnemyHealth) {
  r.field("healthBar", &EnemyHealth::healthBar);
  r.field("characterDamage", &EnemyHealth::characterDamage, FieldRuntime);
}

FL_REGISTER(HealthBar) {
  r.field("isRegenerate", &HealthBar::isRegenerate);
  r.field("slider", &HealthBar::slider);
  r.field("healthText", &HealthBar::healthText);
  r.field("fPSPlayer", &HealthBar::fPSPlayer);
  r.field("pointIncreasedPS", &HealthBar::pointIncreasedPS);
}

FL_REGISTER(PlayerDeath) {}

void EnemyHealth::onFirstFrame() {
  if (healthBar) healthBar->gameObject().setActive(false);
  characterDamage = getComponent<NpcDamage>();
}

void EnemyHealth::onFrame() {
  NpcDamage* npc = characterDamage.get();
  if (!npc) return;
  // This slider works in fractions: 37.5 hit points set 0.375.
  if (healthBar) healthBar->setValue(npc->hitPoints / 100);
  npc->hitPoints = std::clamp(npc->hitPoints, 0.0f, 100.0f);
}

// Seven significant digits without trailing zeros.
std::string HealthBar::generalNumber(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

// Without a player nothing happens; without a slider the text is left alone, but the health is
// still clamped.
void HealthBar::onFrame() {
  PlayerController* p = fPSPlayer.get();
  if (!p) return;
  if (Slider* s = slider.get()) {
    s->setValue(p->hitPoints);
    if (Text* t = healthText.get()) {
      char buf[32];
      // The number is read back from the slider, so text and bar agree. It is assigned only when
      // it differs.
      std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(s->value()));
      if (t->text != buf) t->text = buf;
    }
  }
  p->hitPoints = std::clamp(p->hitPoints, 0.0f, 100.0f);
}

}  // namespace fl
