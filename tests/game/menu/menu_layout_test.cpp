// Where the menu's selection marks are laid out on the canvas: the game moves them with their
// transforms, and what is drawn is the rectangle the interface lays out from them. Played on the
// game's own menu scene, as a player presses it.
#include <gtest/gtest.h>

#include <string>

#include "game/menu/new_main_menu.h"
#include "game/shell/scenes.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fl {
namespace {

constexpr float Dt = 1.0f / 60.0f;

struct MenuLayout : ::testing::Test {
  Engine e;  // the game's content; a fresh store

  void SetUp() override {
    e.scenes().loadScene(scenes::Menu);
    for (int i = 0; i < 3; ++i) e.tick(Dt);
  }
  void TearDown() override { NewMainMenu::MultiplayerMode = NewMainMenu::snowMode = NewMainMenu::marketMode = false; }

  void press(const std::string& path) {
    SceneObject* b = e.find(path);
    ASSERT_NE(b, nullptr) << path;
    ASSERT_TRUE(ui::click(*b)) << path;
    e.tick(Dt);
  }
  UiBox box(const std::string& path) {
    SceneObject* o = e.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? ui::canvasBox(*o) : UiBox{};
  }
};

// The mark is centred on its target and covers it.
void expectOver(const UiBox& mark, const UiBox& target) {
  EXPECT_EQ(mark.center(), target.center());
  EXPECT_LE(mark.min.x, target.min.x);
  EXPECT_LE(mark.min.y, target.min.y);
  EXPECT_GE(mark.max.x, target.max.x);
  EXPECT_GE(mark.max.y, target.max.y);
}

TEST_F(MenuLayout, LevelHighlightSitsOverTheFirstLevelOnAFreshInstall) {
  struct Case {
    const char* mode;
    const char* panel;
  };
  for (const Case& c : {Case{"Classic", "LevelManagerPanel"}, Case{"Snow", "SnowLevelManager"}}) {
    SCOPED_TRACE(c.mode);
    SetUp();
    press("Canvas/MainMenuPanel/Play");
    press(std::string("Canvas/ModeSelectionPanel/") + c.mode);
    const std::string list = std::string("Canvas/") + c.panel;
    ASSERT_NE(e.find(list + "/Highlight"), nullptr) << "the highlight is shown";
    UiBox level0 = box(list + "/Scroll/Content/Level00");
    expectOver(box(list + "/Highlight"), level0);
    // Not where it was placed in the file (the middle of the panel).
    EXPECT_NE(box(list + "/Highlight").center(), box(list).center());
  }
}

TEST_F(MenuLayout, StoreHighlightFollowsTheCurrentWeapon) {
  press("Canvas/MainMenuPanel/Play");
  press("Canvas/ModeSelectionPanel/Classic");
  press("Canvas/LevelManagerPanel/Scroll/Content/Level00");
  e.run(0.3, Dt);  // the store shows its highlight a moment after it opens
  const std::string store = "Canvas/WeaponSelection";
  ASSERT_NE(e.find(store + "/Highlight"), nullptr) << "the store shows its highlight";
  expectOver(box(store + "/Highlight"), box(store + "/Thumbs/Thumb0"));
  // Browsing moves it thumbnail by thumbnail.
  press(store + "/Right");
  press(store + "/Right");
  expectOver(box(store + "/Highlight"), box(store + "/Thumbs/Thumb2"));
  press(store + "/Left");
  expectOver(box(store + "/Highlight"), box(store + "/Thumbs/Thumb1"));
}

}  // namespace
}  // namespace fl
