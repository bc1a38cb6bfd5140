// Collider shapes: the Bullet shape built from a collider's description and scale, and the
// containment and distance tests the casts use to skip what they start inside.
#include "platform/physics_world_impl.h"

#include <string>

#include "platform/log.h"

namespace fl {

// Rebuilds everything derived from c.shape and c.scale. Besides the Bullet shape it stores the
// final dimensions for the type (half, or radius, halfSeg and axis), which volumeOf, contains and
// distanceTo read instead of asking Bullet.
void PhysicsWorld::Impl::buildShape(ColliderRec& c) {
  // The shape goes first because a mesh shape points at meshIface, which in turn points into
  // meshVerts and meshIdx.
  c.btShape.reset();
  c.meshIface.reset();
  c.meshVerts.clear();
  c.meshIdx.clear();
  const ShapeDesc& s = c.shape;
  const glm::vec3 sc = c.scale;
  const ShapeDesc w = scaledShape(s, sc);
  glm::vec3 center = w.center;
  // One non-finite component drops the whole centre to zero, or it would spread into the offset
  // transform.
  if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z))
    center = glm::vec3(0.0f);
  c.offset = btTransform(btQuaternion::getIdentity(), bt(center));
  switch (s.type) {
    case ShapeType::Box: {
      glm::vec3 h(safeDim(w.size.x) * 0.5f, safeDim(w.size.y) * 0.5f, safeDim(w.size.z) * 0.5f);
      auto box = std::make_unique<btBoxShape>(bt(h));
      float minHalf = std::min(h.x, std::min(h.y, h.z));
      // The margin is at most a fifth of the thinnest half extent: a half of 0.5 gets 0.01, a half
      // of 0.02 gets 0.004.
      box->setMargin(std::min(0.01f, minHalf * 0.2f));
      c.half = h;
      c.btShape = std::move(box);
      break;
    }
    case ShapeType::Sphere: {
      float r = safeDim(w.radius);
      c.radius = r;
      c.btShape = std::make_unique<btSphereShape>(r);
      break;
    }
    case ShapeType::Capsule: {
      int ax = w.direction;
      float r = safeDim(w.radius);
      float len = safeDim(w.height);
      // The height includes the caps, while Bullet wants the length between the cap centres.
      // Height 2 and radius 0.5 give a core of 1 and a halfSeg of 0.5; a height of at most twice
      // the radius gives 0, a sphere.
      float core = std::max(0.0f, len - 2.0f * r);
      c.axis = ax;
      c.radius = r;
      c.halfSeg = core * 0.5f;
      if (ax == 0)
        c.btShape = std::make_unique<btCapsuleShapeX>(r, core);
      else if (ax == 1)
        c.btShape = std::make_unique<btCapsuleShape>(r, core);
      else
        c.btShape = std::make_unique<btCapsuleShapeZ>(r, core);
      break;
    }
    case ShapeType::Mesh: {
      c.offset = btTransform::getIdentity();
      const MeshData* m = s.mesh.get();
      size_t nv = m ? m->vertices.size() : 0;
      size_t bad = 0;
      if (m) {
        for (const auto& v : m->vertices) {
          glm::vec3 p = v * sc;
          // A broken vertex moves to the origin rather than being dropped, since dropping it would
          // shift the indices of those after it.
          if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) p = glm::vec3(0);
          c.meshVerts.insert(c.meshVerts.end(), {p.x, p.y, p.z});
        }
        for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
          uint32_t a = m->indices[i], b = m->indices[i + 1], d = m->indices[i + 2];
          if (a >= nv || b >= nv || d >= nv) {
            ++bad;
            continue;
          }
          c.meshIdx.insert(c.meshIdx.end(),
                           {static_cast<int>(a), static_cast<int>(b), static_cast<int>(d)});
        }
        // The loop ignores an incomplete last triple, so it is counted here: 7 valid indices give
        // two triangles and one reported as left out.
        if (m->indices.size() % 3 != 0) ++bad;
      }
      if (bad)
        Log::warning("Mesh collider: " + std::to_string(bad) +
                     " triangle(s) with indices outside the vertex list were left out");
      if (c.meshIdx.empty()) {
        c.btShape = std::make_unique<btEmptyShape>();
      } else {
        // Bullet reads both vectors in place, so they must not be resized while this shape exists.
        c.meshIface = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(c.meshIdx.size() / 3), c.meshIdx.data(), 3 * sizeof(int),
            static_cast<int>(c.meshVerts.size() / 3), c.meshVerts.data(), 3 * sizeof(float));
        c.btShape = std::make_unique<btBvhTriangleMeshShape>(c.meshIface.get(), true);
      }
      break;
    }
  }
  // Leads from a Bullet shape back to its record, so c must stay at this address while the shape
  // is in use.
  c.btShape->setUserPointer(&c);
  c.btShape->setUserIndex(static_cast<int>(c.index));
}

float PhysicsWorld::Impl::volumeOf(const ColliderRec& c) {
  switch (c.shape.type) {
    case ShapeType::Box: return 8.0f * c.half.x * c.half.y * c.half.z;
    case ShapeType::Sphere: return 4.18879f * c.radius * c.radius * c.radius;
    case ShapeType::Capsule:
      // A cylinder plus the two caps, which together make one full sphere.
      return 3.14159265f * c.radius * c.radius * (2.0f * c.halfSeg) +
             4.18879f * c.radius * c.radius * c.radius;
    case ShapeType::Mesh: return 0.0f;
  }
  return 0.0f;
}

// World transform of a collider's shape.
btTransform PhysicsWorld::Impl::shapeWorld(const ColliderRec& c) const {
  if (c.compoundChild()) {
    const BodyRec* b = bodyAt(c.body);
    // The body's Bullet object carries the whole compound, so the child's own placement has to be
    // applied on top; childIndex must match its slot there.
    return b->rb->getWorldTransform() * b->compound->getChildTransform(c.childIndex);
  }
  return c.object->getWorldTransform();
}

// Whether a point lies inside a convex collider (meshes have no inside).
bool PhysicsWorld::Impl::contains(const ColliderRec& c, const btVector3& worldPoint) const {
  if (c.shape.type == ShapeType::Mesh) return false;
  // In local space the shape is centred on the origin, and a rigid transform keeps distances
  // unchanged.
  glm::vec3 p = gl(shapeWorld(c).invXform(worldPoint));
  switch (c.shape.type) {
    case ShapeType::Box:
      return std::fabs(p.x) < c.half.x - kInsideEps && std::fabs(p.y) < c.half.y - kInsideEps &&
             std::fabs(p.z) < c.half.z - kInsideEps;
    case ShapeType::Sphere: return glm::length(p) < c.radius - kInsideEps;
    case ShapeType::Capsule: {
      glm::vec3 q(0.0f);  // nearest point of the core segment
      q[c.axis] = std::clamp(p[c.axis], -c.halfSeg, c.halfSeg);
      return glm::length(p - q) < c.radius - kInsideEps;
    }
    default: return false;
  }
}

// Distance from a point to a convex collider's surface, 0 inside.
float PhysicsWorld::Impl::distanceTo(const ColliderRec& c, const btVector3& worldPoint) const {
  glm::vec3 p = gl(shapeWorld(c).invXform(worldPoint));
  switch (c.shape.type) {
    // Only the excess beyond each face counts: half extents of 1 and a local point (4, 5, 0) leave
    // (3, 4, 0), a distance of 5.
    case ShapeType::Box: return glm::length(glm::max(glm::abs(p) - c.half, glm::vec3(0.0f)));
    case ShapeType::Sphere: return std::max(0.0f, glm::length(p) - c.radius);
    case ShapeType::Capsule: {
      glm::vec3 q(0.0f);  // nearest point of the core segment
      q[c.axis] = std::clamp(p[c.axis], -c.halfSeg, c.halfSeg);
      return std::max(0.0f, glm::length(p - q) - c.radius);
    }
    default: return INFINITY;
  }
}

}  // namespace fl
