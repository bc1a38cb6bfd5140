#pragma once
// Shapes and bodies that the physics tests build their worlds from.
#include <vector>

#include "platform/physics.h"

namespace fl::physics_test {

constexpr float kDt = 0.02f;

inline ColliderDesc box(glm::vec3 pos, glm::vec3 size, int layer = 0) {
  ColliderDesc d;
  d.shape.type = ShapeType::Box;
  d.shape.size = size;
  d.pose.position = pos;
  d.layer = layer;
  return d;
}

inline ColliderDesc sphere(glm::vec3 pos, float r, int layer = 0) {
  ColliderDesc d;
  d.shape.type = ShapeType::Sphere;
  d.shape.radius = r;
  d.pose.position = pos;
  d.layer = layer;
  return d;
}

// A collider carried by a new body at pos.
struct BodyWithCollider {
  BodyId body;
  ColliderId collider;
};
inline BodyWithCollider addBody(PhysicsWorld& w, ColliderDesc shape, glm::vec3 pos, BodyDesc bd = {}) {
  bd.pose.position = pos;
  BodyId b = w.addBody(bd);
  shape.body = b;
  shape.pose = PhysPose{};
  return {b, w.addCollider(shape)};
}

inline int countEvents(const std::vector<ContactEvent>& ev, ContactKind kind) {
  int n = 0;
  for (const auto& e : ev) n += e.kind == kind;
  return n;
}

}  // namespace fl::physics_test
