/*
 * Runs a game session in an SDL window: the engine's cameras draw through hooks installed at the
 * start of a run, and each frame ends with the interface drawn on top, an optional copy kept, the
 * buffers swapped and the window's events read. Those events reach the game's input only when the
 * player is in control, and take effect in the following frame. The two sizes read before a frame
 * serve all of it: window units for the pointer and layout, pixels for GL. open must succeed
 * before a run starts, and finishing must come before the session goes away.
 */
#include "window_host.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <csignal>

#include "fonts.h"
#include "inspector.h"
#include "panels.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scene_view.h"

namespace fl::window {

namespace {

// The screen size the game's interface is laid out for; the window opens at it.
constexpr int kWidth = 960, kHeight = 540;

// Scancodes name physical positions, so WASD stays in the same place on any keyboard layout. The
// ranges are mapped by offset, which needs Key's letters, digits and function keys to be in the
// same unbroken order: SDL_SCANCODE_3 is 2 past SDL_SCANCODE_1, so it gives Alpha1 + 2.
Key keyOf(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (s - SDL_SCANCODE_F1));
  switch (s) {
    // SDL puts 0 after 9, not before 1, so it can't share the digit range above.
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Return;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    default: return Key::None;
  }
}

// SDL counts left, middle, right from 1; the game counts left, right, middle from 0. Other buttons
// give -1, which pollEvents drops.
int mouseButtonOf(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// A camera of the window's own for looking around a scene, outside the game.
struct FreeCamera {
  bool on = false;
  Vec3 position{0, 2, -10};
  float yaw = 0, pitch = 0;  // degrees

  ViewPoint view() const {
    ViewPoint v;
    v.position = position;
    v.rotation = eulerToQuat(Vec3(pitch, yaw, 0));
    v.farPlane = 2000;
    return v;
  }
  // Without a camera the previous pose stays. The camera's roll is not taken over, since view
  // always builds its rotation with none.
  void startFrom(const Camera* c) {
    if (!c) return;
    position = c->transform().position();
    Vec3 e = c->transform().eulerAngles();
    // The signed form matters to look's clamp: an angle of 350 becomes -10 here, where the raw
    // value would jump to 89 at the first mouse move.
    pitch = deltaAngle(0, e.x);  // -180..180, so looking up reads as a negative pitch
    yaw = e.y;
  }
  // Reads SDL's key state directly, so it works without the game's input. The state is as fresh as
  // the last pollEvents. WASD follows the view direction, pitch included, while E and Q move along
  // the world's vertical.
  void update(float dt) {
    const Uint8* k = SDL_GetKeyboardState(nullptr);
    Quat q = eulerToQuat(Vec3(pitch, yaw, 0));
    Vec3 move(0);
    if (k[SDL_SCANCODE_W]) move += q * Vec3(0, 0, 1);
    if (k[SDL_SCANCODE_S]) move -= q * Vec3(0, 0, 1);
    if (k[SDL_SCANCODE_D]) move += q * Vec3(1, 0, 0);
    if (k[SDL_SCANCODE_A]) move -= q * Vec3(1, 0, 0);
    if (k[SDL_SCANCODE_E]) move.y += 1;
    if (k[SDL_SCANCODE_Q]) move.y -= 1;
    float speed = k[SDL_SCANCODE_LSHIFT] ? 30.0f : 8.0f;
    // Normalizing keeps W and D together (length about 1.41) no faster than W alone. The length
    // test covers no keys and opposite keys, where normalizing a zero vector would give NaN.
    if (glm::length(move) > 0) position += glm::normalize(move) * speed * dt;
  }
  // Each unit of mouse motion turns 0.2 degrees, so 100 units make 20. SDL's y grows downward and
  // a positive pitch looks down, so dy needs no sign change. The limit of 89 stops the view short
  // of vertical, where it would tip over.
  void look(float dx, float dy) {
    yaw += dx * 0.2f;
    pitch = std::clamp(pitch + dy * 0.2f, -89.0f, 89.0f);
  }
};

// The object's name path from its root, as the driver finds objects by.
std::string pathOf(const SceneObject& obj) {
  std::string path = obj.name;
  // Walks upward and prepends: "Fire" under "Pad" under "Canvas" becomes "Canvas/Pad/Fire".
  // Siblings of the same name get the same path, so a path alone does not identify an object.
  for (const Transform* p = obj.transform().parent(); p; p = p->parent()) path = p->gameObject().name + "/" + path;
  return path;
}

}  // namespace

struct WindowHost::Impl {
  SceneView view;
  Panels panels;
  Inspector inspector;
  FreeCamera freeCam;
  bool showStats = false;
  std::vector<int> mouseHeld;  // game mouse buttons pressed through the window
  // Cleared before each frame and set by the capture hook; if still false afterwards, afterFrame
  // draws the scene itself.
  bool drawnThisFrame = false;
  // Cameras whose picture was read back this frame. The pointers are only compared, never
  // followed, and the list is emptied before the next frame.
  std::vector<const Camera*> passed;
  // The kept frame: a copy of the back buffer made just before it is shown.
  unsigned keptFbo = 0, keptColour = 0;
  // The size the kept storage was made for; a difference from the window's pixels makes keepFrame
  // allocate again.
  int keptW = 0, keptH = 0;
  float wallDtNow = 0;  // the free camera's step
  std::chrono::steady_clock::time_point lastPoll = std::chrono::steady_clock::now();
};

// Touches neither SDL nor GL; that waits for open, so a host that was never opened can be
// destroyed without a context.
WindowHost::WindowHost(Settings s) : settings_(std::move(s)), impl_(new Impl) {}

WindowHost::~WindowHost() {
  if (impl_) {
    // GL names can be deleted only while their context exists, so this and the ImGui shutdown come
    // before SDL_GL_DeleteContext.
    if (impl_->keptFbo) glDeleteFramebuffers(1, &impl_->keptFbo);
    if (impl_->keptColour) glDeleteRenderbuffers(1, &impl_->keptColour);
    // The GL objects of the view go before the context does.
    delete impl_;
  }
  if (imgui_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }
  if (gl_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_));
  if (window_) SDL_DestroyWindow(window_);
  // When the window could not be made, open has already called SDL_Quit and window_ is null, so it
  // is not called twice.
  if (window_ || gl_) SDL_Quit();
}

int WindowHost::open(std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return kNoDisplay;
  }
  // SDL applies these attributes when it creates the window and context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window_ = SDL_CreateWindow("fireline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_Quit();
    return kNoDisplay;
  }
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    // The window is left in window_ for the destructor, which also shuts SDL down.
    return kNoDisplay;
  }
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_));
  // A scenario runs as fast as frames can be drawn; a player gets frames at the display's pace.
  SDL_GL_SetSwapInterval(settings_.playerInput ? 1 : 0);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  // With no ini file, ImGui neither reads nor writes window positions, so every run starts with
  // the same layout.
  io.IniFilename = nullptr;
  loadFonts(io, settings_.contentDir.empty() ? std::string(FIRELINE_CONTENT_DIR) : settings_.contentDir, 28.0f);
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
  ImGui_ImplOpenGL3_Init("#version 330");
  if (!impl_->view.init(error)) return 1;
  // The two sizes differ on high-density displays: a 960x540 window may have a 1920x1080 drawable.
  // Pointer events come in the first, GL calls need the second.
  SDL_GetWindowSize(window_, &width_, &height_);
  SDL_GL_GetDrawableSize(window_, &pixelsW_, &pixelsH_);
  last_ = std::chrono::steady_clock::now();
  return 0;
}

// The time beyond the limit is dropped, not carried over: after a 2 s stall this returns 0.25, and
// the next call measures from now.
float WindowHost::wallDt() {
  auto now = std::chrono::steady_clock::now();
  float dt = std::chrono::duration<float>(now - last_).count();
  last_ = now;
  return std::clamp(dt, 0.0f, 0.25f);
}

void WindowHost::started(app::Session& session) {
  Engine& engine = session.engine();
  Impl& m = *impl_;
  // The cameras draw themselves in the engine's render stage, lowest depth first, each over the
  // whole picture with its own background, so a cutscene's camera (drawn after the player's)
  // shows its own view instead of laying its shapes over his. A camera with image passes is read back, passed through them
  // and shown as the picture they made.
  if (RenderSystem* rs = engine.system<RenderSystem>()) {
    rs->capture = [this, &engine](const Camera& c, RenderImage& image) {
      Impl& i = *impl_;
      // Leaving drawnThisFrame false is what makes afterFrame draw the free camera's view instead.
      if (i.freeCam.on) return;
      i.view.draw(engine, ViewPoint::of(c), pixelsW_, pixelsH_, true);
      i.drawnThisFrame = true;
      // Reading back makes the CPU wait for the GPU, so only cameras that need their pixels pay
      // for it.
      if (c.hasImagePasses()) {
        i.view.readBack(image, pixelsW_, pixelsH_);
        i.passed.push_back(&c);
      }
    };
    rs->present = [this](const Camera& c, const RenderImage& image) {
      Impl& i = *impl_;
      // For any other camera the image was not filled here, and its view is already in the back
      // buffer.
      if (std::find(i.passed.begin(), i.passed.end(), &c) != i.passed.end()) i.view.showImage(image, pixelsW_, pixelsH_);
    };
  }
  // A press on a button goes through the run, which writes it in the transcript as a bot's press
  // would be, so a recorded run replays it the same way.
  m.panels.press = [&session](SceneObject& obj) {
    std::string path = pathOf(obj);
    bool taken = false;
    // The run presses by path, so the path must lead back to this very object. clickObject's
    // return value says whether the run handled the press; taken carries the press's own result.
    if (app::findObject(session.engine(), path, true) == &obj && session.clickObject(path, taken)) return taken;
    return ui::click(obj);  // another object of the same name comes first: pressed directly
  };
}

void WindowHost::beforeFrame(app::Session& session, float) {
  SDL_GetWindowSize(window_, &width_, &height_);
  SDL_GL_GetDrawableSize(window_, &pixelsW_, &pixelsH_);
  // A drawable can have no area, so the engine is given at least 1x1 and never a zero size to
  // divide by.
  if (RenderSystem* rs = session.engine().system<RenderSystem>()) rs->setFrameSize(std::max(pixelsW_, 1), std::max(pixelsH_, 1));
  impl_->drawnThisFrame = false;
  impl_->passed.clear();
  frameStart_ = std::chrono::steady_clock::now();
}

void WindowHost::afterFrame(app::Session& session) {
  Impl& m = *impl_;
  Engine& engine = session.engine();
  // The step was measured by the previous frame's pollEvents, in wall time, so the camera moves
  // even if game time stands still.
  if (m.freeCam.on) m.freeCam.update(m.wallDtNow);
  if (!m.drawnThisFrame) {
    // The free camera, or a scene without a camera: the shapes as seen from the free camera.
    ViewPoint v = m.freeCam.view();
    // With the free camera off, the main camera is used if there is one; otherwise the free
    // camera's last pose serves.
    if (!m.freeCam.on)
      if (const Camera* c = Camera::main()) v = ViewPoint::of(*c);
    m.view.draw(engine, v, pixelsW_, pixelsH_, true);
  }
  // The system cursor follows the game's wishes, except while the free camera looks around.
  bool locked = settings_.playerInput && !m.freeCam.on && Cursor::lockState() == CursorLockMode::Locked &&
                (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
  // Relative mode pins the pointer and reports motion as differences only. Requiring input focus
  // above frees the mouse when the player switches to another window.
  SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
  SDL_ShowCursor(m.freeCam.on || Cursor::visible() ? SDL_ENABLE : SDL_DISABLE);

  // The interface goes in before the copy, so screenshots include it, and the copy before the
  // swap, after which the back buffer's contents are undefined.
  drawInterface(session);
  if (settings_.keepFrames) keepFrame();
  SDL_GL_SwapWindow(window_);

  auto now = std::chrono::steady_clock::now();
  // A scene's first frame creates its entry with zeros. The time runs from beforeFrame through the
  // swap, so any wait for the display counts too.
  SceneTime& st = sceneTimes_[engine.scenes().activeSceneIndex()];
  ++st.frames;
  st.seconds += std::chrono::duration<double>(now - frameStart_).count();
  ++frames_;
  pollEvents(session);
}

void WindowHost::drawInterface(app::Session& session) {
  Impl& m = *impl_;
  Engine& engine = session.engine();
  // Both backends must start their frame before ImGui::NewFrame, which uses the display size, time
  // step and input they supply.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  // While a scenario plays the pointer is the player's to look with, not to press the game.
  m.panels.pointerElsewhere = !settings_.playerInput || m.inspector.pointerTaken() || pointerOverAnotherWindow();
  m.panels.draw(engine, width_, height_);
  m.inspector.draw(engine, width_, height_);
  if (m.showStats) {
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.6f);
    // The panel's close button clears the same flag that F3 flips.
    ImGui::Begin("fireline", &m.showStats, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetWindowFontScale(0.65f);
    const TimeState& t = engine.time();
    ImGui::Text("%.0f fps   frame %llu   game time %.1f s", ImGui::GetIO().Framerate,
                static_cast<unsigned long long>(t.frameCount), t.time);
    ImGui::Text("scene %d   objects %zu   shapes %d", engine.scenes().activeSceneIndex(), engine.objects().size(),
                m.view.shapesDrawn());
    ImGui::Text("F1 touch controls   F2 free camera%s   F3 this panel   F4 inspector", m.freeCam.on ? " (on)" : "");
    ImGui::End();
  }
  ImGui::Render();
  glViewport(0, 0, pixelsW_, pixelsH_);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void WindowHost::pollEvents(app::Session& session) {
  Impl& m = *impl_;
  // Null while a scenario plays, which shuts off every path into the game below; closing and F1 to
  // F4 still work.
  Input* input = settings_.playerInput ? Input::get() : nullptr;
  auto now = std::chrono::steady_clock::now();
  m.wallDtNow = std::min(std::chrono::duration<float>(now - m.lastPoll).count(), 0.25f);
  m.lastPoll = now;
  // Both gates are worked out once, before the loop, and hold for the whole batch of events.
  const bool gameKeys = !m.freeCam.on && !m.panels.typing() && !ImGui::GetIO().WantTextInput;
  const bool pointerFree = !m.freeCam.on && !m.panels.pointerTaken() && !m.inspector.pointerTaken() && !pointerOverAnotherWindow();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // ImGui sees every event, including those the game takes; the gates above decide what the game
    // gets.
    ImGui_ImplSDL2_ProcessEvent(&ev);
    switch (ev.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        // A scenario cannot go on without its window: it stops as if interrupted.
        if (!settings_.playerInput) app::interruptRequested = 1;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && input) {
          // The releases will go to another window, so everything held is let go now; otherwise
          // the game would see it pressed until it is pressed again.
          input->releaseAll();
          m.mouseHeld.clear();
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Auto-repeat would flip the toggles below again and again while a key is held.
        if (ev.key.repeat) break;
        bool down = ev.type == SDL_KEYDOWN;
        SDL_Scancode sc = ev.key.keysym.scancode;
        if (down && sc == SDL_SCANCODE_F1) m.panels.showTouchControls = !m.panels.showTouchControls;
        if (down && sc == SDL_SCANCODE_F2) {
          m.freeCam.on = !m.freeCam.on;
          if (m.freeCam.on) {
            m.freeCam.startFrom(Camera::main());
            // The keys that move the free camera are the game's too, so what is held is let go
            // before they change meaning.
            if (input) input->releaseAll();
          }
        }
        if (down && sc == SDL_SCANCODE_F3) m.showStats = !m.showStats;
        if (down && sc == SDL_SCANCODE_F4) m.inspector.visible = !m.inspector.visible;
        // F1 to F4 are not used up by the toggles; the game receives them as well.
        Key k = keyOf(sc);
        if (!input || k == Key::None) break;
        if (down && gameKeys) input->pressKey(k);
        else if (!down) input->releaseKey(k);  // a release always goes through, so no key sticks
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int b = mouseButtonOf(ev.button.button);
        if (!input || b < 0) break;
        auto held = std::find(m.mouseHeld.begin(), m.mouseHeld.end(), b);
        // Only a press that reached the game is remembered, and only a remembered one is released.
        // A click begun on a panel therefore sends nothing, while one begun in the game and ended
        // over a panel is still released.
        if (ev.type == SDL_MOUSEBUTTONDOWN && pointerFree && held == m.mouseHeld.end()) {
          input->pressMouseButton(b);
          m.mouseHeld.push_back(b);
        } else if (ev.type == SDL_MOUSEBUTTONUP && held != m.mouseHeld.end()) {
          input->releaseMouseButton(b);
          m.mouseHeld.erase(held);
        }
        break;
      }
      case SDL_MOUSEMOTION:
        if (m.freeCam.on) {
          if (ev.motion.state & SDL_BUTTON_RMASK) m.freeCam.look(static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel));
        } else if (input) {
          // SDL measures y from the top, the game from the bottom: in a window 540 high, y 40
          // becomes 500.
          input->setMousePosition(Vec2(static_cast<float>(ev.motion.x), static_cast<float>(height_ - ev.motion.y)));
          // Scaled and with y turned upward: a motion of (30, -20) arrives as (3, 2).
          input->addMouseDelta(Vec2(static_cast<float>(ev.motion.xrel), -static_cast<float>(ev.motion.yrel)) * 0.1f);
        }
        break;
      case SDL_MOUSEWHEEL:
        if (input && pointerFree) input->addScroll(static_cast<float>(ev.wheel.y) * 0.1f);
        break;
      default: break;
    }
  }
  (void)session;
}

void WindowHost::keepFrame() {
  Impl& m = *impl_;
  // A resize keeps the GL names and replaces only the storage, which must match the window for the
  // one-to-one copy below.
  if (!m.keptFbo || m.keptW != pixelsW_ || m.keptH != pixelsH_) {
    if (!m.keptFbo) glGenFramebuffers(1, &m.keptFbo);
    if (!m.keptColour) glGenRenderbuffers(1, &m.keptColour);
    glBindRenderbuffer(GL_RENDERBUFFER, m.keptColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pixelsW_, pixelsH_);
    glBindFramebuffer(GL_FRAMEBUFFER, m.keptFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m.keptColour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m.keptW = pixelsW_;
    m.keptH = pixelsH_;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.keptFbo);
  glBlitFramebuffer(0, 0, pixelsW_, pixelsH_, 0, 0, pixelsW_, pixelsH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The scene and interface of later frames expect the window's own framebuffer to be bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Picture WindowHost::lastFrame() const {
  const Impl& m = *impl_;
  Picture p;
  // An empty picture means nothing has been kept yet; screenshot recognises it by its zero width.
  if (!m.keptFbo || m.keptW <= 0 || m.keptH <= 0) return p;
  p.width = m.keptW;
  p.height = m.keptH;
  std::vector<uint8_t> rows(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.keptFbo);
  // GL pads rows to 4 bytes by default: at a width of 101, each 303-byte row would take 304 and
  // the read would run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, p.width, p.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's rows run from the bottom; a picture's from the top.
  p.rgb.resize(rows.size());
  const size_t row = static_cast<size_t>(p.width) * 3;
  // With a height of 540, picture row 0 comes from GL row 539.
  for (int y = 0; y < p.height; ++y)
    std::copy_n(rows.data() + row * static_cast<size_t>(p.height - 1 - y), row, p.rgb.data() + row * static_cast<size_t>(y));
  return p;
}

// Returns an empty string on success, otherwise the reason. It writes the last kept frame and
// draws nothing new.
std::string WindowHost::screenshot(app::Session& session, const std::string& name) {
  if (!settings_.keepFrames) return "the window keeps no frames";
  Picture p = lastFrame();
  if (p.width == 0) return "no frame has been drawn yet";
  std::string error;
  std::error_code ec;
  // The error code keeps this from throwing; whether the file could be written is decided by
  // writePng.
  std::filesystem::create_directories(settings_.screenshotDir, ec);
  if (!writePng(p, (settings_.screenshotDir / name).string(), error)) return error;
  // Called only once the file is written, with the bare name, not the full path.
  if (onScreenshot) onScreenshot(name, p, session);
  return {};
}

void WindowHost::finishing(app::Session& session) {
  // The hooks hold references into this run; the engine's shutdown must not call them.
  if (RenderSystem* rs = session.engine().system<RenderSystem>()) {
    rs->capture = nullptr;
    rs->present = nullptr;
  }
  // The panels belong to the window and outlive the session that this callback refers to.
  impl_->panels.press = nullptr;
}

}  // namespace fl::window
