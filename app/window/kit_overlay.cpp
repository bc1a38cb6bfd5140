/*
 * Paints the shooting overlay with ImGui draw-list calls, projecting world points itself. A point
 * goes through toCamera, which moves it into camera space and rejects it unless it lies beyond the
 * near plane, then through toScreen, which divides by depth and so is valid only after toCamera
 * returned true. drawKitOverlay keeps no state: on each call it reads the recorded tracers, marks,
 * impacts, damage items and hit notice again and gets their ages or deadlines from the engine
 * clock.
 */
#include "kit_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "packages/damageindicator/damage_indicator.h"
#include "packages/fpskit/player_controller.h"
#include "packages/fpskit/weapon_effects.h"
#include "platform/render.h"

namespace fl::window {

namespace {

// Only alpha is clamped, since fades feed it; r, g and b must already lie in 0 to 1, as a larger
// value would spill into the neighbouring byte.
ImU32 colour(float r, float g, float b, float a) {
  return IM_COL32(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255),
                  static_cast<int>(std::clamp(a, 0.0f, 1.0f) * 255));
}

// The camera-space point, or false when it lies behind the near plane.
bool toCamera(const Camera& cam, const Vec3& world, Vec3& out) {
  const Transform& t = cam.transform();
  // Camera space has z forward. The camera's scale plays no part.
  out = glm::inverse(t.rotation()) * (world - t.position());
  return out.z > cam.nearClipPlane;
}

Vec2 toScreen(const Camera& cam, const Vec3& p, const Vec2& screen) {
  // fieldOfView is the vertical angle in degrees. With 90 on a 1600 by 900 screen tanHalf is 1, so
  // the point (0, 5, 10) gets y = 0.5 and lands at (800, 225).
  float tanHalf = std::tan(cam.fieldOfView * 0.5f * degToRad);
  float aspect = screen.y > 0 ? screen.x / screen.y : 1;
  float x = p.x / (p.z * tanHalf * aspect);
  float y = p.y / (p.z * tanHalf);
  return {(x + 1) * 0.5f * screen.x, (1 - (y + 1) * 0.5f) * screen.y};
}

}  // namespace

Camera* viewingCamera() {
  // The order the render stage draws them in: by depth, then by creation.
  auto later = [](const Camera* a, const Camera* b) {
    return a->depth != b->depth ? a->depth > b->depth : a->instanceId() > b->instanceId();
  };
  Camera* best = nullptr;
  for (Camera* c : Camera::allCameras())
    if (c->isActiveAndEnabled() && (!best || later(c, best))) best = c;
  // With no enabled camera the result is whatever Camera::main() gives, which may be null, so
  // callers test it.
  return best ? best : Camera::main();
}

bool projectToScreen(const Engine&, const Vec3& world, const Vec2& screen, Vec2& out) {
  Camera* cam = viewingCamera();
  Vec3 p;
  if (!cam || !toCamera(*cam, world, p)) return false;
  out = toScreen(*cam, p, screen);
  return true;
}

void drawKitOverlay(ImDrawList& dl, const Engine& engine, const Vec2& screen) {
  Camera* cam = viewingCamera();
  PlayerController* pc = PlayerController::instance.get();
  if (!cam || !pc) return;
  const double now = engine.time().time;
  if (WeaponEffects* fx = pc->weaponEffects.get()) {
    // Tracers: a streak running from the muzzle along the shot for a moment.
    for (size_t i = 0; i < fx->tracers.size(); ++i) {
      const TracerRecord& t = fx->tracers.newest(i);
      double age = now - t.time;
      // Tracers live for 30% of effectShowTime; a record stamped later than now is skipped.
      if (age < 0 || age > fx->effectShowTime * 0.3) continue;
      // The streak is at most 6 units long and stops at the shot's length: after 20 units of a 50
      // unit shot, head is 22 and tail is 16.
      float head = std::min(t.length, static_cast<float>(age * fx->tracerSpeed) + 2.0f);
      float tail = std::max(0.0f, head - 6.0f);
      Vec3 a, b;
      // One end behind the near plane drops the whole streak, because toScreen cannot project that
      // end.
      if (!toCamera(*cam, t.origin + t.direction * tail, a) || !toCamera(*cam, t.origin + t.direction * head, b))
        continue;
      Vec2 sa = toScreen(*cam, a, screen), sb = toScreen(*cam, b, screen);
      dl.AddLine(ImVec2(sa.x, sa.y), ImVec2(sb.x, sb.y), colour(1, 0.85f, 0.4f, 0.9f), 2.0f);
    }
    // Bullet marks stay a while, fading; impacts flash.
    for (size_t i = 0; i < fx->marks.size(); ++i) {
      const MarkRecord& m = fx->marks.newest(i);
      double age = now - m.time;
      if (age < 0 || age > fx->markShowTime) continue;
      Vec3 p;
      if (!toCamera(*cam, m.point, p)) continue;
      Vec2 s = toScreen(*cam, p, screen);
      // Size follows perspective down to a floor: at depth 10 on a screen 1000 pixels high the
      // radius is 6, and distant marks stop shrinking at 1.5.
      float r = std::max(1.5f, 0.06f / p.z * screen.y);
      dl.AddCircleFilled(ImVec2(s.x, s.y), r, colour(0.08f, 0.08f, 0.08f, 1 - static_cast<float>(age / fx->markShowTime)));
    }
    for (size_t i = 0; i < fx->impacts.size(); ++i) {
      const ImpactRecord& m = fx->impacts.newest(i);
      double age = now - m.time;
      if (age < 0 || age > fx->effectShowTime) continue;
      Vec3 p;
      if (!toCamera(*cam, m.point, p)) continue;
      Vec2 s = toScreen(*cam, p, screen);
      float fade = 1 - static_cast<float>(age / fx->effectShowTime);
      // While fade runs from 1 to 0 this factor runs from 1 to 1.5, so the spot swells as it
      // vanishes.
      float r = std::max(3.0f, 0.15f / p.z * screen.y) * (1.5f - fade * 0.5f);
      ImU32 c = m.kind == ImpactKind::Flesh   ? colour(0.7f, 0.05f, 0.05f, fade)
                : m.kind == ImpactKind::Water ? colour(0.7f, 0.85f, 1, fade)
                : m.kind == ImpactKind::Metal ? colour(1, 0.9f, 0.5f, fade)
                                              : colour(0.55f, 0.45f, 0.3f, fade);
      dl.AddCircleFilled(ImVec2(s.x, s.y), r, c);
    }
  }
  const ImVec2 mid(screen.x * 0.5f, screen.y * 0.5f);
  // The crosshair: four ticks around the centre while the player controller shows it.
  if (Image* img = pc->crosshairImage.get(); img && img->isActiveAndEnabled() && !pc->dead) {
    float gap = pc->zoomed ? 3 : 7, len = pc->zoomed ? 6 : 9;
    ImU32 c = colour(1, 1, 1, 0.9f);
    dl.AddLine(ImVec2(mid.x - gap - len, mid.y), ImVec2(mid.x - gap, mid.y), c, 2);
    dl.AddLine(ImVec2(mid.x + gap, mid.y), ImVec2(mid.x + gap + len, mid.y), c, 2);
    dl.AddLine(ImVec2(mid.x, mid.y - gap - len), ImVec2(mid.x, mid.y - gap), c, 2);
    dl.AddLine(ImVec2(mid.x, mid.y + gap), ImVec2(mid.x, mid.y + gap + len), c, 2);
  }
  // Where damage came from: a red wedge round the centre for each attacker, fading with its item.
  if (DamageIndicator* hud = DamageIndicator::instance.get()) {
    const float radius = std::min(screen.x, screen.y) * 0.32f;
    for (DamageIndicatorItem* item : hud->items()) {
      const float a = item->screenAngle(cam->transform()) * degToRad;
      // Angle 0 points up and 90 points right, as screen y grows downwards.
      const ImVec2 dir(std::sin(a), -std::cos(a));
      const ImVec2 side(-dir.y, dir.x);
      const ImVec2 tip(mid.x + dir.x * (radius + 22), mid.y + dir.y * (radius + 22));
      const ImVec2 l(mid.x + dir.x * radius + side.x * 16, mid.y + dir.y * radius + side.y * 16);
      const ImVec2 r(mid.x + dir.x * radius - side.x * 16, mid.y + dir.y * radius - side.y * 16);
      dl.AddTriangleFilled(tip, l, r, colour(0.9f, 0.1f, 0.1f, 0.85f * item->alpha));
    }
  }
  // The hit marker: a red cross for a moment after each hit notice.
  if (now < pc->hitNoticeTime + pc->hitMarkerTime) {
    ImU32 c = colour(1, 0.2f, 0.2f, 1);
    float a = 6, b = 14;
    dl.AddLine(ImVec2(mid.x - b, mid.y - b), ImVec2(mid.x - a, mid.y - a), c, 2.5f);
    dl.AddLine(ImVec2(mid.x + a, mid.y - a), ImVec2(mid.x + b, mid.y - b), c, 2.5f);
    dl.AddLine(ImVec2(mid.x - b, mid.y + b), ImVec2(mid.x - a, mid.y + a), c, 2.5f);
    dl.AddLine(ImVec2(mid.x + a, mid.y + a), ImVec2(mid.x + b, mid.y + b), c, 2.5f);
  }
}

}  // namespace fl::window
