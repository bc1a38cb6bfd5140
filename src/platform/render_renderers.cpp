// Renderers, trails and lights: the data the window front-end draws.
#include "platform/render.h"

#include <algorithm>

#include "platform/render_internal.h"

namespace fl {

using render_detail::renderSystem;

// ---------------------------------------------------------------------------------------------
// Renderers

FL_REGISTER(Renderer) {
  // Read through the shared list, because going through materials() would clone each material just
  // by looking at it.
  r.property("materials", &Renderer::sharedMaterials, &Renderer::setMaterials);
  r.field("shape", &Renderer::shape);
  r.field("color", &Renderer::color);
  r.field("castShadows", &Renderer::castShadows);
  r.field("receiveShadows", &Renderer::receiveShadows);
}
FL_REGISTER(MeshRenderer) {}
FL_REGISTER(SkinnedMeshRenderer) {}
FL_REGISTER(ParticleSystemRenderer) {}

// Gives slot i a private copy the first time it is asked for. The owner id makes later calls
// return that same copy, and i must be a valid index.
Material Renderer::own(size_t i) {
  Material& m = materials_[i];
  if (m && m.d_->owner != instanceId()) {
    m = m.clone();
    m.d_->owner = instanceId();
  }
  return m;
}

// Changes made through this handle stay with this renderer, while those made through
// sharedMaterial reach the other users of the material.
Material Renderer::material() { return materials_.empty() ? Material() : own(0); }
Material Renderer::sharedMaterial() const { return materials_.empty() ? Material() : materials_[0]; }

// Replaces the first slot only; further slots keep their materials.
void Renderer::setMaterial(const Material& m) {
  if (materials_.empty())
    materials_.push_back(m);
  else
    materials_[0] = m;
}

std::vector<Material> Renderer::materials() {
  for (size_t i = 0; i < materials_.size(); ++i) own(i);
  return materials_;
}

void Renderer::setMaterials(std::vector<Material> list) { materials_ = std::move(list); }

Color Renderer::displayColor() const {
  // Uses the shared handle so that merely working out a colour does not create a private copy.
  Material m = sharedMaterial();
  if (m && m.hasProperty("_Color")) return color * m.color();
  return color;
}

FL_REGISTER(TrailRenderer) {
  r.field("time", &TrailRenderer::time);
  r.field("minVertexDistance", &TrailRenderer::minVertexDistance);
  r.field("emitting", &TrailRenderer::emitting);
  r.field("widthMultiplier", &TrailRenderer::widthMultiplier);
  r.method("Clear", &TrailRenderer::clear);
}

Vec3 TrailRenderer::position(int i) const {
  if (i < 0 || i >= positionCount()) return Vec3(0);
  return points_[static_cast<size_t>(i)].position;
}

void TrailRenderer::enabledStateChanged(bool running) {
  live_ = running;
  // Nothing is removed here when the trail stops running: compact drops the entry after the pass
  // and clears listed_, so a later start adds it again.
  if (!running || listed_) return;
  if (RenderSystem* r = renderSystem()) {
    listed_ = true;
    r->trails_.emplace_back(this);
  }
}

void TrailRenderer::update(double now) {
  // A time of zero, a negative one or NaN means no trail, so old points go at once.
  if (!(time > 0)) {
    points_.clear();
    return;
  }
  while (!points_.empty() && points_.front().time < now - time) points_.pop_front();
  // With emission off the existing points still age, as the expiry above has already run.
  if (!emitting) return;
  Vec3 p = transform().position();
  float minDist = std::max(0.0f, minVertexDistance);
  // Distance is measured from the last stored point, not the last frame, so slow movement adds up
  // until it reaches the minimum. A minimum of 0 adds a point on each update, even at rest.
  if (points_.empty() || glm::distance(points_.back().position, p) >= minDist) points_.push_back({p, now});
}

// ---------------------------------------------------------------------------------------------
// Lights

FL_REGISTER(Light) {
  r.field("lightType", &Light::lightType);  // "type" names the component class in scene files
  r.field("color", &Light::color);
  r.field("intensity", &Light::intensity);
  r.field("range", &Light::range);
  r.field("spotAngle", &Light::spotAngle);
  r.field("shadows", &Light::shadows);
}

}  // namespace fl
