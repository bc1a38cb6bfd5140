// The lifecycle contract of objects and scripts, recorded call by call.
#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace fl {
namespace {

using Calls = std::vector<std::string>;
constexpr float kDt = 1.0f / 60.0f;

class Lifecycle : public ::testing::Test {
 protected:
  // The journal is reached through a function and outlives a single test, so calls left by an
  // earlier test must be dropped first.
  void SetUp() override { journal().clear(); }
  Engine engine{fixtureOptions()};
};

// Spawns a child object with a Recorder during its own first frame call.
class Spawner : public Script {
  FL_OBJECT(Spawner, Script)
 public:
  // Lets the test reach the new script and also serves as the mark that spawning is done.
  Ref<Recorder> spawned;
  void onFrame() override {
    // Without this guard every frame call would make another object.
    if (spawned) return;
    auto& o = Engine::current().createObject("Spawned");
    auto& r = o.addComponent<Recorder>();
    r.label = "spawned";  // set after creation: its onCreate already ran under the default label
    spawned = &r;
    journal().push_back("spawner.made");
  }
};
FL_REGISTER(Spawner) {}

TEST_F(Lifecycle, CreationCallsByHowTheObjectIsMade) {
  // Active: creation and enable inside the creating call.
  auto& a = engine.createObject("A");
  auto& ra = a.addComponent<Recorder>();
  EXPECT_EQ(journal(), (Calls{"r.create", "r.enable"}));
  EXPECT_TRUE(ra.created());
  EXPECT_FALSE(ra.started());

  // Inactive: nothing until the object first becomes active.
  journal().clear();
  auto& b = engine.createObject("B");
  // Deactivated before the component is added, so addComponent has no creation call to make and
  // the label can be set in time for "b.create".
  b.setActive(false);
  auto& rb = b.addComponent<Recorder>();
  rb.label = "b";
  EXPECT_TRUE(journal().empty());
  b.setActive(true);
  EXPECT_EQ(journal(), (Calls{"b.create", "b.enable"}));

  // First-frame calls come before the first frame call, in the next frame.
  journal().clear();
  engine.tick(kDt);
  // All first-frame calls are made before any frame call, across objects: "b.first" comes ahead of
  // "r.frame".
  EXPECT_EQ(journal(), (Calls{"r.first", "b.first", "r.frame", "b.frame"}));
}

TEST_F(Lifecycle, ObjectCreatedDuringAFrameCallJoinsTheNextPass) {
  auto& s = engine.createObject("S").addComponent<Spawner>();
  engine.tick(kDt);
  ASSERT_TRUE(s.spawned);
  // The creation calls run inside addComponent, hence before "spawner.made" and under the default
  // label "r". No first-frame or frame call follows in this tick.
  EXPECT_EQ(journal(), (Calls{"r.create", "r.enable", "spawner.made"}));
  EXPECT_EQ(s.spawned->frames, 0) << "a script made during the frame pass must not get a frame call in it";
  journal().clear();
  engine.tick(kDt);
  EXPECT_EQ(journal(), (Calls{"spawned.first", "spawned.frame"}));
}

TEST_F(Lifecycle, DeactivatingAParentDisablesTheTreeAndEndsSequences) {
  auto& parent = engine.createObject("P");
  auto& child = engine.createObject("C", &parent.transform());
  auto& r = child.addComponent<Recorder>();
  r.label = "c";
  int steps = 0;
  // The counter is a parameter and not a capture because parameters are kept in the coroutine's
  // own frame, while captures stay in the lambda object.
  auto seq = [](int& n) -> Sequence {
    for (;;) {
      ++n;
      co_await nextFrame();
    }
  };
  r.startSequence("loop", seq(steps));
  engine.tick(kDt);
  engine.tick(kDt);
  // Starting runs the sequence up to its first wait, which makes one step; the two ticks add one
  // each.
  EXPECT_EQ(steps, 3);
  journal().clear();
  parent.setActive(false);
  EXPECT_EQ(journal(), (Calls{"c.disable"}));
  EXPECT_FALSE(child.activeInHierarchy());
  // The child's own flag is untouched; only the state worked out through its parents changes.
  EXPECT_TRUE(child.activeSelf());
  engine.tick(kDt);
  EXPECT_EQ(steps, 3) << "deactivation ends the sequences of scripts below";
  int framesBefore = r.frames;
  engine.tick(kDt);
  EXPECT_EQ(r.frames, framesBefore);
  journal().clear();
  parent.setActive(true);
  EXPECT_EQ(journal(), (Calls{"c.enable"})) << "creation runs once only";
}

TEST_F(Lifecycle, DisablingOnlyTheScriptKeepsItsSequences) {
  auto& r = engine.createObject("O").addComponent<Recorder>();
  int steps = 0;
  auto seq = [](int& n) -> Sequence {
    for (;;) {
      ++n;
      co_await nextFrame();
    }
  };
  r.startSequence("loop", seq(steps));
  engine.tick(kDt);
  r.setEnabled(false);
  int frames = r.frames;
  engine.tick(kDt);
  engine.tick(kDt);
  EXPECT_EQ(r.frames, frames);
  // One step at the start, one in the enabled tick and two while disabled: the frame calls stop
  // but the sequence goes on.
  EXPECT_EQ(steps, 4);
}

TEST_F(Lifecycle, DestructionAtTheEndOfTheFrameAndAfterADelay) {
  auto& a = engine.createObject("A");
  auto& ra = a.addComponent<Recorder>();
  ra.label = "a";
  auto& b = engine.createObject("B");
  b.addComponent<Recorder>().label = "b";
  // Handles are taken while the objects live. After destruction the C++ references dangle, so the
  // checks below go through these.
  Ref<SceneObject> ha(&a), hb(&b);
  Ref<Recorder> hra(&ra);
  engine.tick(kDt);
  journal().clear();

  engine.destroy(a);
  EXPECT_TRUE(ha) << "destroy takes effect at the end of the frame";
  engine.destroy(b, 0.5);
  engine.tick(kDt);
  EXPECT_FALSE(ha);
  EXPECT_FALSE(hra) << "handles to the components read empty too";
  EXPECT_EQ(engine.find("A"), nullptr);
  EXPECT_EQ(journal(), (Calls{"a.disable", "a.destroy"}));
  EXPECT_TRUE(hb);
  // Time since the delayed destroy is 1/60 + 0.45, about 0.467 s and short of 0.5; the next 0.1 s
  // passes it.
  engine.run(0.45);
  EXPECT_TRUE(hb);
  engine.run(0.1);
  EXPECT_FALSE(hb);
}

TEST_F(Lifecycle, DestroyingAParentTakesItsChildren) {
  auto& p = engine.createObject("P");
  auto& c = engine.createObject("C", &p.transform());
  c.addComponent<Recorder>().label = "c";
  Ref<SceneObject> hc(&c);
  engine.destroy(p);
  engine.tick(kDt);
  EXPECT_FALSE(hc);
  // The journal was not cleared, so it begins with the creation calls made before the label was
  // set. The child still gets its first and frame calls in the tick that destroys it.
  EXPECT_EQ(journal(), (Calls{"r.create", "r.enable", "c.first", "c.frame", "c.disable", "c.destroy"}));
}

TEST_F(Lifecycle, ScriptsWithoutFrameCallsAreNotVisited) {
  auto& o = engine.createObject("O");
  auto& q = o.addComponent<Quiet>();
  auto& r = o.addComponent<Recorder>();
  // The mask tells which calls a script wants, and it can be read without running a frame.
  EXPECT_EQ(q.callMask(), 0u);
  EXPECT_EQ(r.callMask() & (CallFrame | CallFirstFrame), CallFrame | CallFirstFrame);
  EXPECT_EQ(r.callMask() & CallLateFrame, 0u);
}

TEST_F(Lifecycle, SingleInstanceHandleEmptiesWithItsObject) {
  // Static, as a game would keep its single instance, so the handle outlives the object it points
  // to.
  static Ref<Recorder> instance;
  auto& o = engine.createObject("Single");
  instance = &o.addComponent<Recorder>();
  ASSERT_TRUE(instance);
  engine.destroy(o);
  engine.tick(kDt);
  EXPECT_FALSE(instance);
  // A new object may reuse the slot; the old handle must still read empty.
  for (int i = 0; i < 10; ++i) engine.createObject("Other").addComponent<Quiet>();
  EXPECT_EQ(instance.get(), nullptr);
}

class Order : public Script {
  FL_OBJECT(Order, Script)
 public:
  void onPhysicsStep() override { journal().push_back("physics"); }
  void onFrame() override { journal().push_back("frame"); }
  void onLateFrame() override { journal().push_back("late"); }
};
FL_REGISTER(Order) {}

TEST_F(Lifecycle, FrameOrderOfOneFrame) {
  auto& o = engine.createObject("O");
  auto& s = o.addComponent<Order>();
  auto seq = []() -> Sequence {
    for (;;) {
      journal().push_back("sequence");
      co_await nextFrame();
    }
  };
  // Also gets the first frame out of the way, so that the measured tick below is an ordinary one.
  engine.tick(0.02f);  // first-frame calls come after this frame's physics step
  s.startSequence("s", seq());
  // Starting the sequence already journalled one "sequence" entry, which must not count as part of
  // the measured frame.
  journal().clear();
  engine.tick(0.02f);
  // Sequences resume after the frame calls and before the late ones. A tick of 0.02 s yields
  // exactly one physics step here.
  EXPECT_EQ(journal(), (Calls{"physics", "frame", "sequence", "late"}));
}

}  // namespace
}  // namespace fl
