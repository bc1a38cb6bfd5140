// The paratrooper jump and the parachute shot run on their timers; an enemy paratrooper becomes a
// ground soldier at his first touch, once.
#include <gtest/gtest.h>

#include "enemy_world.h"
#include "game/enemies/paratroopers.h"
#include "packages/posing/dive_pose.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/render.h"

namespace fl::test {
namespace {

// The shared Animator has one looping state and no transitions, so the integers the scripts set
// never move it anywhere. The tests read the parameters back instead: the jump test reads
// CurrentState and the parachute shot reads CurrentAnim. A parameter renamed here has to be
// renamed in the reads below too.
Json controller() {
  return Json{{"parameters", Json::array({Json{{"name", "CurrentState"}, {"type", "int"}},
                                          Json{{"name", "CurrentAnim"}, {"type", "int"}}})},
          {"states", Json::array({Json{{"name", "Idle"}, {"length", 1}, {"loop", true}}})}};
}

// With playOnAwake off the source starts silent, yet its component is enabled. The tests look at
// that enabled flag, so "sound on" holds from the first frame until a script turns the component
// off.
Json sound(const char* name) {
  return object(name, Json::array({Json{{"type", "AudioSource"}, {"playOnAwake", false}, {"clip", name}}}));
}

// Builds the cutscene in one object, Cut, with everything the controller refers to as its
// children. The caller's fields carry just the timers and the running speed.
Json jumpScene(Json fields) {
  fields["type"] = "ParatrooperController";
  // Each reference is the path "Cut/" plus the field's own name, so a child of exactly that name
  // has to exist below. A new reference needs an entry here and a child in one of the two groups
  // that follow.
  for (const char* ref : {"parachuateObj", "dummyTrooper", "cutScene", "footStepsSound", "c130Sound", "c130Interior",
                          "skySound", "parachuateSound"})
    fields[ref] = std::string("Cut/") + ref;
  // Animator, body and dive pose all sit on the one Jumper, so three fields share a path. The
  // DivePose starts disabled, which lets the test see the controller switch it on at the dive.
  fields["charAnim"] = "Cut/Jumper";
  fields["rb"] = "Cut/Jumper";
  fields["diveBiped"] = "Cut/Jumper";
  Json children = Json::array({object("Jumper", Json::array({Json{{"type", "Animator"}, {"controller", "Trooper"}},
                                                             Json{{"type", "Rigidbody"}, {"useGravity", false}},
                                                             Json{{"type", "DivePose"}, {"enabled", false}}})),
                               object("parachuateObj", Json::array()), object("dummyTrooper", Json::array()),
                               object("cutScene", Json::array())});
  for (const char* s : {"footStepsSound", "c130Sound", "c130Interior", "skySound", "parachuateSound"})
    children.push_back(sound(s));
  // The controller sits on Cut itself, not on the Jumper. The running test therefore measures the
  // position of Cut, which carries the children along.
  return Json::array({object("Cut", Json::array({fields}), Vec3(0), children)});
}

struct Jump : ::testing::Test {
  std::unique_ptr<World> w;
  void SetUp() override {
    w = std::make_unique<World>(Json::array(), false);
    // The controller goes in under the name "Trooper" before the scene is loaded, because the
    // Jumper's Animator asks for it by that name.
    w->engine().system<AnimationSystem>()->addController(AnimatorController::fromJson("Trooper", "test", controller()));
    // These timers set the schedule the tests follow: idle until 2 s, running until 2 + 3 = 5 s,
    // canopy at 5 + 8 = 13 s, cutscene closed at 13 + 4 = 17 s.
    LoadResult r = w->engine().scenes().loadDocumentNow(
        "jump.json", Json{{"objects", jumpScene({{"idleTimer", 2}, {"runTimer", 3}, {"runningSpeed", 3}})}});
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to dereference
    // objects that were never loaded.
    ASSERT_TRUE(r.ok) << r.error;
  }
  int state() { return w->find("Cut/Jumper")->getComponent<Animator>()->getInteger("CurrentState"); }
  // A hidden object is not found by its path, so null here means put away as well as missing. The
  // accessors beside this one dereference the result at once and need their object to be showing.
  bool shown(const char* name) { return w->find(std::string("Cut/") + name) != nullptr; }
  bool soundOn(const char* name) { return w->find(std::string("Cut/") + name)->getComponent<AudioSource>()->enabled(); }
  // The time scale is global and outlives the World, so a test that slows time would otherwise
  // slow the ones after it.
  void TearDown() override { Time::setTimeScale(1); }
};

TEST_F(Jump, WaitsRunsDivesAndOpensOnItsTimers) {
  // The checks come in pairs about 0.05 s either side of each change: 1.95 and 2.05, 4.95 and
  // 5.05, 12.95 and 13.05, 16.95 and 17.05 s. When a timer is changed, both runs around it have to
  // move, and so do the later ones, since the times add up.
  w->run(1.95);
  EXPECT_EQ(state(), 0);
  EXPECT_FALSE(shown("parachuateObj"));
  w->run(0.1);
  EXPECT_EQ(state(), 1);
  EXPECT_FALSE(soundOn("c130Sound"));
  EXPECT_TRUE(w->get<ParatrooperController>("Cut").isRunning);
  w->run(2.9);
  EXPECT_EQ(state(), 1);
  w->run(0.1);
  EXPECT_EQ(state(), 2) << "the dive starts 5 s in";
  EXPECT_FALSE(soundOn("footStepsSound"));
  EXPECT_TRUE(w->get<DivePose>("Cut/Jumper").enabled());
  w->run(7.9);
  EXPECT_EQ(state(), 2);
  EXPECT_TRUE(shown("dummyTrooper"));
  w->run(0.1);
  EXPECT_EQ(state(), 3) << "the canopy opens 8 s after the dive";
  EXPECT_TRUE(shown("parachuateObj"));
  EXPECT_FALSE(shown("dummyTrooper"));
  w->run(3.9);
  EXPECT_TRUE(shown("cutScene"));
  EXPECT_TRUE(soundOn("skySound"));
  w->run(0.1);
  EXPECT_FALSE(shown("cutScene")) << "and the cutscene closes 4 s after that";
  EXPECT_FALSE(soundOn("skySound"));
}

TEST_F(Jump, TheDiveGivesTheWorldItsFullSpeedBack) {
  Time::setTimeScale(0.5f);
  w->run(5.05);  // game time: the dive is 5 s in
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(Jump, TheTrooperRunsAlongHisForwardWhileRunning) {
  // Two seconds of idling and one of running at 3 a second give z = 3. The tolerance of 0.2 allows
  // about 0.07 s of timing slack, and the positive sign shows that an unturned trooper runs along
  // +z.
  w->run(2.0 + 1.0);
  const float z = w->find("Cut")->transform().position().z;
  EXPECT_NEAR(z, 3.0f, 0.2f) << "about a second of running at 3 units a second";
}

TEST(ParaOpen, OpensTheCanopyCutsCamerasAndZooms) {
  World w(Json::array(), false);
  w.engine().system<AnimationSystem>()->addController(AnimatorController::fromJson("Trooper", "test", controller()));
  Json fields{{"type", "ParaOpen"}, {"flyTimer", 1}, {"camTiming", 2}, {"charAnim", "Shot/Jumper"},
              {"trooper", "Shot/Jumper"}, {"parachuate", "Shot/Canopy"}, {"paraCam", "Shot/Cam"},
              {"paraCam1", "Shot/Cam1"}, {"paraCam2", "Shot/Cam2"}, {"cutScene1", "Shot/Root"},
              {"parachuateSound", "Shot/Sound"}, {"isFlying", false}};
  // Cam starts with a field of view of 45, which is neither of the values checked later. Reading
  // 60 and then 20 therefore proves that the script set them.
  Json shot = object("Shot", Json::array({fields}), Vec3(0),
                     Json::array({object("Jumper", Json::array({Json{{"type", "Animator"}, {"controller", "Trooper"}}})),
                                  object("Canopy", Json::array()),
                                  object("Cam", Json::array({Json{{"type", "Camera"}, {"fieldOfView", 45}}})),
                                  object("Cam1", Json::array({Json{{"type", "Camera"}}})),
                                  object("Cam2", Json::array({Json{{"type", "Camera"}}})), object("Root", Json::array()),
                                  sound("Sound")}));
  ASSERT_TRUE(w.engine().scenes().loadDocumentNow("shot.json", Json{{"objects", Json::array({shot})}}).ok);
  auto cam = [&](const char* n) { return w.engine().find(std::string("Shot/") + n); };
  // This single frame lets the script hide what has to wait. It also puts the later checks one
  // frame past 1, 3, 5 and 9 s, so a timer of a whole second has run out when it is checked.
  w.tick();
  EXPECT_EQ(cam("Cam"), nullptr) << "the canopy camera waits";
  EXPECT_EQ(cam("Canopy"), nullptr);
  w.run(1.0);
  EXPECT_EQ(w.get<Animator>("Shot/Jumper").getInteger("CurrentAnim"), 1);
  EXPECT_NE(cam("Canopy"), nullptr);
  EXPECT_NE(cam("Cam1"), nullptr);
  EXPECT_EQ(cam("Cam2"), nullptr);
  // The scene gives the Jumper no rotation of its own, so this heading comes from the script.
  EXPECT_NEAR(w.find("Shot/Jumper")->transform().eulerAngles().y, 166.31f, 0.01f);
  // The cut away from Cam1 is due camTiming after the canopy opens: 1 + 2 = 3 s.
  w.run(2.0);
  EXPECT_EQ(cam("Cam1"), nullptr);
  // The pointer is used again after the next run, so the canopy camera has to outlive the zoom.
  Camera* canopyCam = cam("Cam")->getComponent<Camera>();
  EXPECT_FLOAT_EQ(canopyCam->fieldOfView, 60);
  w.run(2.0);
  EXPECT_FLOAT_EQ(canopyCam->fieldOfView, 20);
  w.run(4.0);
  EXPECT_EQ(cam("Root"), nullptr);
  EXPECT_FALSE(w.find("Shot/Sound")->getComponent<AudioSource>()->enabled());
}

TEST(ParatrooperEnemies, ALandingOnARoofSwapsOnceThere) {
  // The roof's top is at 10 + 0.5 = 10.5, and the expected height of 11 is half a unit above it.
  // The figure starts at 14 and falls onto it, while the soldier waits far off at ground level, so
  // finding him near 11 shows that he was moved.
  World w(Json::array({object("Roof", Json::array({Json{{"type", "BoxCollider"}, {"size", {10, 1, 10}}}}), Vec3(0, 10, 0)),
                       object("Ground", Json::array({Json{{"type", "BoxCollider"}, {"size", {100, 1, 100}}}}),
                              Vec3(0, -0.5f, 0)),
                       object("Para", Json::array({Json{{"type", "Rigidbody"}}, Json{{"type", "SphereCollider"}},
                                                   Json{{"type", "ParatrooperEnemies"}, {"paratrooperSoldier", "Para"},
                                                        {"gunSoldier", "Gunner"}}}),
                              Vec3(0, 14, 0)),
                       object("Gunner", Json::array(), Vec3(50, 0, 50))}),
          false);
  // He is hidden first so that finding him by name after the landing proves he was switched on.
  w.find("Gunner")->setActive(false);
  w.run(3);
  EXPECT_EQ(w.find("Para"), nullptr) << "the descending figure is gone at the touch";
  SceneObject* gunner = w.find("Gunner");
  ASSERT_NE(gunner, nullptr);
  EXPECT_NEAR(gunner->transform().position().y, 11, 0.6f) << "he stands where he touched the roof";

  // A second touch (he slides off the roof onto the ground before the figure is gone) changes
  // nothing: the soldier stays where he landed, and once put away he stays away.
  World w2(Json::array({object("Trooper", Json::array({Json{{"type", "ParatrooperEnemies"}, {"gunSoldier", "Gunner"},
                                                            {"paratrooperSoldier", "Figure"}}})),
                        object("Figure", Json::array(), Vec3(3, 10, 0)), object("Gunner", Json::array(), Vec3(5, 0, 0))}),
           false);
  // Here the script sits on Trooper, apart from the Figure it removes, so it can take a second
  // touch. There are no colliders: the contacts are called by hand with an empty Collision, which
  // makes their number and order exact.
  ParatrooperEnemies& p2 = w2.get<ParatrooperEnemies>("Trooper");
  SceneObject* gunner2 = w2.find("Gunner");
  SceneObject* figure = w2.find("Figure");
  gunner2->setActive(false);
  p2.onCollisionEnter(Collision{});
  EXPECT_TRUE(p2.spawned);
  EXPECT_TRUE(gunner2->activeSelf());
  EXPECT_EQ(gunner2->transform().position(), Vec3(3, 10, 0));
  // Moving the figure down gives a repeated swap something to show: a second copy of its position
  // would put the soldier at (3, 0, 0) instead of (3, 10, 0).
  figure->transform().setPosition(Vec3(3, 0, 0));  // queued for removal, not yet gone
  gunner2->setActive(false);
  p2.onCollisionEnter(Collision{});
  EXPECT_EQ(gunner2->transform().position(), Vec3(3, 10, 0));
  EXPECT_FALSE(gunner2->activeSelf());
}

}  // namespace
}  // namespace fl::test
