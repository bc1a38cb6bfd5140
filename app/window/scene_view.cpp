/*
 * Draws the scene with OpenGL as flat-shaded cubes, spheres and capsules, and can copy the frame
 * into an image or fill the window with one. init() builds two shader programs and three unit
 * meshes, which the other methods rely on until destroy() frees them. draw() sets the camera,
 * light and fog once, then walks the objects: a renderer's shape comes first, and solid colliders
 * stand in where there is none. All of it needs a current OpenGL context and works on whichever
 * framebuffer is bound.
 */
#include "scene_view.h"

// Must come before the header, which declares the OpenGL functions only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <vector>

#include "platform/physics.h"

namespace fl::window {

namespace {

// The face normal comes from the screen-space derivatives of the world position, so every
// triangle is shaded flat without per-face vertices; it is turned towards the eye, so the
// winding of a mesh (and a mirroring scale) does not matter.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
uniform mat4 uModel;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  gl_Position = uViewProj * w;
}
)";

// Fog is linear between start and end: with start 10 and end 50, a point 30 away is half fog
// colour. The lower limit of 0.001 avoids a division by zero when start and end are equal. Fog
// changes the colour but not the alpha.
const char* kFragment = R"(#version 330 core
in vec3 vWorld;
uniform vec4 uColour;
uniform vec3 uLightDir;     // towards the light
uniform vec3 uLightColour;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec3 uFog;          // on, start, end
uniform vec3 uFogColour;
out vec4 outColour;
void main() {
  vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
  if (dot(n, uEye - vWorld) < 0.0) n = -n;
  float diffuse = max(dot(n, uLightDir), 0.0);
  vec3 lit = uColour.rgb * (uAmbient + uLightColour * diffuse);
  if (uFog.x > 0.5) {
    float d = length(uEye - vWorld);
    float f = clamp((d - uFog.y) / max(uFog.z - uFog.y, 0.001), 0.0, 1.0);
    lit = mix(lit, uFogColour, f);
  }
  outColour = vec4(lit, uColour.a);
}
)";

// A full-screen strip from the vertex index alone; the image's first row is the top of the screen.
const char* kImageVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  vUv = vec2(p.x, 1.0 - p.y);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The image's own alpha is dropped, so the result is opaque.
const char* kImageFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uImage;
out vec4 outColour;
void main() { outColour = vec4(texture(uImage, vUv).rgb, 1.0); }
)";

// Returns 0 on failure, with the driver's log in error; the shader object is already deleted then,
// so the caller has nothing to free.
GLuint compile(GLenum kind, const char* source, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(const char* vs, const char* fs, std::string& error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Deleting an attached shader only marks it; it goes away together with the program, so the
  // program handle is the one thing left to own.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shader program: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

struct Geometry {
  std::vector<float> positions;  // x, y, z
  std::vector<unsigned> indices;
  // Returns the new vertex's index: positions holds three floats a vertex, so 9 floats after the
  // insertion give index 2.
  unsigned add(const Vec3& p) {
    positions.insert(positions.end(), {p.x, p.y, p.z});
    return static_cast<unsigned>(positions.size() / 3 - 1);
  }
};

// Edge 1, centred.
Geometry cubeGeometry() {
  Geometry g;
  // The bits of i pick the sides of x, y and z: corner 5 (binary 101) is (0.5, -0.5, 0.5). The
  // face table below depends on this numbering.
  for (int i = 0; i < 8; ++i) g.add(Vec3((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f));
  const unsigned faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  // Each face lists its corners around the edge, so splitting it along the diagonal from f[0] to
  // f[2] gives two triangles.
  for (const auto& f : faces) g.indices.insert(g.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  return g;
}

// Radius 0.5, centred.
Geometry sphereGeometry(int slices = 20, int stacks = 12) {
  Geometry g;
  const float pi = 3.14159265f;
  for (int s = 0; s <= stacks; ++s) {
    float phi = pi * s / stacks;
    // Runs to slices inclusive, so the first and last vertex of a ring coincide and the last slice
    // needs no wrap-around. By default that makes 13 rings of 21 vertices.
    for (int i = 0; i <= slices; ++i) {
      float theta = 2 * pi * i / slices;
      g.add(0.5f * Vec3(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)));
    }
  }
  for (int s = 0; s < stacks; ++s)
    for (int i = 0; i < slices; ++i) {
      // b lies directly below a on the next ring. With 20 slices, s = 1 and i = 2 give a = 23 and
      // b = 44. At the poles one of the two triangles collapses to no area and draws nothing.
      unsigned a = s * (slices + 1) + i, b = a + slices + 1;
      g.indices.insert(g.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  return g;
}

// Radius 0.5, length 1 along Y, open ends (a capsule's caps close it).
Geometry cylinderGeometry(int slices = 20) {
  Geometry g;
  const float pi = 3.14159265f;
  for (int i = 0; i <= slices; ++i) {
    float theta = 2 * pi * i / slices;
    g.add(Vec3(0.5f * std::cos(theta), -0.5f, 0.5f * std::sin(theta)));
    g.add(Vec3(0.5f * std::cos(theta), 0.5f, 0.5f * std::sin(theta)));
  }
  for (int i = 0; i < slices; ++i) {
    // Vertices come in bottom and top pairs, so slice 3 starts at 6 and uses 6, 7, 8 and 8, 7, 9.
    // The repeated pair at the end closes the ring.
    unsigned a = 2 * i;
    g.indices.insert(g.indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
  }
  return g;
}

// Takes any type with vao, vbo, ebo and count. It makes new buffers without freeing earlier ones,
// so m should be empty.
template <class MeshT>
void upload(MeshT& m, const Geometry& g) {
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ebo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.positions.size() * sizeof(float)), g.positions.data(),
               GL_STATIC_DRAW);
  // The vertex array records this binding, so it must be bound here and still be bound when the
  // index buffer is set; drawMesh() then binds the vertex array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indices.size() * sizeof(unsigned)),
               g.indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  glBindVertexArray(0);
  m.count = static_cast<int>(g.indices.size());
}

const Color kColliderGrey{0.55f, 0.56f, 0.58f, 1};

}  // namespace

// Copies the values as they are; draw() limits the planes and the field of view when it uses them.
ViewPoint ViewPoint::of(const Camera& c) {
  ViewPoint v;
  const Transform& t = c.transform();
  v.position = t.position();
  v.rotation = t.rotation();
  v.fieldOfView = c.fieldOfView;
  v.nearPlane = c.nearClipPlane;
  v.farPlane = c.farClipPlane;
  v.orthographic = c.orthographic;
  v.orthographicSize = c.orthographicSize;
  v.cullingMask = c.cullingMask;
  v.background = c.backgroundColor;
  return v;
}

// The OpenGL context must still be current here unless destroy() has already run.
SceneView::~SceneView() { destroy(); }

// Every handle is reset to zero, so a second call does nothing, and it also clears up after an
// init() that stopped halfway.
void SceneView::destroy() {
  for (Mesh* m : {&cube_, &sphere_, &cylinder_}) {
    if (m->vao) glDeleteVertexArrays(1, &m->vao);
    if (m->vbo) glDeleteBuffers(1, &m->vbo);
    if (m->ebo) glDeleteBuffers(1, &m->ebo);
    *m = Mesh{};
  }
  if (program_) glDeleteProgram(program_);
  if (imageProgram_) glDeleteProgram(imageProgram_);
  if (imageVao_) glDeleteVertexArrays(1, &imageVao_);
  if (imageTexture_) glDeleteTextures(1, &imageTexture_);
  program_ = imageProgram_ = imageVao_ = imageTexture_ = 0;
}

// On false, programs made so far stay in the members until destroy().
bool SceneView::init(std::string& error) {
  program_ = link(kVertex, kFragment, error);
  if (!program_) return false;
  imageProgram_ = link(kImageVertex, kImageFragment, error);
  if (!imageProgram_) return false;
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uModel_ = glGetUniformLocation(program_, "uModel");
  uColour_ = glGetUniformLocation(program_, "uColour");
  uLightDir_ = glGetUniformLocation(program_, "uLightDir");
  uLightColour_ = glGetUniformLocation(program_, "uLightColour");
  uAmbient_ = glGetUniformLocation(program_, "uAmbient");
  uEye_ = glGetUniformLocation(program_, "uEye");
  uFog_ = glGetUniformLocation(program_, "uFog");
  uFogColour_ = glGetUniformLocation(program_, "uFogColour");
  upload(cube_, cubeGeometry());
  upload(sphere_, sphereGeometry());
  upload(cylinder_, cylinderGeometry());
  // Holds no attributes: the image's corners come from the vertex index, but the core profile
  // still requires a bound vertex array to draw.
  glGenVertexArrays(1, &imageVao_);
  glGenTextures(1, &imageTexture_);
  glBindTexture(GL_TEXTURE_2D, imageTexture_);
  // The default minifying filter expects mipmaps, and without them the texture would be incomplete
  // and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

// Expects program_ to be in use, with the per-frame uniforms set by draw(). The counter goes up
// for each mesh, so a capsule with a body adds three.
void SceneView::drawMesh(const Mesh& m, const Mat4& model, const Color& c) {
  glUniformMatrix4fv(uModel_, 1, GL_FALSE, glm::value_ptr(model));
  glUniform4f(uColour_, c.r, c.g, c.b, c.a);
  glBindVertexArray(m.vao);
  glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
  ++shapesDrawn_;
}

// direction is 0 for X, 2 for Z and otherwise Y; height includes both caps. Radius 0.5 and height
// 2 give a body of length 1 with spheres centred at -0.5 and 0.5, so the ends reach -1 and 1. When
// height is no more than twice the radius, the body is left out and both spheres fall on the
// centre, leaving a ball.
void SceneView::drawCapsule(const Mat4& frame, float radius, float height, int direction, const Color& c) {
  // Built along Y, then turned onto the capsule's axis.
  Mat4 axis(1.0f);
  if (direction == 0) axis = glm::rotate(Mat4(1.0f), glm::radians(-90.0f), Vec3(0, 0, 1));
  else if (direction == 2) axis = glm::rotate(Mat4(1.0f), glm::radians(90.0f), Vec3(1, 0, 0));
  Mat4 f = frame * axis;
  float r = std::max(radius, 0.0f);
  float body = std::max(height - 2 * r, 0.0f);
  // The unit meshes have diameter 1, so the scale across is the diameter, 2 * r.
  if (body > 0) drawMesh(cylinder_, glm::scale(f, Vec3(2 * r, body, 2 * r)), c);
  for (float end : {-0.5f * body, 0.5f * body})
    drawMesh(sphere_, glm::scale(glm::translate(f, Vec3(0, end, 0)), Vec3(2 * r)), c);
}

// With clearColour false the colours already in the framebuffer stay and the scene is drawn over
// them; depth is cleared either way. An empty window draws nothing and leaves the shape count at
// 0.
void SceneView::draw(const Engine& engine, const ViewPoint& view, int width, int height, bool clearColour) {
  shapesDrawn_ = 0;
  if (width <= 0 || height <= 0) return;
  glViewport(0, 0, width, height);
  glEnable(GL_DEPTH_TEST);
  // Meshes here are not wound consistently and a mirroring scale flips them, so both sides must be
  // drawn.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (clearColour) {
    glClearColor(view.background.r, view.background.g, view.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  float aspect = static_cast<float>(width) / static_cast<float>(height);
  // A near plane of zero or less would break the perspective depth, and far must lie beyond near:
  // 0 and 0 become 0.001 and 0.002.
  float nearPlane = std::max(view.nearPlane, 0.001f);
  float farPlane = std::max(view.farPlane, nearPlane * 2);
  // Left-handed, so the camera looks along +Z, with depth from -1 to 1 as OpenGL expects by
  // default. orthographicSize is half the view's height: 5 in a 16:9 window shows 10 units by
  // about 17.8.
  Mat4 proj = view.orthographic
                  ? glm::orthoLH_NO(-view.orthographicSize * aspect, view.orthographicSize * aspect,
                                    -view.orthographicSize, view.orthographicSize, nearPlane, farPlane)
                  : glm::perspectiveLH_NO(glm::radians(std::clamp(view.fieldOfView, 1.0f, 179.0f)), aspect,
                                          nearPlane, farPlane);
  // Built from position and rotation alone, so a scale on the camera's object does not distort the
  // view.
  Mat4 eye = glm::translate(Mat4(1.0f), view.position) * glm::mat4_cast(view.rotation);
  Mat4 viewProj = proj * glm::inverse(eye);

  // The first enabled directional light lights the scene; without one, light from above and behind.
  Vec3 toLight = glm::normalize(Vec3(0.3f, 1.0f, -0.5f));
  Color lightColour{0.8f, 0.8f, 0.8f, 1};
  for (Light* l : engine.findObjectsOfType<Light>()) {
    if (!l->enabled() || l->lightType != LightType::Directional) continue;
    // forward is the way the light travels, while the shader wants the direction towards the
    // light.
    toLight = -glm::normalize(l->transform().forward());
    lightColour = l->color * std::max(l->intensity, 0.0f);
    break;
  }
  const RenderSettings& rs = RenderSettings::current();

  // The program must be in use before its uniforms are set. These hold for the whole frame;
  // drawMesh() sets the model matrix and colour for each mesh.
  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3f(uLightDir_, toLight.x, toLight.y, toLight.z);
  glUniform3f(uLightColour_, lightColour.r, lightColour.g, lightColour.b);
  glUniform3f(uAmbient_, rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b);
  glUniform3f(uEye_, view.position.x, view.position.y, view.position.z);
  glUniform3f(uFog_, rs.fog ? 1.0f : 0.0f, rs.fogStartDistance, rs.fogEndDistance);
  glUniform3f(uFogColour_, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);

  for (const SceneObject* o : engine.objects()) {
    if (!o || o->destroyed() || !o->activeInHierarchy()) continue;
    // The mask keeps the shift within 0 to 31; layer 3 is visible when bit value 8 is set in
    // cullingMask.
    if (!(view.cullingMask & (1u << (o->layer() & 31)))) continue;
    const Mat4& frame = o->transform().localToWorld();
    bool shaped = false;
    for (const auto& comp : o->components()) {
      const auto* r = dynamic_cast<const Renderer*>(comp.get());
      if (!r || !r->enabled() || r->shape == ShapeKind::None) continue;
      // Set only by an enabled renderer with a shape, so an object whose renderer is disabled
      // still shows its solid colliders below.
      shaped = true;
      Color c = r->displayColor();
      switch (r->shape) {
        case ShapeKind::Box: drawMesh(cube_, frame, c); break;
        case ShapeKind::Sphere: drawMesh(sphere_, frame, c); break;
        // Half a unit in radius and two units high along Y before the object's scale, which frame
        // applies.
        case ShapeKind::Capsule: drawCapsule(frame, 0.5f, 2.0f, 1, c); break;
        case ShapeKind::None: break;
      }
    }
    if (shaped) continue;
    // Solid colliders without a shaped renderer: the level's walls and floors, the bodies.
    for (const auto& comp : o->components()) {
      const auto* col = dynamic_cast<const Collider*>(comp.get());
      // Triggers are not solid, so drawing them would show walls that stop nothing.
      if (!col || !col->enabled() || col->isTrigger()) continue;
      // The shape the physics world builds: its sizes at the object's scale, drawn in the
      // object's unscaled frame, so a stretched sphere stays round as it does for collisions.
      // Triangle meshes are not drawn.
      const Transform& t = o->transform();
      const ShapeDesc shape = scaledShape(col->shapeDesc(), t.lossyScale());
      const Mat4 pose = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
      // Applied after the pose, so the centre's offset turns with the object.
      Mat4 at = glm::translate(pose, shape.center);
      switch (shape.type) {
        case ShapeType::Box: drawMesh(cube_, glm::scale(at, shape.size), kColliderGrey); break;
        case ShapeType::Sphere: drawMesh(sphere_, glm::scale(at, Vec3(2 * shape.radius)), kColliderGrey); break;
        case ShapeType::Capsule:
          drawCapsule(at, shape.radius, shape.height, shape.direction, kColliderGrey);
          break;
        case ShapeType::Mesh: break;
      }
    }
  }
  glBindVertexArray(0);
  glUseProgram(0);
}

// Copies the lower left width x height pixels of the framebuffer bound for reading, so call it
// after drawing and before the frame is swapped. An empty size leaves the image untouched.
void SceneView::readBack(RenderImage& image, int width, int height) {
  if (width <= 0 || height <= 0) return;
  image.resize(width, height);
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL gives rows from the bottom.
  const size_t stride = static_cast<size_t>(width) * 4;
  // Flips the rows: at height 720, image row 0 comes from row 719 of the buffer.
  for (int y = 0; y < height; ++y)
    std::copy_n(rows.data() + (height - 1 - y) * stride, stride, image.pixels().data() + y * stride);
}

// Stretches the image over the whole viewport, whatever its own size. Depth testing and blending
// are switched off so that it replaces what was there; they stay off afterwards, and draw() turns
// them on again for itself.
void SceneView::showImage(const RenderImage& image, int width, int height) {
  if (image.empty() || width <= 0 || height <= 0) return;
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, imageTexture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Allocates the texture anew on each call, so the image may change size between calls.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels().data());
  glUseProgram(imageProgram_);
  // The sampler takes the texture unit's number, 0 for GL_TEXTURE0, not the texture's handle.
  glUniform1i(glGetUniformLocation(imageProgram_, "uImage"), 0);
  glBindVertexArray(imageVao_);
  // Indices 0 to 3 become the corners (0,0), (1,0), (0,1) and (1,1), which as a strip make two
  // triangles covering the screen.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace fl::window
