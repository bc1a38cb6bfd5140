#pragma once
// The level, settings and stepping that the navigation tests share.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/navigation.h"

namespace fl::navigation_test {

// A 30 x 30 floor with a wall across the middle (x from -8 to 8, z from -0.5 to 0.5), so a walk
// from z = -6 to z = +6 has to go round one of its ends.
inline NavGeometry wallLevel() {
  NavGeometry g;
  g.addQuad({0, 0, 0}, 30, 30);
  g.addBox({0, 1, 0}, {8, 1, 0.5f}, Quat(1, 0, 0, 0), false);
  return g;
}

inline NavBuildSettings fastSettings() {
  NavBuildSettings s;
  s.cellSize = 0.2f;
  s.cellHeight = 0.1f;
  s.tileSize = 32;
  return s;
}

inline std::unique_ptr<NavMesh> buildOrDie(const NavGeometry& g, const NavBuildSettings& s = fastSettings(),
                                           const NavBuildOptions& o = {}, NavBuildReport* r = nullptr) {
  NavBuildReport local;
  auto m = NavMesh::build(g, s, o, r ? r : &local);
  EXPECT_TRUE(m) << (r ? r->problem : local.problem);
  return m;
}

// Runs the world for `seconds` at 60 frames a second, calling `each` after every frame.
template <class F>
inline void run(NavWorld& w, float seconds, F&& each) {
  const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
  for (int i = 0; i < frames; ++i) {
    w.update(1.0f / 60.0f);
    if (each()) return;
  }
}
inline void run(NavWorld& w, float seconds) {
  run(w, seconds, [] { return false; });
}

inline bool insideWall(const Vec3& p, float margin = 0.0f) {
  return std::abs(p.x) < 8 + margin && std::abs(p.z) < 0.5f + margin;
}

}  // namespace fl::navigation_test
