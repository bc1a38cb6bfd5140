// Kill badges: the watchers' hide a second after the first request, the order and lengths of a
// badge panel's sequences, and the draws that never repeat.
#include <gtest/gtest.h>

#include <set>

#include "game/feedback/badges.h"
#include "match_world.h"
#include "platform/audio.h"

namespace fl::test {
namespace {

// Checks the badges on two levels. The watcher tests use this fixture, which hands the badge
// objects to the match host and adds the two watcher components; the free functions
// ShowKillerBadge and ShowHeadShotBadge then act on those objects as frames are run. The other
// tests put Badges panels straight into a MatchWorld and follow which badge is active from frame
// to frame. The raw pointers here belong to the world's objects, so a BadgeScene must not be used
// after its MatchWorld.
struct BadgeScene {
  explicit BadgeScene(MatchWorld& w) {
    TestMatchHost& host = w.host();
    host.killer = &w.engine().createObject("Killer badge");
    host.headShot = &w.engine().createObject("Head-shot badge");
    host.headShotSoundObj = &w.engine().createObject("Head-shot sound");
    host.headShotSoundObj->addComponent<AudioSource>().setClip(AudioClip("headshot", 1.5f));
    host.killer->setActive(false);
    host.headShot->setActive(false);
    SceneObject& watchers = w.engine().createObject("Watchers");
    watchers.addComponent<DisableKillerBdges>();
    watchers.addComponent<HeadShotBadges>();
    killer = host.killer.get();
    headShot = host.headShot.get();
    sound = host.headShotSoundObj->getComponent<AudioSource>();
  }
  SceneObject* killer;
  SceneObject* headShot;
  AudioSource* sound;
};

TEST(Badges, TwoQuickKillsHideTheKillBadgeOneSecondAfterTheFirst) {
  MatchWorld w;
  BadgeScene b(w);
  const double first = Time::time();
  ShowKillerBadge();
  w.run(0.5);
  ShowKillerBadge();
  EXPECT_TRUE(b.killer->activeSelf());
  double hidden = -1;
  // The frame limit ends the loop if the badge never goes; hidden then stays -1 and the check
  // below fails.
  for (int i = 0; i < 120 && hidden < 0; ++i) {
    w.tick();
    if (!b.killer->activeSelf()) hidden = Time::time() - first;
  }
  EXPECT_NEAR(hidden, 1.0, 0.05);
  // The second request's hide still comes, on a badge shown again meanwhile.
  b.killer->setActive(true);
  // The second request came at 0.5 s, so its hide is due at 1.5 s. The loop stopped at about 1.0
  // s, and 0.55 s more passes that point.
  w.run(0.55);
  EXPECT_FALSE(b.killer->activeSelf());
}

TEST(Badges, TheHeadShotBadgePlaysItsSoundAndBothGoWhenTheWatcherIsSwitchedOff) {
  MatchWorld w;
  BadgeScene b(w);
  // Muted beforehand, so the check after the call proves that showing the badge unmutes the
  // source.
  b.sound->mute = true;
  ShowHeadShotBadge();
  EXPECT_TRUE(b.headShot->activeSelf());
  EXPECT_FALSE(b.sound->mute);
  EXPECT_TRUE(b.sound->isPlaying());
  // The clip lasts 1.5 s, so the mute at one second cuts it short.
  w.run(1.05);
  EXPECT_FALSE(b.headShot->activeSelf());
  EXPECT_TRUE(b.sound->mute);

  ShowHeadShotBadge();
  ShowKillerBadge();
  w.tick();
  w.engine().find("Watchers")->setActive(false);
  // No frame runs after the switch-off, so both badges must be hidden within setActive itself.
  EXPECT_FALSE(b.headShot->activeSelf()) << "the hide is the watcher's disable too";
  EXPECT_FALSE(b.killer->activeSelf());
}

TEST(Badges, ShowBadgesShowsTheStreakThenTheHeadShotThenTheClosingBadge) {
  MatchWorld w;
  SceneObject& panel = w.engine().createObject("Panel");
  Badges& badges = panel.addComponent<Badges>();
  for (int i = 0; i < 13; ++i) {
    SceneObject& o = w.engine().createObject("Badge " + std::to_string(i));
    AudioSource& a = o.addComponent<AudioSource>();
    // Without this a source could start by itself on waking and add plays to the track that is
    // compared below.
    a.playOnAwake = false;
    a.setClip(AudioClip("badge " + std::to_string(i), 0.5f));
    o.setActive(false);
    badges.badges.push_back(&o);
  }
  badges.intervalDelay = 0.8f;
  badges.showKillStreak = true;
  badges.showHeadShot = true;
  // One character a badge, in index order, so a badge's position in the string is its index.
  auto shown = [&] {
    std::string s;
    for (const Ref<SceneObject>& o : badges.badges) s += o->activeSelf() ? '1' : '0';
    return s;
  };
  // Each badge's time on screen, in frames, in the order they came up.
  std::vector<std::pair<int, int>> spans;  // (badge, frames)
  badges.ShowBadges();
  EXPECT_NE(badges.selectedIndex[0], badges.selectedIndex[1]);
  int current = -1, frames = 0;
  for (int i = 0; i < 5 * 60; ++i) {
    const std::string s = shown();
    const size_t on = s.find('1');
    const int now = on == std::string::npos ? -1 : static_cast<int>(on);
    // A span is stored when the picture changes, so the last badge is counted only because the
    // panel goes blank before the five seconds are over.
    if (now != current) {
      if (current >= 0) spans.push_back({current, frames});
      current = now;
      frames = 0;
    }
    ++frames;
    w.tick();
  }
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].first, 0);
  // The streak badge stays half a second longer than the 0.8 s intervalDelay that the next two
  // keep.
  EXPECT_NEAR(spans[0].second / 60.0, 1.3, 0.05);
  EXPECT_EQ(spans[1].first, 11);
  EXPECT_NEAR(spans[1].second / 60.0, 0.8, 0.05);
  EXPECT_EQ(spans[2].first, 12);
  EXPECT_NEAR(spans[2].second / 60.0, 0.8, 0.05);
  EXPECT_FALSE(badges.showHeadShot) << "cleared once shown";
  // The head-shot and closing badges play their sounds; the kill-streak badge is only shown.
  std::vector<std::string> played;
  for (const AudioPlay& p : w.engine().system<AudioSystem>()->track()) played.push_back(p.source);
  EXPECT_EQ(played, (std::vector<std::string>{"Badge 11", "Badge 12"}));

  // The monster badge alone, for the interval.
  badges.showOnlyMonsterBadge();
  // The monster badge is index 9.
  EXPECT_EQ(shown(), "0000000001000");
  w.run(0.85);
  EXPECT_EQ(shown(), "0000000000000");
}

TEST(Badges, RandomNumberGeneratorNeverDrawsTheSameNumberTwiceInARow) {
  MatchWorld w;
  SceneObject& a = w.engine().createObject("A");
  SceneObject& b = w.engine().createObject("B");
  Badges& one = a.addComponent<Badges>();
  Badges& two = b.addComponent<Badges>();
  std::set<int> seen;
  int last = one.RandomNumberGenerator(0, 100);
  for (int i = 0; i < 400; ++i) {
    Badges& who = i % 3 == 0 ? two : one;  // the last draw is shared by every panel
    // The arguments do not set the range: with -5 and 5 the draws still fall in 1 to 8, and the
    // size check at the end needs all eight to have come up.
    const int n = who.RandomNumberGenerator(-5, 5);
    EXPECT_NE(n, last);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 8);
    EXPECT_EQ(Badges::badgesToShow, n);
    seen.insert(n);
    last = n;
  }
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace fl::test
