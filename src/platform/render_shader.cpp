// The shader registry and the built-in shaders.
#include "platform/render.h"

#include "platform/render_internal.h"

namespace fl {

using render_detail::emptyString;

// ---------------------------------------------------------------------------------------------
// Shaders

namespace {
struct ShaderRegistry {
  // Held by pointer because Shader handles point straight at a ShaderInfo, which must not move
  // when the list grows.
  std::vector<std::unique_ptr<ShaderInfo>> shaders;

  ShaderInfo* find(std::string_view name) {
    for (auto& s : shaders)
      if (s->name == name) return s.get();
    return nullptr;
  }

  // Fills in the built-in shaders. Each entry lists its name, its properties with their defaults
  // and its image pass; an empty pass makes Graphics::blit fall back to a plain copy.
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
    add({"Default/Lit",
         {colour("_Color", Color::white), texture("_Texture"), value("_Shine", 0.5f), colour("_Glow", Color::black)},
         {}});
    add({"Default/Unlit", {colour("_Color", Color::white), texture("_Texture")}, {}});
    add({"Default/Transparent", {colour("_Color", Color::white), texture("_Texture")}, {}});
    add({"Default/Particle", {colour("_TintColor", Color{0.5f, 0.5f, 0.5f, 0.5f}), texture("_Texture")}, {}});
    add({"Default/Sky",
         {colour("_SkyColor", Color::grey), value("_Brightness", 1), value("_Turn", 0), texture("_Texture")},
         {}});
    // The one built-in with an image pass; it ignores the material it is given.
    add({"Snapshot/Greyscale", {texture("_Texture")}, [](const RenderImage& src, RenderImage& dst, const Material&) {
           greyscale(src, dst);
         }});
  }
};

ShaderRegistry& shaderRegistry() {
  // Built on first use, so shaders can be added during static initialisation elsewhere without
  // depending on the order of files.
  static ShaderRegistry r;
  return r;
}
}  // namespace

// An unknown name gives an empty handle, not an error.
Shader Shader::find(std::string_view name) { return Shader(shaderRegistry().find(name)); }

// Adding a name that exists overwrites that entry in place, so handles already given out switch to
// the new definition.
Shader Shader::add(ShaderInfo info) {
  auto& r = shaderRegistry();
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

// The result points into the registry entry, so do not keep it across an add that replaces the
// same shader.
const ShaderProperty* Shader::property(std::string_view n) const {
  if (!info_) return nullptr;
  for (const auto& p : info_->properties)
    if (p.name == n) return &p;
  return nullptr;
}

void Codec<Shader>::load(Shader& v, const Json& j, LoadContext& ctx) {
  // Null is accepted as no shader; places that need one must check for it themselves, as the
  // material record does.
  if (j.is_null()) {
    v = Shader();
    return;
  }
  if (!j.is_string()) ctx.failFound("a shader name", j);
  v = Shader::find(j.get<std::string>());
  if (!v) {
    std::string known;
    // Builds a quoted list for the message: names A and B come out as "A", "B", with the comma
    // added only from the second on.
    for (const auto& n : Shader::names()) known += (known.empty() ? "\"" : ", \"") + n + "\"";
    ctx.fail("a known shader (" + known + "; no shader \"" + j.get<std::string>() + "\")");
  }
}

}  // namespace fl
