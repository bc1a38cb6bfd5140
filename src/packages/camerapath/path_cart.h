#pragma once
// A path through the world and a cart that rides it.
//
// `CameraPath` is a polyline through its waypoints, given in the path object's own space, closed
// back to the first point when `looped`. Positions along it are in path units: the distance
// travelled from the first waypoint, so a speed in units per second is a speed in the world too.
//
// `PathCart` carries its object along a path: every frame (while the cart is enabled) its
// position grows by `m_Speed` x frame time, and its object is put at that point of the path,
// facing along it. On an open path the cart stops at either end; on a looped one it goes round.
// Switching the cart off (disabling the component) leaves the object where it is, free to be
// moved by anything else (a falling wreck's rigid body).
#include <vector>

#include "platform/engine.h"

namespace fl {

class CameraPath : public Script {
  FL_OBJECT(CameraPath, Script)
 public:
  std::vector<Vec3> m_Waypoints;  // local to the path's object
  bool m_Looped = false;

  // Total length in path units (0 with fewer than two points).
  float pathLength() const;
  // Position along the path brought into range: clamped on an open path, wrapped on a loop.
  float standardizeUnit(float pos) const;
  // The world point and the unit tangent at a position along the path.
  Vec3 evaluatePosition(float pos) const;
  Vec3 evaluateTangent(float pos) const;

 private:
  // The segment a position falls on and how far along it (0..1); false without points.
  bool locate(float pos, Vec3& a, Vec3& b, float& t) const;
};

class PathCart : public Script {
  FL_OBJECT(PathCart, Script)
 public:
  Ref<CameraPath> m_Path;
  float m_Position = 0;  // path units
  float m_Speed = 0;     // path units per second

  void onFirstFrame() override { placeOnPath(); }
  void onFrame() override;
  // Puts the object at the cart's position, facing along the path.
  void placeOnPath();
};

}  // namespace fl
