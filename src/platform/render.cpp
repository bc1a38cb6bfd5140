/*
 * Holds the state behind drawing a frame: byte images, shaders, materials, cameras, renderers,
 * trails and particle emitters. Cameras, trails and emitters add themselves to the render system's
 * lists when they start running; renderStage advances the particles and trails, renders the
 * cameras by depth and then compacts those lists. A camera's picture comes from the capture
 * callback or a headless fill, runs through the image passes on its own object and ends at the
 * present callback. Materials are handles to shared data, loaded by name through a cache or parsed
 * inline, and they point at shaders in one process-wide registry. Temporary render textures come
 * from a pool that endOfFrame trims.
 */
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/scene.h"

namespace fl {

namespace {

// The component as an image pass: an active, enabled script that has one.
Script* imagePass(Component& c) {
  // The cast gives null for a component that is not a script, so s must be tested before the other
  // conditions. The mask test keeps scripts without the hook out of the pass list, which spares
  // renderCamera an image copy for each.
  auto* s = dynamic_cast<Script*>(&c);
  return s && s->isActiveAndEnabled() && (s->callMask() & CallRenderImage) ? s : nullptr;
}

// Null when no engine is running. Camera queries then fall back to empty results, and components
// simply stay unlisted.
RenderSystem* renderSystem() {
  Engine* e = Engine::currentOrNull();
  return e ? e->system<RenderSystem>() : nullptr;
}

// For callers that need the system itself and have no fallback to return, such as those handing
// out a reference to its settings. Aborts the process instead of returning.
RenderSystem& requireRenderSystem() {
  RenderSystem* r = renderSystem();
  if (!r) {
    Log::error("render state used with no engine running");
    std::abort();
  }
  return *r;
}

}  // namespace

// Live-component lists: entries whose component went away or stopped running are dropped after
// each pass, never during one.
template <class T>
void RenderSystem::compact(std::vector<Ref<T>>& list) {
  // In-place filter: w is the next slot to keep and never passes i, so live entries slide down in
  // their old order.
  size_t w = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    T* c = list[i].get();
    // The component is gone, so there is no listed_ flag left to reset.
    if (!c) continue;
    if (!c->live_) {
      // Without this reset the component could not join the list again, because
      // enabledStateChanged skips anything still marked as listed.
      c->listed_ = false;
      continue;
    }
    list[w++] = list[i];
  }
  list.resize(w);
}

// ---------------------------------------------------------------------------------------------
// Images

RenderImage::RenderImage(int width, int height, const Color& fillColor) {
  resize(width, height);
  fill(fillColor);
}

// Does not clear the pixels: bytes that survive a change of width belong to other coordinates
// afterwards, so callers fill or overwrite the image.
void RenderImage::resize(int width, int height) {
  // Larger than any screen: refuse sizes that would only come from a bug.
  constexpr int maxSide = 16384;
  width_ = std::clamp(width, 0, maxSide);
  height_ = std::clamp(height, 0, maxSide);
  // A zero side zeroes the other too, so 640x0 is stored as 0x0 and the size always agrees with
  // the empty pixel buffer.
  if (width_ == 0 || height_ == 0) width_ = height_ = 0;
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
}

uint8_t RenderImage::toByte(float c) {
  // Written as a negated test so that NaN, for which every ordered comparison is false, also
  // becomes 0 instead of reaching lround. In between, values round to nearest: 0.5 gives 127.5,
  // stored as 128.
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return static_cast<uint8_t>(std::lround(c * 255.0f));
}

void RenderImage::fill(const Color& c) {
  const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
  for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(px, px + 4, &pixels_[i]);
}

// Coordinates outside the image read as clear, and setPixel ignores them, so callers may run over
// the edges.
Color RenderImage::getPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear;
  const uint8_t* p = pixel(x, y);
  return {toFloat(p[0]), toFloat(p[1]), toFloat(p[2]), toFloat(p[3])};
}

void RenderImage::setPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = pixel(x, y);
  p[0] = toByte(c.r);
  p[1] = toByte(c.g);
  p[2] = toByte(c.b);
  p[3] = toByte(c.a);
}

void greyscale(const RenderImage& src, RenderImage& dst) {
  // src and dst may be the same image: each pixel's grey and alpha are computed before any of its
  // four bytes is written.
  if (&src != &dst) dst.resize(src.width(), src.height());
  const auto& in = src.pixels();
  auto& out = dst.pixels();
  for (size_t i = 0; i + 3 < in.size(); i += 4) {
    // The luma weights add up to 1, so greys keep their value, while pure red (255, 0, 0) gives
    // 76.245 and is stored as 76. The cap below guards against float rounding past 255.
    float y = 0.299f * in[i] + 0.587f * in[i + 1] + 0.114f * in[i + 2];
    auto g = static_cast<uint8_t>(std::min(255L, std::lround(y)));
    uint8_t a = in[i + 3];
    out[i] = out[i + 1] = out[i + 2] = g;
    out[i + 3] = a;
  }
}

namespace {
// Nearest-pixel scaling into dst's size.
void scaleInto(const RenderImage& src, RenderImage& dst) {
  // There is no pixel to sample in an empty source, not even at 0,0, so this has to come before
  // the loops.
  if (src.empty()) {
    dst.fill(Color::clear);
    return;
  }
  for (int y = 0; y < dst.height(); ++y) {
    // Rounds down, so sy stays below the source height. Doubling a 2-pixel side samples 0, 0, 1,
    // 1; halving a 4-pixel side samples 0 and 2.
    int sy = static_cast<int>(static_cast<int64_t>(y) * src.height() / dst.height());
    for (int x = 0; x < dst.width(); ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x) * src.width() / dst.width());
      std::copy(src.pixel(sx, sy), src.pixel(sx, sy) + 4, dst.pixel(x, y));
    }
  }
}
}  // namespace

// An empty dst takes on the size of src. A dst that already has a size keeps it and receives a
// scaled picture.
void Graphics::blit(const RenderImage& src, RenderImage& dst) {
  if (&src == &dst) return;
  if (dst.empty() || (dst.width() == src.width() && dst.height() == src.height())) {
    dst = src;
    return;
  }
  scaleInto(src, dst);
}

void Graphics::blit(const RenderImage& src, RenderImage& dst, const Material& material) {
  Shader sh = material.shader();
  // A material with no shader, or one whose shader has no image pass, acts as a plain copy. Of the
  // built-in shaders, the Default ones have an empty pass.
  if (!sh || !sh.info()->pass) {
    blit(src, dst);
    return;
  }
  RenderImage copy;
  const RenderImage* in = &src;
  // A pass reads one image while writing another, so blitting an image onto itself reads from a
  // copy.
  if (&src == &dst) {
    copy = src;
    in = &copy;
  }
  // The pass can write straight into dst here; the resize gives an empty dst its pixels first.
  if (dst.empty() || (dst.width() == in->width() && dst.height() == in->height())) {
    dst.resize(in->width(), in->height());
    sh.info()->pass(*in, dst, material);
    return;
  }
  // The pass runs at the source size and its result is scaled afterwards, so a pass sees input and
  // output of equal size and need not scale anything itself.
  RenderImage full(in->width(), in->height());
  sh.info()->pass(*in, full, material);
  scaleInto(full, dst);
}

// ---------------------------------------------------------------------------------------------
// Shaders

namespace {
// Shader handles hold plain pointers to these entries. Each info is allocated separately so that
// its address stays the same when the vector grows.
struct ShaderRegistry {
  std::vector<std::unique_ptr<ShaderInfo>> shaders;

  ShaderInfo* find(std::string_view name) {
    for (auto& s : shaders)
      if (s->name == name) return s.get();
    return nullptr;
  }

  ShaderRegistry() {
    using K = ShaderProperty::Kind;
    auto colour = [](const char* n, Color c) {
      ShaderProperty p;
      p.name = n;
      p.kind = K::Color;
      p.color = c;
      return p;
    };
    auto value = [](const char* n, float v) {
      ShaderProperty p;
      p.name = n;
      p.kind = K::Float;
      p.value = v;
      return p;
    };
    auto texture = [](const char* n) {
      ShaderProperty p;
      p.name = n;
      p.kind = K::Texture;
      return p;
    };
    auto add = [this](ShaderInfo info) { shaders.push_back(std::make_unique<ShaderInfo>(std::move(info))); };
    // The last member is the image pass; {} leaves it empty. The property values are the defaults
    // that materials fall back on.
    add({"Default/Lit",
         {colour("_Color", Color::white), texture("_Texture"), value("_Shine", 0.5f), colour("_Glow", Color::black)},
         {}});
    add({"Default/Unlit", {colour("_Color", Color::white), texture("_Texture")}, {}});
    add({"Default/Transparent", {colour("_Color", Color::white), texture("_Texture")}, {}});
    add({"Default/Particle", {colour("_TintColor", Color{0.5f, 0.5f, 0.5f, 0.5f}), texture("_Texture")}, {}});
    add({"Default/Sky",
         {colour("_SkyColor", Color::grey), value("_Brightness", 1), value("_Turn", 0), texture("_Texture")},
         {}});
    add({"Snapshot/Greyscale", {texture("_Texture")}, [](const RenderImage& src, RenderImage& dst, const Material&) {
           greyscale(src, dst);
         }});
  }
};

// Built on the first call, so shaders can be added or looked up during static initialisation,
// whatever order the source files are initialised in.
ShaderRegistry& shaderRegistry() {
  static ShaderRegistry r;
  return r;
}

// Lets name getters return a reference even when the handle is empty.
const std::string& emptyString() {
  static const std::string s;
  return s;
}
}  // namespace

Shader Shader::find(std::string_view name) { return Shader(shaderRegistry().find(name)); }

Shader Shader::add(ShaderInfo info) {
  auto& r = shaderRegistry();
  // Adding a name again overwrites the entry in place, so handles and materials that already use
  // this shader switch to the new definition, and names stay unique.
  if (ShaderInfo* existing = r.find(info.name)) {
    *existing = std::move(info);
    return Shader(existing);
  }
  r.shaders.push_back(std::make_unique<ShaderInfo>(std::move(info)));
  return Shader(r.shaders.back().get());
}

std::vector<std::string> Shader::names() {
  std::vector<std::string> out;
  for (auto& s : shaderRegistry().shaders) out.push_back(s->name);
  return out;
}

const std::string& Shader::name() const { return info_ ? info_->name : emptyString(); }

const ShaderProperty* Shader::property(std::string_view n) const {
  if (!info_) return nullptr;
  for (const auto& p : info_->properties)
    if (p.name == n) return &p;
  return nullptr;
}

// Null gives an empty shader, which callers that need one must refuse themselves. An unknown name
// fails with the list of all registered names.
void Codec<Shader>::load(Shader& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = Shader();
    return;
  }
  if (!j.is_string()) ctx.failFound("a shader name", j);
  v = Shader::find(j.get<std::string>());
  if (!v) {
    std::string known;
    // Builds a quoted list such as "A", "B"; the separator is left off before the first name.
    for (const auto& n : Shader::names()) known += (known.empty() ? "\"" : ", \"") + n + "\"";
    ctx.fail("a known shader (" + known + "; no shader \"" + j.get<std::string>() + "\")");
  }
}

// ---------------------------------------------------------------------------------------------
// Materials

Material::Material(const Shader& shader, std::string name) : d_(std::make_shared<Data>()) {
  d_->shader = shader;
  d_->name = name.empty() ? shader.name() : std::move(name);
}

// Copies the data, so changes to the clone do not reach the original. The copy drops the asset
// name, which makes save write it out in full, and has no owner until Renderer::own claims it.
// Cloning an empty material gives another empty one.
Material Material::clone() const {
  Material m;
  if (!d_) return m;
  m.d_ = std::make_shared<Data>(*d_);
  m.d_->asset.clear();
  m.d_->owner = 0;
  m.d_->name = d_->name + " (Instance)";
  return m;
}

const std::string& Material::name() const { return d_ ? d_->name : emptyString(); }
void Material::setName(std::string n) {
  if (d_) d_->name = std::move(n);
}
Shader Material::shader() const { return d_ ? d_->shader : Shader(); }
void Material::setShader(const Shader& s) {
  if (d_) d_->shader = s;
}
const std::string& Material::assetName() const { return d_ ? d_->asset : emptyString(); }

// Matches kind as well as name, so one name can hold a separate value for each kind. This sees
// values set on the material, not the shader's defaults.
Material::Prop* Material::find(std::string_view property, ShaderProperty::Kind kind) const {
  if (!d_) return nullptr;
  for (auto& p : d_->props)
    if (p.kind == kind && p.name == property) return &p;
  return nullptr;
}

// Finds the entry or adds it, so a material stores only what was set on it. Needs d_ to be
// non-null, which the setters check. Writes go to the shared data and show in every handle to it.
Material::Prop& Material::slot(std::string_view property, ShaderProperty::Kind kind) {
  if (Prop* p = find(property, kind)) return *p;
  Prop p;
  p.name = std::string(property);
  p.kind = kind;
  d_->props.push_back(std::move(p));
  return d_->props.back();
}

void Material::setColor(std::string_view property, const Color& c) {
  if (d_) slot(property, ShaderProperty::Kind::Color).color = c;
}

// A value set on the material wins, then the shader's default, then zero in all channels. The kind
// must match at each step.
Color Material::getColor(std::string_view property) const {
  if (const Prop* p = find(property, ShaderProperty::Kind::Color)) return p->color;
  if (d_)
    if (const ShaderProperty* sp = d_->shader.property(property); sp && sp->kind == ShaderProperty::Kind::Color)
      return sp->color;
  return Color{0, 0, 0, 0};
}

void Material::setFloat(std::string_view property, float v) {
  if (d_) slot(property, ShaderProperty::Kind::Float).value = v;
}

// Same order as getColor: a Default/Lit material gives 0.5 for "_Shine" until setFloat is called,
// and asking for "_Color" here gives 0 unless a float was set under that name.
float Material::getFloat(std::string_view property) const {
  if (const Prop* p = find(property, ShaderProperty::Kind::Float)) return p->value;
  if (d_)
    if (const ShaderProperty* sp = d_->shader.property(property); sp && sp->kind == ShaderProperty::Kind::Float)
      return sp->value;
  return 0;
}

void Material::setTexture(std::string_view property, std::string textureName) {
  if (d_) slot(property, ShaderProperty::Kind::Texture).texture = std::move(textureName);
}

std::string Material::getTexture(std::string_view property) const {
  if (const Prop* p = find(property, ShaderProperty::Kind::Texture)) return p->texture;
  if (d_)
    if (const ShaderProperty* sp = d_->shader.property(property); sp && sp->kind == ShaderProperty::Kind::Texture)
      return sp->texture;
  return {};
}

// True for a name the shader declares or one that was set on the material, whatever its kind.
bool Material::hasProperty(std::string_view property) const {
  if (!d_) return false;
  if (d_->shader.property(property)) return true;
  for (const auto& p : d_->props)
    if (p.name == property) return true;
  return false;
}

Material Codec<Material>::parse(const Json& j, LoadContext& ctx, const std::string& assetName) {
  if (!j.is_object()) ctx.failFound("a material object", j);
  // Unknown keys are reported instead of skipped, so a misspelt "properties" does not pass as a
  // material without any.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "name" && it.key() != "shader" && it.key() != "properties") {
      LoadContext::Scope s(ctx, it.key());
      ctx.fail("one of the keys \"name\", \"shader\", \"properties\" (no key \"" + it.key() + "\")");
    }
  if (!j.contains("shader")) ctx.fail("a key \"shader\"");
  Shader shader;
  {
    LoadContext::Scope s(ctx, "shader");
    // The shader codec accepts null as an empty shader, so null has to be refused before calling
    // it.
    if (j["shader"].is_null()) ctx.fail("a shader name");
    Codec<Shader>::load(shader, j["shader"], ctx);
  }
  // The asset name is the default and a "name" key overrides it. If both are empty, the
  // constructor uses the shader's name.
  std::string name = assetName;
  if (j.contains("name")) {
    LoadContext::Scope s(ctx, "name");
    Codec<std::string>::load(name, j["name"], ctx);
  }
  Material m(shader, name);
  // Marks the material as coming from an asset, so save writes only this name. It is empty for
  // materials written inline.
  m.d_->asset = assetName;
  if (j.contains("properties")) {
    LoadContext::Scope s(ctx, "properties");
    const Json& props = j["properties"];
    if (!props.is_object()) ctx.failFound("an object of material properties", props);
    for (auto it = props.begin(); it != props.end(); ++it) {
      LoadContext::Scope sp(ctx, it.key());
      const Json& v = it.value();
      // The JSON type picks the kind: array for a colour, number for a float, string for a
      // texture. Names are not checked against the shader, so a property it does not declare is
      // kept as well.
      if (v.is_array()) {
        Color c;
        Codec<Color>::load(c, v, ctx);
        m.setColor(it.key(), c);
      } else if (v.is_number()) {
        float f = 0;
        Codec<float>::load(f, v, ctx);
        m.setFloat(it.key(), f);
      } else if (v.is_string()) {
        m.setTexture(it.key(), v.get<std::string>());
      } else {
        ctx.failFound("a colour [r,g,b(,a)], a number or a texture name", v);
      }
    }
  }
  return m;
}

void Codec<Material>::load(Material& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = Material();
    return;
  }
  // A name goes through the render system's cache, so every use of it shares one set of data. An
  // object is parsed into a material of its own.
  if (j.is_string()) {
    RenderSystem* r = renderSystem();
    if (!r) ctx.fail("a running engine to load materials");
    std::string err;
    v = r->material(j.get<std::string>(), &err);
    if (!v) ctx.fail("a usable material in content/materials (" + err + ")");
    return;
  }
  if (!j.is_object()) ctx.failFound("a material name or a material object", j);
  v = parse(j, ctx, "");
}

// A material with an asset name is saved as that name alone, without its properties. Any other is
// written as an object that parse can read back.
Json Codec<Material>::save(const Material& v, const SaveContext&) {
  if (!v) return nullptr;
  if (!v.assetName().empty()) return v.assetName();
  Json o = Json::object();
  o["name"] = v.name();
  o["shader"] = v.shader().name();
  Json props = Json::object();
  for (const auto& p : v.d_->props) {
    // Each kind is written as the JSON type from which parse recovers it: array, number or string.
    switch (p.kind) {
      case ShaderProperty::Kind::Color:
        props[p.name] = Json::array({p.color.r, p.color.g, p.color.b, p.color.a});
        break;
      case ShaderProperty::Kind::Float:
        props[p.name] = p.value;
        break;
      case ShaderProperty::Kind::Texture:
        props[p.name] = p.texture;
        break;
    }
  }
  o["properties"] = std::move(props);
  return o;
}

// ---------------------------------------------------------------------------------------------
// Render textures

RenderTexture* RenderTexture::getTemporary(int width, int height) {
  return requireRenderSystem().getTemporary(width, height);
}

void RenderTexture::releaseTemporary(RenderTexture* t) { requireRenderSystem().releaseTemporary(t); }

// Hands out a free pooled texture of exactly this size, or adds a new one. Sizes below 1 become 1.
// A reused texture is not cleared here, so it still holds its earlier pixels. The pool keeps
// ownership: callers give the texture back with releaseTemporary and must not delete it.
RenderTexture* RenderSystem::getTemporary(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  uint64_t frame = engine_.time().frameCount;
  for (auto& t : pool_) {
    if (!t->inUse_ && t->width() == width && t->height() == height) {
      t->inUse_ = true;
      t->lastUsedFrame_ = frame;
      return t.get();
    }
  }
  auto t = std::make_unique<RenderTexture>(width, height);
  t->pooled_ = true;
  t->inUse_ = true;
  t->lastUsedFrame_ = frame;
  pool_.push_back(std::move(t));
  return pool_.back().get();
}

void RenderSystem::releaseTemporary(RenderTexture* t) {
  if (!t) return;
  for (auto& p : pool_) {
    if (p.get() != t) continue;
    // A texture that is already free is left alone, so a second release does not restart its idle
    // count.
    if (!p->inUse_) {
      Log::warning("a temporary render texture was released twice");
      return;
    }
    p->inUse_ = false;
    // Idle time counts from the release, not from when the texture was handed out; endOfFrame
    // compares against this.
    p->lastUsedFrame_ = engine_.time().frameCount;
    return;
  }
  Log::warning("releaseTemporary: that render texture did not come from the temporary pool");
}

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

// Stopping only clears live_; the list entry stays until the next compact. If the camera restarts
// before then, listed_ is still set and no second entry is added. Without a render system listed_
// stays false, so a later start tries again.
void Camera::enabledStateChanged(bool running) {
  live_ = running;
  if (!running || listed_) return;
  if (RenderSystem* r = renderSystem()) {
    listed_ = true;
    r->cameras_.emplace_back(this);
  }
}

// Ordered by instance id, so the result does not depend on the order in which cameras were
// enabled. Stopped cameras still waiting for compact are left out.
std::vector<Camera*> RenderSystem::cameras() const {
  std::vector<Camera*> out;
  for (const auto& r : cameras_)
    if (Camera* c = r.get(); c && c->live_) out.push_back(c);
  std::sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->instanceId() < b->instanceId(); });
  return out;
}

// If several running cameras carry the tag, the one with the lowest instance id wins.
Camera* Camera::main() {
  RenderSystem* r = renderSystem();
  if (!r) return nullptr;
  for (Camera* c : r->cameras())
    if (c->compareTag("MainCamera")) return c;
  return nullptr;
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
// Falls back to 1 when there is no frame height, which keeps callers from dividing by zero.
float Camera::aspect() const {
  int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

namespace {
// Half the height of the view at distance 1: a 90 degree field of view gives 1. The clamp keeps
// the tangent positive and finite, since it has no finite value at a half angle of 90 degrees.
float halfHeightAt1(const Camera& c) {
  float fov = std::clamp(c.fieldOfView, 0.01f, 179.0f);
  return std::tan(fov * 0.5f * degToRad);
}
}  // namespace

Vec3 Camera::worldToViewportPoint(const Vec3& p) const {
  const Transform& t = transform();
  // Undoes the camera's rotation and position but not its scale, so a scaled camera object does
  // not change the projection.
  Vec3 local = glm::inverse(t.rotation()) * (p - t.position());
  float a = aspect();
  if (orthographic) {
    // orthographicSize is half the view height. With size 5 and aspect 2, a local point at x 10, y
    // 5 lands on 1, 1. The lower bound avoids a division by zero.
    float h = std::max(orthographicSize, 1e-6f);
    return {0.5f + local.x / (2 * h * a), 0.5f + local.y / (2 * h), local.z};
  }
  // Keeps the divisor away from zero while preserving its sign. The returned z is the real depth,
  // so a negative one still shows that the point lies behind the camera.
  float z = std::abs(local.z) < 1e-6f ? (local.z < 0 ? -1e-6f : 1e-6f) : local.z;
  float h = halfHeightAt1(*this);
  // With a 90 degree view and aspect 1, a local point at x 2, z 4 gives 0.5 + 0.5 * 2 / 4 = 0.75.
  return {0.5f + 0.5f * local.x / (z * h * a), 0.5f + 0.5f * local.y / (z * h), local.z};
}

Vec3 Camera::worldToScreenPoint(const Vec3& p) const {
  Vec3 v = worldToViewportPoint(p);
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

// The reverse of worldToViewportPoint, with the ray starting on the near plane.
CameraRay Camera::viewportPointToRay(const Vec2& v) const {
  const Transform& t = transform();
  float a = aspect();
  CameraRay ray;
  if (orthographic) {
    float h = orthographicSize;
    // Orthographic rays are parallel: the viewport position moves the origin and leaves the
    // direction alone.
    ray.origin = t.position() + t.rotation() * Vec3((v.x - 0.5f) * 2 * h * a, (v.y - 0.5f) * 2 * h, nearClipPlane);
    ray.direction = t.forward();
    return ray;
  }
  float h = halfHeightAt1(*this);
  Vec3 local((v.x - 0.5f) * 2 * h * a, (v.y - 0.5f) * 2 * h, 1);
  // local has z = 1, so multiplying by nearClipPlane puts the origin exactly on the near plane. It
  // must be scaled before normalising, because off-centre vectors are longer than 1. Viewport x
  // 0.75 with a 90 degree view and aspect 1 gives local x 0.5, the same slope as 2 over 4.
  ray.origin = t.position() + t.rotation() * (local * nearClipPlane);
  ray.direction = glm::normalize(t.rotation() * local);
  return ray;
}

CameraRay Camera::screenPointToRay(const Vec2& pixel) const {
  // The frame size reads as 0 without an engine; at least 1 keeps the division valid.
  float w = static_cast<float>(std::max(1, pixelWidth()));
  float h = static_cast<float>(std::max(1, pixelHeight()));
  return viewportPointToRay({pixel.x / w, pixel.y / h});
}

bool Camera::hasImagePasses() const {
  for (const auto& comp : gameObject().components())
    if (imagePass(*comp)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Renderers

FL_REGISTER(Renderer) {
  // Reads through sharedMaterials, since materials() would clone the slots merely by being asked.
  r.property("materials", &Renderer::sharedMaterials, &Renderer::setMaterials);
  r.field("shape", &Renderer::shape);
  r.field("color", &Renderer::color);
  r.field("castShadows", &Renderer::castShadows);
  r.field("receiveShadows", &Renderer::receiveShadows);
}
FL_REGISTER(MeshRenderer) {}
FL_REGISTER(SkinnedMeshRenderer) {}
FL_REGISTER(ParticleSystemRenderer) {}

// Gives this renderer a private copy on first access. The clone replaces the slot and is stamped
// with the instance id, so later calls return the same copy and sharedMaterial sees it too. Empty
// slots stay empty.
Material Renderer::own(size_t i) {
  Material& m = materials_[i];
  if (m && m.d_->owner != instanceId()) {
    m = m.clone();
    m.d_->owner = instanceId();
  }
  return m;
}

// Use this before changing a material for one object only. Changes made through sharedMaterial
// reach every renderer that shares the data.
Material Renderer::material() { return materials_.empty() ? Material() : own(0); }
Material Renderer::sharedMaterial() const { return materials_.empty() ? Material() : materials_[0]; }

void Renderer::setMaterial(const Material& m) {
  if (materials_.empty())
    materials_.push_back(m);
  else
    materials_[0] = m;
}

std::vector<Material> Renderer::materials() {
  // Every slot is claimed first, so the returned list holds the private copies.
  for (size_t i = 0; i < materials_.size(); ++i) own(i);
  return materials_;
}

void Renderer::setMaterials(std::vector<Material> list) { materials_ = std::move(list); }

Color Renderer::displayColor() const {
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
  if (!running || listed_) return;
  if (RenderSystem* r = renderSystem()) {
    listed_ = true;
    r->trails_.emplace_back(this);
  }
}

// Points are added in time order, so the expired ones are at the front. With time 2 and now 10,
// points from before 8 are dropped. A time that is zero, negative or NaN empties the trail.
void TrailRenderer::update(double now) {
  if (!(time > 0)) {
    points_.clear();
    return;
  }
  while (!points_.empty() && points_.front().time < now - time) points_.pop_front();
  // Checked after the expiry, so a trail that stops emitting still fades out.
  if (!emitting) return;
  Vec3 p = transform().position();
  float minDist = std::max(0.0f, minVertexDistance);
  // A minimum distance of 0 adds a point on every update, even when the object stands still.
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

// ---------------------------------------------------------------------------------------------
// Particle emitters

FL_REGISTER(ParticleSystem) {
  r.field("playOnAwake", &ParticleSystem::playOnAwake);
  r.field("looping", &ParticleSystem::looping);
  r.field("duration", &ParticleSystem::duration);
  r.field("emissionRate", &ParticleSystem::emissionRate);
  r.field("startLifetime", &ParticleSystem::startLifetime);
  r.field("maxParticles", &ParticleSystem::maxParticles);
  r.method("Play", &ParticleSystem::play);
  // stop is overloaded, so the cast picks the one without arguments.
  r.method("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::stop));
  r.method("Pause", &ParticleSystem::pause);
  r.method("Clear", &ParticleSystem::clear);
  r.method("Emit", &ParticleSystem::emit);
}

void ParticleSystem::enabledStateChanged(bool running) {
  live_ = running;
  if (running) {
    if (!listed_)
      if (RenderSystem* r = renderSystem()) {
        listed_ = true;
        r->particles_.emplace_back(this);
      }
    // Runs on every start, not just the first; the stop(true) below has cleared the old state, so
    // the emitter begins from zero.
    if (playOnAwake) play();
  } else {
    // An emitter on a hidden object shows nothing; it starts over when shown again.
    stop(true);
  }
}

// After a pause this only resumes, keeping the elapsed time and the fractional carry. On an
// emitter that is already playing it does nothing; otherwise both restart at zero.
void ParticleSystem::play() {
  if (paused_) {
    paused_ = false;
    return;
  }
  if (playing_) return;
  playing_ = true;
  elapsed_ = 0;
  rateCarry_ = 0;
}

// Without clearParticles the living particles run out their lifetime, because simulate keeps
// ageing them when playing_ is false.
void ParticleSystem::stop(bool clearParticles) {
  playing_ = false;
  paused_ = false;
  if (clearParticles) clear();
}

void ParticleSystem::pause() {
  if (playing_) paused_ = true;
}

void ParticleSystem::clear() {
  batches_.clear();
  alive_ = 0;
}

// A one-shot emitter stops emitting at duration, though playing_ stays set until its last particle
// is gone.
bool ParticleSystem::isEmitting() const { return playing_ && !paused_ && (looping || elapsed_ < duration); }

// Particles are counted, not tracked one by one: each call adds one batch with a shared time of
// death. What does not fit under maxParticles is dropped, not postponed: with a limit of 100, 95
// alive and 10 asked for, 5 are added.
void ParticleSystem::spawn(int64_t count) {
  int room = std::max(0, maxParticles - alive_);
  int n = static_cast<int>(std::min<int64_t>(count, room));
  if (n <= 0) return;
  totalEmitted_ += n;
  alive_ += n;
  batches_.push_back({clock_ + std::max(0.0f, startLifetime), n});
}

// Works whether or not the emitter is playing. emitCount_ adds up what was asked for, while
// totalEmitted_ counts what spawn really added.
void ParticleSystem::emit(int count) {
  if (count <= 0) return;
  emitCount_ += count;
  ++emitCalls_;
  lastEmit_ = count;
  lastEmitPosition_ = gameObjectPtr() ? transform().position() : Vec3(0);
  spawn(count);
}

void ParticleSystem::simulate(float dt) {
  if (paused_ || !(dt > 0)) return;
  // Advances even when the emitter is stopped, so leftover particles still die. Pausing freezes
  // it, and with it their age.
  clock_ += dt;
  // Expired batches go before anything is emitted, so the room they free can be used in this same
  // step.
  while (!batches_.empty() && batches_.front().death <= clock_) {
    alive_ -= batches_.front().count;
    batches_.pop_front();
  }
  if (!playing_) return;
  double before = elapsed_;
  elapsed_ += dt;
  // A one-shot emitter counts only the part of the step inside its duration: at 4.9 of 5 seconds,
  // a step of 0.2 emits for 0.1. Steps that begin later emit nothing.
  double emitting = looping ? dt : std::max(0.0, std::min<double>(elapsed_, duration) - before);
  if (emitting > 0 && emissionRate > 0) {
    // Carries the fraction over, so low rates are not rounded away. A rate of 10 with steps of
    // 0.016 adds 0.16 each time; the seventh reaches 1.12, spawns one and keeps 0.12.
    rateCarry_ += emissionRate * emitting;
    auto n = static_cast<int64_t>(std::floor(rateCarry_));
    rateCarry_ -= static_cast<double>(n);
    spawn(n);
  }
  // Waits for the last particle, so playing_ also covers the time in which the effect dies away.
  if (!looping && elapsed_ >= duration && alive_ == 0) playing_ = false;
}

// ---------------------------------------------------------------------------------------------
// Render settings and quality

void RenderSettings::reflect(Fields<RenderSettings>& r) {
  r.field("skybox", &RenderSettings::skybox);
  r.field("fog", &RenderSettings::fog);
  r.field("fogColor", &RenderSettings::fogColor);
  r.field("fogDensity", &RenderSettings::fogDensity);
  r.field("fogStartDistance", &RenderSettings::fogStartDistance);
  r.field("fogEndDistance", &RenderSettings::fogEndDistance);
  r.field("ambientLight", &RenderSettings::ambientLight);
}

RenderSettings& RenderSettings::current() { return requireRenderSystem().settings(); }

QualitySettings::QualitySettings() {
  // Level 0 is the full picture; the device rules lower single settings from there.
  levels_ = {{"Full", 0, 4, true}, {"Reduced", 1, 2, true}, {"Low", 2, 0, false}};
  setLevel(0);
}

QualitySettings& QualitySettings::current() { return requireRenderSystem().quality(); }

// Levels outside the list are clamped to the nearest one. Applying a level overwrites limits that
// were set one by one, so such changes have to come after it.
void QualitySettings::setLevel(int level) {
  if (levels_.empty()) return;
  level_ = std::clamp(level, 0, static_cast<int>(levels_.size()) - 1);
  const QualityLevel& q = levels_[static_cast<size_t>(level_)];
  setMasterTextureLimit(q.masterTextureLimit);
  setPixelLightCount(q.pixelLightCount);
  shadows_ = q.shadows;
}

// An empty list is ignored, so there is always a level to apply. The current index is kept if the
// new list reaches that far, otherwise the last level is used, and its values are applied again.
void QualitySettings::setLevels(std::vector<QualityLevel> levels) {
  if (levels.empty()) return;
  levels_ = std::move(levels);
  setLevel(std::min(level_, static_cast<int>(levels_.size()) - 1));
}

// A limit beyond 8 would shrink every texture below a pixel.
void QualitySettings::setMasterTextureLimit(int limit) { textureLimit_ = std::clamp(limit, 0, 8); }
void QualitySettings::setPixelLightCount(int n) { pixelLights_ = std::max(0, n); }

// ---------------------------------------------------------------------------------------------
// The system

namespace {
Engine::SystemRegistration<RenderSystem> renderRegistration(900);
}

RenderSystem::RenderSystem(Engine& e) : engine_(e) {}

// At least 1x1, so cameras never get an empty image or divide by a zero frame size.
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
    // Since x is below the width, the index never passes 7. At width 640 each bar is 80 pixels
    // wide: x 79 gives 0 and x 80 gives 1.
    const Color& b = bars[static_cast<size_t>(x) * 8 / static_cast<size_t>(out.width())];
    for (int y = 0; y < out.height(); ++y) out.setPixel(x, y, b);
  }
}

void RenderSystem::renderCamera(Camera& c) {
  // A pass can destroy this camera, and its images with it; the reference is how the loop below
  // notices.
  Ref<Camera> cam(&c);
  if (capture) {
    c.image_.resize(frameWidth_, frameHeight_);
    capture(c, c.image_);
  } else {
    makeHeadlessImage(c, c.image_);
  }
  // Collected before any pass runs, because a script may add or remove components and upset a loop
  // over the component list.
  std::vector<Ref<Script>> passes;
  for (const auto& comp : c.gameObject().components())
    if (Script* s = imagePass(*comp)) passes.emplace_back(s);  // scripts without one are not visited
  // The two buffers take turns: src points at the latest picture and dst at the one the next pass
  // writes.
  RenderImage* src = &c.image_;
  RenderImage* dst = &c.scratch_;
  for (auto& r : passes) {
    Script* s = r.get();
    // Checked again because an earlier pass may have destroyed or disabled this script.
    if (!s || !s->isActiveAndEnabled()) continue;
    *dst = *src;
    // dst already holds a copy of src, so a pass may change just some pixels, or none, and the
    // picture still carries on.
    s->onRenderImage(*src, *dst);
    if (!cam) return;  // the pass destroyed its own camera
    std::swap(src, dst);
  }
  // After an odd number of passes the result sits in scratch_. Swapping the images puts it in
  // image_, where present expects it.
  if (src != &c.image_) std::swap(c.image_, c.scratch_);
  ++c.renders_;
  if (present) present(c, c.image_);
}

void RenderSystem::renderStage() {
  const TimeState& t = engine_.time();
  // Counting first and going by index means that entries appended during the loop wait for the
  // next frame, and that a growing list does not invalidate the loop.
  size_t n = particles_.size();
  for (size_t i = 0; i < n; ++i)
    if (ParticleSystem* p = particles_[i].get(); p && p->live_) p->simulate(t.deltaTime);
  n = trails_.size();
  for (size_t i = 0; i < n; ++i)
    if (TrailRenderer* tr = trails_[i].get(); tr && tr->live_) tr->update(t.time);
  // Held as references because an image pass or callback may destroy a camera that is still
  // waiting its turn.
  std::vector<Ref<Camera>> order;
  for (Camera* c : cameras()) order.emplace_back(c);
  // Lower depth renders first. The sort is stable, so cameras of equal depth keep the instance id
  // order from cameras().
  std::stable_sort(order.begin(), order.end(),
                   [](const Ref<Camera>& a, const Ref<Camera>& b) { return a->depth < b->depth; });
  for (auto& r : order)
    if (Camera* c = r.get(); c && c->live_) renderCamera(*c);
  compact(particles_);
  compact(trails_);
  compact(cameras_);
}

void RenderSystem::endOfFrame() {
  // Scratch images nobody asked for in a while go back to the heap.
  uint64_t frame = engine_.time().frameCount;
  // Textures in use are never dropped, however old. One released in frame 100 goes in frame 221 at
  // the earliest, so pointers must not be kept after a release.
  std::erase_if(pool_, [frame](const std::unique_ptr<RenderTexture>& t) {
    return !t->inUse_ && frame > t->lastUsedFrame_ + 120;
  });
}

void RenderSystem::sceneStarting(int sceneHandle) {
  SceneManager& sm = engine_.scenes();
  for (int i = 0; i < sm.sceneCount(); ++i) {
    const Scene& s = sm.sceneAt(i);
    // A scene without a "render" object leaves the current settings as they are.
    if (s.handle != sceneHandle || !s.settings.is_object() || !s.settings.contains("render")) continue;
    LoadContext ctx;
    ctx.file = s.file;
    try {
      LoadContext::Scope scope(ctx, "render");
      // Loaded into a fresh object and moved over only on success, so an error leaves the old
      // settings whole instead of half replaced.
      RenderSettings loaded;
      Codec<RenderSettings>::load(loaded, s.settings["render"], ctx);
      settings_ = std::move(loaded);
    } catch (const LoadError& e) {
      Log::error(e.what());
    }
  }
}

// Each name is loaded once and the outcome is cached, failures included: a missing file is not
// read again, and later calls return the same error. error is written only when there is no
// material.
Material RenderSystem::material(std::string_view name, std::string* error) {
  std::string key(name);
  auto it = materials_.find(key);
  if (it == materials_.end()) {
    MaterialEntry entry;
    std::string file = engine_.options().contentDir + "/materials/" + key + ".json";
    std::string text;
    // The name check comes before the read, so a name that is not a plain file name never reaches
    // the file system.
    if (!isPlainFileName(name)) {
      entry.error = "material name \"" + key + "\" is not a plain file name";
    } else if (!readContentFile(file, text)) {
      entry.error = file + ": cannot be read (no material \"" + key + "\")";
    } else {
      try {
        Json doc = parseDocument(file, text);
        LoadContext ctx;
        ctx.file = file;
        entry.material = Codec<Material>::parse(doc, ctx, key);
      } catch (const LoadError& e) {
        entry.error = e.what();
      }
    }
    it = materials_.emplace(key, std::move(entry)).first;
  }
  if (!it->second.material && error) *error = it->second.error;
  return it->second.material;
}

// Replaces the cached entry for this name, including an earlier failure. Handles given out before
// keep the old data. Setting the asset name makes save refer to the material by name, and it must
// happen before name is moved from.
void RenderSystem::addMaterial(std::string name, Material m) {
  if (m) m.d_->asset = name;
  materials_[std::move(name)] = MaterialEntry{std::move(m), {}};
}

}  // namespace fl
