// Cameras: projection, rays and the list of live cameras.
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include "platform/render_internal.h"

namespace fl {

using render_detail::imagePass;
using render_detail::renderSystem;

// ---------------------------------------------------------------------------------------------
// Cameras

FL_REGISTER(Camera) {
  r.field("fieldOfView", &Camera::fieldOfView);
  r.field("nearClipPlane", &Camera::nearClipPlane);
  r.field("farClipPlane", &Camera::farClipPlane);
  r.field("depth", &Camera::depth);
  r.field("backgroundColor", &Camera::backgroundColor);
  r.field("orthographic", &Camera::orthographic);
  r.field("orthographicSize", &Camera::orthographicSize);
  r.field("cullingMask", &Camera::cullingMask);
}

// The camera joins the system's list the first time it is enabled and stays there when disabled;
// `live_` tells readers of the list to skip it. `listed_` stops a second enable from adding a
// duplicate, and stays false when there is no render system, so a later enable tries again.
void Camera::enabledStateChanged(bool running) {
  live_ = running;
  if (!running || listed_) return;
  if (RenderSystem* r = renderSystem()) {
    listed_ = true;
    r->cameras_.emplace_back(this);
  }
}

std::vector<Camera*> RenderSystem::cameras() const {
  std::vector<Camera*> out;
  for (const auto& r : cameras_)
    if (Camera* c = r.get(); c && c->live_) out.push_back(c);
  // The list is in order of first enabling, so sorting by instance id is what gives creation
  // order.
  std::sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->instanceId() < b->instanceId(); });
  return out;
}

Camera* Camera::main() {
  RenderSystem* r = renderSystem();
  if (!r) return nullptr;
  // The first made of the live cameras tagged so, found without building a list.
  Camera* best = nullptr;
  for (const auto& ref : r->cameras_)
    if (Camera* c = ref.get(); c && c->live_ && c->compareTag("MainCamera") &&
                               (!best || c->instanceId() < best->instanceId()))
      best = c;
  return best;
}

std::vector<Camera*> Camera::allCameras() {
  RenderSystem* r = renderSystem();
  return r ? r->cameras() : std::vector<Camera*>{};
}

int Camera::pixelWidth() const {
  RenderSystem* r = renderSystem();
  return r ? r->frameWidth() : 0;
}
int Camera::pixelHeight() const {
  RenderSystem* r = renderSystem();
  return r ? r->frameHeight() : 0;
}
// Width over height, 160 x 90 giving about 1.78; 1 when there is no height, which keeps the
// projections free of a division by zero.
float Camera::aspect() const {
  int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

namespace {
// Half the view's height at distance 1: 60 degrees gives tan(30°), about 0.577. The clamp keeps
// the result above zero, since callers divide by it, and short of the tangent's blow-up at 180
// degrees.
float halfHeightAt1(const Camera& c) {
  float fov = std::clamp(c.fieldOfView, 0.01f, 179.0f);
  return std::tan(fov * 0.5f * degToRad);
}
}  // namespace

Vec3 Camera::worldToViewportPoint(const Vec3& p) const {
  const Transform& t = transform();
  // Only rotation and position are undone, so the object's scale does not affect the projection.
  Vec3 local = glm::inverse(t.rotation()) * (p - t.position());
  float a = aspect();
  if (orthographic) {
    float h = std::max(orthographicSize, 1e-6f);
    return {0.5f + local.x / (2 * h * a), 0.5f + local.y / (2 * h), local.z};
  }
  // Keeps the divisor off zero without changing its sign. The returned z is the unadjusted one; it
  // is negative for points behind the camera, whose x and y come out mirrored.
  float z = std::abs(local.z) < 1e-6f ? (local.z < 0 ? -1e-6f : 1e-6f) : local.z;
  float h = halfHeightAt1(*this);
  return {0.5f + 0.5f * local.x / (z * h * a), 0.5f + 0.5f * local.y / (z * h), local.z};
}

Vec3 Camera::worldToScreenPoint(const Vec3& p) const {
  Vec3 v = worldToViewportPoint(p);
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

CameraRay Camera::viewportPointToRay(const Vec2& v) const {
  const Transform& t = transform();
  float a = aspect();
  CameraRay ray;
  if (orthographic) {
    float h = orthographicSize;
    ray.origin = t.position() + t.rotation() * Vec3((v.x - 0.5f) * 2 * h * a, (v.y - 0.5f) * 2 * h, nearClipPlane);
    ray.direction = t.forward();
    return ray;
  }
  float h = halfHeightAt1(*this);
  // Inverts the perspective projection at distance 1. Because z is 1 here, scaling by
  // `nearClipPlane` puts the origin exactly on the near plane, so this must stay unnormalised
  // until then.
  Vec3 local((v.x - 0.5f) * 2 * h * a, (v.y - 0.5f) * 2 * h, 1);
  ray.origin = t.position() + t.rotation() * (local * nearClipPlane);
  ray.direction = glm::normalize(t.rotation() * local);
  return ray;
}

CameraRay Camera::screenPointToRay(const Vec2& pixel) const {
  // At least 1, so a missing render system, which reports size 0, does not cause a division by
  // zero.
  float w = static_cast<float>(std::max(1, pixelWidth()));
  float h = static_cast<float>(std::max(1, pixelHeight()));
  return viewportPointToRay({pixel.x / w, pixel.y / h});
}

bool Camera::hasImagePasses() const {
  for (const auto& comp : gameObject().components())
    if (imagePass(*comp)) return true;
  return false;
}

}  // namespace fl
