/*
 * Shows award badges for a short time and hides them again, along two separate paths.
 * ShowKillerBadge() and ShowHeadShotBadge() switch on the match host's objects and raise isOn on a
 * watcher, whose next frame schedules Hide() for a second later. Badges works on its own list with
 * sequences timed by intervalDelay, and reports the entries it switches on to MatchReport.
 */
#include "game/feedback/badges.h"

#include "game/teammatch/match_report.h"
#include "game/teammatch/match_score.h"
#include "platform/audio.h"
#include "platform/device.h"

namespace fl {

FL_REGISTER(BadgeWatcher) {
  r.field("isOn", &BadgeWatcher::isOn, FieldRuntime);
  r.method("Hide", &BadgeWatcher::Hide);
}

void BadgeWatcher::onFrame() {
  if (!isOn) return;
  // isOn is a request, not a state: it is cleared at once so that one request schedules one
  // Hide().
  isOn = false;
  invoke("Hide", 1);
}

namespace {
void hide(SceneObject* o) {
  if (o) o->setActive(false);
}
AudioSource* soundOf(SceneObject* o) { return o ? o->getComponent<AudioSource>() : nullptr; }
// No match host, or a host without the object, gives null, and the callers then do nothing.
SceneObject* killerBadge() {
  TeamMatchHost* h = TeamMatchHost::current();
  return h ? h->killerBadgeObject() : nullptr;
}
SceneObject* headShotBadge() {
  TeamMatchHost* h = TeamMatchHost::current();
  return h ? h->headShotBadgeObject() : nullptr;
}
SceneObject* headShotSound() {
  TeamMatchHost* h = TeamMatchHost::current();
  return h ? h->headShotSoundObject() : nullptr;
}
}  // namespace

Ref<DisableKillerBdges> DisableKillerBdges::instance;
FL_REGISTER(DisableKillerBdges) {}
void DisableKillerBdges::Hide() { hide(killerBadge()); }

Ref<HeadShotBadges> HeadShotBadges::instance;
FL_REGISTER(HeadShotBadges) {}
void HeadShotBadges::Hide() {
  hide(headShotBadge());
  // The source is muted, not stopped, so ShowHeadShotBadge() has to unmute it before playing.
  if (AudioSource* a = soundOf(headShotSound())) a->mute = true;
}

Ref<DisableBdges> DisableBdges::instance;
FL_REGISTER(DisableBdges) {}
void DisableBdges::Hide() { hide(killerBadge()); }

void ShowKillerBadge() {
  if (SceneObject* b = killerBadge()) b->setActive(true);
  // Without this watcher in the scene nothing here hides the badge again.
  if (DisableKillerBdges* w = DisableKillerBdges::instance.get()) w->isOn = true;
}

void ShowHeadShotBadge() {
  if (SceneObject* b = headShotBadge()) b->setActive(true);
  if (AudioSource* a = soundOf(headShotSound())) {
    a->mute = false;
    a->play();
  }
  if (HeadShotBadges* w = HeadShotBadges::instance.get()) w->isOn = true;
}

FL_REGISTER(Badges) {
  r.field("badges", &Badges::badges);
  r.field("selectedIndex", &Badges::selectedIndex);
  r.field("intervalDelay", &Badges::intervalDelay);
  r.field("showKillStreak", &Badges::showKillStreak);
  r.field("showHeadShot", &Badges::showHeadShot);
  // startSequence() and invoke() below pass these names as strings, so a rename must change both
  // places.
  r.method("ShowBadges", &Badges::ShowBadges);
  r.method("showOnlyMonsterBadge", &Badges::showOnlyMonsterBadge);
  r.method("CallCoroutineWithDelay", &Badges::CallCoroutineWithDelay);
  r.method("BadgesToShow", &Badges::BadgesToShow);
  r.method("showMonster", &Badges::showMonster);
}

void Badges::showEntry(size_t i, bool on, bool withSound) {
  // An index past the list or an empty slot is ignored, so a short list simply shows fewer badges.
  if (i >= badges.size()) return;
  SceneObject* b = badges[i].get();
  if (!b) return;
  b->setActive(on);
  if (!on) return;
  // Reported on showing only; hiding an entry has already returned above.
  MatchReport::badge(static_cast<int>(i));
  if (!withSound) return;
  if (AudioSource* a = b->getComponent<AudioSource>()) a->play();
}

// Both arguments are ignored. It draws again until the number differs from the last one, which
// badgesToShow remembers between calls.
int Badges::RandomNumberGenerator(int, int) {
  int n = device().random.range(1, 9);
  while (n == badgesToShow) n = device().random.range(1, 9);
  badgesToShow = n;
  return n;
}

void Badges::ShowBadges() {
  // Grows a short list so the two writes below are in range. The two numbers differ, because the
  // second draw excludes the first.
  if (selectedIndex.size() < 2) selectedIndex.resize(2);
  selectedIndex[0] = RandomNumberGenerator(0, 0);
  selectedIndex[1] = RandomNumberGenerator(0, 0);
  if (!showKillStreak) {
    startSequence("BadgesToShow");
    return;
  }
  // The kill-streak badge is only switched on; its own source may play as it comes up.
  showEntry(0, true, false);
  // Entry 0 stays up for 1.3 s, and the callback then hides it and starts the sequence that would
  // otherwise start at once.
  invoke("CallCoroutineWithDelay", 1.3);
}

void Badges::CallCoroutineWithDelay() {
  showEntry(0, false);
  startSequence("BadgesToShow");
}

Sequence Badges::BadgesToShow() {
  // The headshot entry has its full interval before entry 12 follows, so the two do not overlap
  // within one run. The flag is cleared afterwards, so a single request shows it once.
  if (showHeadShot) {
    showEntry(11, true);
    co_await wait(intervalDelay);
    showEntry(11, false);
    showHeadShot = false;
  }
  showEntry(12, true);
  co_await wait(intervalDelay);
  showEntry(12, false);
  co_await nextFrame();
}

void Badges::showOnlyMonsterBadge() { startSequence("showMonster"); }

// Runs as its own sequence and does not wait for BadgesToShow(), so entry 9 can be up together
// with another badge.
Sequence Badges::showMonster() {
  showEntry(9, true);
  co_await wait(intervalDelay);
  showEntry(9, false);
}

}  // namespace fl
