// The mission clock, pause and resume, the sliders, and the loudness the sliders set.
#include <gtest/gtest.h>

#include "game/weapons/smooth_mouse_look.h"
#include "mission_run.h"
#include "platform/audio.h"

namespace fl::test {
namespace {

// Each text shows the whole seconds left plus one: 90.4 drops to 90 and reads 91 seconds, 01:31,
// and 59 reads 60 seconds, 01:00. Plain rounding up would leave 59 at 00:59, and so the whole
// numbers in the list matter.
TEST(MissionClock, TheTextRunsOneSecondAheadOfTheTimeLeft) {
  struct Case {
    float left;
    const char* shown;
  };
  for (const Case& c : {Case{59.0f, "01:00"}, Case{90.4f, "01:31"}, Case{0.5f, "00:01"}, Case{0.0f, "00:01"},
                        Case{600.0f, "10:01"}})
    EXPECT_EQ(GameManager::clockText(c.left), c.shown) << c.left;
}

TEST(MissionClock, ClassicTimeRunsOutIntoTheFailedPanel) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  m.lm().levelTime = 1.0f;
  m.tick();
  EXPECT_EQ(m.text("GameControls/Time"), "00:01");
  m.run(1.0);
  // The panel lags the clock by one frame. After this run the time is at or below zero with the
  // panel still closed. The next tick opens it, sets the time to exactly 0 and clears
  // isTimeRunning.
  EXPECT_LE(m.lm().levelTime, 0.0f);
  EXPECT_FALSE(m.shown("Canvas/FailedPanel")) << "the clock reads 0 on the frame after it first drops below";
  m.tick();
  EXPECT_TRUE(m.shown("Canvas/FailedPanel"));
  EXPECT_FLOAT_EQ(m.lm().levelTime, 0);
  EXPECT_FALSE(m.gm().isTimeRunning);
}

TEST(MissionPause, PauseStopsTimeAndTheClockAndResumeRestartsThem) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  ASSERT_TRUE(m.press("GameControls/Pause"));
  EXPECT_EQ(Time::timeScale(), 0);
  EXPECT_TRUE(m.shown("Canvas/PausePanel"));
  EXPECT_FALSE(m.shown("Canvas/GameControls"));
  EXPECT_TRUE(AudioListener::paused());
  // Sampled after the pause, so that two seconds of running at time scale 0 must leave it
  // unchanged and the second after Resume must lower it.
  const float left = m.lm().levelTime;
  m.run(2);
  EXPECT_FLOAT_EQ(m.lm().levelTime, left);
  ASSERT_TRUE(m.press("PausePanel/Resume"));
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_FALSE(m.shown("Canvas/PausePanel"));
  EXPECT_TRUE(m.shown("Canvas/GameControls"));
  EXPECT_FALSE(AudioListener::paused());
  m.run(1);
  EXPECT_LT(m.lm().levelTime, left);
}

TEST(MissionSettings, ResetSensitivityGivesTheLookItsDefaultAndLeavesTheSlider) {
  MissionRun m;
  m.open(Campaign::Classic, 0, [](Prefs& p) { keys::Sensitivity.write(p, 6.5f); });
  SmoothMouseLook& look = *m.gm().mouseLook;
  Slider& slider = *m.findAny("Canvas/PausePanel/Sensitivity")->getComponent<Slider>();
  EXPECT_FLOAT_EQ(look.sensitivity, 6.5f) << "the stored value reaches the look on the first frame";
  slider.setValue(8);
  EXPECT_FLOAT_EQ(look.sensitivity, 8);
  EXPECT_FLOAT_EQ(keys::Sensitivity.read(m.prefs()), 8);
  // The reset writes both the look and the stored value but not the slider, which still reads 8
  // while the look is back at mouseSensitivity.
  m.gm().ResetSensitivity();
  EXPECT_FLOAT_EQ(look.sensitivity, m.gm().mouseSensitivity);
  EXPECT_FLOAT_EQ(keys::Sensitivity.read(m.prefs()), m.gm().mouseSensitivity);
  EXPECT_FLOAT_EQ(slider.value(), 8);
}

TEST(MissionSettings, TheMusicSliderSetsTheMusicLoudnessWithSilenceAtZero) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  Slider& music = *m.findAny("Canvas/PausePanel/Music")->getComponent<Slider>();
  AudioMixer& mixer = m.gm().audioMixer;
  struct Case {
    float level, gain;
  };
  // The gain is the square of the slider level: 0.5 gives 0.25 and 0.1 gives 0.01. The store keeps
  // the level itself, not the gain.
  for (const Case& c : {Case{1, 1}, Case{0.5f, 0.25f}, Case{0.1f, 0.01f}, Case{0, 0}}) {
    music.setValue(c.level);
    EXPECT_FLOAT_EQ(keys::MusicExpose.read(m.prefs()), c.level);
    EXPECT_NEAR(mixer.groupGain("Music"), c.gain, 1e-4) << c.level;
    EXPECT_NEAR(mixer.groupGain("Sound"), 1, 1e-4) << "the sound group keeps its level";
  }
}

TEST(MissionSettings, TheAdLoadingOverlayKeepsItsColourAndTakesTheAlpha) {
  MissionRun m;
  m.open(Campaign::Classic, 0);
  Image& overlay = *m.find("Canvas/AdLoadingPanel")->getComponent<Image>();
  const Color before = overlay.color;
  // The argument goes straight into the alpha, 1 for opaque and 0 for invisible.
  m.gm().AdLoadingPanel(1);
  EXPECT_EQ(overlay.color.a, 1);
  EXPECT_EQ(overlay.color.r, before.r);
  m.gm().AdLoadingPanel(0);
  EXPECT_EQ(overlay.color.a, 0);
}

}  // namespace
}  // namespace fl::test
