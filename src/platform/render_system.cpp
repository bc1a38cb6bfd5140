// The render system: the render stage, camera pipelines and the scene's render settings.
#include "platform/render.h"

#include <algorithm>
#include <cstdlib>

#include "platform/log.h"
#include "platform/render_internal.h"
#include "platform/scene.h"

namespace fl {

namespace render_detail {

Script* imagePass(Component& c) {
  auto* s = dynamic_cast<Script*>(&c);
  return s && s->isActiveAndEnabled() && (s->callMask() & CallRenderImage) ? s : nullptr;
}

RenderSystem* renderSystem() {
  Engine* e = Engine::currentOrNull();
  return e ? e->system<RenderSystem>() : nullptr;
}

RenderSystem& requireRenderSystem() {
  RenderSystem* r = renderSystem();
  if (!r) {
    Log::error("render state used with no engine running");
    std::abort();
  }
  return *r;
}

const std::string& emptyString() {
  static const std::string s;
  return s;
}

}  // namespace render_detail

using render_detail::imagePass;

// Live-component lists: entries whose component went away or stopped running are dropped after
// each pass, never during one.
template <class T>
void RenderSystem::compact(std::vector<Ref<T>>& list) {
  size_t w = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    T* c = list[i].get();
    if (!c) continue;
    if (!c->live_) {
      c->listed_ = false;
      continue;
    }
    list[w++] = list[i];
  }
  list.resize(w);
}

// ---------------------------------------------------------------------------------------------
// The system

namespace {
Engine::SystemRegistration<RenderSystem> renderRegistration(900);
}

RenderSystem::RenderSystem(Engine& e) : engine_(e) {}

void RenderSystem::setFrameSize(int width, int height) {
  frameWidth_ = std::clamp(width, 1, 16384);
  frameHeight_ = std::clamp(height, 1, 16384);
}

void RenderSystem::makeHeadlessImage(const Camera& c, RenderImage& out) const {
  out.resize(frameWidth_, frameHeight_);
  if (headless_ == HeadlessImage::Background) {
    out.fill(c.backgroundColor);
    return;
  }
  // Eight vertical bars: white, yellow, cyan, green, magenta, red, blue, black.
  static const Color bars[8] = {Color::white,   {1, 1, 0, 1}, Color::cyan, Color::green,
                                Color::magenta, Color::red,   Color::blue, Color::black};
  for (int x = 0; x < out.width(); ++x) {
    const Color& b = bars[static_cast<size_t>(x) * 8 / static_cast<size_t>(out.width())];
    for (int y = 0; y < out.height(); ++y) out.setPixel(x, y, b);
  }
}

void RenderSystem::renderCamera(Camera& c) {
  Ref<Camera> cam(&c);
  if (capture) {
    c.image_.resize(frameWidth_, frameHeight_);
    capture(c, c.image_);
  } else {
    makeHeadlessImage(c, c.image_);
  }
  std::vector<Ref<Script>> passes;
  for (const auto& comp : c.gameObject().components())
    if (Script* s = imagePass(*comp)) passes.emplace_back(s);  // scripts without one are not visited
  RenderImage* src = &c.image_;
  RenderImage* dst = &c.scratch_;
  for (auto& r : passes) {
    Script* s = r.get();
    if (!s || !s->isActiveAndEnabled()) continue;
    *dst = *src;
    s->onRenderImage(*src, *dst);
    if (!cam) return;  // the pass destroyed its own camera
    std::swap(src, dst);
  }
  if (src != &c.image_) std::swap(c.image_, c.scratch_);
  ++c.renders_;
  if (present) present(c, c.image_);
}

void RenderSystem::renderStage() {
  const TimeState& t = engine_.time();
  size_t n = particles_.size();
  for (size_t i = 0; i < n; ++i)
    if (ParticleSystem* p = particles_[i].get(); p && p->live_) p->simulate(t.deltaTime);
  n = trails_.size();
  for (size_t i = 0; i < n; ++i)
    if (TrailRenderer* tr = trails_[i].get(); tr && tr->live_) tr->update(t.time);
  // By depth, then by creation; kept in a buffer of ours so a steady frame allocates nothing.
  renderOrder_.clear();
  for (const auto& r : cameras_)
    if (Camera* c = r.get(); c && c->live_) renderOrder_.push_back(r);
  std::sort(renderOrder_.begin(), renderOrder_.end(), [](const Ref<Camera>& a, const Ref<Camera>& b) {
    return a->depth != b->depth ? a->depth < b->depth : a->instanceId() < b->instanceId();
  });
  for (const auto& r : renderOrder_)
    if (Camera* c = r.get(); c && c->live_) renderCamera(*c);
  compact(particles_);
  compact(trails_);
  compact(cameras_);
}

void RenderSystem::endOfFrame() {
  // Scratch images nobody asked for in a while go back to the heap.
  uint64_t frame = engine_.time().frameCount;
  std::erase_if(pool_, [frame](const std::unique_ptr<RenderTexture>& t) {
    return !t->inUse_ && frame > t->lastUsedFrame_ + 120;
  });
}

void RenderSystem::sceneStarting(int sceneHandle) {
  SceneManager& sm = engine_.scenes();
  for (int i = 0; i < sm.sceneCount(); ++i) {
    const Scene& s = sm.sceneAt(i);
    if (s.handle != sceneHandle || !s.settings.is_object() || !s.settings.contains("render")) continue;
    LoadContext ctx;
    ctx.file = s.file;
    try {
      LoadContext::Scope scope(ctx, "render");
      RenderSettings loaded;
      Codec<RenderSettings>::load(loaded, s.settings["render"], ctx);
      settings_ = std::move(loaded);
    } catch (const LoadError& e) {
      Log::error(e.what());
    }
  }
}

}  // namespace fl
