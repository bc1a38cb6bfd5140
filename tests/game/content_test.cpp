// The game's own content: every scene of the build table loads and starts without a complaint,
// every button of every scene is bound to an operation that exists, and the menu carries the
// level lists and weapon definitions the menu and store rely on.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "game/menu/new_main_menu.h"
#include "game/shell/audio_manager.h"
#include "game/shell/keys.h"
#include "game/shell/scenes.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflect.h"
#include "platform/ui.h"

namespace fl {
namespace {

constexpr float Dt = 1.0f / 60.0f;

struct Content : ::testing::Test {
  LogCapture log;
  Engine e;  // the game's content folder and its build table

  // Each scene as the game opens it: the team-match scene and its arenas with the menu's
  // team-match flag set.
  void open(int index) {
    NewMainMenu::MultiplayerMode = index >= scenes::TeamMatch && index <= scenes::ArenaSnow;
    e.scenes().loadScene(index);
    for (int i = 0; i < 3; ++i) e.tick(Dt);
    NewMainMenu::MultiplayerMode = false;
  }
  std::string complaints() const {
    std::string out;
    for (const LogLine& l : log.lines())
      if (l.level != LogLevel::Info) out += l.text + "\n";
    return out;
  }
};

TEST_F(Content, BuildTableHoldsTheGamesScenesByIndex) {
  const auto& table = e.scenes().buildTable();
  ASSERT_EQ(table.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_NE(e.scenes().info(i), nullptr) << "build index " << i;
  ASSERT_NE(e.scenes().info(std::string(scenes::MenuName)), nullptr);
  EXPECT_EQ(e.scenes().info(std::string(scenes::MenuName))->buildIndex, scenes::Menu);
  ASSERT_NE(e.scenes().info(std::string(scenes::MissionName)), nullptr);
  EXPECT_EQ(e.scenes().info(std::string(scenes::MissionName))->buildIndex, scenes::Mission);
  ASSERT_NE(e.scenes().info(std::string(scenes::ScoreAttackName)), nullptr);
  EXPECT_EQ(e.scenes().info(std::string(scenes::ScoreAttackName))->buildIndex, scenes::ScoreAttack);
}

// Every scene is opened on its own, as a load by index does, and must come up without an error or
// warning; every button in it must name a target and a method that target's scripts have.
TEST_F(Content, EverySceneLoadsAndEveryButtonReachesItsOperation) {
  for (const SceneInfo& info : e.scenes().buildTable()) {
    SCOPED_TRACE(info.file);
    log.clear();
    open(info.buildIndex);
    EXPECT_EQ(e.scenes().activeSceneIndex(), info.buildIndex);
    EXPECT_EQ(complaints(), "");
    for (SceneObject* o : e.objects()) {
      if (!o || o->destroyed()) continue;
      for (const auto& c : o->components()) {
        auto* b = dynamic_cast<Button*>(c.get());
        if (!b) continue;
        SCOPED_TRACE(o->name);
        EXPECT_FALSE(b->onClick.actions.empty()) << "a button with nothing to do";
        for (const Action& a : b->onClick.actions) {
          SceneObject* target = a.target.get();
          ASSERT_NE(target, nullptr) << a.method << ": no target";
          const TypeInfo* type = Types::find(a.component);
          ASSERT_NE(type, nullptr) << a.component;
          const Component* script = findComponentOfType(*target, *type);
          EXPECT_NE(script, nullptr) << target->name << " carries no " << a.component;
          EXPECT_NE(type->method(a.method), nullptr) << a.component << "." << a.method;
        }
      }
    }
  }
}

TEST_F(Content, MenuListsAndStoreAgreeWithEachOther) {
  open(scenes::Menu);
  NewMainMenu* menu = e.findObjectOfType<NewMainMenu>(true);
  ASSERT_NE(menu, nullptr);
  struct List {
    const char* name;
    const std::vector<Ref<SceneObject>>& locks;
    const std::vector<Ref<Text>>& texts;
  };
  for (const List& l : {List{"classic", menu->levelLocked, menu->classicLevelText},
                        List{"snow", menu->snowLevelLocked, menu->snowLevelText},
                        List{"market", menu->marketLevelLocked, menu->marketLevelText}}) {
    SCOPED_TRACE(l.name);
    ASSERT_EQ(l.locks.size(), 20u);
    ASSERT_EQ(l.texts.size(), 20u);
    std::set<const SceneObject*> distinct;
    for (size_t i = 0; i < 20; ++i) {
      ASSERT_TRUE(l.locks[i]) << i;
      ASSERT_TRUE(l.texts[i]) << i;
      distinct.insert(l.locks[i].get());
    }
    EXPECT_EQ(distinct.size(), 20u) << "two levels share a lock overlay";
  }

  WeaponSelection* store = e.findObjectOfType<WeaponSelection>(true);
  ASSERT_NE(store, nullptr);
  const auto& defs = store->weaponManager;
  // Spin prizes reach weapon 6 and lottery stops weapon 8.
  ASSERT_GE(defs.size(), 9u);
  EXPECT_EQ(defs[0].weaponPrices, 0);
  std::set<std::string> names;
  for (size_t i = 0; i < defs.size(); ++i) {
    SCOPED_TRACE(defs[i].name);
    EXPECT_FALSE(defs[i].name.empty());
    names.insert(defs[i].name);
    if (i > 0) {
      EXPECT_GT(defs[i].weaponPrices, defs[i - 1].weaponPrices) << "prices rise along the store";
    }
  }
  EXPECT_EQ(names.size(), defs.size()) << "two weapons share an ownership key";
  EXPECT_EQ(store->weapons.size(), defs.size());
  EXPECT_EQ(store->weaponsLock.size(), defs.size());
  EXPECT_EQ(store->weaponUnlockImages.size(), defs.size());
  EXPECT_EQ(store->weaponsProperties.size(), defs.size());
}

// The settings panel's sliders reach the menu's mixer through the scene's own bindings: a drag by
// the player sets that slider's exposed parameter and stores its key, and leaves the others alone.
TEST_F(Content, MenuSlidersDriveTheMixerAndTheStoredLevels) {
  open(scenes::Menu);
  AudioManager* am = e.findObjectOfType<AudioManager>(true);
  ASSERT_NE(am, nullptr);
  AudioMixer mixer = am->audioMixer;
  ASSERT_TRUE(mixer) << "the menu's AudioManager has no mixer";
  EXPECT_EQ(mixer, e.system<AudioSystem>()->mixer(mixer.name())) << "not the shared mixer from the content folder";

  SceneObject* settings = e.find("Canvas/MainMenuPanel/Settings");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(ui::click(*settings));
  e.tick(Dt);

  const char* const params[] = {"MusicExpose", "SoundExpose", "SfxExpose"};
  auto level = [&](const char* p) {
    float v = -1;
    EXPECT_TRUE(mixer.getFloat(p, v)) << "the mixer exposes no " << p;
    return v;
  };
  // A fresh install: every level full, in the mixer as on the sliders.
  for (const char* p : params) EXPECT_FLOAT_EQ(level(p), 1.0f) << p;

  struct Case {
    const char* slider;
    const char* param;
    float value;
  };
  for (const Case& c : {Case{"Music", "MusicExpose", 0.25f}, Case{"Sound", "SoundExpose", 0.5f},
                        Case{"Sfx", "SfxExpose", 0.75f}}) {
    SCOPED_TRACE(c.slider);
    std::map<std::string, float> before;
    for (const char* p : params) before[p] = level(p);
    SceneObject* s = e.find(std::string("Canvas/SettingsPanel/") + c.slider);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(ui::drag(*s, c.value));
    EXPECT_FLOAT_EQ(level(c.param), c.value);
    EXPECT_FLOAT_EQ(e.prefs().getFloat(c.param, -1), c.value);
    for (const char* p : params) {
      if (std::string(p) == c.param) continue;
      EXPECT_FLOAT_EQ(level(p), before[p]) << p << " moved as well";
    }
  }
}

// A player cannot choose a locked level: in every list of the generated menu a press on a locked
// level's button is refused and leaves the level to load alone, the lock's own button asks for the
// video instead, and once the video has unlocked the level its button takes the press.
TEST_F(Content, LockedLevelsTakeNoPressUntilAVideoUnlocksThem) {
  struct Case {
    const char* mode;   // under Canvas/ModeSelectionPanel
    const char* panel;  // the list under Canvas
    keys::IntKey toLoad;
  };
  for (const Case& c : {Case{"Classic", "LevelManagerPanel", keys::LevelToLoad},
                        Case{"Snow", "SnowLevelManager", keys::SnowLevelToLoad},
                        Case{"Market", "MarketLevelManager", keys::MarketLevelToLoad}}) {
    SCOPED_TRACE(c.mode);
    open(scenes::Menu);
    e.prefs().setInt(c.toLoad.name, 17);
    for (const std::string& path : {std::string("Canvas/MainMenuPanel/Play"), std::string("Canvas/ModeSelectionPanel/") + c.mode}) {
      SceneObject* b = e.find(path);
      ASSERT_NE(b, nullptr) << path;
      ASSERT_TRUE(ui::click(*b)) << path;
      e.tick(Dt);
    }
    NewMainMenu* menu = e.findObjectOfType<NewMainMenu>(true);
    ASSERT_NE(menu, nullptr);
    auto level = [&](int n) -> SceneObject& {
      std::string path = std::string("Canvas/") + c.panel + "/Scroll/Content/Level" + (n < 10 ? "0" : "") +
                         std::to_string(n);
      SceneObject* o = e.find(path);
      EXPECT_NE(o, nullptr) << path;
      return *o;
    };
    auto lock = [&](int n) { return level(n).transform().find("Lock"); };

    ASSERT_NE(lock(0), nullptr);
    EXPECT_FALSE(lock(0)->gameObject().activeSelf()) << "the first level is open on a fresh install";
    EXPECT_TRUE(level(0).getComponent<Button>()->acceptsInput());
    for (int n = 1; n < 20; ++n) {
      ASSERT_TRUE(lock(n) && lock(n)->gameObject().activeSelf()) << n;
      EXPECT_FALSE(ui::click(level(n))) << "locked level " << n << " took the press";
    }
    EXPECT_EQ(c.toLoad.read(e.prefs()), 17);
    EXPECT_FALSE(e.find("Canvas/WeaponSelection")) << "a refused press opened the store";

    ASSERT_TRUE(ui::click(lock(3)->gameObject()));
    EXPECT_EQ(menu->leveltounlock, 3);
    menu->RewardLevel();  // what the ad manager calls when the video pays out
    EXPECT_FALSE(lock(3)->gameObject().activeSelf());
    EXPECT_FALSE(ui::click(level(4))) << "only the unlocked level opens";
    ASSERT_TRUE(ui::click(level(3)));
    EXPECT_EQ(c.toLoad.read(e.prefs()), 3);
    EXPECT_TRUE(e.find("Canvas/WeaponSelection"));
  }
  NewMainMenu::MultiplayerMode = NewMainMenu::snowMode = NewMainMenu::marketMode = false;
}

}  // namespace
}  // namespace fl
