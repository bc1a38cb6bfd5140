// Device quality by memory, the menu audio sliders, the enemy counter and the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shell/audio_manager.h"
#include "game/shell/device_quality.h"
#include "game/shell/keys.h"
#include "game/shell/level_controller.h"
#include "game/shell/small_scripts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"

namespace fl {
namespace {

// Engines without the build table; each test creates the few objects it needs by hand.
Engine::Options bare() {
  Engine::Options o;
  o.loadBuildTable = false;
  return o;
}

TEST(DeviceSpec, MemoryTiers) {
  struct Case {
    int mb;
    int textureLimit;
    int pixelLights;
    bool shadows;
  };
  // The rows pin both sides of each step: up to 1199 MB the texture limit is 3, from 1201 to 2048
  // it is 2, and from 2049 it is 0 with four lights and shadows. Exactly 1200 MB also gets the
  // full settings, unlike its neighbours on either side, so it needs its own row.
  const Case cases[] = {
      {999, 3, 0, false},  {1000, 3, 0, false}, {1024, 3, 0, false}, {1025, 3, 0, false},
      {1199, 3, 0, false}, {1200, 0, 4, true},  {1201, 2, 0, false}, {2048, 2, 0, false},
      {2049, 0, 4, true},  {3072, 0, 4, true},  {3073, 0, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mb);
    Engine e(bare());
    e.device().systemMemoryMB = c.mb;
    QualitySettings& q = QualitySettings::current();
    // Start from a lowered picture: the rules must restore level 0 before they lower anything.
    q.setLevel(2);
    // No row expects 5, so a limit the script failed to write cannot pass by chance.
    q.setMasterTextureLimit(5);
    e.createObject("Spec").addComponent<Device_Spec>();  // applies on creation
    EXPECT_EQ(q.level(), 0);
    EXPECT_EQ(q.masterTextureLimit(), c.textureLimit);
    EXPECT_EQ(q.pixelLightCount(), c.pixelLights);
    EXPECT_EQ(q.shadows(), c.shadows);
  }
}

// The menu's mixer, sliders and audio manager. Tests store their keys before calling build(),
// because the manager takes its starting levels from them as it comes up.
struct Audio : ::testing::Test {
  Engine e{bare()};
  AudioMixer mixer = AudioMixer::create("Menu");
  AudioManager* am = nullptr;
  Slider* sound = nullptr;
  Slider* sfx = nullptr;
  Slider* music = nullptr;

  void SetUp() override {
    // No test expects -80, so a value read back later must have been written by a setter or at
    // start-up.
    for (const char* p : {"SoundExpose", "SfxExpose", "MusicExpose"}) mixer.addExposed(p, -80);
  }
  void build() {
    sound = &e.createObject("Sound").addComponent<Slider>();
    sfx = &e.createObject("Sfx").addComponent<Slider>();
    music = &e.createObject("Music").addComponent<Slider>();
    // Widens the range so that levels such as 7 and 12.5 fit, without telling any listener.
    for (Slider* s : {sound, sfx, music}) s->setMaxValueWithoutNotify(20);
    auto& obj = e.createObject("Audio");
    // Kept inactive while the mixer and sliders are assigned, so the manager does not start with
    // empty references; activating it and ticking once lets it start.
    obj.setActive(false);
    am = &obj.addComponent<AudioManager>();
    am->audioMixer = mixer;
    am->soundSlider = sound;
    am->sfxSlider = sfx;
    am->musicSlider = music;
    obj.setActive(true);
    e.tick(1 / 60.f);
  }
  float param(const char* n) {
    // A missing parameter fails the test here, but the calling test still runs on.
    float v = -1;
    EXPECT_TRUE(mixer.getFloat(n, v));
    return v;
  }
};

TEST_F(Audio, FreshInstallShowsFullLevels) {
  build();
  EXPECT_FLOAT_EQ(sound->value(), 1.0f);
  EXPECT_FLOAT_EQ(sfx->value(), 1.0f);
  EXPECT_FLOAT_EQ(music->value(), 1.0f);
}

TEST_F(Audio, StoredLevelsComeBack) {
  e.prefs().setFloat("SoundExpose", 0.25f);
  e.prefs().setFloat("SfxExpose", 7.0f);
  // A stored 0 must come back as 0 and not be taken for a missing key, which would show 1.
  e.prefs().setFloat("MusicExpose", 0.0f);
  build();
  EXPECT_FLOAT_EQ(sound->value(), 0.25f);
  EXPECT_FLOAT_EQ(sfx->value(), 7.0f);
  EXPECT_FLOAT_EQ(music->value(), 0.0f);
}

TEST_F(Audio, SettersFeedTheMixerAndStoreTheKeys) {
  build();
  // Music and sound read their slider, whatever the argument says.
  music->setValueWithoutNotify(12.5f);
  // The argument 3 differs from the slider's 12.5, so the checks show which of the two was used.
  am->SetMusic(3.0f);
  EXPECT_FLOAT_EQ(param("MusicExpose"), 12.5f);
  EXPECT_FLOAT_EQ(e.prefs().getFloat("MusicExpose"), 12.5f);

  sound->setValueWithoutNotify(4.0f);
  // Called by name with a float argument, which also checks that the method can be reached that
  // way.
  ASSERT_TRUE(callMethod(*am, "SetSound", Arg::ofFloat(9.0f)));
  EXPECT_FLOAT_EQ(param("SoundExpose"), 4.0f);
  EXPECT_FLOAT_EQ(e.prefs().getFloat("SoundExpose"), 4.0f);

  // The effects setter takes its argument instead.
  sfx->setValueWithoutNotify(2.0f);
  am->SetSfx(0.3f);
  EXPECT_FLOAT_EQ(param("SfxExpose"), 0.3f);
  EXPECT_FLOAT_EQ(e.prefs().getFloat("SfxExpose"), 0.3f);
  // Other keys untouched by the effects setter.
  EXPECT_FLOAT_EQ(e.prefs().getFloat("MusicExpose"), 12.5f);
}

// Records what the enemy counter asks of the mission controller.
struct FakeMission : MissionKillCounter {
  int xP = 0;
  int killedEnemies = 0;
  std::vector<std::string> calls;
  // Keeps totals as well as the call order, so a test can check that the kill is added before the
  // counter's display is updated.
  void addKill(int points, int kills) override {
    xP += points;
    killedEnemies += kills;
    calls.push_back("kill");
  }
  void CallEnemies() override { calls.push_back("CallEnemies"); }
  void EnemyKilledUI() override { calls.push_back("EnemyKilledUI"); }
};

// Puts the fake behind the static mission hook. The hook's lambda holds a pointer to this fixture,
// so TearDown must clear it before the fixture is gone.
struct Counter : ::testing::Test {
  Engine e{bare()};
  FakeMission fake;
  void SetUp() override {
    LevelController::mission = [this]() -> MissionKillCounter* { return &fake; };
  }
  void TearDown() override { LevelController::mission = nullptr; }
};

// Criteria from 0 to 50 count, both ends included; anything outside changes no total and makes no
// call to the mission.
TEST_F(Counter, CriteriaRange) {
  struct Case {
    int criteria;
    bool counts;
  };
  const Case cases[] = {{-1, false}, {0, true}, {1, true}, {50, true}, {51, false}, {1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criteria);
    // The fake is shared by all rows, so it is emptied for each one; the controller is new each
    // time and counts from 0.
    fake = FakeMission{};
    auto& lc = e.createObject("Level").addComponent<LevelController>();
    lc.LevelSpawnController(c.criteria);
    EXPECT_EQ(lc.currentEnemy, c.counts ? 1 : 0);
    EXPECT_EQ(fake.xP, c.counts ? 100 : 0);
    EXPECT_EQ(fake.killedEnemies, c.counts ? 1 : 0);
    if (c.counts) {
      EXPECT_EQ(fake.calls, (std::vector<std::string>{"kill", "CallEnemies", "EnemyKilledUI"}));
    } else {
      EXPECT_TRUE(fake.calls.empty());
    }
  }
}

TEST_F(Counter, KillsAddUpAndCountWithoutAMission) {
  auto& lc = e.createObject("Level").addComponent<LevelController>();
  ASSERT_TRUE(callMethod(lc, "LevelSpawnController", Arg::ofInt(0)));
  lc.LevelSpawnController(0);
  EXPECT_EQ(lc.currentEnemy, 2);
  EXPECT_EQ(fake.xP, 200);
  EXPECT_EQ(fake.killedEnemies, 2);

  // With no mission to report to, the controller still raises its own count, here from 2 to 3.
  LevelController::mission = nullptr;
  lc.LevelSpawnController(0);
  EXPECT_EQ(lc.currentEnemy, 3);
}

TEST_F(Counter, FirstControllerIsTheInstance) {
  LogCapture log;
  auto& first = e.createObject("A").addComponent<LevelController>();
  auto& second = e.createObject("B").addComponent<LevelController>();
  EXPECT_EQ(LevelController::instance.get(), &first);
  // Both controllers log the line, though only the first becomes the instance.
  EXPECT_EQ(log.count("Is instance"), 2u);
  e.destroyImmediate(first.gameObject());
  // The second controller is still alive but does not move up; the place stays empty until a new
  // controller is created.
  EXPECT_FALSE(LevelController::instance);
  auto& third = e.createObject("C").addComponent<LevelController>();
  EXPECT_EQ(LevelController::instance.get(), &third);
  (void)second;
}

TEST(MouseLockTest, HidesThePointerEveryFrame) {
  Engine e(bare());
  e.createObject("Lock").addComponent<MouseLock>();
  Cursor::setVisible(true);
  e.tick(1 / 60.f);
  EXPECT_FALSE(Cursor::visible());
  // Shown again by hand, so hiding the pointer just once at start-up would not pass.
  Cursor::setVisible(true);
  e.tick(1 / 60.f);
  EXPECT_FALSE(Cursor::visible());
}

}  // namespace
}  // namespace fl
