// The start-up loader: when the menu opens, with and without the ad manager's call, and that one
// load is all it ever starts.
#include <gtest/gtest.h>

#include <vector>

#include "game/shell/keys.h"
#include "game/shell/starting_async.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fl {
namespace {

constexpr float Dt = 1.0f / 60.0f;

struct StartUp : ::testing::Test {
  Engine::Options opts() {
    Engine::Options o;
    o.contentDir = FIRELINE_FIXTURES_DIR "/shell";
    return o;
  }
  Engine e{opts()};
  std::vector<std::pair<std::string, double>> loads;  // scene name, time of load

  void SetUp() override {
    e.onSceneLoaded = [this](const Scene& s) { loads.emplace_back(s.name, e.time().time); };
    e.scenes().loadScene(0);
    e.tick(Dt);
    ASSERT_EQ(e.scenes().activeSceneIndex(), 0);
    ASSERT_TRUE(StartingAsync::ins);
  }
  // Runs frames until the menu is open or `limit` seconds of game time have passed.
  double runUntilMenu(double limit) {
    while (e.time().time < limit) {
      e.tick(Dt);
      if (e.scenes().activeSceneIndex() == 1) return e.time().time;
    }
    return -1;
  }
  int menuLoads() const {
    int n = 0;
    for (auto& l : loads) n += l.first == "MainMenu";
    return n;
  }
  Text& status() { return *e.find("Canvas/Status")->getComponent<Text>(); }
  Image& bar() { return *e.find("Canvas/Bar")->getComponent<Image>(); }
};

TEST_F(StartUp, OfflineOpensTheMenuAfterTheFallbackAndTheLoadSteps) {
  EXPECT_EQ(status().text, "Initiallizong The Dynamic Resources");
  EXPECT_TRUE(e.prefs().hasKey(keys::First.name));
  EXPECT_EQ(keys::First.read(e.prefs()), 0);
  EXPECT_TRUE(StartingAsync::ins->isInvoking("LoadMian"));

  e.run(24.9, Dt);
  EXPECT_FALSE(StartingAsync::ins->IsReadyToLoad);
  EXPECT_FLOAT_EQ(bar().fillAmount(), 0.0f);

  e.run(0.3, Dt);  // 25.2 s: the load has started and the bar is on its way
  ASSERT_TRUE(StartingAsync::ins);
  EXPECT_TRUE(StartingAsync::ins->IsReadyToLoad);
  EXPECT_EQ(status().text, "加载中");
  EXPECT_FLOAT_EQ(bar().fillAmount(), 0.0f);
  e.run(0.4, Dt);  // 25.6 s
  EXPECT_FLOAT_EQ(bar().fillAmount(), 0.5f);

  double opened = runUntilMenu(40);
  EXPECT_GT(opened, 26.45);
  EXPECT_LT(opened, 26.8);
  EXPECT_EQ(menuLoads(), 1);
  EXPECT_NE(e.find("MenuMarker"), nullptr);
  EXPECT_FALSE(StartingAsync::ins);  // the loader went with its scene
}

TEST_F(StartUp, AdManagerCallOpensTheMenuEarlyAndCancelsTheFallback) {
  e.run(3.0 - e.time().time, Dt);
  // The ad manager reaches the loader through its single instance, by name like any delayed call.
  ASSERT_TRUE(callMethod(*StartingAsync::ins, "LoadMian"));
  EXPECT_TRUE(StartingAsync::ins->IsReadyToLoad);
  EXPECT_FALSE(StartingAsync::ins->isInvoking("LoadMian"));

  double opened = runUntilMenu(40);
  EXPECT_GT(opened, 4.45);
  EXPECT_LT(opened, 4.8);
  e.run(30, Dt);
  EXPECT_EQ(menuLoads(), 1);
  EXPECT_EQ(e.scenes().activeSceneIndex(), 1);
}

TEST_F(StartUp, SecondCallStartsNoSecondLoad) {
  e.run(2.0, Dt);
  StartingAsync::ins->LoadMian();
  e.run(0.3, Dt);
  StartingAsync::ins->LoadMian();  // while the first load is under way
  StartingAsync::ins->LoadMian();
  double opened = runUntilMenu(40);
  ASSERT_GT(opened, 0);
  e.run(30, Dt);  // well past the fallback time
  EXPECT_EQ(menuLoads(), 1);
}

}  // namespace
}  // namespace fl
