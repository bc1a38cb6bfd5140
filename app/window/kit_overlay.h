#pragma once
// What the player-character kit shows over the picture: the tracers and the impact and bullet
// marks its weapon effects recorded (for a moment after each), the crosshair while the player
// controller shows it, and the hit marker after each hit notice. Drawn under the interface, so the
// HUD's texts (the ammunition counts) stay on top.
#include "platform/engine.h"
#include "platform/math.h"

struct ImDrawList;

namespace fl {
class Camera;
}

namespace fl::window {

// The camera whose picture is on the screen: the enabled one drawn last (by depth, then by
// creation, as the render stage draws them), such as the kill camera behind its bullet or a
// cutscene's camera.
Camera* viewingCamera();
// Where a world point lands on a screen of the given size, seen by that camera; false when it is
// behind the camera.
bool projectToScreen(const Engine& engine, const Vec3& world, const Vec2& screen, Vec2& out);

void drawKitOverlay(ImDrawList& dl, const Engine& engine, const Vec2& screen);

}  // namespace fl::window
