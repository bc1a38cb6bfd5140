// The kill cameras: the final-kill bullet stays frozen until its rig lets it go, then kills with
// one hit and gives time back; the scripted bullet crawls over its last units, tells its listeners
// once, and the follow cameras that still listen widen their shot.
#include <gtest/gtest.h>

#include <memory>

#include "game/feedback/action_bullet.h"
#include "game/feedback/story_report.h"
#include "packages/camerapath/smooth_follow.h"
#include "packages/fpskit/npc_damage.h"
#include "packages/fpskit/player_controller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace fl {
namespace {

// One frame at 60 frames a second. Tests here count frames, so 300 ticks are 5 seconds and a cap
// of 60 * 600 frames is ten minutes.
constexpr float Dt = 1.0f / 60.0f;

// Builds one node of a scene document. A child's position is relative to its parent: the chest at
// height 1.2 under a soldier at z 30 stands at (0, 1.2, 30).
Json object(const std::string& name, Json components, Vec3 at = Vec3(0), Json children = Json::array()) {
  return Json{{"name", name}, {"position", {at.x, at.y, at.z}}, {"components", std::move(components)},
              {"children", std::move(children)}};
}

struct Scene : ::testing::Test {
  std::unique_ptr<Engine> e;
  std::vector<std::string> story;
  // The story sink is set before the scene loads, so a report made while the objects come up is
  // recorded too. Key and detail are joined by a space, which is why tests look for "killcam
  // start". A failed load ends this helper but not the test that called it.
  void load(Json objects) {
    Engine::Options o;
    o.loadBuildTable = false;
    e = std::make_unique<Engine>(o);
    StoryReport::sink = [this](std::string_view k, std::string_view d) { story.push_back(std::string(k) + " " + std::string(d)); };
    LoadResult r = e->scenes().loadDocumentNow("scene.json", Json{{"objects", objects}});
    ASSERT_TRUE(r.ok) << r.error;
  }
  // The engine goes first, while the sink and the listeners it may still call exist. The sink
  // holds this fixture and the static listener list can hold references to a test's locals, so
  // both have to be emptied before the next test runs.
  void TearDown() override {
    e.reset();
    StoryReport::sink = nullptr;
    bulletAction::onReached.listeners.clear();
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) e->tick(Dt);
  }
  SceneObject* find(const char* p) { return e->find(p); }
};

// A soldier 30 ahead with a chest part, and a final-kill bullet at the weapon, as the weapon
// leaves it: time stopped, the target and the shot's details set.
struct FinalKill : Scene {
  void SetUp() override {
    Json chest = object("Chest", Json::array({Json{{"type", "BoxCollider"}},
                                              Json{{"type", "LocationDamage"}, {"AIComponent", "Soldier"}}}),
                        Vec3(0, 1.2f, 0));
    chest["layer"] = Layers::BodyPart;
    Json soldier = object("Soldier", Json::array({Json{{"type", "NpcAi"}}, Json{{"type", "NpcDamage"}, {"hitPoints", 100},
                                                                                 {"removeBody", false}}}),
                          Vec3(0, 0, 30), Json::array({chest}));
    Json bullet = object("Bullet",
                         Json::array({Json{{"type", "ActionBullet"}, {"target", "Soldier/Chest"}, {"player", "Weapon"},
                                           {"followCam", "Bullet/Cam"}, {"child1", "Bullet/Shell"},
                                           {"child2", "Bullet/Smoke"}, {"bulletSpeed", 40}}}),
                         Vec3(0, 1.2f, 1),
                         Json::array({object("Cam", Json::array({Json{{"type", "Camera"}}})),
                                      object("Shell", Json::array()), object("Smoke", Json::array())}));
    // The camera starts inactive, and lookups see active objects only. Finding Bullet/Cam later
    // therefore proves that EnableCam switched it on.
    bullet["children"][0]["active"] = false;
    load(Json::array({object("Weapon", Json::array(), Vec3(0, 1.2f, 0)), soldier, bullet}));
    // With the scale at 0 frames go on but game time stands still. It is set after the load, so
    // the first tick of each test already runs in stopped time.
    Time::setTimeScale(0);
  }
  ActionBullet& bullet() { return *find("Bullet")->getComponent<ActionBullet>(); }
  float soldierHp() { return find("Soldier")->getComponent<NpcDamage>()->hitPoints; }
};

// Five real seconds pass without a release. The story holds exactly one entry, so the start is
// reported once and no end is reported.
TEST_F(FinalKill, WithoutEnableCamTheBulletStaysFrozenAtItsStart) {
  tick(300);
  EXPECT_EQ(find("Bullet")->transform().position(), Vec3(0, 1.2f, 1));
  EXPECT_EQ(Time::timeScale(), 0);
  EXPECT_FLOAT_EQ(soldierHp(), 100);
  EXPECT_EQ(story, std::vector<std::string>{"killcam start"});
}

TEST_F(FinalKill, LetGoItFliesInBulletTimeKillsWithOneHitAndGivesTimeBack) {
  tick();
  bullet().EnableCam();
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.002f);
  EXPECT_NE(find("Bullet/Cam"), nullptr) << "the follow camera is shown";
  // At bullet time 40 units a second of game time crawl: a few real seconds per unit.
  int frames = 0;
  // The bullet's disappearance ends the loop. At 40 x 0.002 = 0.08 units a second, 28 units take
  // 350 seconds or about 21000 frames, between the 18000 expected at least and the cap of 36000
  // that keeps a stuck bullet from hanging the test.
  while (find("Bullet") && frames < 60 * 600) {
    tick();
    ++frames;
  }
  ASSERT_EQ(find("Bullet"), nullptr) << "the bullet arrived";
  EXPECT_GT(frames, 60 * 300) << "28 units at 40 x 0.002 units a second";
  EXPECT_LE(soldierHp(), 0);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_EQ(story.back(), "killcam end");
  // The rig's parts were left behind on the way, the camera stays a moment where it was.
  EXPECT_NE(find("Shell"), nullptr);
  // Shell and Smoke were children of the bullet and would have gone with it, so finding them now
  // shows they were detached in flight. From the start at z 1, the smoke stays behind after about
  // 11 units and the shell after about 14.
  EXPECT_NE(find("Smoke"), nullptr);
  EXPECT_NEAR(find("Smoke")->transform().position().z, 12, 1.01f);
  EXPECT_NEAR(find("Shell")->transform().position().z, 15, 0.1f);
  ASSERT_NE(find("Cam"), nullptr);
  // The time scale is back at 1, so these 3.05 seconds count in full for game time and real time
  // alike.
  e->run(3.05, Dt);
  EXPECT_EQ(find("Cam"), nullptr);
}

// The soldier is removed while time runs at 0.002. If the bullet merely vanished with its target,
// the game would stay in slow motion, so the scale is checked along with the bullet.
TEST_F(FinalKill, ABulletWhoseEnemyIsGoneGivesTimeBack) {
  tick();
  bullet().EnableCam();
  e->destroy(*find("Soldier"));
  tick(2);
  EXPECT_EQ(find("Bullet"), nullptr);
  EXPECT_EQ(Time::timeScale(), 1);
}

// A scripted bullet 1 unit before its target, with the model and camera children of its rig.
struct ScriptedBullet : Scene {
  // The gap is the distance to the target along z, the axis of flight. End lies off that axis at
  // (5, 5, 0), so movement in x can come only from the camera's swing. Extra objects join the same
  // document and load together with the rig.
  void open(float gap = 1, Json extra = Json::array()) {
    Json rig = object("Bullet",
                      Json::array({Json{{"type", "AudioSource"}, {"playOnAwake", false}, {"volume", 1}},
                                   Json{{"type", "TrailRenderer"}},
                                   Json{{"type", "bulletAction"}, {"target", "Target"}, {"speed", 10},
                                        {"EndPosition", "End"}, {"FireSound", "fire"}, {"BulletHitSound", "hit"},
                                        {"BulletTravelingSound", "travel"}}}),
                      Vec3(0, 0, 0),
                      Json::array({object("Model", Json::array({Json{{"type", "Animator"}}})),
                                   object("Cam", Json::array({Json{{"type", "Camera"}}, Json{{"type", "Animator"}}}))}));
    Json objects = Json::array({object("Target", Json::array(), Vec3(0, 0, gap)), object("End", Json::array(), Vec3(5, 5, 0)),
                                object("Player", Json::array({Json{{"type", "PlayerController"}}})), rig});
    for (auto& o : extra) objects.push_back(o);
    load(objects);
  }
  bulletAction& bullet() { return *find("Bullet")->getComponent<bulletAction>(); }
  float z() { return find("Bullet")->transform().position().z; }
};

TEST_F(ScriptedBullet, CrawlsAtFivePercentOverItsLastUnitsAndTellsItsListenersOnce) {
  open();
  int reached = 0;
  // The listener list is static and this lambda refers to a local, so TearDown has to clear it.
  // Counting calls, not setting a flag, is what exposes a second notification.
  bulletAction::onReached.add(this, [&] { ++reached; });
  tick();  // the first frame still runs at full speed, then the crawl begins
  const float afterFirst = z();
  EXPECT_NEAR(afterFirst, 10 * Dt, 1e-4f);
  EXPECT_TRUE(bullet().inlastSlow);
  tick();
  // A crawl frame covers 10 x 0.05 / 60, about 0.0083 units, against 0.167 in the first frame.
  EXPECT_NEAR(z() - afterFirst, 10 * 0.05f * Dt, 1e-4f);
  EXPECT_LT(PlayerController::instance->bulletTimeSpeed, 0.3f) << "the slow motion deepens toward 0.013";
  int frames = 0;
  while (!bullet().ft && frames < 60 * 200) {
    tick();
    ++frames;
  }
  EXPECT_TRUE(bullet().ft);
  EXPECT_EQ(reached, 1);
  EXPECT_LE(bullet().distance, 0.02f);
  EXPECT_EQ(find("Bullet/Model"), nullptr) << "the bullet model is hidden on arrival";
  EXPECT_FALSE(find("Bullet/Cam")->getComponent<Animator>()->enabled());
  // Half a second, enough to pass the 0.3 seconds after which the trail ends while the bullet
  // itself still exists.
  tick(30);
  EXPECT_EQ(reached, 1);
  EXPECT_GT(PlayerController::instance->bulletTimeSpeed, 0.7f) << "and eases back toward 0.78";
  EXPECT_GT(find("Bullet/Cam")->transform().position().x, 0) << "the camera swings toward its end position";
  EXPECT_FALSE(find("Bullet")->getComponent<TrailRenderer>()->enabled()) << "the trail ends 0.3 s after arrival";
  int hits = 0;
  for (const AudioPlay& p : e->system<AudioSystem>()->track()) hits += p.clip == "hit";
  EXPECT_EQ(hits, 1);
  // With the 0.5 seconds already run this makes 1.7, and the next 0.2 make 1.9, so the two checks
  // enclose the removal at 1.8.
  e->run(1.2, Dt);  // 1.7 s after arrival
  EXPECT_NE(find("Bullet"), nullptr);
  e->run(0.2, Dt);
  EXPECT_EQ(find("Bullet"), nullptr) << "gone 1.8 s of real time after arrival";
}

TEST_F(ScriptedBullet, OnlyFollowCamerasStillEnabledAtArrivalBackOff) {
  open(0.5f, Json::array({object("Follow1", Json::array({Json{{"type", "SmoothFollow"}, {"target", "Target"}}})),
                          object("Follow2", Json::array({Json{{"type", "SmoothFollow"}, {"target", "Target"}}}))}));
  SmoothFollow& kept = *find("Follow1")->getComponent<SmoothFollow>();
  SmoothFollow& dropped = *find("Follow2")->getComponent<SmoothFollow>();
  // Switched off before the first frame, so this camera is already out when the bullet arrives.
  // Both cameras are otherwise alike: the enabled one ends at 15 and 10, the other keeps 10 and 5.
  dropped.setEnabled(false);
  int frames = 0;
  while (!bullet().ft && frames < 60 * 200) {
    tick();
    ++frames;
  }
  ASSERT_TRUE(bullet().ft);
  EXPECT_EQ(kept.distance, 15);
  EXPECT_EQ(kept.height, 10);
  EXPECT_EQ(dropped.distance, 10);
  EXPECT_EQ(dropped.height, 5);
}

TEST_F(ScriptedBullet, ATargetRemovedDuringTheCameraPhaseTakesTheBulletWithIt) {
  // A gap of 0.01 is already within the 0.02 at which a bullet counts as arrived, so one frame is
  // enough to reach the camera phase. The two frames after the target goes are far short of the
  // usual 1.8 seconds, so the removal is not the timed one.
  open(0.01f);
  tick();
  ASSERT_TRUE(bullet().ft);
  e->destroy(*find("Target"));
  tick(2);
  EXPECT_EQ(find("Bullet"), nullptr);
}

}  // namespace
}  // namespace fl
