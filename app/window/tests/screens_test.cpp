// What a player sees: scenario files of tests/window played in the window (under Xvfb with Mesa's
// software renderer, see run_with_display.sh), each screenshot checked pixel by pixel where it
// shows that something is drawn as it should be. The pictures are kept under build/<preset>/screens
// for a person to look at.
//
// To add one: write tests/window/NAME.json (a scenario of the headless driver with
// {"screenshot": "NAME.png"} steps), add a TEST(Screens, NAME) below that plays it and looks at
// its shots, and list NAME in app/window/CMakeLists.txt (fireline_window_screen).
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "screens_harness.h"

namespace fl::window {
namespace {

TEST(Screens, startup_menu) {
  int code = play("startup_menu", [](const Shot& s) {
    // "开始" is two Chinese characters: drawn as glyphs they light about 140 pixels at this size,
    // the two "?" marks a font without them draws about 50.
    Box play = s.box("Canvas/MainMenuPanel/Play/Label");
    EXPECT_GT(s.lit(play), 95) << "the Play button's label \"开始\" looks like question marks";
    // Titles are near white on the dark background, not a dark grey.
    EXPECT_GT(s.brightest(s.box("Canvas/MainMenuPanel/Title")), 200);
    expectNoTouchControls(s);
  });
  EXPECT_EQ(code, 0);
}

// The selection highlight (#ffd540 at half alpha, 5 px wider than the button on each side): its
// rim blends with the panel's background, its middle with the button.
void expectHighlightOver(const Shot& s, const std::string& highlight, const std::string& target, Rgb panelColour) {
  Box h = s.box(highlight), t = s.box(target);
  ASSERT_GT(h.width(), 0);
  EXPECT_NEAR((h.x0 + h.x1) / 2.0, (t.x0 + t.x1) / 2.0, 1.0) << highlight << " is not centred on " << target;
  EXPECT_NEAR((h.y0 + h.y1) / 2.0, (t.y0 + t.y1) / 2.0, 1.0) << highlight << " is not centred on " << target;
  const Rgb yellow{255, 213, 64};
  Rgb rim = s.at(h.x0 + 1, (h.y0 + h.y1) / 2);
  EXPECT_TRUE(near(rim, blend(yellow, 128 / 255.0f, panelColour))) << s.name << ": the highlight's rim is " << rim;
  Rgb middle = s.at((t.x0 + t.x1) / 2, t.y0 + 3);
  EXPECT_GT(middle.r, middle.b + 40) << s.name << ": no yellow over " << target << ": " << middle;
}

TEST(Screens, classic_list) {
  int code = play("classic_list", [](const Shot& s) {
    const std::string panel = "Canvas/LevelManagerPanel";
    expectHighlightOver(s, panel + "/Highlight", panel + "/Scroll/Content/Level00", {0x18, 0x22, 0x2e});
    // Level 8 sits in the middle of the panel, where a highlight laid out from its file alone
    // would be drawn: no yellow there.
    Box mid = s.box(panel + "/Scroll/Content/Level07");
    Rgb c = s.at((mid.x0 + mid.x1) / 2, mid.y0 + 3);
    EXPECT_LT(c.r, c.b + 20) << "yellow over level 8: " << c;
    expectNoTouchControls(s);
  });
  EXPECT_EQ(code, 0);
}

TEST(Screens, store) {
  int code = play("store", [](const Shot& s) {
    const std::string store = "Canvas/WeaponSelection";
    const Rgb panel{0x1b, 0x1f, 0x26};
    if (s.name == "store.png") expectHighlightOver(s, store + "/Highlight", store + "/Thumbs/Thumb0", panel);
    else expectHighlightOver(s, store + "/Highlight", store + "/Thumbs/Thumb2", panel);
    // The coins are gold.
    Box coins = s.box(store + "/Coins");
    bool gold = false;
    for (int y = coins.y0; y < coins.y1 && !gold; ++y)
      for (int x = coins.x0; x < coins.x1 && !gold; ++x) {
        Rgb p = s.at(x, y);
        gold = p.r > 200 && p.g > 160 && p.b < 120;
      }
    EXPECT_TRUE(gold) << "the coin count is not drawn in gold";
    expectNoTouchControls(s);
  });
  EXPECT_EQ(code, 0);
}

TEST(Screens, mission) {
  int code = play("mission", [](const Shot& s) {
    Rings r = touchRings(s);
    EXPECT_GE(r.stick, 7) << "no move stick in the mission";
    EXPECT_GE(r.fire, 7) << "no fire button in the mission";
  });
  EXPECT_EQ(code, 0);
}

// The score attack's play screen: its targets (#d8a030 boxes) stand in the middle of the view over
// the first series' sand, the crosshair sits on the middle, the clock and the count are written,
// and the touch controls are there to play with.
TEST(Screens, score_attack_hud) {
  int code = play("score_attack_hud", [](const Shot& s) {
    const int w = s.picture.width, h = s.picture.height;
    int targetPixels = 0;
    for (int y = h / 3; y < h * 2 / 3; ++y)
      for (int x = w / 4; x < w * 3 / 4; ++x) {
        Rgb p = s.at(x, y);
        targetPixels += p.r > 140 && p.g > 90 && p.b < 90 && p.r > p.g;
      }
    EXPECT_GT(targetPixels, 60) << "no target drawn in the middle of the view";
    Rgb ground = s.at(w / 4, h * 3 / 4);
    EXPECT_TRUE(ground.r > ground.b + 30 && ground.g > ground.b + 20) << "the ground is not sand: " << ground;
    EXPECT_GT(s.brightest(s.box("HUD/Crosshair")), 200) << "no crosshair";
    EXPECT_GT(s.lit(s.box("Canvas/Timer")), 40) << "the clock is not written";
    EXPECT_GT(s.lit(s.box("Canvas/Target")), 20) << "the count is not written";
    // On the light sand a ring stands out less than on the menu's dark panels: most of its points
    // still show, where an undrawn ring shows two at most.
    Rings r = touchRings(s);
    EXPECT_GE(r.stick, 5) << "no move stick in the score attack";
    EXPECT_GE(r.fire, 5) << "no fire button in the score attack";
  });
  EXPECT_EQ(code, 0);
}

TEST(Screens, lottery_result) {
  int code = play("lottery_result", [](const Shot& s) {
    const std::string lottery = "Canvas/LotteryDraw";
    const Box picture = s.box(lottery + "/Result/Picture");
    if (s.name == "lottery_running.png") {
      EXPECT_FALSE(goldIn(s, picture)) << "a result is shown while the strip still runs";
      return;
    }
    // The result panel covers the strip with the prize's picture and its name written out.
    EXPECT_TRUE(goldIn(s, picture)) << "no prize picture on the result";
    EXPECT_GT(s.lit(s.box(lottery + "/Result/PrizeName")), 60) << "the prize's name is not written";
    Rgb c = s.at((picture.x0 + picture.x1) / 2, (picture.y0 + picture.y1) / 2);
    EXPECT_TRUE(near(c, {0xff, 0xd5, 0x40})) << "the prize picture is " << c;
    expectNoTouchControls(s);
  });
  EXPECT_EQ(code, 0);
}

TEST(Screens, spin_result) {
  int code = play("spin_result", [](const Shot& s) {
    const std::string wheel = "Canvas/SpinWheel";
    SpinnerTool* tool = s.session.engine().findObjectOfType<SpinnerTool>();
    ASSERT_NE(tool, nullptr);
    const int pick = tool->randomIndex;
    ASSERT_GE(pick, 0);
    if (s.name == "spin_running.png") {
      // Only the pick's highlight is lit: gold blended over its prize, none over another.
      for (int i = 0; i < 10; ++i) {
        Box glow = s.box(wheel + "/Glows/Glow" + std::to_string(i));
        Rgb rim = s.at(glow.x0 + 2, (glow.y0 + glow.y1) / 2);
        EXPECT_EQ(rim.r > rim.b + 40, i == pick) << "prize " << i << " rim " << rim;
      }
      EXPECT_FALSE(s.session.engine().find(wheel + "/Result")) << "the result is up while the wheel turns";
      return;
    }
    // The result shows the one picture of the prize won, and its name.
    SceneObject* result = app::findObject(s.session.engine(), wheel + "/Result", false);
    ASSERT_NE(result, nullptr) << "no result panel";
    Box picture = s.box(wheel + "/Result/" + result->transform().child(pick)->gameObject().name);
    Rgb c = s.at((picture.x0 + picture.x1) / 2, (picture.y0 + picture.y1) / 2);
    EXPECT_TRUE(near(c, {0xff, 0xd5, 0x40})) << "the prize picture is " << c;
    EXPECT_GT(s.lit(s.box(wheel + "/Result/PrizeName")), 40) << "the prize's name is not written";
    expectNoTouchControls(s);
  });
  EXPECT_EQ(code, 0);
}

// A player's hand in the window: the pointer moved over an interface element through the window
// system (the real pointer of the display) and a press of its button delivered as the window
// system's event, as a real press arrives.
struct Hand {
  // The element's centre in window coordinates.
  static bool centre(app::Session& s, const std::string& path, int& x, int& y) {
    SceneObject* o = app::findObject(s.engine(), path, false);
    if (!o) return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &width, &height);
    Vec2 c = ui::screenBox(*o, Vec2(static_cast<float>(width), static_cast<float>(height))).center();
    x = static_cast<int>(c.x);
    y = static_cast<int>(height - c.y);
    return true;
  }
  static void button(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_PushEvent(&e);
  }
};

// The test range just after the first shot (its tracer) and a few frames after the head shot that
// killed the soldier straight ahead: the range and the fallen soldier drawn, the held rifle, the
// flesh impact on the head under the crosshair, the hit marker and the ammunition count.
TEST(Screens, range) {
  int code = play("range", [](const Shot& s) {
    const Engine& e = s.session.engine();
    const Vec2 screen(static_cast<float>(s.picture.width), static_cast<float>(s.picture.height));
    // The pixel a world point is drawn at.
    auto pixel = [&](const Vec3& world) {
      Vec2 p;
      EXPECT_TRUE(projectToScreen(e, world, screen, p));
      return s.at(std::clamp(static_cast<int>(p.x), 0, s.picture.width - 1),
                  std::clamp(static_cast<int>(p.y), 0, s.picture.height - 1));
    };
    auto positionOf = [&](const std::string& path) {
      SceneObject* o = app::findObject(e, path, false);
      EXPECT_NE(o, nullptr) << path;
      return o ? o->transform().position() : Vec3(0);
    };
    const int w = s.picture.width, h = s.picture.height;
    if (s.name == "range_first_shot.png") {
      // The first tracer's streak runs from beside the muzzle toward the middle of the view.
      int streak = 0;
      for (int y = h / 2; y < h / 2 + h / 8; ++y)
        for (int x = w / 2; x < w / 2 + w / 8; ++x) {
          Rgb c = s.at(x, y);
          streak += c.r > 200 && c.g > 160 && c.b < 150;
        }
      EXPECT_GT(streak, 12) << "no tracer after the first shot";
      return;
    }
    // The ground is the range's green, the sky the camera's background, not the clear colour.
    Rgb ground = s.at(w / 10, h * 7 / 8);
    EXPECT_TRUE(ground.g > ground.r && ground.g > ground.b + 15) << "ground " << ground;
    // The soldier's olive legs, drawn where its thigh is.
    Rgb thigh = pixel(positionOf("Soldier/ThighL"));
    EXPECT_TRUE(thigh.g > thigh.b + 10 && thigh.g >= thigh.r) << "no soldier where his thigh is: " << thigh;
    // The rifle in the lower right, dark grey.
    Rgb gun = pixel(positionOf("Player/MainCamera/WeaponPivot/WeaponHolder/WeaponAssaultRifle/Mesh/Model"));
    EXPECT_LT(luminance(gun), 70) << "no rifle in view: " << gun;
    EXPECT_LT(std::abs(gun.r - gun.b), 12) << gun;
    // The middle of the crosshair: the red of the flesh impact on the head, the crosshair's white
    // ticks around it and the hit marker's red strokes on the diagonals.
    const int cx = w / 2, cy = h / 2;
    Rgb impact = s.at(cx, cy);
    EXPECT_TRUE(impact.r > impact.g + 60 && impact.r > impact.b + 60) << "no flesh impact under the crosshair: " << impact;
    EXPECT_GT(luminance(s.at(cx - 12, cy)), 200) << "no crosshair tick left of the middle";
    EXPECT_GT(luminance(s.at(cx, cy + 12)), 200) << "no crosshair tick below the middle";
    Rgb marker = s.at(cx + 10, cy - 10);
    EXPECT_TRUE(marker.r > 200 && marker.g < 90) << "no hit marker: " << marker;
    // The magazine and reserve counts, written in white over the ground.
    EXPECT_GT(s.lit(s.box("Player/HUD/Ammo")), 500) << "the ammunition count is not written";
    expectNoTouchControls(s);
  });
  EXPECT_EQ(code, 0);
}

// The fight yard down the sights as the soldiers open fire on the player standing idle: every
// soldier is drawn as a soldier (olive body, skin-coloured head), and each gun that fires in this
// frame shows its flash at the muzzle of a soldier who sees and faces the player.
TEST(Screens, yard) {
  int code = play("yard", [](const Shot& s) {
    const Engine& e = s.session.engine();
    const Vec2 screen(static_cast<float>(s.picture.width), static_cast<float>(s.picture.height));
    auto pixel = [&](const Vec3& world) {
      Vec2 p;
      EXPECT_TRUE(projectToScreen(e, world, screen, p));
      return s.at(std::clamp(static_cast<int>(p.x), 0, s.picture.width - 1),
                  std::clamp(static_cast<int>(p.y), 0, s.picture.height - 1));
    };
    int flashes = 0;
    for (NpcAi* ai : e.findObjectsOfType<NpcAi>()) {
      const std::string& n = ai->gameObject().name;
      Transform& root = ai->transform();
      Rgb torso = pixel(root.find("Torso")->position());
      EXPECT_TRUE(torso.g > torso.b + 10 && torso.g >= torso.r) << n << ": no olive torso, " << torso;
      Rgb head = pixel(root.find("Head")->position());
      EXPECT_TRUE(head.r > head.g && head.g > head.b + 15) << n << ": no head, " << head;
      if (ai->muzzleFlash && ai->muzzleFlash->enabled()) {
        ++flashes;
        Rgb flash = pixel(ai->muzzlePoint());
        EXPECT_TRUE(flash.r > 180 && flash.g > 130 && flash.b < 140) << n << ": no muzzle flash, " << flash;
        // It fires at the player: it sees him and faces him.
        EXPECT_TRUE(ai->canSee) << n;
        EXPECT_LE(ai->facingError(), ai->aimTolerance) << n;
      }
    }
    EXPECT_GT(flashes, 0) << "no gun is firing in this frame";
  });
  EXPECT_EQ(code, 0);
}

// Classic level 5 a few seconds in: the level's helicopter has come in with its cutscene and is
// drawn where it flies, its dark body over the sky, through the cutscene's own camera.
TEST(Screens, heli_level) {
  int code = play("heli_level", [](const Shot& s) {
    const Engine& e = s.session.engine();
    HeliController* heli = e.findObjectOfType<HeliController>();
    ASSERT_NE(heli, nullptr) << "no helicopter in the level";
    SceneObject* shot = app::findObject(e, "ClassicLevels/Level04/HeliShot", false);
    ASSERT_NE(shot, nullptr) << "the helicopter's cutscene is not on";
    const Camera* cam = shot->getComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    const Vec3 v = cam->worldToViewportPoint(heli->transform().position());
    ASSERT_GT(v.z, 0) << "the helicopter is behind the cutscene's camera";
    const int x = static_cast<int>(v.x * s.picture.width), y = static_cast<int>((1 - v.y) * s.picture.height);
    ASSERT_TRUE(x >= 0 && x < s.picture.width && y >= 0 && y < s.picture.height) << "the helicopter is out of view";
    // Its grey body where it flies, seen from below against the sky.
    const Rgb body = s.at(x, y);
    EXPECT_LT(luminance(body), 110) << "no helicopter where it flies: " << body;
    EXPECT_LT(std::abs(body.r - body.b), 20) << "no grey body: " << body;
    // Beside it, well clear of the body, the sky: the cutscene camera's own, bluer.
    const Rgb sky = s.at(std::clamp(x + s.picture.width / 6, 0, s.picture.width - 1), y);
    EXPECT_GT(sky.b, body.b + 25) << "sky " << sky << " body " << body;
  });
  EXPECT_EQ(code, 0);
}

// Snow level 5 fourteen seconds in: the aircraft on the near leg of its path, high ahead of the
// player, drawn where it flies against the sky.
TEST(Screens, aircraft_level) {
  int code = play("aircraft_level", [](const Shot& s) {
    const Engine& e = s.session.engine();
    AirCraftHealth* plane = e.findObjectOfType<AirCraftHealth>();
    ASSERT_NE(plane, nullptr) << "no aircraft in the level";
    const Vec2 screen(static_cast<float>(s.picture.width), static_cast<float>(s.picture.height));
    Vec2 p;
    ASSERT_TRUE(projectToScreen(e, plane->transform().position(), screen, p)) << "the aircraft is behind the view";
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    ASSERT_TRUE(x >= 0 && x < s.picture.width && y >= 0 && y < s.picture.height) << "the aircraft is out of view";
    const Rgb body = s.at(x, y);
    // Beside it, well clear of its wings, the sky, lighter.
    const Rgb sky = s.at(std::clamp(x + s.picture.width / 4, 0, s.picture.width - 1), y);
    EXPECT_GT(luminance(sky), luminance(body) + 15) << "no aircraft where it flies: " << body << " against the sky " << sky;
  });
  EXPECT_EQ(code, 0);
}

// Classic level 1 with its soldier as the last enemy, shot from afar: the picture is the kill
// camera's, from behind the bullet that flies at him in bullet time, with the bullet drawn in front
// of it and the soldier ahead.
TEST(Screens, kill_camera) {
  int code = play("kill_camera", [](const Shot& s) {
    const Engine& e = s.session.engine();
    ActionBullet* bullet = e.findObjectOfType<ActionBullet>();
    ASSERT_NE(bullet, nullptr) << "no kill-camera bullet in flight";
    EXPECT_NEAR(Time::timeScale(), ActionBullet::BulletTimeScale, 1e-6);
    Camera* view = viewingCamera();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bullet->followCam && &view->gameObject() == bullet->followCam.get())
        << "the picture is not the bullet's camera's but " << view->gameObject().name << "'s";
    const Vec2 screen(static_cast<float>(s.picture.width), static_cast<float>(s.picture.height));
    auto inPicture = [&](const Vec3& world, int& x, int& y) {
      Vec2 p;
      if (!projectToScreen(e, world, screen, p)) return false;
      x = static_cast<int>(p.x);
      y = static_cast<int>(p.y);
      return x >= 0 && x < s.picture.width && y >= 0 && y < s.picture.height;
    };
    int x = 0, y = 0;
    // The bullet's brass, where its model is.
    Transform* model = bullet->transform().find("Model");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(inPicture(model->position(), x, y)) << "the bullet is out of its camera's view";
    int brass = 0;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const Rgb c = s.at(std::clamp(x + dx, 0, s.picture.width - 1), std::clamp(y + dy, 0, s.picture.height - 1));
        brass += c.r > c.g && c.g > c.b + 40;
      }
    EXPECT_GT(brass, 20) << "no bullet drawn in front of the kill camera, " << s.at(x, y);
    // The soldier it flies at, ahead in the picture and drawn there (no sky where he stands).
    ASSERT_TRUE(bullet->target) << "the bullet has nothing to fly at";
    ASSERT_TRUE(inPicture(bullet->target->position(), x, y)) << "the soldier is out of the kill camera's view";
    const Rgb sky = s.at(s.picture.width / 2, s.picture.height / 20);
    const Rgb part = s.at(x, y);
    EXPECT_FALSE(near(part, sky, 12)) << "no soldier drawn where he stands: " << part << " against the sky " << sky;
  });
  EXPECT_EQ(code, 0);
}

// Classic level 1 two seconds in: the soldier of the first wave drawn where he stands, the kill
// counter and the clock written over the play.
TEST(Screens, mission_play) {
  int code = play("mission_play", [](const Shot& s) {
    const Engine& e = s.session.engine();
    const Vec2 screen(static_cast<float>(s.picture.width), static_cast<float>(s.picture.height));
    // The soldier stands far off, under the crosshair: a head's skin tone near where his head is.
    int soldiers = 0;
    for (NpcAi* ai : e.findObjectsOfType<NpcAi>()) {
      Vec2 p;
      if (!projectToScreen(e, ai->transform().find("Head")->position(), screen, p)) continue;
      bool skin = false;
      for (int dy = -6; dy <= 6 && !skin; ++dy)
        for (int dx = -6; dx <= 6 && !skin; ++dx) {
          const Rgb c = s.at(std::clamp(static_cast<int>(p.x) + dx, 0, s.picture.width - 1),
                             std::clamp(static_cast<int>(p.y) + dy, 0, s.picture.height - 1));
          skin = c.r > c.g && c.g > c.b + 15;
        }
      EXPECT_TRUE(skin) << ai->gameObject().name << ": no head drawn where it is";
      ++soldiers;
    }
    EXPECT_GE(soldiers, 1) << "no soldier in view";
    EXPECT_GT(s.lit(s.box("Canvas/GameControls/Kills")), 20) << "no kill counter";
    EXPECT_GT(s.lit(s.box("Canvas/GameControls/Time")), 20) << "no clock";
    EXPECT_GT(s.lit(s.box("Canvas/TargetPanel/Objective")), 20) << "no objective line";
    // The radar: the soldier ahead as a red blip above the radar's centre.
    ASSERT_TRUE(app::findObject(e, "Rig/HUD/HudNav/Blip0", false)) << "no blip on the radar";
    const Box blip = s.box("Rig/HUD/HudNav/Blip0"), radar = s.box("Rig/HUD/HudNav");
    int red = 0;
    for (int y = blip.y0; y < blip.y1; ++y)
      for (int x = blip.x0; x < blip.x1; ++x) {
        const Rgb c = s.at(x, y);
        red += c.r > c.g + 60 && c.r > c.b + 60;
      }
    EXPECT_GT(red, 4) << "no blip drawn";
    EXPECT_LT(blip.y1, (radar.y0 + radar.y1) / 2) << "the soldier ahead is drawn above the radar's centre";
    // The level's ground below the horizon, beside the gun.
    const Rgb ground = s.at(s.picture.width * 3 / 10, s.picture.height * 6 / 10);
    EXPECT_TRUE(ground.g > ground.b + 10 && ground.g > ground.r) << "no ground below the horizon, " << ground;
  });
  EXPECT_EQ(code, 0);
}

// Classic level 1 won: the result panel over the level, with its coins and its buttons written.
TEST(Screens, mission_result) {
  int code = play("mission_result", [](const Shot& s) {
    EXPECT_GT(s.lit(s.box("Canvas/LevelCompletePanel/Title")), 40) << "no title on the result panel";
    EXPECT_GT(s.lit(s.box("Canvas/LevelCompletePanel/TotalScores")), 10) << "no coins on the result panel";
    EXPECT_GT(s.lit(s.box("Canvas/LevelCompletePanel/Next")), 20) << "no Next button";
    EXPECT_GT(s.lit(s.box("Canvas/LevelCompletePanel/Retry")), 20) << "no Retry button";
    EXPECT_FALSE(app::findObject(s.session.engine(), "Canvas/GameControls", false)) << "the play controls are gone";
  });
  EXPECT_EQ(code, 0);
}

// Classic level 1 paused, then out of time: the pause panel's sliders and buttons over the level,
// then the failed panel's buttons with the objective line above it.
TEST(Screens, mission_panels) {
  std::set<std::string> shots;
  int code = play("mission_panels", [&](const Shot& s) {
    shots.insert(s.name);
    if (s.name == "mission_paused.png") {
      EXPECT_GT(s.lit(s.box("Canvas/PausePanel/Title")), 40) << "no title on the pause panel";
      for (const char* b : {"Resume", "Retry", "Home", "ResetSensitivity"})
        EXPECT_GT(s.lit(s.box(std::string("Canvas/PausePanel/") + b)), 20) << "no " << b << " button";
      for (const char* slider : {"Sound", "Music", "Sensitivity"})
        EXPECT_GT(s.lit(s.box(std::string("Canvas/PausePanel/") + slider + "/Label")), 5) << "no " << slider << " label";
      EXPECT_FALSE(app::findObject(s.session.engine(), "Canvas/GameControls", false)) << "the play controls are put away";
      EXPECT_FALSE(app::findObject(s.session.engine(), "Canvas/TargetPanel", false)) << "the objective is put away";
    } else {
      EXPECT_GT(s.lit(s.box("Canvas/FailedPanel/Title")), 40) << "no title on the failed panel";
      for (const char* b : {"Retry", "Skip", "Home"})
        EXPECT_GT(s.lit(s.box(std::string("Canvas/FailedPanel/") + b)), 20) << "no " << b << " button";
      EXPECT_GT(s.lit(s.box("Canvas/TargetPanel/Objective")), 20) << "no objective line over the failed panel";
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(shots, (std::set<std::string>{"mission_paused.png", "mission_failed.png"}));
}

// The menu road played by hand in the window at the window's own frame times, written down with
// --record, then replayed headless: the same transcript and the same digest.
TEST(Screens, recorded_menu_road) {
  const std::string file = std::string(FIRELINE_SCREENS_DIR) + "/menu_road.replay";
  std::filesystem::create_directories(FIRELINE_SCREENS_DIR);
  app::CommandLine cl;
  std::string error;
  ASSERT_TRUE(app::parseCommandLine({"--record", file, "--seed", "7"}, false, cl, error)) << error;
  app::RunOptions opts;
  ASSERT_TRUE(app::applyOptions(cl.options, opts, error)) << error;

  std::ostringstream played, playErr;
  std::string recordedDigest;
  {
    WindowHost host({});
    ASSERT_EQ(host.open(error), 0) << error;
    app::Session session(opts, played, playErr);
    app::RunRecording recording;
    ASSERT_TRUE(recording.attach(session, cl.options, "window", error)) << error;
    session.addObserver(&host);
    ASSERT_TRUE(session.start());
    const char* road[] = {"Canvas/MainMenuPanel/Play", "Canvas/ModeSelectionPanel/Classic",
                          "Canvas/LevelManagerPanel/Scroll/Content/Level00", "Canvas/WeaponSelection/Equip"};
    const double settle[] = {1.0, 3.3, 0.2, 0.6};  // game seconds before each press
    size_t next = 0;
    double since = -1;
    enum class Phase { Waiting, Pointing, Pressed, Released } phase = Phase::Waiting;
    int x = 0, y = 0, frames = 0;
    host.wallDt();
    // Each press: point, wait until the interface sees the pointer there, press, let go, and wait
    // for the press to show in the transcript (the display's events arrive when they arrive).
    for (int frame = 0; frame < 20000 && !session.quitRequested(); ++frame) {
      Engine& e = session.engine();
      ++frames;
      if (next < std::size(road) && e.scenes().activeSceneIndex() == 1) {
        if (since < 0) since = e.time().time;
        const std::string target = road[next];
        if (phase == Phase::Waiting && e.time().time - since >= settle[next] && Hand::centre(session, target, x, y)) {
          SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), x, y);
          phase = Phase::Pointing;
          frames = 0;
        } else if (phase == Phase::Pointing && frames > 2 && std::abs(ImGui::GetIO().MousePos.x - x) < 2 &&
                   std::abs(ImGui::GetIO().MousePos.y - y) < 2) {
          Hand::button(true);
          phase = Phase::Pressed;
        } else if (phase == Phase::Pressed) {
          Hand::button(false);
          phase = Phase::Released;
          frames = 0;
        } else if (phase == Phase::Released && played.str().find("click " + target + " taken") != std::string::npos) {
          phase = Phase::Waiting;
          since = e.time().time;
          ++next;
        } else if (phase != Phase::Waiting && frames > 300) {
          phase = Phase::Waiting;  // the press was lost on the way: press again
        }
      }
      if (next == std::size(road) && e.scenes().activeSceneIndex() == 2) break;
      session.frame(host.wallDt());
    }
    EXPECT_EQ(session.engine().scenes().activeSceneIndex(), 2) << played.str();
    recording.recorder->setClosed();
    session.engine().quit();
    session.finish("quit");
    recordedDigest = recording.digest.hex();
  }
  EXPECT_NE(played.str().find("click Canvas/WeaponSelection/Equip taken"), std::string::npos);

  std::ostringstream replayed, replayErr;
  EXPECT_EQ(app::runReplayCommand({file}, replayed, replayErr), 0) << replayErr.str();
  EXPECT_EQ(replayed.str(), played.str() + "replay digest " + recordedDigest + "\n");
}

}  // namespace
}  // namespace fl::window

// Skips the whole program (exit 77) when no window with GL can be opened here, and fails when the
// filter names no test (a misspelt name in the CMake list would otherwise pass without running).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::cerr << "skipped: no display server to open a window on (" << SDL_GetError() << ")\n";
    return fl::window::kNoDisplay;
  }
  SDL_Quit();
  {
    fl::window::WindowHost probe({});
    std::string error;
    if (int code = probe.open(error); code == fl::window::kNoDisplay) {
      std::cerr << "skipped: no window with an OpenGL 3.3 context (" << error << ")\n";
      return code;
    }
  }
  int code = RUN_ALL_TESTS();
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    std::cerr << "no screenshot test matches the filter\n";
    return 1;
  }
  return code;
}
