// Animation controllers: parameters and transitions, exit times, events, speed, files and scenes.
#include "platform/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/log.h"
#include "runtime_fixture.h"

namespace fl {

// Receives animation events and writes them down as "<label>:<method>(<arg>)".
class AnimEventSink : public Script {
  FL_OBJECT(AnimEventSink, Script)
 public:
  std::string label = "sink";
  // Belongs to the test. While it is null note() drops its text, so a sink that comes from a scene
  // is silent until a test gives it a log.
  std::vector<std::string>* log = nullptr;
  // Runs inside the animator's event call, which lets a test restart, disable or destroy the
  // animator in the middle of its step.
  std::function<void()> onHit;
  void note(const std::string& s) {
    if (log) log->push_back(label + ":" + s);
  }
  void Begin() { note("Begin"); }
  void Step(int n) { note("Step(" + std::to_string(n) + ")"); }
  void Hit() {
    note("Hit");
    auto hook = onHit;  // the hook may destroy this script
    if (hook) hook();
  }
  void Footstep() { note("Footstep"); }
  void FireDone(std::string weapon) { note("FireDone(" + weapon + ")"); }
};
// Animation events name their method as a string, so the names given here are the ones controller
// files must use. Between them they cover no argument, a number and a string.
FL_REGISTER(AnimEventSink) {
  r.method("Begin", &AnimEventSink::Begin);
  r.method("Step", &AnimEventSink::Step);
  r.method("Hit", &AnimEventSink::Hit);
  r.method("Footstep", &AnimEventSink::Footstep);
  r.method("FireDone", &AnimEventSink::FireDone);
}

// A script that has none of the event methods.
class AnimBystander : public Script {
  FL_OBJECT(AnimBystander, Script)
};
// The type is known to the engine but offers no methods, so an event looked up on it finds nothing
// to call.
FL_REGISTER(AnimBystander) {}

// Sets a trigger during its frame call and reads the state in its late-frame call.
class AnimDriver : public Script {
  FL_OBJECT(AnimDriver, Script)
 public:
  int frame = 0;
  // -1 never matches, because the frame number is already 1 at the first comparison.
  int fireOnFrame = -1;
  std::vector<std::string> lateStates;
  void onFrame() override {
    ++frame;
    if (frame == fireOnFrame) getComponent<Animator>()->setTrigger("Fire");
  }
  // Adds one entry per frame, so lateStates[1] belongs to the second frame. Both calls need an
  // Animator on the same object.
  void onLateFrame() override { lateStates.emplace_back(getComponent<Animator>()->currentStateName()); }
};
FL_REGISTER(AnimDriver) {}

namespace {

// The conditions are kept apart so that each parameter value leads out of Idle by one way only:
// AnimState 2 to Walk, above 5 to Pick, Speed above 3.5 to Run. Bool and trigger conditions
// without a value ask for true. Fire can be entered from any state and leaves by its exit time
// alone.
const char* kLocomotion = R"({
  "parameters": [
    {"name": "Fire", "type": "trigger"}, {"name": "Crouch", "type": "bool"},
    {"name": "AnimState", "type": "int"}, {"name": "Speed", "type": "float", "default": 1}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "length": 1, "loop": true}, {"name": "Walk", "length": 1, "loop": true},
    {"name": "Run", "length": 1, "loop": true}, {"name": "Crouch", "length": 1, "loop": true},
    {"name": "Pick", "length": 1}, {"name": "Fire", "length": 0.5}
  ],
  "transitions": [
    {"from": "*", "to": "Fire", "conditions": [{"parameter": "Fire"}]},
    {"from": "Fire", "to": "Idle", "exitTime": 1},
    {"from": "Idle", "to": "Crouch", "conditions": [{"parameter": "Crouch"}]},
    {"from": "Crouch", "to": "Idle", "conditions": [{"parameter": "Crouch", "value": false}]},
    {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "AnimState", "mode": "equals", "value": 2}]},
    {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "AnimState", "mode": "notEquals", "value": 2}]},
    {"from": "Idle", "to": "Pick", "conditions": [{"parameter": "AnimState", "mode": "greater", "value": 5}]},
    {"from": "Idle", "to": "Run", "conditions": [{"parameter": "Speed", "mode": "greater", "value": 3.5}]},
    {"from": "Run", "to": "Idle", "conditions": [{"parameter": "Speed", "mode": "less", "value": 1}]}
  ]
})";

// Step at 0.5 is listed before Begin at 0 on purpose, since events must fire by time and not by
// their order in the file. No default state is named, so the first one, Loop, is where an animator
// starts. Once has no way out and does not loop.
const char* kEvents = R"({
  "parameters": [{"name": "Go", "type": "trigger"}],
  "states": [
    {"name": "Loop", "length": 1, "loop": true,
     "events": [{"time": 0.5, "method": "Step", "argument": 7}, {"time": 0, "method": "Begin"}]},
    {"name": "Once", "length": 1, "events": [{"time": 0.25, "method": "Hit"}]},
    {"name": "Slow", "length": 2, "speed": 0.5, "loop": true}
  ],
  "transitions": [{"from": "Loop", "to": "Once", "conditions": [{"parameter": "Go"}]}]
})";

// Fixture with an engine and a shared log. Most tests never tick the engine but call advance() on
// an animator, so that they choose the exact length of each step.
class Animation : public ::testing::Test {
 protected:
  Engine engine{fixtureOptions()};
  std::vector<std::string> log;

  Animator& make(const char* controllerJson, const std::string& name = "Body") {
    auto& obj = engine.createObject(name);
    auto& a = obj.addComponent<Animator>();
    // Parsed from text under a made-up file name, so no file is read. The animator shares
    // ownership of the controller and is the only one to keep it.
    a.setController(AnimatorController::fromText("Test", "test.json", controllerJson));
    return a;
  }
  // Every sink writes to the same log, so the label shows both who was called and in what order.
  AnimEventSink& sink(Animator& a, const std::string& label = "sink") {
    auto& s = a.gameObject().addComponent<AnimEventSink>();
    s.label = label;
    s.log = &log;
    return s;
  }
};

// ---------------------------------------------------------------------------------------------
// Parameters and transitions

TEST_F(Animation, ConditionsOnEveryParameterType) {
  struct Case {
    const char* what;
    std::function<void(Animator&)> set;
    const char* expected;
  };
  const Case cases[] = {
      {"nothing set", [](Animator&) {}, "Idle"},
      {"bool true", [](Animator& a) { a.setBool("Crouch", true); }, "Crouch"},
      {"int equals", [](Animator& a) { a.setInteger("AnimState", 2); }, "Walk"},
      {"int greater", [](Animator& a) { a.setInteger("AnimState", 6); }, "Pick"},
      {"int greater is strict", [](Animator& a) { a.setInteger("AnimState", 5); }, "Idle"},
      {"float greater", [](Animator& a) { a.setFloat("Speed", 3.6f); }, "Run"},
      {"float greater is strict", [](Animator& a) { a.setFloat("Speed", 3.5f); }, "Idle"},
      {"trigger from any state", [](Animator& a) { a.setTrigger("Fire"); }, "Fire"},
  };
  // A new animator for each case, so that no parameter or state carries over. They may all be
  // called "Body", as the test holds them by reference.
  for (const auto& c : cases) {
    Animator& a = make(kLocomotion);
    c.set(a);
    // One step is enough for a transition whose condition already holds when the step begins.
    a.advance(0.1f);
    EXPECT_EQ(a.currentStateName(), c.expected) << c.what;
  }
}

// A float holds whole numbers exactly only up to 2^24; an int condition must not round its value.
TEST_F(Animation, IntConditionsCompareTheWholeIntRange) {
  const char* kScore = R"({"parameters": [{"name": "Score", "type": "int"}],
    "states": [{"name": "Idle"}, {"name": "Hit"}],
    "transitions": [{"from": "Idle", "to": "Hit", "conditions": [
      {"parameter": "Score", "mode": "equals", "value": 16777217}]}]})";
  Animator& a = make(kScore);
  // 16777217 is 2^24 + 1, which a float rounds to 2^24. Compared as floats, the two numbers would
  // be equal and the transition would already be taken here.
  a.setInteger("Score", 16777216);
  a.advance(0.1f);
  EXPECT_TRUE(a.isInState("Idle")) << "one below the value";
  // The exact value must still match, so a comparison that is merely always false would not pass
  // either.
  a.setInteger("Score", 16777217);
  a.advance(0.1f);
  EXPECT_TRUE(a.isInState("Hit"));
}

TEST_F(Animation, ReverseTransitionsAndDefaults) {
  Animator& a = make(kLocomotion);
  EXPECT_EQ(a.getFloat("Speed"), 1.0f) << "declared default";
  EXPECT_FALSE(a.getBool("Crouch"));
  // There and back: Crouch leaves on the same parameter being false, so a bool condition has to
  // honour its value and not just look for true.
  a.setBool("Crouch", true);
  a.advance(0.1f);
  a.setBool("Crouch", false);
  a.advance(0.1f);
  EXPECT_EQ(a.currentStateName(), "Idle") << "bool false condition";

  a.setInteger("AnimState", 2);
  a.advance(0.1f);
  ASSERT_TRUE(a.isInState("Walk"));
  // Walk's only way out needs AnimState to differ from 2, so a second step with the value
  // unchanged must not fall back to Idle.
  a.advance(0.1f);
  EXPECT_TRUE(a.isInState("Walk")) << "stays while AnimState is 2";
  a.setInteger("AnimState", 0);
  a.advance(0.1f);
  EXPECT_TRUE(a.isInState("Idle")) << "notEquals";

  a.setFloat("Speed", 4);
  a.advance(0.1f);
  // 0.5 is below the limit of 1 that leads out of Run. The default of exactly 1 would not do,
  // since the comparison is strict.
  a.setFloat("Speed", 0.5f);
  a.advance(0.1f);
  EXPECT_TRUE(a.isInState("Idle")) << "float less";
}

TEST_F(Animation, TriggerIsConsumedByTheTransitionThatTakesIt) {
  Animator& a = make(kLocomotion);
  a.setTrigger("Fire");
  EXPECT_TRUE(a.getTrigger("Fire"));
  a.advance(0.1f);
  EXPECT_TRUE(a.isInState("Fire"));
  EXPECT_FALSE(a.getTrigger("Fire")) << "taken, so consumed";
  // Fire lasts 0.5 s; without the trigger set again the any-state transition does not restart it.
  a.advance(0.2f);
  EXPECT_TRUE(a.isInState("Fire"));
  // The first step takes the trigger at its start and then plays 0.1 s of Fire, the second adds
  // 0.2 s: 0.3 / 0.5 = 0.6. A restart in the second step would give 0.4.
  EXPECT_NEAR(a.normalizedTime(), 0.6f, 1e-5f);

  // A trigger that no transition can take stays set until reset.
  Animator& b = make(R"({"parameters": [{"name": "Unused", "type": "trigger"}],
                         "states": [{"name": "A", "length": 1}]})");
  b.setTrigger("Unused");
  // Without any transition to use it, the trigger has to live through a step; only a transition
  // that is taken clears it.
  b.advance(0.5f);
  EXPECT_TRUE(b.getTrigger("Unused"));
  b.resetTrigger("Unused");
  EXPECT_FALSE(b.getTrigger("Unused"));
}

TEST_F(Animation, ExitTimeWaitsForTheStateAndCarriesTheRestOfTheFrame) {
  Animator& a = make(kLocomotion);
  a.setTrigger("Fire");
  // A step of no length still takes the transition, so the times below count from the very start
  // of Fire.
  a.advance(0.0f);
  ASSERT_TRUE(a.isInState("Fire"));
  a.advance(0.45f);  // 0.9 of the 0.5 s state
  EXPECT_TRUE(a.isInState("Fire"));
  a.advance(0.15f);  // passes the end by 0.1 s
  EXPECT_TRUE(a.isInState("Idle"));
  // 0.45 + 0.15 = 0.6 s is 0.1 s past the end of Fire, and Idle is 1 s long, so it starts at 0.1.
  // Dropping the rest would make every change of state lose part of a frame.
  EXPECT_NEAR(a.normalizedTime(), 0.1f, 1e-4f) << "the time beyond the exit goes on in the next state";
}

TEST_F(Animation, ExitTimeBelowOneOnALoopIsMetInEveryLoop) {
  // An exit time on a looping state is a point to be crossed in each loop, here 0.75, 1.75 and so
  // on. The condition has to hold when the point is crossed; having passed it earlier does not
  // count.
  Animator& a = make(R"({"parameters": [{"name": "Stop", "type": "bool"}],
    "states": [{"name": "Spin", "length": 1, "loop": true}, {"name": "Rest", "length": 1}],
    "transitions": [{"from": "Spin", "to": "Rest", "exitTime": 0.75,
                     "conditions": [{"parameter": "Stop"}]}]})");
  a.advance(1.5f);  // passes 0.75 with the condition false
  EXPECT_TRUE(a.isInState("Spin"));
  a.setBool("Stop", true);
  a.advance(0.1f);  // 1.6: not yet at this loop's 0.75
  EXPECT_TRUE(a.isInState("Spin"));
  a.advance(0.2f);  // passes 1.75
  EXPECT_TRUE(a.isInState("Rest"));
  // 1.5 + 0.1 + 0.2 = 1.8, which is 0.05 past the exit point at 1.75, and that rest is played in
  // Rest.
  EXPECT_NEAR(a.normalizedTime(), 0.05f, 1e-4f);
}

TEST_F(Animation, PlayJumpsAndUnknownNamesOnlyWarn) {
  Animator& a = make(kLocomotion);
  a.play("Run", 0.5f);
  EXPECT_TRUE(a.isInState("Run"));
  EXPECT_FLOAT_EQ(a.normalizedTime(), 0.5f);
  // Created after the valid play() call, so that only the calls on unknown or mistyped names are
  // counted.
  LogCapture logs;
  a.play("Swim");
  a.setInteger("Nope", 3);
  a.setInteger("Nope", 3);
  a.setBool("AnimState", true);  // an int, not a bool
  EXPECT_TRUE(a.isInState("Run"));
  // The call with the wrong type must leave the int at its default and not store true as 1.
  EXPECT_EQ(a.getInteger("AnimState"), 0);
  EXPECT_TRUE(logs.containsSubstring("no state \"Swim\""));
  // Four bad calls give three lines: "Swim", "Nope" once for its two calls, and "AnimState" for
  // the wrong type.
  EXPECT_EQ(logs.lines().size(), 3u) << "one warning per name";
}

// ---------------------------------------------------------------------------------------------
// Events

TEST_F(Animation, EventsFireOncePerPassAlsoWhenAFrameJumpsOverThem) {
  Animator& a = make(kEvents);
  sink(a, "s");
  // Frame by frame: Begin at 0 (entering) and 1, Step at 0.5 and 1.5.
  for (int i = 0; i < 17; ++i) a.advance(0.1f);  // up to 1.7
  // Begin has time 0, so it fires on entering the state and again at each wrap of the loop.
  EXPECT_EQ(log, (std::vector<std::string>{"s:Begin", "s:Step(7)", "s:Begin", "s:Step(7)"}));

  // One long frame over several loops fires each event once per loop, in time order.
  log.clear();
  a.advance(2.0f);  // 1.7 -> 3.7: Begin at 2 and 3, Step at 2.5 and 3.5
  // Both events of both loops lie within this single step. Firing them grouped by event, or only
  // for the last loop, would give a different list.
  EXPECT_EQ(log, (std::vector<std::string>{"s:Begin", "s:Step(7)", "s:Begin", "s:Step(7)"}));
  EXPECT_NEAR(a.normalizedTime(), 3.7f, 1e-4f) << "normalised time counts loops";
}

// A state whose loops are shorter than a float can count, or a time set far ahead, still ends
// the frame: events fire a bounded number of times and the time stops at its limit.
TEST_F(Animation, AbsurdRatesAndTimesEndTheFrame) {
  // One second at speed 1e30 over a length of 1e-30 would be 1e60 loops, more than a float can
  // hold. Firing an event for each would never end.
  const char* kBlur = R"({"states": [{"name": "Blur", "length": 1e-30, "speed": 1e30, "loop": true,
    "events": [{"time": 0.5, "method": "Footstep"}]}]})";
  Animator& a = make(kBlur);
  sink(a);
  LogCapture quiet;
  a.advance(1.0f);
  // The step gives up after a bounded number of events, about ten thousand, and the time must not
  // turn into infinity or NaN.
  EXPECT_LE(log.size(), 10001u);
  EXPECT_TRUE(std::isfinite(a.normalizedTime()));
  // Steps once more from wherever the first one stopped, since a time left at its limit must not
  // trap the next frame.
  a.advance(1.0f);
  log.clear();
  a.play("Blur", 1e30f);
  a.advance(1.0f);
  EXPECT_LE(log.size(), 1u);
  // The limit is 2^24, the point from which a float can no longer count single loops. A start time
  // of 1e30 is brought down to it and stays there.
  EXPECT_EQ(a.normalizedTime(), 16777216.0f);
}

TEST_F(Animation, EventsOfAStateThatDoesNotLoopFireOnce) {
  Animator& a = make(kEvents);
  sink(a, "s");
  a.advance(0.2f);
  // Drops the Begin that fired on entering Loop, so the log holds only what happens from the
  // trigger on.
  log.clear();
  a.setTrigger("Go");
  a.advance(5.0f);  // enters Once and jumps far past its end
  // A second long step finds the state already past its end; a Hit here would mean that the
  // finished state was treated as a loop.
  a.advance(5.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"s:Hit"}));
  EXPECT_TRUE(a.isInState("Once"));
  // Time beyond 1 tells a finished state from one that is just ending, so it has to keep rising
  // although the state does not loop.
  EXPECT_GT(a.normalizedTime(), 1.0f) << "a finished state holds its end and keeps counting";
}

TEST_F(Animation, EventsReachEveryScriptThatHasTheMethod) {
  Animator& a = make(kEvents);
  sink(a, "first");
  // Sits between the two sinks, so the search for receivers must pass over a script without the
  // method and go on to the next one.
  a.gameObject().addComponent<AnimBystander>();
  sink(a, "second");
  LogCapture logs;
  a.advance(0.6f);
  // Each event goes to all its receivers in the order in which they were added, before the next
  // event fires.
  EXPECT_EQ(log, (std::vector<std::string>{"first:Begin", "second:Begin", "first:Step(7)", "second:Step(7)"}));
  EXPECT_FALSE(logs.containsSubstring("no method")) << "scripts without the method are not called";

  // With no receiver at all the event is reported once, not every loop.
  Animator& lonely = make(kEvents, "Lonely");
  LogCapture quiet;
  // Three seconds pass Step at 0.5, 1.5 and 2.5, three chances to warn, yet the text may appear
  // only once.
  lonely.advance(3.0f);
  EXPECT_EQ(quiet.count("animation event Step of state \"Loop\" on Lonely has no receiver"), 1u);
}

TEST_F(Animation, AnEventThatDestroysOrRestartsItsAnimatorEndsTheStep) {
  Animator& a = make(kEvents);
  auto& s = sink(a, "s");
  a.play("Once");
  // Hit is reached after 0.25 s, with 2.75 s of the step still to play, and the hook changes the
  // state under the running step.
  s.onHit = [&a] { a.play("Loop", 0.6f); };
  a.advance(3.0f);
  // Had the rest been played, Loop would have gone on from 0.6 through several Begin and Step
  // events.
  EXPECT_EQ(log, (std::vector<std::string>{"s:Hit"}));
  EXPECT_TRUE(a.isInState("Loop"));
  EXPECT_FLOAT_EQ(a.normalizedTime(), 0.6f) << "the rest of the frame is not played on top of the restart";

  Animator& b = make(kEvents, "Doomed");
  auto& t = sink(b, "t");
  b.play("Once");
  // A Ref reads as empty once its object is destroyed. Here it shows that switching the object off
  // did not destroy the animator.
  Ref<Animator> alive(&b);
  // Goes through the sink's own object, which is the animator's too, so the animator becomes
  // inactive while its events are being fired.
  t.onHit = [&t] { t.gameObject().setActive(false); };
  b.advance(3.0f);
  ASSERT_TRUE(alive);
  EXPECT_TRUE(b.isInState("Once"));

  // Replacing the controller (its only owner) or destroying the object from inside an event.
  Animator& c = make(kEvents, "Swapped");
  auto& u = sink(c, "u");
  c.play("Once");
  // The old controller may have nothing else to keep it alive, so the running step must not read
  // its states after the event returns.
  u.onHit = [&c] { c.setController(AnimatorController::fromText("Other", "o.json", kLocomotion)); };
  c.advance(3.0f);
  EXPECT_TRUE(c.isInState("Idle"));
  // The new controller starts in its default state at time 0; the 2.75 s left of the step are not
  // played in it.
  EXPECT_FLOAT_EQ(c.normalizedTime(), 0.0f);

  Animator& d = make(kEvents, "Gone");
  auto& w = sink(d, "w");
  d.play("Once");
  Ref<Animator> dAlive(&d);
  // Destroys the object at once and not at the end of the frame, taking with it both the animator
  // in mid-step and the script whose method is running.
  w.onHit = [this, &w] { engine.destroyImmediate(w.gameObject()); };
  d.advance(3.0f);
  // Getting here at all is half the check: advance() has to return without touching the animator
  // that is gone.
  EXPECT_FALSE(dAlive);
}

// ---------------------------------------------------------------------------------------------
// Speed and the frame order

TEST_F(Animation, SpeedScalesTimeAndZeroHoldsIt) {
  struct Case {
    float animatorSpeed;
    const char* state;
    float expected;  // normalised time after 0.3 s
  };
  // The result is 0.3 s * animator speed * state speed / length. For Slow at animator speed 2 that
  // is 0.3 * 2 * 0.5 / 2 = 0.15. A negative speed holds the time at 0 and does not play backwards.
  const Case cases[] = {
      {1, "Loop", 0.3f},  {2, "Loop", 0.6f},   {0, "Loop", 0.0f},
      {-1, "Loop", 0.0f}, {1, "Slow", 0.075f},  // 2 s long at state speed 0.5
      {2, "Slow", 0.15f},
  };
  for (const auto& c : cases) {
    Animator& a = make(kEvents);
    sink(a);
    // play() comes first, so the measured time starts at 0 in the named state, which for Slow no
    // transition could reach.
    a.play(c.state);
    a.speed = c.animatorSpeed;
    a.advance(0.3f);
    EXPECT_NEAR(a.normalizedTime(), c.expected, 1e-5f) << c.state << " at speed " << c.animatorSpeed;
  }
  // Speed 0 fires nothing beyond the entry event.
  log.clear();
  Animator& held = make(kEvents);
  sink(held, "h");
  held.speed = 0;
  // Ten steps of 0.5 s would pass Begin and Step several times at normal speed. At speed 0 even
  // Begin, at time 0, stays unfired.
  for (int i = 0; i < 10; ++i) held.advance(0.5f);
  EXPECT_TRUE(log.empty()) << "a held animator has not even entered its state's time";
}

TEST_F(Animation, EngineAdvancesAfterTheFrameCallsAndOnlyLiveAnimators) {
  auto& obj = engine.createObject("Soldier");
  auto& a = obj.addComponent<Animator>();
  // Given a name instead of a parsed controller, this reads the file of that name and returns
  // false if it cannot, so the test stops there.
  ASSERT_TRUE(a.setController("Soldier"));
  auto& d = obj.addComponent<AnimDriver>();
  // The first frame is left alone, so the animator is settled in its default state before the
  // trigger comes.
  d.fireOnFrame = 2;
  engine.tick(0.1f);
  engine.tick(0.1f);
  ASSERT_EQ(d.lateStates.size(), 2u);
  // The late-frame call sees Fire only if the animators advance between the frame calls and the
  // late-frame calls. Advancing earlier would show the change one frame later.
  EXPECT_EQ(d.lateStates[1], "Fire") << "a trigger set in a frame call is taken in that same frame";

  // Disabled: no time passes; enabled again: it goes on from where it was.
  float t0 = a.normalizedTime();
  a.setEnabled(false);
  // Ten frames while disabled would run far past the end of Fire if any time were added.
  engine.run(1.0, 0.1f);
  EXPECT_FLOAT_EQ(a.normalizedTime(), t0);
  EXPECT_TRUE(a.isInState("Fire"));
  // Reads false for a disabled animator although it keeps its controller, state and time.
  EXPECT_FALSE(a.isInitialized());
  a.setEnabled(true);
  engine.tick(0.1f);
  EXPECT_GT(a.normalizedTime(), t0);

  // Inactive object: likewise.
  a.play("Idle");
  obj.setActive(false);
  engine.run(1.0, 0.1f);
  // The animator was put at the start of Idle before the object was switched off, so any time
  // added meanwhile would show.
  EXPECT_FLOAT_EQ(a.normalizedTime(), 0.0f);
  obj.setActive(true);

  // Time scale 0 holds an animator on game time, not one on unscaled time.
  Time::setTimeScale(0);
  engine.tick(0.1f);
  EXPECT_FLOAT_EQ(a.normalizedTime(), 0.0f);
  // The time scale is still 0, so the progress in the next frame can only come from the unscaled
  // clock.
  a.updateMode = AnimatorUpdateMode::UnscaledTime;
  engine.tick(0.1f);
  EXPECT_NEAR(a.normalizedTime(), 0.1f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Files and scenes

TEST_F(Animation, SceneHoldsAnAnimatorByControllerName) {
  Json doc = Json::parse(R"({"objects": [{"name": "Soldier", "components": [
      {"type": "Animator", "controller": "Soldier", "speed": 2},
      {"type": "AnimEventSink"}]}]})");
  LoadResult r = engine.scenes().loadDocumentNow("level.json", doc);
  // Fatal, since the lookups below would dereference null after a failed load.
  ASSERT_TRUE(r.ok) << r.error;
  SceneObject* obj = engine.find("Soldier");
  ASSERT_NE(obj, nullptr);
  auto* a = obj->getComponent<Animator>();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->controller());
  EXPECT_EQ(a->controller()->name(), "Soldier");
  EXPECT_EQ(a->speed, 2.0f);
  // The log pointer is not scene data, so it is set by hand after loading and before the first
  // frame.
  obj->getComponent<AnimEventSink>()->log = &log;

  a->setInteger("AnimState", 2);
  engine.run(0.5, 0.05f);  // Walk is 0.8 s at speed 2: one footstep at 0.4 s of state time
  // 0.5 s at speed 2 is 1.0 s of state time. The footstep comes at 0.4 s, and the next one would
  // be at 0.4 + 0.8 = 1.2 s.
  EXPECT_EQ(log, (std::vector<std::string>{"sink:Footstep"}));
  // Now two ways out of Walk are open at once, to Idle by AnimState and to Fire by the trigger.
  // Taking the first would end in Idle without a shot.
  a->setInteger("AnimState", 0);
  a->setTrigger("Fire");  // the any-state transition is tried first
  engine.run(0.5, 0.05f);
  // An event at time 1 coincides with the exit from Fire, so it has to be fired before the
  // transition leaves the state.
  EXPECT_EQ(log.back(), "sink:FireDone(rifle)") << "string argument; event at the very end of the state";
  EXPECT_TRUE(a->isInState("Idle"));

  // Scene events can drive it by name.
  EXPECT_TRUE(callMethod(*a, "SetTrigger", Arg::ofString("Fire")));
  // Read straight after the call and before any frame, so it shows the trigger being set by name
  // and not yet consumed.
  EXPECT_TRUE(a->getTrigger("Fire"));
  // Saved with its controller name.
  Json saved = engine.scenes().loader().save(*obj);
  // The saved text must hold the name and not the controller's contents, so that loading it again
  // reads the same file.
  EXPECT_NE(saved.dump().find("\"controller\":\"Soldier\""), std::string::npos) << saved.dump();
}

TEST_F(Animation, BadControllerFileRefusesTheSceneWithFileAndPath) {
  Json doc =
      Json::parse(R"({"objects": [{"name": "S", "components": [{"type": "Animator", "controller": "Broken"}]}]})");
  LogCapture logs;
  LoadResult r = engine.scenes().loadDocumentNow("level.json", doc);
  EXPECT_FALSE(r.ok);
  // The message has two halves: the place in the scene that names the controller, then the place
  // in the controller's own file that is wrong. Either alone would leave the reader searching.
  EXPECT_NE(r.error.find("level.json: /objects/0/components/0/controller"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("animation/Broken.json: /states/1/length: expected a number of seconds above 0, found "
                         "the number -0.5"),
            std::string::npos)
      << r.error;
  EXPECT_EQ(engine.find("S"), nullptr) << "nothing of a refused file is made";

  // In code: a missing controller is reported and leaves the animator inert.
  auto& a = engine.createObject("Code").addComponent<Animator>();
  // Unlike a scene, code gets no exception here, only false and a line in the log, so a caller has
  // to look at the result.
  EXPECT_FALSE(a.setController("Missing"));
  EXPECT_TRUE(logs.containsSubstring("animation/Missing.json: cannot be read"));
  // A name with a path in it is refused as such, which keeps controller names inside the animation
  // folder.
  EXPECT_FALSE(a.setController("../scenes/build"));
  EXPECT_TRUE(logs.containsSubstring("is not a plain file name"));
  a.setTrigger("Fire");
  // Parameters and steps on an animator without a controller do nothing, and the state name stays
  // empty.
  a.advance(1.0f);
  EXPECT_EQ(a.currentStateName(), "");
}

TEST(AnimationFiles, ErrorsNameTheJsonPath) {
  struct Case {
    const char* doc;
    const char* message;
  };
  // Each document has one mistake, and the expected text starts with the file and the JSON path to
  // it. A misspelt key is an error too, since ignoring it would quietly leave a default in place.
  // The last document is cut off, so it has no path, only a byte position.
  const Case cases[] = {
      {R"({"states": []})", "c.json: /states: expected a non-empty array of states, found an array of 0"},
      {R"({"states": [{"name": "A", "lenght": 1}]})", "c.json: /states/0/lenght: expected one of the keys"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})",
       "c.json: /states/1/name: expected a state name not used before"},
      {R"({"states": [{"name": "A", "events": [{"time": 1.5, "method": "X"}]}]})",
       "c.json: /states/0/events/0/time: expected a normalised time from 0 to 1"},
      {R"({"states": [{"name": "A"}], "defaultState": "B"})", "c.json: /defaultState: expected the name of a state"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
       "c.json: /transitions/0/to: expected the name of a state (no state \"B\")"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})",
       "c.json: /transitions/0: expected conditions or an exit time"},
      {R"({"states": [{"name": "A"}],
           "transitions": [{"from": "*", "to": "A", "conditions": [{"parameter": "Go"}]}]})",
       "c.json: /transitions/0/conditions/0/parameter: expected the name of a parameter (no parameter \"Go\")"},
      {R"({"parameters": [{"name": "N", "type": "int"}], "states": [{"name": "A"}],
           "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "N", "mode": "above", "value": 1}]}]})",
       "c.json: /transitions/0/conditions/0/mode: expected for the int parameter \"N\" a mode"},
      {R"({"parameters": [{"name": "N", "type": "int"}], "states": [{"name": "A"}],
           "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "N", "mode": "equals", "value": 1.5}]}]})",
       "c.json: /transitions/0/conditions/0/value: expected an integer"},
      {R"({"parameters": [{"name": "T", "type": "trigger", "default": true}], "states": [{"name": "A"}]})",
       "c.json: /parameters/0/default: expected no default for a trigger"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "*", "to": "A", "exitTime": 1}]})",
       "c.json: /transitions/0/exitTime: expected no exit time on a transition from any state"},
      {R"({"states": [{"name": "A", "events": [{"time": 0.5, "method": "M", "argument": [1]}]}]})",
       "c.json: /states/0/events/0/argument: expected an argument that is a number"},
      {R"({"states": [ {"name": "A"} )", "c.json: byte "},
  };
  for (const auto& c : cases) {
    try {
      // Throws on a bad document, where setController() with a name reports and returns false.
      AnimatorController::fromText("C", "c.json", c.doc);
      // Reached only if nothing was thrown. It records the failure without ending the test, so the
      // other cases still run.
      ADD_FAILURE() << "accepted: " << c.doc;
    } catch (const LoadError& e) {
      // Looks for the expected text anywhere in the message, so wording after it, such as a list
      // of allowed keys, may change freely.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace fl
