#pragma once
// The screenshot tests' harness: a scenario of tests/window played in the window, each screenshot
// handed over with the run's engine, and the pixel reading the tests share.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "driver.h"
#include "game/enemies/aircraft.h"
#include "game/enemies/helicopter.h"
#include "game/feedback/action_bullet.h"
#include "game/menu/spinner_tool.h"
#include "game/mission/game_manager.h"
#include "game/teammatch/tdm_manager.h"
#include "kit_overlay.h"
#include "options.h"
#include "packages/fpskit/npc_ai.h"
#include "packages/tacticalai/soldier_health.h"
#include "platform/physics.h"
#include "replay.h"
#include "platform/ui.h"
#include "scenario.h"
#include "window_host.h"

namespace fl::window {

struct Rgb {
  int r, g, b;
};
inline Rgb rgb(const Picture::Pixel& p) { return {p.r, p.g, p.b}; }
// `over` with alpha a on `under`, as the interface's images blend.
inline Rgb blend(Rgb over, float a, Rgb under) {
  auto mix = [&](int o, int u) { return static_cast<int>(std::lround(o * a + u * (1 - a))); };
  return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b)};
}
inline bool near(Rgb a, Rgb b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline std::ostream& operator<<(std::ostream& o, Rgb c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
inline int luminance(Rgb c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

// A rectangle of the picture in pixels, rows from the top.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 past the last
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// One screenshot as it was taken, with the run's engine still there to say where things are.
struct Shot {
  const std::string& name;
  const Picture& picture;
  app::Session& session;

  // The object's laid-out rectangle, in the picture's pixels.
  Box box(const std::string& path) const {
    SceneObject* o = app::findObject(session.engine(), path, true);
    EXPECT_NE(o, nullptr) << name << ": no object " << path;
    if (!o) return {};
    return boxOf(*o);
  }
  Box boxOf(SceneObject& o) const {
    UiBox b = ui::screenBox(o, Vec2(static_cast<float>(picture.width), static_cast<float>(picture.height)));
    Box r{static_cast<int>(std::lround(b.min.x)), static_cast<int>(std::lround(picture.height - b.max.y)),
          static_cast<int>(std::lround(b.max.x)), static_cast<int>(std::lround(picture.height - b.min.y))};
    r.x0 = std::clamp(r.x0, 0, picture.width);
    r.x1 = std::clamp(r.x1, 0, picture.width);
    r.y0 = std::clamp(r.y0, 0, picture.height);
    r.y1 = std::clamp(r.y1, 0, picture.height);
    return r;
  }
  Rgb at(int x, int y) const { return rgb(picture.at(x, y)); }
  // Pixels of the box that are far brighter than the box's own background (its corner pixel):
  // the strokes of what is written there.
  int lit(const Box& b) const {
    Rgb bg = at(b.x0 + 1, b.y0 + 1);
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) n += luminance(at(x, y)) > luminance(bg) + 60;
    return n;
  }
  int brightest(const Box& b) const {
    int best = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) best = std::max(best, luminance(at(x, y)));
    return best;
  }
};

// Plays tests/window/NAME.json with the window and hands each screenshot to `look`. Returns the
// scenario's exit status; the transcript is printed when the run fails.
inline int play(const std::string& name, const std::function<void(const Shot&)>& look) {
  app::Scenario sc = app::loadScenario(std::string(FIRELINE_WINDOW_SCENARIOS) + "/" + name + ".json");
  WindowHost::Settings s;
  s.playerInput = false;
  s.keepFrames = true;
  s.screenshotDir = FIRELINE_SCREENS_DIR;
  WindowHost host(s);
  std::string error;
  if (host.open(error) != 0) {
    ADD_FAILURE() << "no window: " << error;
    return -1;
  }
  std::set<std::string> seen;
  host.onScreenshot = [&](const std::string& shot, const Picture& p, app::Session& session) {
    seen.insert(shot);
    look(Shot{shot, p, session});
  };
  std::ostringstream out, err;
  int code = app::runScenario(sc, {}, out, err, {&host});
  if (code != 0) std::cerr << out.str() << err.str();
  EXPECT_FALSE(seen.empty()) << name << " took no screenshot";
  return code;
}

// The touch controls are drawn with a light outline: the move stick's circle and the fire
// button's. Counts how many of eight points around each circle are clearly lighter than the
// points just inside and outside: all of them where the controls are drawn, almost none where
// they are not (an edge of the interface may cross the circle once or twice).
struct Rings {
  int stick = 0, fire = 0;
};
inline Rings touchRings(const Shot& s) {
  const int w = s.picture.width, h = s.picture.height;
  const float stickR = std::clamp(std::min(w, h) * 0.14f, 50.0f, 110.0f), r = std::clamp(std::min(w, h) * 0.05f, 22.0f, 40.0f);
  auto ring = [&](float cx, float cy, float radius) {
    int seen = 0;
    for (int k = 0; k < 8; ++k) {
      float a = static_cast<float>(k) * 0.785398f, dx = std::cos(a), dy = std::sin(a);
      auto lum = [&](float d) {
        int x = std::clamp(static_cast<int>(std::lround(cx + dx * d)), 0, w - 1);
        int y = std::clamp(static_cast<int>(std::lround(cy + dy * d)), 0, h - 1);
        return luminance(s.at(x, y));
      };
      int onRing = std::max({lum(radius - 1), lum(radius), lum(radius + 1)});
      seen += onRing > std::max(lum(radius - 5), lum(radius + 5)) + 20;
    }
    return seen;
  };
  return {ring(stickR + 30, h - stickR - 30, stickR), ring(w - r - 24, h - r - 24, r)};
}

inline void expectNoTouchControls(const Shot& s) {
  Rings r = touchRings(s);
  EXPECT_LE(r.stick, 2) << s.name << ": the move stick is drawn over the menu";
  EXPECT_LE(r.fire, 2) << s.name << ": the fire button is drawn over the menu";
}

// Whether some pixel of the box is the interface's gold (#ffd540), as the prize pictures are.
inline bool goldIn(const Shot& s, const Box& b) {
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      Rgb p = s.at(x, y);
      if (p.r > 200 && p.g > 160 && p.b < 120) return true;
    }
  return false;
}

}  // namespace fl::window
