#pragma once
// The benchmark arena: a 100 x 100 floor with 200 boxes of assorted sizes, placed by a fixed seed.
#include <random>

#include "platform/navigation.h"

namespace flbench {

inline fl::NavGeometry arena(int boxes = 200, unsigned seed = 7) {
  fl::NavGeometry g;
  g.addQuad({0, 0, 0}, 100, 100);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-46.0f, 46.0f), side(0.5f, 1.5f), tall(0.5f, 2.0f), yaw(0, 3.14159f);
  for (int i = 0; i < boxes; ++i) {
    const fl::Vec3 half(side(rng), tall(rng), side(rng));
    const fl::Vec3 c(pos(rng), half.y, pos(rng));
    g.addBox(c, half, glm::angleAxis(yaw(rng), fl::Vec3(0, 1, 0)), false);
  }
  return g;
}

}  // namespace flbench
