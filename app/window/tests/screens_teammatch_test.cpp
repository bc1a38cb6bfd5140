// What a player sees of a team match: the grey countdown, the results table and both teams in
// their colours (the harness and how to add a test: screens_test.cpp).
#include "screens_harness.h"

namespace fl::window {
namespace {

// ---- team matches

// Samples of the 3D view on a grid, leaving out every interface element shown over it: how many
// are grey (red, green and blue within 2 of each other) and how many plainly coloured.
struct ViewColours {
  int samples = 0, grey = 0, coloured = 0;
  std::set<int> shades;  // luminance of the grey samples, in steps of 8
};
ViewColours viewColours(const Shot& s) {
  std::vector<Box> ui;
  for (Graphic* g : s.session.engine().findObjectsOfType<Graphic>())
    if (g->enabled()) ui.push_back(s.boxOf(g->gameObject()));
  ViewColours v;
  for (int y = 4; y < s.picture.height; y += 9)
    for (int x = 4; x < s.picture.width; x += 9) {
      bool covered = false;
      for (const Box& b : ui) covered = covered || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
      if (covered) continue;
      const Rgb c = s.at(x, y);
      const int spread = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
      ++v.samples;
      if (spread <= 2) {
        ++v.grey;
        v.shades.insert(luminance(c) / 8);
      }
      v.coloured += spread > 12;
    }
  return v;
}

// The park's countdown: the camera's grey filter turns the whole view grey while the HUD and
// the countdown's banner, drawn over it, keep their colours; a second into the play the view is in
// colour again.
TEST(Screens, tdm_countdown) {
  int code = play("tdm_countdown", [](const Shot& s) {
    const ViewColours v = viewColours(s);
    ASSERT_GT(v.samples, 500) << s.name << ": the interface covers the view";
    if (s.name == "tdm_countdown.png") {
      EXPECT_GE(v.grey, v.samples * 99 / 100) << "the view is not grey during the countdown: " << v.grey << " of "
                                              << v.samples << " samples grey";
      EXPECT_GE(v.shades.size(), 3u) << "the grey view shows no arena, only " << v.shades.size() << " shades";
      EXPECT_GT(s.lit(s.box("Canvas/CountDown/Label")), 40) << "no countdown banner";
      EXPECT_GT(s.lit(s.box("Canvas/TdmHUD/BlueScore")), 10) << "no blue score on the HUD";
      EXPECT_GT(s.lit(s.box("Canvas/TdmHUD/RedScore")), 10) << "no red score on the HUD";
      // The pause button's green is drawn over the filter, not through it.
      const Box pause = s.box("Canvas/TdmHUD/Pause");
      const Rgb c = s.at(pause.x0 + 3, pause.y0 + 3);
      EXPECT_GT(c.g, c.r + 20) << "the HUD is drawn grey: " << c;
      return;
    }
    EXPECT_GT(v.coloured, v.samples / 5) << "the view stays grey after the countdown: " << v.coloured << " of "
                                         << v.samples << " samples coloured";
    EXPECT_FALSE(app::findObject(s.session.engine(), "Canvas/CountDown", false)) << "the countdown is still up";
  });
  EXPECT_EQ(code, 0);
}

// A lost match's results table: both teams' totals in gold, every row's kills and deaths written,
// the player's own row as counted, each kill column adding up to its team's total, the buttons
// written, and the match HUD gone.
TEST(Screens, tdm_results) {
  int code = play("tdm_results", [](const Shot& s) {
    const Engine& e = s.session.engine();
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    const std::string panel = "Canvas/GameResults/";
    auto text = [&](const std::string& path) {
      SceneObject* o = app::findObject(e, panel + path, false);
      Text* t = o ? o->getComponent<Text>() : nullptr;
      EXPECT_NE(t, nullptr) << "no text " << path;
      return t ? t->text : std::string();
    };
    EXPECT_EQ(text("RedTotal"), "40");
    EXPECT_EQ(text("BlueTotal"), std::to_string(gm->playerScore));
    EXPECT_TRUE(goldIn(s, s.box(panel + "RedTotal"))) << "the red total is not drawn in gold";
    EXPECT_TRUE(goldIn(s, s.box(panel + "BlueTotal"))) << "the blue total is not drawn in gold";
    EXPECT_EQ(text("BlueTable/Kills0"), std::to_string(gm->playerKills)) << "the player's own kills";
    EXPECT_EQ(text("BlueTable/Deaths0"), "5") << "the player's own deaths";
    for (const char* team : {"BlueTable", "RedTable"}) {
      int kills = 0;
      for (int i = 0; i < 4; ++i) {
        const std::string row = std::string(team) + "/";
        EXPECT_GT(s.lit(s.box(panel + row + "Name" + std::to_string(i))), 20) << team << " row " << i << ": no name";
        EXPECT_GT(s.lit(s.box(panel + row + "Kills" + std::to_string(i))), 5) << team << " row " << i << ": no kills";
        EXPECT_GT(s.lit(s.box(panel + row + "Deaths" + std::to_string(i))), 5) << team << " row " << i << ": no deaths";
        kills += std::stoi(text(row + "Kills" + std::to_string(i)));
      }
      EXPECT_EQ(std::to_string(kills), text(std::string(team) == "BlueTable" ? "BlueTotal" : "RedTotal")) << team;
    }
    EXPECT_GT(s.lit(s.box(panel + "Rematch")), 20) << "no Rematch button";
    EXPECT_GT(s.lit(s.box(panel + "Arena")), 20) << "no arena button";
    EXPECT_FALSE(app::findObject(e, "Canvas/TdmHUD", false)) << "the match HUD is still up";
    expectNoTouchControls(s);
  });
  EXPECT_EQ(code, 0);
}

// The soldiers the player's camera sees now: the chest's pixel, when nothing stands between the
// camera and the chest and the player's own gun is not drawn over it.
struct SeenSoldier {
  bool red = false;
  int x = 0, y = 0;
};
std::vector<SeenSoldier> soldiersInSight(const Engine& e, int width, int height) {
  std::vector<SeenSoldier> out;
  Camera* cam = Camera::main();
  if (!cam) return out;
  const Vec3 eye = cam->transform().position();
  for (SoldierHealth* h : e.findObjectsOfType<SoldierHealth>()) {
    Transform* chest = h->dead ? nullptr : h->transform().find("Chest");
    if (!chest) continue;
    Vec2 p;
    if (!projectToScreen(e, chest->position(), Vec2(static_cast<float>(width), static_cast<float>(height)), p)) continue;
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    if (x < 8 || y < 8 || x >= width - 8 || y >= height - 8) continue;
    if (x > width * 11 / 20 && y > height * 11 / 20) continue;  // the held gun
    Hit hit;
    const uint32_t mask =
        LayerMask::without(LayerMask::without(LayerMask::defaultCast, Layers::Player), Layers::PlayerLean);
    if (!Physics::linecast(eye, chest->position(), hit, mask, QueryTriggers::Ignore) ||
        hit.gameObject() != &chest->gameObject())
      continue;
    out.push_back({h->isEnemy, x, y});
  }
  return out;
}

// The hangar's match played by the team-match bot in the window, shot at the first frame in which
// the player sees a soldier of each team: blue soldiers are drawn in blue, red ones in red, and the
// score HUD shows the live score.
TEST(Screens, tdm_teams) {
  WindowHost::Settings st;
  st.playerInput = false;
  st.keepFrames = true;
  st.screenshotDir = FIRELINE_SCREENS_DIR;
  WindowHost host(st);
  std::string error;
  ASSERT_EQ(host.open(error), 0) << error;
  app::RunOptions opts;
  opts.arena = 5;
  std::ostringstream out, err;
  app::Session session(opts, out, err);
  session.addObserver(&host);
  ASSERT_TRUE(session.start()) << err.str();
  session.setBot(app::makeBot(opts));
  bool shot = false;
  host.onScreenshot = [&](const std::string& name, const Picture& picture, app::Session& run) {
    shot = true;
    const Shot s{name, picture, run};
    int blue = 0, red = 0, blueRight = 0, redRight = 0;
    for (const SeenSoldier& seen : soldiersInSight(run.engine(), picture.width, picture.height)) {
      const Rgb c = s.at(seen.x, seen.y);
      (seen.red ? red : blue) += 1;
      if (seen.red) redRight += c.r > c.b + 25;
      else blueRight += c.b > c.r + 25;
      if (seen.red ? c.r <= c.b + 25 : c.b <= c.r + 25)
        std::cerr << (seen.red ? "red" : "blue") << " soldier at " << seen.x << "," << seen.y << " drawn " << c << "\n";
    }
    EXPECT_GT(blueRight, blue / 2) << blueRight << " of " << blue << " blue soldiers in sight drawn in blue";
    EXPECT_GT(redRight, red / 2) << redRight << " of " << red << " red soldiers in sight drawn in red";
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    EXPECT_GT(s.lit(s.box("Canvas/TdmHUD/BlueScore")), 10) << "no blue score on the HUD";
    EXPECT_GT(s.lit(s.box("Canvas/TdmHUD/RedScore")), 10) << "no red score on the HUD";
    EXPECT_EQ(gm->playerScoreText->text, std::to_string(gm->playerScore));
    EXPECT_EQ(gm->enemyScoreText->text, std::to_string(gm->enemyScore));
  };
  for (int frame = 0; frame < 60 * 400 && !shot && !session.quitRequested(); ++frame) {
    session.frame();
    Engine& e = session.engine();
    if (e.scenes().activeSceneIndex() != 3 || !GameManager::instance || !host.width()) continue;
    bool blue = false, red = false;
    for (const SeenSoldier& seen : soldiersInSight(e, host.width(), host.height())) (seen.red ? red : blue) = true;
    if (blue && red) {
      EXPECT_EQ(host.screenshot(session, "tdm_teams.png"), "");
    }
  }
  EXPECT_TRUE(shot) << "the player never saw a soldier of each team:\n" << out.str();
  session.finish("quit");
}

}  // namespace
}  // namespace fl::window
