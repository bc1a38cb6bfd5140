#pragma once
// Rendering data: cameras, renderers and their materials, lights, trails, particle emitters, the
// sky and fog, quality settings, and full-screen image passes on real pixels.
//
// Nothing here draws a scene. The window front-end draws boxes, spheres and capsules from the
// renderers' shape kinds and colours; a headless run keeps all of it as data that scripts and tests
// read. Full-screen image passes are the exception: they run here, on the CPU, in both drivers, on
// a real RGBA image. Each frame's render stage gives every enabled camera (lowest depth first) a
// source image — the drawn scene in the window driver, a flat image of the camera's background
// colour (or a test pattern) in a headless run — and passes it through `onRenderImage(src, dst)` of
// every running script on the camera's object, in component order; each script's dst is the next
// one's src. dst arrives holding a copy of src, so a script that leaves it alone passes the picture
// through unchanged.
//
// Materials are shared handles, as renderers, sky and scripts use them: copying a Material gives a
// second handle to the same material, and a change through either shows in both (a script that
// collects a weapon's materials and tints them tints what the renderers show). `clone()` makes an
// independent copy. `Renderer::material()` / `materials()` hand out the renderer's own copies (made
// on first use, so a tint on one muzzle flash does not tint every object that shares its
// material); `sharedMaterial()` / `sharedMaterials()` hand out the shared ones untouched.
//
// Scene fields: a material is a name (content/materials/NAME.json, loaded once per engine and
// shared) or an inline {"name": "...", "shader": "Default/Lit", "properties": {"_Color": [1,0,0,1],
// "_Shine": 0.5, "_Texture": "bricks"}} (an array is a colour, a number a float, a string a
// texture name); a shader is a registered shader's name. A scene document may carry a "render"
// section with the fields of RenderSettings, applied when the scene has loaded.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/reflect.h"

namespace fl {

// ---------------------------------------------------------------------------------------------
// Images

// An 8-bit RGBA image, rows from the top, 4 bytes per pixel.
class RenderImage {
 public:
  RenderImage() = default;
  RenderImage(int width, int height, const Color& fill = Color::clear);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  // Resizes; the content is undefined afterwards unless it kept its size.
  void resize(int width, int height);
  void fill(const Color& c);
  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  uint8_t* pixel(int x, int y) { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
  const uint8_t* pixel(int x, int y) const { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
  // Colour access with 0..1 channels; reads outside the image give clear, writes are ignored.
  Color getPixel(int x, int y) const;
  void setPixel(int x, int y, const Color& c);

  static uint8_t toByte(float channel);  // clamped to 0..1, rounded
  static float toFloat(uint8_t b) { return b / 255.0f; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

class Material;
template <>
struct Codec<Material>;
using ImagePass = std::function<void(const RenderImage& src, RenderImage& dst, const Material& material)>;

// ---------------------------------------------------------------------------------------------
// Shaders

struct ShaderProperty {
  enum class Kind : uint8_t { Color, Float, Texture };
  std::string name;
  Kind kind = Kind::Color;
  Color color{0, 0, 0, 0};
  float value = 0;
  std::string texture;
};

struct ShaderInfo {
  std::string name;
  std::vector<ShaderProperty> properties;  // declared properties with their defaults
  ImagePass pass;                          // a full-screen pass; empty: a blit copies
};

// A handle to a registered shader. The registry is filled at start-up (the built-in shaders below,
// plus whatever a driver adds) and read from then on.
// Built in, with the properties they declare: "Default/Lit" (_Color, _Texture, _Shine, _Glow),
// "Default/Unlit" and "Default/Transparent" (_Color, _Texture), "Default/Particle" (_TintColor,
// _Texture), "Default/Sky" (_SkyColor, _Brightness, _Turn, _Texture), and "Snapshot/Greyscale"
// (_Texture; a pass that turns the picture grey by luminance 0.299 R + 0.587 G + 0.114 B, alpha
// kept).
class Shader {
 public:
  Shader() = default;
  // Empty when no shader of that name is registered.
  static Shader find(std::string_view name);
  // Registers (or replaces) a shader; returns its handle.
  static Shader add(ShaderInfo info);
  static std::vector<std::string> names();

  bool valid() const { return info_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string& name() const;
  const ShaderInfo* info() const { return info_; }
  const ShaderProperty* property(std::string_view name) const;
  friend bool operator==(const Shader& a, const Shader& b) { return a.info_ == b.info_; }

 private:
  explicit Shader(const ShaderInfo* i) : info_(i) {}
  const ShaderInfo* info_ = nullptr;
};

// The greyscale conversion of the built-in pass, for drivers and tests.
void greyscale(const RenderImage& src, RenderImage& dst);

// ---------------------------------------------------------------------------------------------
// Materials

class Material {
 public:
  Material() = default;  // empty: reads give defaults, writes do nothing
  explicit Material(const Shader& shader, std::string name = {});

  bool valid() const { return d_ != nullptr; }
  explicit operator bool() const { return valid(); }
  // An independent copy ("NAME (Instance)").
  Material clone() const;
  // Reads a material file (content/materials/NAME.json) through its registered record; throws
  // LoadError with the file, the JSON path and what was expected.
  static Material fromText(std::string assetName, const std::string& file, std::string_view text);

  const std::string& name() const;
  void setName(std::string n);
  Shader shader() const;
  void setShader(const Shader& s);

  // Named properties. A read of a property never set gives the shader's default for it, else zero.
  void setColor(std::string_view property, const Color& c);
  Color getColor(std::string_view property) const;
  void setFloat(std::string_view property, float v);
  float getFloat(std::string_view property) const;
  void setTexture(std::string_view property, std::string textureName);
  std::string getTexture(std::string_view property) const;
  // Declared by the shader or set on this material.
  bool hasProperty(std::string_view property) const;
  // "_Color", the main colour.
  Color color() const { return getColor("_Color"); }
  void setColor(const Color& c) { setColor("_Color", c); }

  // The content file the material came from ("" for materials made in code or copies).
  const std::string& assetName() const;
  // Same material (not merely equal values).
  friend bool operator==(const Material& a, const Material& b) { return a.d_ == b.d_; }

 private:
  friend class Renderer;
  friend class RenderSystem;
  friend struct Codec<Material>;
  struct Prop {
    std::string name;
    ShaderProperty::Kind kind;
    Color color;
    float value = 0;
    std::string texture;
  };
  struct Data {
    std::string name;
    std::string asset;
    Shader shader;
    std::vector<Prop> props;
    uint64_t owner = 0;  // instance id of the renderer whose own copy this is
  };
  Prop* find(std::string_view property, ShaderProperty::Kind kind) const;
  Prop& slot(std::string_view property, ShaderProperty::Kind kind);
  std::shared_ptr<Data> d_;
};

template <>
struct Codec<Shader> {
  static constexpr bool holdsReference = false;
  static void load(Shader& v, const Json& j, LoadContext& ctx);
  static Json save(const Shader& v, const SaveContext&) {
    if (!v) return nullptr;
    return v.name();
  }
};

template <>
struct Codec<Material> {
  static constexpr bool holdsReference = false;
  static void load(Material& v, const Json& j, LoadContext& ctx);
  static Json save(const Material& v, const SaveContext& s);
  // A material document (a content file or an inline value) on its own.
  static Material parse(const Json& j, LoadContext& ctx, const std::string& assetName);
};

// Full-screen passes: copy (scaled to dst's size when dst already has one, else at src's size),
// or run a material's shader pass. src and dst may be the same image.
struct Graphics {
  static void blit(const RenderImage& src, RenderImage& dst);
  static void blit(const RenderImage& src, RenderImage& dst, const Material& material);
};

// A pooled scratch image for multi-step passes: get one, use it within the pass, release it.
class RenderTexture : public RenderImage {
 public:
  using RenderImage::RenderImage;
  static RenderTexture* getTemporary(int width, int height);
  // Releasing twice, or releasing an image the pool did not give out, is reported and ignored.
  static void releaseTemporary(RenderTexture* t);
  bool isTemporary() const { return pooled_; }

 private:
  friend class RenderSystem;
  bool pooled_ = false;
  bool inUse_ = false;
  uint64_t lastUsedFrame_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Cameras

struct CameraRay {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
};

class Camera : public Behaviour {
  FL_OBJECT(Camera, Behaviour)
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;  // cameras render lowest depth first
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  bool orthographic = false;
  float orthographicSize = 5;
  uint32_t cullingMask = 0xffffffffu;

  // The first enabled camera (on an active object) tagged "MainCamera", in creation order.
  static Camera* main();
  // Every enabled camera on an active object, in creation order.
  static std::vector<Camera*> allCameras();

  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;
  // x, y from 0 to 1 across the view (0, 0 at the bottom left), z the distance along the view.
  Vec3 worldToViewportPoint(const Vec3& p) const;
  Vec3 worldToScreenPoint(const Vec3& p) const;
  // The ray from the near plane through a viewport point.
  CameraRay viewportPointToRay(const Vec2& viewport) const;
  CameraRay screenPointToRay(const Vec2& pixel) const;

  // The picture of the last render stage after every image pass (empty before the first).
  const RenderImage& lastImage() const { return image_; }
  // Whether a script on the camera's object would run an image pass over its picture now.
  bool hasImagePasses() const;
  uint64_t renderCount() const { return renders_; }

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class RenderSystem;
  RenderImage image_;
  RenderImage scratch_;
  uint64_t renders_ = 0;
  bool live_ = false;
  bool listed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Renderers

enum class ShapeKind : uint8_t { None, Box, Sphere, Capsule };
template <>
struct EnumNames<ShapeKind> {
  static constexpr std::array<const char*, 4> names{"None", "Box", "Sphere", "Capsule"};
};

class Renderer : public Behaviour {
  FL_OBJECT(Renderer, Behaviour)
 public:
  // What the window driver draws (scaled by the transform) and in which colour; the first
  // material's "_Color" tints it when the material has one.
  ShapeKind shape = ShapeKind::None;
  Color color = Color::white;
  bool castShadows = true;
  bool receiveShadows = true;

  // The renderer's own copy of its first material (made on first use); empty without materials.
  Material material();
  Material sharedMaterial() const;
  void setMaterial(const Material& m);  // replaces the first material
  // Own copies of every material (made on first use).
  std::vector<Material> materials();
  const std::vector<Material>& sharedMaterials() const { return materials_; }
  void setMaterials(std::vector<Material> list);
  int materialCount() const { return static_cast<int>(materials_.size()); }
  // The colour the window driver shows.
  Color displayColor() const;

 private:
  Material own(size_t i);
  std::vector<Material> materials_;
};

class MeshRenderer : public Renderer {
  FL_OBJECT(MeshRenderer, Renderer)
};

class SkinnedMeshRenderer : public Renderer {
  FL_OBJECT(SkinnedMeshRenderer, Renderer)
};

// The renderer beside a particle emitter (its material carries the particles' tint).
class ParticleSystemRenderer : public Renderer {
  FL_OBJECT(ParticleSystemRenderer, Renderer)
};

// A trail of the points its object passed within the last `time` seconds of game time.
class TrailRenderer : public Renderer {
  FL_OBJECT(TrailRenderer, Renderer)
 public:
  float time = 5;
  float minVertexDistance = 0.1f;
  bool emitting = true;
  float widthMultiplier = 1;

  void clear() { points_.clear(); }
  int positionCount() const { return static_cast<int>(points_.size()); }
  Vec3 position(int i) const;

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class RenderSystem;
  void update(double now);
  struct Point {
    Vec3 position;
    double time;
  };
  std::deque<Point> points_;
  bool live_ = false;
  bool listed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Lights

enum class LightType : uint8_t { Directional, Point, Spot };
template <>
struct EnumNames<LightType> {
  static constexpr std::array<const char*, 3> names{"Directional", "Point", "Spot"};
};

class Light : public Behaviour {
  FL_OBJECT(Light, Behaviour)
 public:
  LightType lightType = LightType::Point;
  Color color = Color::white;
  float intensity = 1;
  float range = 10;
  float spotAngle = 30;
  bool shadows = false;
};

// ---------------------------------------------------------------------------------------------
// Particle emitters

// Emits particles at `emissionRate` per second of game time while playing and on emit(); every
// particle lives `startLifetime` seconds. Emission is counted, so tests read how much smoke a shot
// made. A system that does not loop stops emitting after `duration` and stops playing once its
// last particle has died.
class ParticleSystem : public Behaviour {
  FL_OBJECT(ParticleSystem, Behaviour)
 public:
  bool playOnAwake = true;
  bool looping = true;
  float duration = 5;
  float emissionRate = 10;  // particles per second
  float startLifetime = 5;
  int maxParticles = 1000;

  void play();
  // Stops emitting (and playing); particles already out live on unless clear is asked for.
  void stop() { stop(false); }
  void stop(bool clearParticles);
  void pause();
  void clear();
  // Emits count particles at once, whether playing or not.
  void emit(int count);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  bool isEmitting() const;
  bool isAlive() const { return particleCount() > 0 || isEmitting(); }
  int particleCount() const { return alive_; }
  // Particles asked for by emit() calls, and how many calls; every particle made (emit and rate).
  int64_t emitCount() const { return emitCount_; }
  int emitCallCount() const { return emitCalls_; }
  int64_t totalEmitted() const { return totalEmitted_; }
  int lastEmitCount() const { return lastEmit_; }
  Vec3 lastEmitPosition() const { return lastEmitPosition_; }
  double playTime() const { return elapsed_; }

 protected:
  void enabledStateChanged(bool running) override;

 private:
  friend class RenderSystem;
  void spawn(int64_t count);
  void simulate(float dt);
  struct Batch {
    double death;
    int count;
  };
  std::deque<Batch> batches_;
  int alive_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  double elapsed_ = 0;
  double clock_ = 0;  // the system's own time: it stands still while paused
  double rateCarry_ = 0;
  int64_t emitCount_ = 0;
  int emitCalls_ = 0;
  int64_t totalEmitted_ = 0;
  int lastEmit_ = 0;
  Vec3 lastEmitPosition_{0};
  bool live_ = false;
  bool listed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Engine-wide render state

// The sky, fog and ambient light of the running engine.
struct RenderSettings {
  Material skybox;
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  float fogDensity = 0.01f;
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  Color ambientLight{0.2f, 0.2f, 0.2f, 1};

  static RenderSettings& current();
  static void reflect(Fields<RenderSettings>& r);
};

struct QualityLevel {
  std::string name;
  int masterTextureLimit = 0;  // textures shown at 1 / 2^limit of their size per side
  int pixelLightCount = 4;     // lights drawn per pixel; 0: none
  bool shadows = true;
};

class QualitySettings {
 public:
  QualitySettings();
  static QualitySettings& current();

  int level() const { return level_; }
  // Applies the level's preset (clamped to the list of levels).
  void setLevel(int level);
  const std::vector<QualityLevel>& levels() const { return levels_; }
  void setLevels(std::vector<QualityLevel> levels);

  int masterTextureLimit() const { return textureLimit_; }
  void setMasterTextureLimit(int limit);  // at least 0
  int textureDivisor() const { return 1 << textureLimit_; }
  int pixelLightCount() const { return pixelLights_; }
  void setPixelLightCount(int n);  // at least 0
  bool shadows() const { return shadows_; }
  void setShadows(bool on) { shadows_ = on; }

 private:
  std::vector<QualityLevel> levels_;
  int level_ = 0;
  int textureLimit_ = 0;
  int pixelLights_ = 4;
  bool shadows_ = true;
};

// Keeps the cameras, trails and particle emitters moving, runs the camera image passes in the
// render stage, and holds the engine-wide render state and the material library.
class RenderSystem : public EngineSystem {
 public:
  explicit RenderSystem(Engine& e);

  void renderStage() override;
  void endOfFrame() override;
  void sceneStarting(int sceneHandle) override;  // the scene's "render" section, before its scripts start

  RenderSettings& settings() { return settings_; }
  QualitySettings& quality() { return quality_; }

  // The size of camera images (the window's size in the window driver).
  void setFrameSize(int width, int height);
  int frameWidth() const { return frameWidth_; }
  int frameHeight() const { return frameHeight_; }
  // Headless source images: the camera's background colour, or a fixed pattern of colour bars.
  enum class HeadlessImage { Background, TestPattern };
  void setHeadlessImage(HeadlessImage h) { headless_ = h; }
  // The window driver fills a camera's source image with the drawn scene; without it the headless
  // image is used. `present` receives each camera's final picture.
  std::function<void(const Camera&, RenderImage&)> capture;
  std::function<void(const Camera&, const RenderImage&)> present;
  // Runs one camera's pipeline now (the render stage does this for every enabled camera).
  void renderCamera(Camera& c);
  void makeHeadlessImage(const Camera& c, RenderImage& out) const;

  // content/materials/NAME.json, loaded once and shared.
  Material material(std::string_view name, std::string* error = nullptr);
  void addMaterial(std::string name, Material m);

  RenderTexture* getTemporary(int width, int height);
  void releaseTemporary(RenderTexture* t);
  int temporaryCount() const { return static_cast<int>(pool_.size()); }

  std::vector<Camera*> cameras() const;

 private:
  friend class Camera;
  friend class TrailRenderer;
  friend class ParticleSystem;
  template <class T>
  static void compact(std::vector<Ref<T>>& list);
  Engine& engine_;
  RenderSettings settings_;
  QualitySettings quality_;
  int frameWidth_ = 160;
  int frameHeight_ = 90;
  HeadlessImage headless_ = HeadlessImage::Background;
  std::vector<Ref<Camera>> cameras_;
  std::vector<Ref<Camera>> renderOrder_;  // reused by renderStage
  std::vector<Ref<TrailRenderer>> trails_;
  std::vector<Ref<ParticleSystem>> particles_;
  struct MaterialEntry {
    Material material;
    std::string error;
  };
  std::unordered_map<std::string, MaterialEntry> materials_;
  std::vector<std::unique_ptr<RenderTexture>> pool_;
};

}  // namespace fl
