// fireline-window: the game in an SDL2 window.
//
//   fireline-window [--memory-mb MB] [--offline] [--prefs PATH] [--seed N] [--frames N] [--fixed-step]
//
// The engine ticks with the real time elapsed between frames and the ad networks run on the wall
// clock. With --fixed-step every frame is 1/60 s of game time however long it really took, and the
// ad networks run on a driven clock that the engine moves with that time, as in the headless driver:
// a frame does the same work at any frame rate, and a run as fast as the machine can draw (no
// vertical sync offscreen) still sees its ads arrive and the loading screen move on.
// Without --prefs the preference store and the analytics events live in memory only, so a try-out
// leaves nothing behind. --frames N quits after N frames (a smoke run) and, as every run, ends by
// printing "fireline-window: N frames, scene <index> <name>" with the scene loaded at the end.
//
// Exit status: 0, 2 for bad options or content, 1 for other faults, and 77 when no window with an
// OpenGL 3.3 context can be made (a machine without a display or GL), so that tests can skip.
//
// Keys: the game's own (WASD, arrows, space, ctrl, ...) and the mouse; F1 shows or hides the touch
// controls, F2 switches to a free camera (WASD/QE to move, right mouse to look, shift for speed),
// F3 shows the frame counters, F4 the inspector (inspector.h).
#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/ad_services.h"
#include "inspector.h"
#include "panels.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "scene_view.h"

namespace {

using namespace fl;

struct WindowOptions {
  int memoryMb = 4096;
  bool offline = false;
  std::string prefsPath;
  uint64_t seed = 1;
  std::optional<long long> frames;
  bool fixedStep = false;
};

// The screen size the game's interface is laid out for; the window opens at it.
constexpr int kWidth = 960, kHeight = 540;
// The frame time of --fixed-step.
constexpr float kFixedStep = 1.0f / 60.0f;
// The exit status when there is no window or GL context to draw in.
constexpr int kNoDisplay = 77;

void usage(std::ostream& out) {
  out << "usage: fireline-window [options]\n"
         "  --memory-mb MB   device memory (64..65536, default 4096)\n"
         "  --offline        no internet connection\n"
         "  --prefs PATH     preference store file, kept (default: in memory)\n"
         "  --seed N         random seed (default 1)\n"
         "  --frames N       quit after N frames\n"
         "  --fixed-step     every frame is 1/60 s of game time; the ads run on that time too\n"
         "exit status 77: no window with an OpenGL 3.3 context could be made\n";
}

template <class T>
bool number(std::string_view text, T min, T max, T& out) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
  out = v;
  return true;
}

// Returns 0 to go on, otherwise the exit status.
int parse(int argc, char** argv, WindowOptions& o) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> value;
    if (size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
    }
    auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    auto bad = [&](const std::string& why) {
      std::cerr << "fireline-window: " << why << "\n";
      usage(std::cerr);
      return 2;
    };
    if (flag == "--help" || flag == "-h") {
      usage(std::cout);
      return -1;
    }
    if (flag == "--offline" || flag == "--fixed-step") {
      if (value) return bad(flag + " takes no value");
      (flag == "--offline" ? o.offline : o.fixedStep) = true;
      continue;
    }
    if (flag != "--memory-mb" && flag != "--prefs" && flag != "--seed" && flag != "--frames")
      return bad("unknown option \"" + args[i] + "\"");
    std::optional<std::string> v = take();
    if (!v) return bad(flag + " needs a value");
    if (flag == "--memory-mb") {
      if (!number(*v, 64, 65536, o.memoryMb)) return bad("--memory-mb: not a whole number of MB in 64..65536: " + *v);
    } else if (flag == "--prefs") {
      if (v->empty()) return bad("--prefs: an empty path");
      o.prefsPath = *v;
    } else if (flag == "--seed") {
      if (!number<uint64_t>(*v, 0, UINT64_MAX, o.seed)) return bad("--seed: not a whole number: " + *v);
    } else {
      long long n = 0;
      if (!number<long long>(*v, 1, 1LL << 40, n)) return bad("--frames: not a positive whole number: " + *v);
      o.frames = n;
    }
  }
  return 0;
}

Key keyOf(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (s - SDL_SCANCODE_F1));
  switch (s) {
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

  window::ViewPoint view() const {
    window::ViewPoint v;
    v.position = position;
    v.rotation = eulerToQuat(Vec3(pitch, yaw, 0));
    v.farPlane = 2000;
    return v;
  }
  void startFrom(const Camera* c) {
    if (!c) return;
    position = c->transform().position();
    Vec3 e = c->transform().eulerAngles();
    pitch = deltaAngle(0, e.x);  // -180..180, so looking up reads as a negative pitch
    yaw = e.y;
  }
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
    if (glm::length(move) > 0) position += glm::normalize(move) * speed * dt;
  }
  void look(float dx, float dy) {
    yaw += dx * 0.2f;
    pitch = std::clamp(pitch + dy * 0.2f, -89.0f, 89.0f);
  }
};

void loadFonts(ImGuiIO& io) {
  // A scalable font keeps large interface texts sharp; a CJK font, when installed, is merged in for
  // the game's Chinese texts. Without either, ImGui's built-in font is used.
  const char* latin[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  const char* cjk[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                       "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/arphic/uming.ttc"};
  bool base = false;
  for (const char* f : latin)
    if (std::filesystem::exists(f) && io.Fonts->AddFontFromFileTTF(f, 26.0f)) {
      base = true;
      break;
    }
  if (!base) io.Fonts->AddFontDefault();
  for (const char* f : cjk) {
    if (!std::filesystem::exists(f)) continue;
    ImFontConfig merge;
    merge.MergeMode = true;
    if (io.Fonts->AddFontFromFileTTF(f, 26.0f, &merge, io.Fonts->GetGlyphRangesChineseSimplifiedCommon())) break;
  }
}

int run(const WindowOptions& opts) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
    std::cerr << "fireline-window: SDL: " << SDL_GetError() << "\n";
    return kNoDisplay;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("fireline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    std::cerr << "fireline-window: cannot open a window: " << SDL_GetError() << "\n";
    SDL_Quit();
    return kNoDisplay;
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) {
    std::cerr << "fireline-window: no OpenGL 3.3 core context: " << SDL_GetError() << "\n";
    SDL_DestroyWindow(window);
    SDL_Quit();
    return kNoDisplay;
  }
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  loadFonts(io);
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 330");

  int status = 0;
  {
    window::SceneView view;
    window::Panels panels;
    window::Inspector inspector;
    std::string error;
    if (!view.init(error)) {
      std::cerr << "fireline-window: " << error << "\n";
      status = 1;
    }

    // Warnings and errors of the engine log go to the terminal the window was started from.
    int sink = Log::addSink([](const LogLine& l) {
      if (l.level != LogLevel::Info) std::fprintf(stderr, "%s: %s\n", l.level == LogLevel::Error ? "error" : "warning", l.text.c_str());
    });
    Engine::Options eo;
    eo.prefsPath = opts.prefsPath;
    eo.seed = opts.seed;
    eo.loadBuildTable = false;
    std::unique_ptr<Engine> engine = status ? nullptr : std::make_unique<Engine>(eo);
    if (engine) {
      std::string table = eo.contentDir + "/scenes/build.json";
      if (!engine->scenes().loadBuildTable(table, &error) || !engine->scenes().info(0)) {
        std::cerr << "fireline-window: " << (error.empty() ? table + ": no scene with build index 0" : error) << "\n";
        status = 2;
        engine.reset();
      }
    }
    if (engine) {
      Device& d = engine->device();
      d.systemMemoryMB = opts.memoryMb;
      d.reachability = opts.offline ? Reachability::NotReachable : Reachability::ViaLocalNetwork;
      if (AdServices* ads = engine->system<AdServices>()) {
        // The services' own frame stage moves a driven clock to the engine's real time, which
        // --fixed-step advances by the fixed frame time.
        ads->setClockMode(opts.fixedStep ? ads::AdClock::Mode::Driven : ads::AdClock::Mode::RealTime);
        ads->configureNetworks(opts.seed, !opts.offline);
        ads->configureAnalytics(analytics::AnalyticsConfig{});
      }
      engine->scenes().loadScene(0);
    }

    FreeCamera freeCam;
    bool showStats = false;
    int width = kWidth, height = kHeight, pixelsW = kWidth, pixelsH = kHeight;
    // The cameras draw themselves in the engine's render stage, lowest depth first; the first one
    // of a frame clears the picture. A camera with image passes is read back, passed through them
    // and shown as the picture they made.
    bool drawnThisFrame = false;
    std::vector<const Camera*> passed;
    if (RenderSystem* rs = engine ? engine->system<RenderSystem>() : nullptr) {
      rs->capture = [&](const Camera& c, RenderImage& image) {
        if (freeCam.on) return;
        view.draw(*engine, window::ViewPoint::of(c), pixelsW, pixelsH, !drawnThisFrame);
        drawnThisFrame = true;
        if (c.hasImagePasses()) {
          view.readBack(image, pixelsW, pixelsH);
          passed.push_back(&c);
        }
      };
      rs->present = [&](const Camera& c, const RenderImage& image) {
        if (std::find(passed.begin(), passed.end(), &c) != passed.end()) view.showImage(image, pixelsW, pixelsH);
      };
    }

    std::vector<int> mouseHeld;  // game mouse buttons pressed through the window
    auto last = std::chrono::steady_clock::now();
    long long frame = 0;
    while (engine && !engine->device().quitRequested) {
      if (opts.frames && frame >= *opts.frames) break;
      Input* input = Input::get();
      SDL_GetWindowSize(window, &width, &height);
      SDL_GL_GetDrawableSize(window, &pixelsW, &pixelsH);
      const bool gameKeys = !freeCam.on && !panels.typing() && !ImGui::GetIO().WantTextInput;
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) {
        ImGui_ImplSDL2_ProcessEvent(&ev);
        switch (ev.type) {
          case SDL_QUIT: engine->quit(); break;
          case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && input) {
              input->releaseAll();
              mouseHeld.clear();
            }
            break;
          case SDL_KEYDOWN:
          case SDL_KEYUP: {
            if (ev.key.repeat) break;
            bool down = ev.type == SDL_KEYDOWN;
            if (down && ev.key.keysym.scancode == SDL_SCANCODE_F1) panels.showTouchControls = !panels.showTouchControls;
            if (down && ev.key.keysym.scancode == SDL_SCANCODE_F2) {
              freeCam.on = !freeCam.on;
              if (freeCam.on) {
                freeCam.startFrom(Camera::main());
                if (input) input->releaseAll();
              }
            }
            if (down && ev.key.keysym.scancode == SDL_SCANCODE_F3) showStats = !showStats;
            if (down && ev.key.keysym.scancode == SDL_SCANCODE_F4) inspector.visible = !inspector.visible;
            Key k = keyOf(ev.key.keysym.scancode);
            if (!input || k == Key::None) break;
            if (down && gameKeys) input->pressKey(k);
            else if (!down) input->releaseKey(k);  // a release always goes through, so no key sticks
            break;
          }
          case SDL_MOUSEBUTTONDOWN:
          case SDL_MOUSEBUTTONUP: {
            int b = mouseButtonOf(ev.button.button);
            if (!input || b < 0) break;
            auto held = std::find(mouseHeld.begin(), mouseHeld.end(), b);
            if (ev.type == SDL_MOUSEBUTTONDOWN && !freeCam.on && !panels.pointerTaken() && !inspector.pointerTaken() &&
                held == mouseHeld.end()) {
              input->pressMouseButton(b);
              mouseHeld.push_back(b);
            } else if (ev.type == SDL_MOUSEBUTTONUP && held != mouseHeld.end()) {
              input->releaseMouseButton(b);
              mouseHeld.erase(held);
            }
            break;
          }
          case SDL_MOUSEMOTION:
            if (freeCam.on) {
              if (ev.motion.state & SDL_BUTTON_RMASK) freeCam.look(static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel));
            } else if (input) {
              input->setMousePosition(Vec2(static_cast<float>(ev.motion.x), static_cast<float>(height - ev.motion.y)));
              input->addMouseDelta(Vec2(static_cast<float>(ev.motion.xrel), -static_cast<float>(ev.motion.yrel)) * 0.1f);
            }
            break;
          case SDL_MOUSEWHEEL:
            if (input && !freeCam.on && !panels.pointerTaken() && !inspector.pointerTaken()) input->addScroll(static_cast<float>(ev.wheel.y) * 0.1f);
            break;
          default: break;
        }
      }
      if (engine->device().quitRequested) break;

      auto now = std::chrono::steady_clock::now();
      float wallDt = std::chrono::duration<float>(now - last).count();
      last = now;
      if (freeCam.on) freeCam.update(wallDt);
      const float dt = opts.fixedStep ? kFixedStep : wallDt;

      if (RenderSystem* rs = engine->system<RenderSystem>()) rs->setFrameSize(std::max(pixelsW, 1), std::max(pixelsH, 1));
      drawnThisFrame = false;
      passed.clear();
      engine->tick(dt);
      ++frame;
      if (!drawnThisFrame) {
        // The free camera, or a scene without a camera: the shapes as seen from the free camera.
        window::ViewPoint v = freeCam.view();
        if (!freeCam.on) {
          if (const Camera* c = Camera::main()) v = window::ViewPoint::of(*c);
        }
        view.draw(*engine, v, pixelsW, pixelsH, true);
      }

      // The system cursor follows the game's wishes, except while the free camera looks around.
      bool locked = !freeCam.on && Cursor::lockState() == CursorLockMode::Locked &&
                    (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
      SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
      SDL_ShowCursor(freeCam.on || Cursor::visible() ? SDL_ENABLE : SDL_DISABLE);

      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplSDL2_NewFrame();
      ImGui::NewFrame();
      panels.pointerElsewhere = inspector.pointerTaken();
      panels.draw(*engine, width, height);
      inspector.draw(*engine, width, height);
      if (showStats) {
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(0.6f);
        ImGui::Begin("fireline", &showStats, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
        const TimeState& t = engine->time();
        ImGui::Text("%.0f fps   frame %llu   game time %.1f s", io.Framerate, static_cast<unsigned long long>(t.frameCount), t.time);
        ImGui::Text("scene %d   objects %zu   shapes %d", engine->scenes().activeSceneIndex(), engine->objects().size(),
                    view.shapesDrawn());
        ImGui::Text("F1 touch controls   F2 free camera%s   F3 this panel   F4 inspector", freeCam.on ? " (on)" : "");
        ImGui::End();
      }
      ImGui::Render();
      glViewport(0, 0, pixelsW, pixelsH);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      SDL_GL_SwapWindow(window);
    }
    if (engine) {
      std::string scene = "-1 (none)";
      if (const Scene* s = engine->scenes().activeScene()) scene = std::to_string(s->buildIndex) + " " + s->name;
      engine->quit();  // commits the store
      // The hooks hold references into this scope; the engine's shutdown must not call them.
      if (RenderSystem* rs = engine->system<RenderSystem>()) {
        rs->capture = nullptr;
        rs->present = nullptr;
      }
      engine.reset();
      std::cout << "fireline-window: " << frame << " frames, scene " << scene << "\n";
    }
    Log::removeSink(sink);
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  WindowOptions opts;
  if (int code = parse(argc, argv, opts)) return code < 0 ? 0 : code;
  return run(opts);
}
