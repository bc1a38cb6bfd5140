#pragma once
// Draws the scene's shapes with OpenGL 3.3: boxes, spheres and capsules of the renderers (in their
// display colours) and of the solid colliders that have no shaped renderer beside them (grey), with
// flat shading from the scene's first directional light, its ambient light and its fog.
//
// Coordinates: +X right, +Y up, +Z forward, as the game's transforms are; a camera looks along its
// own +Z, so the projection is a left-handed one.
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/render.h"

namespace fl::window {

struct ViewPoint {
  Vec3 position{0, 1, -10};
  Quat rotation{1, 0, 0, 0};
  float fieldOfView = 60;  // vertical, degrees
  float nearPlane = 0.3f;
  float farPlane = 1000;
  bool orthographic = false;
  float orthographicSize = 5;
  uint32_t cullingMask = 0xffffffffu;
  Color background{0.19f, 0.3f, 0.47f, 1};

  static ViewPoint of(const Camera& c);
};

class SceneView {
 public:
  SceneView() = default;
  ~SceneView();
  SceneView(const SceneView&) = delete;
  SceneView& operator=(const SceneView&) = delete;

  // Needs a current OpenGL 3.3 core context. False with the reason when a shader does not build.
  bool init(std::string& error);

  // Draws the scene into the current framebuffer (width x height pixels). clearColour: fill with
  // the view's background first; otherwise only depth is cleared (a camera drawn over another).
  void draw(const Engine& engine, const ViewPoint& view, int width, int height, bool clearColour);
  // Reads the framebuffer into an image (rows from the top, as RenderImage keeps them).
  void readBack(RenderImage& image, int width, int height);
  // Shows an image over the whole framebuffer.
  void showImage(const RenderImage& image, int width, int height);

  int shapesDrawn() const { return shapesDrawn_; }

 private:
  struct Mesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int count = 0;
  };
  void drawMesh(const Mesh& m, const Mat4& model, const Color& c);
  void drawCapsule(const Mat4& frame, float radius, float height, int direction, const Color& c);
  void destroy();

  unsigned program_ = 0;
  int uViewProj_ = -1, uModel_ = -1, uColour_ = -1, uLightDir_ = -1, uLightColour_ = -1, uAmbient_ = -1,
      uEye_ = -1, uFog_ = -1, uFogColour_ = -1;
  Mesh cube_, sphere_, cylinder_;
  unsigned imageProgram_ = 0, imageVao_ = 0, imageTexture_ = 0;
  int shapesDrawn_ = 0;
};

}  // namespace fl::window
