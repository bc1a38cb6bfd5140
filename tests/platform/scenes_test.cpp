// Scene loading, objects kept across loads, templates, copies and the loader's errors.
#include <gtest/gtest.h>

#include <limits>

#include "platform/log.h"
#include "runtime_fixture.h"

namespace fl {
namespace {

constexpr float kDt = 1.0f / 60.0f;
using Calls = std::vector<std::string>;

class Scenes : public ::testing::Test {
 protected:
  // The journal is one static vector for the whole process, so calls from an earlier test would
  // still be in it.
  void SetUp() override { journal().clear(); }
  Engine engine{fixtureOptions()};
};

TEST_F(Scenes, SingleLoadReplacesTheSceneAndResolvesReferencesBeforeCreation) {
  // Only queues the load. The scene changes inside the next tick, so a script that asks for a load
  // can finish its frame in the old scene.
  engine.scenes().loadScene(0);
  EXPECT_EQ(engine.find("Root"), nullptr) << "applied at the start of the next frame";
  engine.tick(kDt);
  EXPECT_EQ(engine.scenes().activeSceneIndex(), 0);
  // Every object of the file is active before the first creation call; the inactive one waits.
  EXPECT_EQ(journal(), (Calls{"root.create", "root.enable", "child.create", "child.enable", "root.first",
                              "child.first", "root.frame", "child.frame"}));
  SceneObject* child = engine.find("Root/Child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->getComponent<Recorder>()->peer.get(), engine.find("Root"));

  // Emptied so that front() below is the first call of the scene change: the old objects are shut
  // down before anything of the new scene is created.
  journal().clear();
  engine.scenes().loadScene("Second");
  engine.tick(kDt);
  EXPECT_EQ(engine.find("Root"), nullptr);
  EXPECT_NE(engine.find("Second"), nullptr);
  EXPECT_EQ(engine.scenes().activeSceneIndex(), 1);
  EXPECT_EQ(journal().front(), "root.disable");
}

TEST_F(Scenes, AdditiveLoadKeepsTheOpenSceneAndUnloadRemovesOnlyItsObjects) {
  engine.scenes().loadScene(0);
  engine.tick(kDt);
  engine.scenes().loadScene(2, LoadMode::Additive);
  engine.tick(kDt);
  EXPECT_NE(engine.find("Root"), nullptr);
  EXPECT_NE(engine.find("Extra"), nullptr);
  EXPECT_EQ(engine.scenes().sceneCount(), 2);
  EXPECT_EQ(engine.scenes().activeSceneIndex(), 0) << "an added scene does not become the active one";
  // Names the scene by its index, the same 2 it was loaded with. The work happens in the tick, and
  // the returned operation tells when it is done.
  auto op = engine.scenes().unloadSceneAsync(2);
  engine.tick(kDt);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(engine.find("Extra"), nullptr);
  EXPECT_NE(engine.find("Root"), nullptr);
}

TEST_F(Scenes, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
  auto op = engine.scenes().loadSceneAsync("Second");
  // Set before the first tick, since a load that finishes reading with this flag on goes straight
  // to activation.
  op->allowSceneActivation = false;
  EXPECT_FLOAT_EQ(op->progress(), 0.0f);
  // More frames than the load needs, to show that it waits at 0.9 for as long as the flag is off.
  for (int i = 0; i < 10; ++i) engine.tick(kDt);
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(engine.find("Second"), nullptr);
  op->allowSceneActivation = true;
  // Reading is already finished, so one tick is enough to activate the scene.
  engine.tick(kDt);
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_NE(engine.find("Second"), nullptr);
}

// A scenario's stand-in for the disk: loads waiting now and those asked for later report the
// progress given, until they are done; cleared, they report their own again.
TEST_F(Scenes, AWaitingProgressIsReportedByLoadsUntilTheyAreDone) {
  auto held = engine.scenes().loadSceneAsync("Second");
  held->allowSceneActivation = false;
  // Takes effect at once, without a tick, and on a load that was asked for earlier. It changes the
  // reported number, not the load itself.
  engine.scenes().setWaitingProgress(0.95f);
  EXPECT_FLOAT_EQ(held->progress(), 0.95f);
  engine.tick(kDt);
  EXPECT_FLOAT_EQ(held->progress(), 0.95f);
  EXPECT_FALSE(held->isDone());
  engine.scenes().setWaitingProgress(std::nullopt);
  EXPECT_FLOAT_EQ(held->progress(), 0.9f) << "read already, so its own progress is 0.9";
  // Set again before the second load exists, to cover loads that are asked for later.
  engine.scenes().setWaitingProgress(0.3f);
  auto later = engine.scenes().loadSceneAsync("Second", LoadMode::Additive);
  EXPECT_FLOAT_EQ(later->progress(), 0.3f);
  held->allowSceneActivation = true;
  engine.tick(kDt);
  engine.tick(kDt);
  EXPECT_TRUE(held->isDone());
  EXPECT_TRUE(later->isDone());
  // The waiting progress of 0.3 is still set here. A finished load ignores it and reports 1.
  EXPECT_FLOAT_EQ(held->progress(), 1.0f);
  EXPECT_FLOAT_EQ(later->progress(), 1.0f);
}

TEST_F(Scenes, ObjectKeptAcrossLoads) {
  auto& keeper = engine.createObject("Keeper");
  auto& r = keeper.addComponent<Recorder>();
  engine.dontDestroyOnLoad(keeper);
  auto& gone = engine.createObject("Gone");
  // Refs turn false when their object is destroyed, so they can be tested after the loads. The
  // plain reference gone must not be touched by then.
  Ref<SceneObject> hk(&keeper), hg(&gone);
  engine.scenes().loadScene(0);
  engine.tick(kDt);
  engine.scenes().loadScene(1);
  engine.tick(kDt);
  EXPECT_TRUE(hk);
  EXPECT_FALSE(hg);
  // r is still usable because Keeper survived both loads. It ran a frame in each of the two ticks,
  // so kept objects go on being updated.
  EXPECT_GT(r.frames, 1);
}

TEST_F(Scenes, TimeSinceLevelLoadRestartsOnASingleLoad) {
  // A second of play first, so the time since the level load and the total time are far apart when
  // they are compared.
  engine.run(1);
  engine.scenes().loadScene(0);
  engine.tick(kDt);
  // One frame of 1/60 s is about 0.017, so the limit of 0.02 allows the loading frame and no more.
  EXPECT_LT(Time::timeSinceLevelLoad(), 0.02);
  EXPECT_GT(Time::time(), 1.0);
}

TEST_F(Scenes, ABadFileIsRefusedWholeAndTheOpenSceneStays) {
  engine.scenes().loadScene(0);
  engine.tick(kDt);
  // Started before the load, because the refusal is reported through the log during the tick and
  // not returned by loadScene().
  LogCapture log;
  engine.scenes().loadScene("Broken");
  engine.tick(kDt);
  // The file is checked before the open scene is taken down, so a failed single load does not
  // leave the game without a scene.
  EXPECT_NE(engine.find("Root"), nullptr);
  EXPECT_EQ(engine.find("Ok"), nullptr) << "nothing of a refused file is created";
  EXPECT_TRUE(log.containsSubstring("broken.json: /objects/1/components/0/label: expected a string, found the number 12"));
}

// Loader errors name the file, the JSON path and what was expected.
TEST_F(Scenes, LoaderErrorMessages) {
  struct Case {
    const char* doc;
    const char* message;
  };
  // The path in each message leads to the exact key or array entry at fault. Text that does not
  // parse has no path, so those errors give a byte position instead; 1e400 is among them because
  // it is too large for a double. A template name with path parts in it is refused as a name.
  const Case cases[] = {
      {R"([1])", "t.json: /: expected an object with \"objects\""},
      {R"({"objects": 3})", "t.json: /objects: expected an array of objects, found the number 3"},
      {R"({"objects": [{"name": "A", "colour": 1}]})", "t.json: /objects/0/colour: expected an object key"},
      {R"({"objects": [{"components": [{"type": "Nope"}]}]})",
       "t.json: /objects/0/components/0/type: expected a registered component type (no type \"Nope\")"},
      {R"({"objects": [{"components": [{"type": "Recorder", "lable": "x"}]}]})",
       "t.json: /objects/0/components/0/lable: expected a field of Recorder (no field \"lable\")"},
      {R"({"objects": [{"components": [{"type": "Recorder", "peer": {"ref": "Missing"}}]}]})",
       "t.json: /objects/0/components/0/peer: expected a path to an object in this file (nothing at \"Missing\")"},
      {R"({"objects": [{"layer": 40}]})", "t.json: /objects/0/layer: expected a layer 0..31"},
      {R"({"objects": [{"position": [1, 2]}]})", "t.json: /objects/0/position: expected an array of 3 numbers"},
      {R"({"objects": [{"template": "../../etc/passwd"}]})", "t.json: /objects/0/template: expected the name of a template"},
      {R"({"objects": [{"name": "A",)", "t.json: byte"},
      {R"({"objects": [{"position": [1e400, 0, 0]}]})", "t.json: byte 0: expected valid JSON"},
  };
  for (const Case& c : cases) {
    // Loads at once and returns the result, so every case has its own error text and none waits
    // for a tick.
    LoadResult r = engine.scenes().loader().loadSceneText("t.json", c.doc, 0);
    EXPECT_FALSE(r.ok) << c.doc;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.doc << "\n  got: " << r.error;
  }
  // After every refused document the engine is still empty, including those whose fault lies deep
  // inside a component.
  EXPECT_TRUE(engine.objects().empty());
}

TEST_F(Scenes, TemplatesCopyWithInnerReferencesPointingIntoTheCopy) {
  // Soldier refers to its own child Gun, which is the kind of reference that must be redirected in
  // each copy.
  Json tree = Json::parse(R"({"name": "Soldier", "components": [{"type": "Recorder", "label": "s", "peer": {"ref": "Gun"}}],
    "children": [{"name": "Gun"}]})");
  const Template* t = engine.scenes().templates().add("Soldier", tree);
  ASSERT_NE(t, nullptr);
  SceneObject* a = instantiate(*t, Vec3(1, 2, 3), Quat(1, 0, 0, 0));
  SceneObject* b = instantiate(*t);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->transform().position(), Vec3(1, 2, 3));
  auto* ra = a->getComponent<Recorder>();
  auto* rb = b->getComponent<Recorder>();
  // Each copy must point to the Gun below itself. If the reference still led into the template or
  // into the other copy, one of these two checks would fail.
  EXPECT_EQ(ra->peer.get(), &a->transform().find("Gun")->gameObject());
  EXPECT_EQ(rb->peer.get(), &b->transform().find("Gun")->gameObject());

  // A copy of a live object keeps outside references and remaps inside ones.
  auto& outside = engine.createObject("Outside");
  // Changed after the copy was made, so the next copy shows whether it is taken from the live
  // object or from the template's "s".
  ra->label = "changed";
  SceneObject* c = instantiate(*a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getComponent<Recorder>()->label, "changed");
  EXPECT_EQ(c->getComponent<Recorder>()->peer.get(), &c->transform().find("Gun")->gameObject());
  // Outside is not below a, so there is no counterpart inside the copy and the reference is kept
  // as it is.
  ra->peer = &outside;
  SceneObject* d = instantiate(*a);
  EXPECT_EQ(d->getComponent<Recorder>()->peer.get(), &outside);
}

TEST_F(Scenes, SaveSkipsDefaultsAndRoundTrips) {
  auto& o = engine.createObject("O");
  o.transform().setLocalPosition(Vec3(1, 0, 0));
  auto& r = o.addComponent<Recorder>();
  r.label = "x";
  Json j = engine.scenes().loader().save(o);
  // Just the changed field is written. The empty peer equals its default and is left out, and
  // frames and hits are not registered as fields, so saving does not know them.
  EXPECT_EQ(j["components"][0], Json::parse(R"({"type": "Recorder", "label": "x"})"));
  Json doc = {{"objects", Json::array({j})}};
  LoadResult res = engine.scenes().loader().loadScene("round.json", doc, 0);
  ASSERT_TRUE(res.ok) << res.error;
  EXPECT_EQ(engine.scenes().loader().save(o), j);
}

TEST_F(Scenes, CallsAndFieldsByName) {
  auto& r = engine.createObject("O").addComponent<Recorder>();
  EXPECT_TRUE(callMethod(r, "Hit"));
  // Adds 4 to the 1 from Hit, which gives the 5 checked below after the two refused calls.
  EXPECT_TRUE(callMethod(r, "HitWith", Arg::ofInt(4)));
  {
    LogCapture log;
    // A string is not turned into a number, even one that reads as "4". The call is refused, logs
    // one line and leaves hits alone, and so does the call to an unknown method.
    EXPECT_FALSE(callMethod(r, "HitWith", Arg::ofString("4")));
    EXPECT_FALSE(callMethod(r, "Missing"));
    EXPECT_EQ(log.lines().size(), 2u);
  }
  EXPECT_EQ(r.hits, 5);
  Json v;
  ASSERT_TRUE(getField(r, "label", v));
  EXPECT_EQ(v, "r");
  std::string err;
  EXPECT_TRUE(setField(r, "label", "new", &err));
  EXPECT_EQ(r.label, "new");
  EXPECT_FALSE(setField(r, "label", 3, &err));
  EXPECT_NE(err.find("expected a string"), std::string::npos);
  // Recorder does not register "enabled" itself, so this shows that fields of the base class are
  // found as well.
  ASSERT_TRUE(getField(r, "enabled", v));
  EXPECT_EQ(v, true);
}

// A refused write names what it expected and leaves the field exactly as it was, for every kind of
// value that is read in pieces.
class Gauge : public Script {
  FL_OBJECT(Gauge, Script)
 public:
  // No value here is a plain zero, and the bad writes below use different numbers, so a
  // half-finished write would be visible.
  Vec3 at{1, 2, 3};
  Color tint{0.5f, 0.5f, 0.5f, 1};
  Quat turn{1, 0, 0, 0};
  std::vector<int> counts{7, 8};
  Ref<SceneObject> target;
};
FL_REGISTER(Gauge) {
  r.field("at", &Gauge::at);
  r.field("tint", &Gauge::tint);
  r.field("turn", &Gauge::turn);
  r.field("counts", &Gauge::counts);
  r.field("target", &Gauge::target);
}

TEST_F(Scenes, RefusedWritesLeaveTheFieldAsItWas) {
  auto& g = engine.createObject("G").addComponent<Gauge>();
  g.target = &engine.createObject("Aim");
  // JSON text has no way to write this value, but a Json built in code can carry it, so the field
  // reader has to check for it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* field;
    Json value;
    const char* expected;
  };
  // In the arrays, good entries come before the bad one. A reader that stored entries as it went
  // would already have changed the field when it reached the fault, for example at = (9, 9, 3)
  // after two entries.
  const Case cases[] = {
      {"at", Json::array({9, 9, "3"}), "expected a number"},
      {"at", Json::array({9, nan, 9}), "expected a finite number"},
      {"tint", "#ffzz00", "expected a colour"},
      {"tint", Json::array({0.1, 0.2, "b"}), "expected a number"},
      {"turn", Json::array({10, 20, "z"}), "expected a number"},
      {"counts", Json::array({1, 2, "three"}), "expected an integer"},
      {"target", "Nowhere/At/All", "Nowhere"},
      {"target", Json::object({{"ref", "Aim"}, {"extra", 1}}), "only \"ref\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json before, after;
    // Compared as JSON before and after the write, so one loop serves every kind of field.
    ASSERT_TRUE(getField(g, c.field, before));
    std::string err;
    EXPECT_FALSE(setField(g, c.field, c.value, &err));
    EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    ASSERT_TRUE(getField(g, c.field, after));
    EXPECT_EQ(after, before);
  }
  // Checks the reference itself as well, since the loop compared only its JSON form.
  EXPECT_EQ(g.target.get(), engine.find("Aim"));
  // And a good write still lands whole.
  ASSERT_TRUE(setField(g, "counts", Json::array({4, 5, 6})));
  // Three values replace the two that were there; a write does not append.
  EXPECT_EQ(g.counts, (std::vector<int>{4, 5, 6}));
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

TEST_F(Scenes, SceneIsAnnouncedBeforeItsObjectsStart) {
  // Hook calls go here, while script calls go to the journal.
  std::vector<std::string> order;
  engine.onSceneStarting = [&](const Scene& s) { order.push_back("starting " + s.name); };
  engine.onSceneLoaded = [&](const Scene& s) { order.push_back("loaded " + s.name); };
  journal().clear();
  engine.scenes().loadScene("Second");
  engine.tick(kDt);
  // Stops the test before front() is called on an empty journal.
  ASSERT_GE(journal().size(), 1u);
  EXPECT_EQ(order, (Calls{"starting Second", "loaded Second"}));
  EXPECT_EQ(journal().front(), "second.create");
}

TEST_F(Scenes, ActionsTakeTheWidgetValueInTheFormTheirMethodTakes) {
  auto& o = engine.createObject("Target");
  auto& r = o.addComponent<Recorder>();
  ActionList list;
  // Arg::none() means the action brings no argument of its own and takes the value handed to
  // invokeWith().
  list.actions.push_back({&o, "Recorder", "HitWith", Arg::none()});  // takes an int: 2.6 -> 3
  list.actions.push_back({&o, "Recorder", "Hit", Arg::none()});      // takes nothing
  list.actions.push_back({&o, "Recorder", "HitWith", Arg::ofInt(10)});  // its own argument wins
  float seen = 0;
  // Listeners get the widget's value as it came, so this one sees 2.6 and not the rounded 3 that
  // HitWith receives.
  list.addListener([&](const Arg& a) { seen = a.f; });
  list.invokeWith(Arg::ofFloat(2.6f));
  // 2.6 rounds to 3, Hit adds 1, and the fixed argument adds 10, so hits ends at 14.
  EXPECT_EQ(r.hits, 3 + 1 + 10);
  EXPECT_FLOAT_EQ(seen, 2.6f);
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

// No registered field may be called "type": in a scene file that key names the component's class.
TEST_F(Scenes, NoFieldShadowsTheComponentTypeKey) {
  // Goes through every registered type and its inherited fields too, so a new component with such
  // a field fails here without a test of its own.
  for (const TypeInfo* t : Types::all())
    for (const FieldInfo* f : t->allFields()) EXPECT_NE(f->name, "type") << t->name;
}

}  // namespace
}  // namespace fl
