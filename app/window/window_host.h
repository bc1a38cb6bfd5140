#pragma once
// The window a run is shown in: an SDL2 window with an OpenGL 3.3 context, the scene drawn by the
// engine's render stage through SceneView, the interface and the touch controls by Panels, and the
// inspector, the frame counters and a free camera of the window's own.
//
// It follows a headless-driver session (app/fireline/driver.h) as one of its observers, so the
// window plays exactly what `fireline` plays: after each frame it draws the interface, shows the
// frame and reads the window's events, which become the next frame's input. While a scenario
// plays, the player's keys and pointer are not passed on (the scenario's steps are the input), and
// the last frame drawn is kept so that a screenshot step can write it as it was shown.
//
// Keys: the game's own (WASD, arrows, space, ctrl, ...) and the mouse; F1 switches the touch
// controls off and on, F2 a free camera (WASD/QE to move, right mouse to look, shift for speed),
// F3 shows the frame counters, F4 the inspector (inspector.h).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver.h"
#include "png.h"

struct SDL_Window;

namespace fl::window {

// The exit status when no window with an OpenGL 3.3 context can be made (no display, no GL).
inline constexpr int kNoDisplay = 77;

class WindowHost : public app::RunObserver {
 public:
  struct Settings {
    bool playerInput = true;  // the player's keys and pointer reach the game
    bool keepFrames = false;  // keep each frame as drawn, for screenshots
    std::filesystem::path screenshotDir = ".";
    std::string contentDir;  // for the font's glyphs; empty: the game's content
  };
  explicit WindowHost(Settings s);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Opens the window. 0, or kNoDisplay (no window or GL context can be made) or 1 (a shader does
  // not build), with the reason in error.
  int open(std::string& error);

  // The player closed the window.
  bool closeRequested() const { return closeRequested_; }
  // Wall-clock seconds since the previous call (the first call: since open), at most 0.25.
  float wallDt();

  // Each screenshot as it is taken, while the run's engine still exists (the screenshot tests).
  std::function<void(const std::string& name, const Picture& picture, app::Session& session)> onScreenshot;
  // The last frame as drawn (keepFrames), rows from the top.
  Picture lastFrame() const;
  // The window's size in pixels.
  int width() const { return pixelsW_; }
  int height() const { return pixelsH_; }

  // Frames shown and wall time spent per scene (by build index), for the closing line.
  struct SceneTime {
    long long frames = 0;
    double seconds = 0;
  };
  const std::map<int, SceneTime>& sceneTimes() const { return sceneTimes_; }
  long long framesShown() const { return frames_; }

  void started(app::Session& session) override;
  void beforeFrame(app::Session& session, float dt) override;
  void afterFrame(app::Session& session) override;
  void finishing(app::Session& session) override;
  std::string screenshot(app::Session& session, const std::string& name) override;

 private:
  struct Impl;
  void pollEvents(app::Session& session);
  void drawInterface(app::Session& session);
  void keepFrame();

  Settings settings_;
  Impl* impl_ = nullptr;
  SDL_Window* window_ = nullptr;
  void* gl_ = nullptr;
  bool imgui_ = false;
  bool closeRequested_ = false;
  int width_ = 0, height_ = 0, pixelsW_ = 0, pixelsH_ = 0;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::time_point frameStart_;
  std::map<int, SceneTime> sceneTimes_;
  long long frames_ = 0;
};

}  // namespace fl::window
