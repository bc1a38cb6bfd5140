// Materials: shared handles, their files and the engine's material library.
#include "platform/render.h"

#include <map>
#include <optional>

#include "platform/log.h"
#include "platform/render_internal.h"
#include "platform/scene.h"

namespace fl {

using render_detail::emptyString;
using render_detail::renderSystem;

// ---------------------------------------------------------------------------------------------
// Materials

Material::Material(const Shader& shader, std::string name) : d_(std::make_shared<Data>()) {
  d_->shader = shader;
  // An empty name falls back to the shader's name.
  d_->name = name.empty() ? shader.name() : std::move(name);
}

// Copies the data itself, whereas copying a Material handle shares it. An empty handle clones to
// an empty handle.
Material Material::clone() const {
  Material m;
  if (!d_) return m;
  m.d_ = std::make_shared<Data>(*d_);
  // Without an asset name, save writes the clone's properties in full instead of a reference to
  // the library file, which would lose its changes.
  m.d_->asset.clear();
  // The copy belongs to no renderer until Renderer::own stamps it with an id.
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

// Name and kind must both match, so one name can hold a separate value for each kind.
Material::Prop* Material::find(std::string_view property, ShaderProperty::Kind kind) const {
  if (!d_) return nullptr;
  for (auto& p : d_->props)
    if (p.kind == kind && p.name == property) return &p;
  return nullptr;
}

// Needs a non-empty handle; the setters check d_ before calling. Use the returned reference at
// once, since adding another property can move the stored ones.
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

// Looks first at the value set on this material, then at the shader's default, and falls back to
// transparent black. A shader property of another kind counts as absent.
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

// Same order of lookup as getColor, ending at 0.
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

// Ignores the kind, so a true result does not promise that getColor or getFloat will find a value
// under that name.
bool Material::hasProperty(std::string_view property) const {
  if (!d_) return false;
  if (d_->shader.property(property)) return true;
  for (const auto& p : d_->props)
    if (p.name == property) return true;
  return false;
}

namespace {

// One value of a material's "properties": an array is a colour, a number a float, a string a
// texture name.
struct MaterialValue {
  // Tells which one of the three values below was loaded; the other two keep their defaults.
  ShaderProperty::Kind kind = ShaderProperty::Kind::Float;
  Color color;
  float value = 0;
  std::string texture;
};

}  // namespace

template <>
struct Codec<MaterialValue> {
  static constexpr bool holdsReference = false;
  static void load(MaterialValue& v, const Json& j, LoadContext& ctx) {
    if (j.is_array()) {
      v.kind = ShaderProperty::Kind::Color;
      Codec<Color>::load(v.color, j, ctx);
    } else if (j.is_number()) {
      v.kind = ShaderProperty::Kind::Float;
      Codec<float>::load(v.value, j, ctx);
    } else if (j.is_string()) {
      v.kind = ShaderProperty::Kind::Texture;
      v.texture = j.get<std::string>();
    } else {
      // Booleans, nulls and objects end here, as they fit none of the three kinds.
      ctx.failFound("a colour [r,g,b(,a)], a number or a texture name", j);
    }
  }
  static Json save(const MaterialValue& v, const SaveContext& s) {
    switch (v.kind) {
      case ShaderProperty::Kind::Color: return Codec<Color>::save(v.color, s);
      case ShaderProperty::Kind::Float: return v.value;
      case ShaderProperty::Kind::Texture: return v.texture;
    }
    return nullptr;
  }
};

namespace {

struct MaterialRecord {
  std::optional<std::string> name;  // none: the file's name
  Shader shader;
  std::map<std::string, MaterialValue> properties;
  static void reflect(Fields<MaterialRecord>& r) {
    r.dataRecord("a material object");
    r.field("name", &MaterialRecord::name);
    // A null in the file loads as an empty shader without an error, so the validity test is what
    // rejects it.
    r.field("shader", &MaterialRecord::shader, [](const Shader& s) { return s.valid(); }, "a shader name").required();
    r.field("properties", &MaterialRecord::properties);
  }
};

}  // namespace

Material Codec<Material>::parse(const Json& j, LoadContext& ctx, const std::string& assetName) {
  MaterialRecord rec;
  Codec<MaterialRecord>::load(rec, j, ctx);
  // The name is the one in the file, else the asset name; for a material written inline both may
  // be missing, and the constructor then uses the shader's name.
  Material m(rec.shader, rec.name.value_or(assetName));
  m.d_->asset = assetName;
  // Keys of a JSON object are unique, so every property gets its own slot without a search.
  m.d_->props.reserve(rec.properties.size());
  for (auto& [key, v] : rec.properties)
    m.d_->props.push_back({key, v.kind, v.color, v.value, std::move(v.texture)});
  return m;
}

// Lets LoadError pass to the caller; RenderSystem::material catches it and keeps its text.
Material Material::fromText(std::string assetName, const std::string& file, std::string_view text) {
  Json doc = parseDocument(file, text);
  LoadContext ctx;
  ctx.file = file;
  return Codec<Material>::parse(doc, ctx, assetName);
}

// Accepts three forms: null for no material, a string for a library material shared by name, and
// an object for a material that belongs to this place alone.
void Codec<Material>::load(Material& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = Material();
    return;
  }
  if (j.is_string()) {
    RenderSystem* r = renderSystem();
    if (!r) ctx.fail("a running engine to load materials");
    std::string err;
    v = r->material(j.get<std::string>(), &err);
    // The library reports failure as an empty handle plus a text, which is turned into a load
    // error here so that it carries the file and path of the reference.
    if (!v) ctx.fail("a usable material in content/materials (" + err + ")");
    return;
  }
  if (!j.is_object()) ctx.failFound("a material name or a material object", j);
  // The empty asset name marks the material as inline, so save writes it out as an object again.
  v = parse(j, ctx, "");
}

Json Codec<Material>::save(const Material& v, const SaveContext&) {
  if (!v) return nullptr;
  // A library material is saved by name only, so property changes made to it at run time are not
  // written.
  if (!v.assetName().empty()) return v.assetName();
  Json o = Json::object();
  o["name"] = v.name();
  o["shader"] = v.shader().name();
  Json props = Json::object();
  // Only values set on the material are written; shader defaults stay with the shader.
  for (const auto& p : v.d_->props) {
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

// Reads a file at most once per name. A failed load is cached too, as an empty material with its
// error text, so later calls repeat the error without touching the disk.
Material RenderSystem::material(std::string_view name, std::string* error) {
  std::string key(name);
  auto it = materials_.find(key);
  if (it == materials_.end()) {
    MaterialEntry entry;
    std::string file = engine_.options().contentDir + "/materials/" + key + ".json";
    std::string text;
    // The name is checked before any read, because it becomes part of a path.
    if (!isPlainFileName(name)) {
      entry.error = "material name \"" + key + "\" is not a plain file name";
    } else if (!readContentFile(file, text)) {
      entry.error = file + ": cannot be read (no material \"" + key + "\")";
    } else {
      try {
        entry.material = Material::fromText(key, file, text);
      } catch (const LoadError& e) {
        entry.error = e.what();
      }
    }
    it = materials_.emplace(key, std::move(entry)).first;
  }
  // The caller's error string is written only on failure and is otherwise left as it was.
  if (!it->second.material && error) *error = it->second.error;
  return it->second.material;
}

void RenderSystem::addMaterial(std::string name, Material m) {
  // Done before name is moved from below. The asset name goes into the shared data, so other
  // handles to this material see it as well.
  if (m) m.d_->asset = name;
  // Replaces an entry of the same name along with any cached error; handles given out earlier keep
  // the old material.
  materials_[std::move(name)] = MaterialEntry{std::move(m), {}};
}

}  // namespace fl
