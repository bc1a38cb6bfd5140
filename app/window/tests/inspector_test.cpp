// The inspector: what it reads through the reflection for each kind of field, what it writes back,
// which methods get buttons, the scene roots it lists, and drawing it (with ImGui, no display)
// while the selected object and its references go away.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "inspector.h"
#include "inspector_model.h"

namespace fl {

// Checks the inspector's model functions against a live Gadget component, and its drawing against
// an ImGui context that has no display. InspectorTest builds a small scene for each test. The
// tests read fields as FieldView values, then write them directly with writeField or as a Change
// passed to applyChange, and look at the gadget or transform afterwards. InspectorDrawing adds the
// ImGui context and runs whole frames while objects are destroyed between them. The defaults in
// Gadget double as expected values, so the two have to change together.
enum class Mood { Calm, Alert, Angry };
enum class Code : int { A = 1 };  // no names: read and written as a number

// A name's position is its enumerator's value: Mood::Alert is 1 and names[1] is "Alert". A new
// enumerator needs its name at the matching position and a larger array.
template <>
struct EnumNames<Mood> {
  static constexpr std::array<const char*, 3> names{"Calm", "Alert", "Angry"};
};

// A nested record. Its two registered fields are what make the stop field of Gadget read as "2
// fields".
struct Waypoint {
  Vec3 at{0};
  float wait = 1;
  static void reflect(Fields<Waypoint>& r) {
    r.field("at", &Waypoint::at);
    r.field("wait", &Waypoint::wait);
  }
};

// Has at least one member for each field kind the tests expect. The initial values appear again as
// text in the table of the first test, and charges 3, resets 0 and the identity turn are also how
// a later test recognises an untouched gadget.
class Gadget : public Script {
  FL_OBJECT(Gadget, Script)
 public:
  bool armed = true;
  int charges = 3;
  float range = 2.5f;
  double weight = 0.125;
  std::string label = "gadget";
  Mood mood = Mood::Alert;
  Code code = Code::A;
  Vec2 aim{0, 1};
  Vec3 offset{1, 2, 3};
  Vec4 bounds{0, 0, 1, 1};
  Quat turn{1, 0, 0, 0};
  Color tint{1, 0, 0, 1};
  Ref<SceneObject> target;
  Ref<Gadget> partner;
  std::vector<int> counts{4, 5, 6};
  std::vector<Ref<SceneObject>> group;
  Waypoint stop;
  // Not registered, so it never appears among the fields. It counts calls of Reset, which lets a
  // test prove that a button press was not carried out.
  int resets = 0;
  void Reset() { ++resets; }
  // Registered like the other two methods, but its int argument keeps it from getting a button.
  void Add(int n) { charges += n; }
  // Only queues the object for destruction, so the gadget is still in memory when the call returns
  // and goes at a later tick.
  void Explode() { engine().destroy(gameObject()); }
};

// The strings are the names the tests look fields up by. Methods are listed for buttons in the
// order given here, and the fields of the base class come before these ones.
FL_REGISTER(Gadget) {
  r.field("armed", &Gadget::armed);
  r.field("charges", &Gadget::charges);
  r.field("range", &Gadget::range);
  r.field("weight", &Gadget::weight);
  r.field("label", &Gadget::label);
  r.field("mood", &Gadget::mood);
  r.field("code", &Gadget::code);
  r.field("aim", &Gadget::aim);
  r.field("offset", &Gadget::offset);
  r.field("bounds", &Gadget::bounds);
  r.field("turn", &Gadget::turn);
  r.field("tint", &Gadget::tint);
  r.field("target", &Gadget::target);
  r.field("partner", &Gadget::partner);
  r.field("counts", &Gadget::counts);
  r.field("group", &Gadget::group);
  r.field("stop", &Gadget::stop);
  r.method("Reset", &Gadget::Reset);
  r.method("Add", &Gadget::Add);
  r.method("Explode", &Gadget::Explode);
}

namespace {

using window::FieldKind;
using window::FieldView;

Engine::Options options() {
  Engine::Options o;
  o.loadBuildTable = false;
  return o;
}

// Returns a reference into the caller's vector, so that vector has to outlive the result. A name
// that is not there throws, which fails the test with the name in the message.
const FieldView& field(const std::vector<FieldView>& fields, std::string_view name) {
  for (const FieldView& f : fields)
    if (f.info->name == name) return f;
  throw std::runtime_error("no field " + std::string(name));
}

// The scene is Base with its child Holder, which carries the gadget, and Other as a second root.
// The raw pointers are not cleared when a test destroys what they point to, so a test must not use
// them after that.
class InspectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = &SceneObject::create("Base");
    holder = &SceneObject::create("Holder", &root->transform());
    gadget = &holder->addComponent<Gadget>();
    other = &SceneObject::create("Other");
  }
  // Constructed with the fixture and therefore before SetUp, which creates scene objects without
  // naming an engine.
  Engine engine{options()};
  SceneObject* root = nullptr;
  SceneObject* holder = nullptr;
  SceneObject* other = nullptr;
  Gadget* gadget = nullptr;
};

TEST_F(InspectorTest, EveryFieldIsReadWithItsKindAndOneLineText) {
  gadget->target = other;
  // The gadget refers to itself, so the expected text is its own object's path followed by the
  // component type: "Base/Holder (Gadget)".
  gadget->partner = gadget;
  // The second item is an empty reference. It still counts towards "2 items" and has to read as
  // "None" by itself.
  gadget->group = {Ref<SceneObject>(root), Ref<SceneObject>()};
  std::vector<FieldView> fields = window::readFields(*gadget);
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.front().info->name, "enabled") << "base class fields first";

  struct Case {
    const char* name;
    FieldKind kind;
    const char* text;
    bool editable;
  };
  // The text is what a single line shows: the identity quaternion of turn becomes "(0, 0, 0) deg",
  // and code, having no names, becomes "1". References, lists and records are the kinds that
  // cannot be edited.
  const Case cases[] = {
      {"enabled", FieldKind::Bool, "true", true},
      {"armed", FieldKind::Bool, "true", true},
      {"charges", FieldKind::Int, "3", true},
      {"range", FieldKind::Float, "2.5", true},
      {"weight", FieldKind::Double, "0.125", true},
      {"label", FieldKind::String, "gadget", true},
      {"mood", FieldKind::Enum, "Alert", true},
      {"code", FieldKind::Int, "1", true},
      {"aim", FieldKind::Vector, "(0, 1)", true},
      {"offset", FieldKind::Vector, "(1, 2, 3)", true},
      {"bounds", FieldKind::Vector, "(0, 0, 1, 1)", true},
      {"turn", FieldKind::Rotation, "(0, 0, 0) deg", true},
      {"tint", FieldKind::Colour, "(1, 0, 0, 1)", true},
      {"target", FieldKind::Reference, "Other", false},
      {"partner", FieldKind::Reference, "Base/Holder (Gadget)", false},
      {"counts", FieldKind::List, "3 items", false},
      {"group", FieldKind::List, "2 items", false},
      {"stop", FieldKind::Record, "2 fields", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldView& f = field(fields, c.name);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.text, c.text);
    EXPECT_EQ(f.editable(), c.editable);
  }
  EXPECT_EQ(field(fields, "mood").info->enumNames, (std::vector<std::string>{"Calm", "Alert", "Angry"}));
  const Json& group = field(fields, "group").value;
  EXPECT_EQ(window::describe(group[0], true), "Base");
  EXPECT_EQ(window::describe(group[1], true), "None");
}

TEST_F(InspectorTest, ReferencesToDestroyedObjectsReadAsNone) {
  gadget->target = other;
  // Destroyed at once and not queued, so the reference is already dead when the field is read. It
  // must come out as a null value, not as the old object.
  engine.destroyImmediate(*other);
  FieldView f = window::readField(*gadget, *gadget->type().field("target"));
  EXPECT_EQ(f.kind, FieldKind::Reference);
  EXPECT_TRUE(f.value.is_null());
  EXPECT_EQ(f.text, "None");
}

TEST_F(InspectorTest, WritesGoThroughTheReflectionAndBadValuesAreRefused) {
  std::vector<FieldView> fields = window::readFields(*gadget);
  std::string why;
  EXPECT_TRUE(window::writeField(*gadget, *field(fields, "charges").info, 7, why)) << why;
  EXPECT_TRUE(window::writeField(*gadget, *field(fields, "mood").info, "Angry", why)) << why;
  EXPECT_TRUE(window::writeField(*gadget, *field(fields, "label").info, "mine", why)) << why;
  EXPECT_TRUE(window::writeField(*gadget, *field(fields, "enabled").info, false, why)) << why;
  EXPECT_EQ(gadget->charges, 7);
  EXPECT_EQ(gadget->mood, Mood::Angry);
  EXPECT_EQ(gadget->label, "mine");
  EXPECT_FALSE(gadget->enabled()) << "a property's setter is used";

  // An unknown name is refused and the reason lists names that would be accepted, which is why it
  // is searched for "Calm".
  EXPECT_FALSE(window::writeField(*gadget, *field(fields, "mood").info, "Sleepy", why));
  EXPECT_NE(why.find("Calm"), std::string::npos) << why;
  // A fraction is not rounded to fit an int field: 1.5 is refused and charges keeps the 7 written
  // above.
  EXPECT_FALSE(window::writeField(*gadget, *field(fields, "charges").info, 1.5, why));
  EXPECT_EQ(gadget->mood, Mood::Angry);
  EXPECT_EQ(gadget->charges, 7);
}

// A field edit as the panel makes it, applied as the panel applies it after drawing.
window::Change fieldChange(Gadget& g, std::string_view name, Json value) {
  window::Change c;
  c.kind = window::Change::SetField;
  c.object = g.gameObjectPtr();
  c.component = &g;
  c.field = g.type().field(name);
  c.value = std::move(value);
  return c;
}

// No component or field is set, as the part says what to write. A rotation is given here as three
// Euler degrees, whereas a change to a quaternion field carries the four numbers made by
// rotationValue.
window::Change transformChange(SceneObject& obj, window::TransformPart part, Json value) {
  window::Change c;
  c.kind = window::Change::SetTransform;
  c.object = &obj;
  c.part = part;
  c.value = std::move(value);
  return c;
}

void expectNear(const Vec3& got, const Vec3& want, float eps) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

TEST_F(InspectorTest, VectorAndColourEditsReadBackAndBadOnesAreRefusedWithTheReason) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* field;
    Json value;
    const char* refusal;  // a piece of the reason, or null when the edit is taken
  };
  // The accepted numbers are exact in a float, so the value read back can be compared without a
  // tolerance. The refused ones cover a wrong length, a number given as a string, and NaN in
  // different positions.
  const Case cases[] = {
      {"aim", {1.5, -2}, nullptr},
      {"offset", {0.25, 4, -8}, nullptr},
      {"bounds", {-1, 2.5, 3, 0.125}, nullptr},
      {"tint", {0.25, 0.5, 0.75, 0.5}, nullptr},
      {"tint", {2, 1.5, 0, 1}, nullptr},  // a glow above 1 is a colour too
      {"offset", {1, 2}, "an array of 3 numbers"},
      {"bounds", {1, 2, "3", 4}, "a number"},
      {"aim", {1, nan}, "a finite number"},
      {"tint", {1, nan, 0, 1}, "a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    // Read anew for each case because all of them edit the same gadget: before the last tint case
    // the colour is (2, 1.5, 0, 1), not the default red.
    const Json before = window::readField(*gadget, *gadget->type().field(c.field)).value;
    std::string why;
    window::Outcome got = window::applyChange(fieldChange(*gadget, c.field, c.value), why);
    const Json after = window::readField(*gadget, *gadget->type().field(c.field)).value;
    if (!c.refusal) {
      EXPECT_EQ(got, window::Outcome::Applied) << why;
      EXPECT_EQ(after, c.value);
    } else {
      EXPECT_EQ(got, window::Outcome::Refused);
      // Searching backwards from position 0 can only match at the start, so this checks that the
      // reason begins with the field's name, as in "offset: ".
      EXPECT_EQ(why.rfind(std::string(c.field) + ": ", 0), 0u) << why;
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
      EXPECT_EQ(after, before);
    }
  }
}

TEST_F(InspectorTest, RotationsEditedAsEulerDegreesAreWrittenAsTheirQuaternion) {
  // Angles as the runtime reads them back: each in [0, 360), pitch short of straight up or down.
  const Vec3 cases[] = {{30, 45, 60}, {0, 270, 0}, {350, 10, 5}, {80, 200, 300}, {275, 359, 181}};
  for (const Vec3& e : cases) {
    SCOPED_TRACE(testing::Message() << "(" << e.x << ", " << e.y << ", " << e.z << ")");
    std::string why;
    ASSERT_EQ(window::applyChange(fieldChange(*gadget, "turn", window::rotationValue(e)), why),
              window::Outcome::Applied)
        << why;
    const Quat want = eulerToQuat(e);
    EXPECT_NEAR(gadget->turn.x, want.x, 1e-6f);
    EXPECT_NEAR(gadget->turn.y, want.y, 1e-6f);
    EXPECT_NEAR(gadget->turn.z, want.z, 1e-6f);
    EXPECT_NEAR(gadget->turn.w, want.w, 1e-6f);
    FieldView back = window::readField(*gadget, *gadget->type().field("turn"));
    // Comparing angles directly works only because the cases are already in the form that is read
    // back; -10 would return as 350. The tolerance is wider than for the quaternion since these
    // are degrees that went through a conversion both ways.
    expectNear(back.degrees, e, 1e-3f);
  }
  std::string why;
  const Quat kept = gadget->turn;
  // Four zeros have the right length and are finite, but a quaternion of length zero describes no
  // rotation.
  EXPECT_EQ(window::applyChange(fieldChange(*gadget, "turn", {0, 0, 0, 0}), why), window::Outcome::Refused);
  EXPECT_NE(why.find("non-zero"), std::string::npos) << why;
  EXPECT_EQ(gadget->turn, kept);
}

TEST_F(InspectorTest, TransformEditsGoThroughTheTransform) {
  using window::TransformPart;
  // Moves the parent so that local and world positions differ. Writing (1, 2, 3) must set the
  // local one, which puts the child at (11, 2, 3) in the world.
  root->transform().setLocalPosition(Vec3(10, 0, 0));
  Transform& t = holder->transform();
  std::string why;
  ASSERT_EQ(window::applyChange(transformChange(*holder, TransformPart::Position, {1, 2, 3}), why),
            window::Outcome::Applied)
      << why;
  ASSERT_EQ(window::applyChange(transformChange(*holder, TransformPart::Scale, {2, 0.5, 1}), why),
            window::Outcome::Applied)
      << why;
  ASSERT_EQ(window::applyChange(transformChange(*holder, TransformPart::Rotation, {30, 45, 60}), why),
            window::Outcome::Applied)
      << why;
  EXPECT_EQ(t.localPosition(), Vec3(1, 2, 3));
  expectNear(t.position(), Vec3(11, 2, 3), 1e-5f);
  EXPECT_EQ(t.localScale(), Vec3(2, 0.5f, 1));
  expectNear(t.localEulerAngles(), Vec3(30, 45, 60), 1e-3f);
  const Quat want = eulerToQuat(Vec3(30, 45, 60));
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1. The
  // absolute value accepts both.
  EXPECT_NEAR(std::abs(glm::dot(t.localRotation(), want)), 1.0f, 1e-6f);

  // What an object's placement in a scene file may not hold is refused, the transform untouched.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(window::applyChange(transformChange(*holder, TransformPart::Position, {1, nan, 3}), why),
            window::Outcome::Refused);
  EXPECT_NE(why.find("position"), std::string::npos) << why;
  EXPECT_NE(why.find("a finite number"), std::string::npos) << why;
  EXPECT_EQ(window::applyChange(transformChange(*holder, TransformPart::Scale, {1, 1}), why),
            window::Outcome::Refused);
  EXPECT_NE(why.find("scale"), std::string::npos) << why;
  EXPECT_EQ(t.localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(t.localScale(), Vec3(2, 0.5f, 1));
}

TEST_F(InspectorTest, AChangeWhoseObjectWentAwayBeforeItWasAppliedDoesNothing) {
  // Each way the target can go between drawing the panel and applying its change.
  struct Way {
    const char* name;
    std::function<void(Engine&, SceneObject& parent, SceneObject& obj, Gadget& g)> go;
    bool componentOnly;  // the object stays: only the component's changes lose their target
  };
  const Way ways[] = {
      {"queued for destruction", [](Engine& e, SceneObject&, SceneObject& o, Gadget&) { e.destroy(o); }, false},
      {"destroyed at once", [](Engine& e, SceneObject&, SceneObject& o, Gadget&) { e.destroyImmediate(o); }, false},
      {"its parent destroyed at once", [](Engine& e, SceneObject& p, SceneObject&, Gadget&) { e.destroyImmediate(p); },
       false},
      {"its component removed",
       [](Engine& e, SceneObject&, SceneObject&, Gadget& g) {
         // Destroying a component is queued too. The tick carries it out, so the changes are
         // applied when the component has gone but its object remains.
         e.destroy(g);
         e.tick(1.0f / 60.0f);
       },
       true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Each way gets a new parent and child, since the previous ones may have been destroyed.
    SceneObject& parent = SceneObject::create("Parent");
    SceneObject& obj = SceneObject::create("Child", &parent.transform());
    Gadget& g = obj.addComponent<Gadget>();
    // The changes are built while everything is alive and applied only after the target goes, the
    // same gap as between drawing the panel and applying its edits.
    std::vector<window::Change> changes = {fieldChange(g, "charges", 9),
                                           fieldChange(g, "turn", window::rotationValue(Vec3(0, 90, 0)))};
    window::Change call;
    call.kind = window::Change::Call;
    call.object = &obj;
    call.component = &g;
    call.method = "Reset";
    changes.push_back(call);
    // When only the component goes, these two changes would still have a valid target and would
    // rightly be applied, so they are left out for that way.
    if (!way.componentOnly) {
      window::Change setActive;
      setActive.kind = window::Change::SetActive;
      setActive.object = &obj;
      setActive.value = false;
      changes.push_back(setActive);
      changes.push_back(transformChange(obj, window::TransformPart::Position, {5, 5, 5}));
    }
    // Taken before the destruction, because the plain references may dangle afterwards. get() then
    // tells whether there is still an object to look at.
    const Ref<SceneObject> objRef = &obj;
    const Ref<Gadget> gadgetRef = &g;
    way.go(engine, parent, obj, g);
    for (const window::Change& c : changes) {
      std::string why;
      // A lost target is neither a success nor a refusal: the outcome is Nothing and no reason is
      // given. An object that is merely queued for destruction already counts as lost.
      EXPECT_EQ(window::applyChange(c, why), window::Outcome::Nothing) << "change kind " << c.kind;
      EXPECT_TRUE(why.empty()) << why;
    }
    // Whatever is still in memory is as it was.
    if (SceneObject* o = objRef.get()) {
      EXPECT_EQ(o->transform().localPosition(), Vec3(0));
      EXPECT_TRUE(o->activeSelf());
    }
    if (Gadget* left = gadgetRef.get()) {
      EXPECT_EQ(left->charges, 3);
      EXPECT_EQ(left->resets, 0);
      EXPECT_EQ(left->turn, Quat(1, 0, 0, 0));
    }
  }
}

TEST_F(InspectorTest, ButtonsAreTheMethodsWithoutAnArgument) {
  std::vector<std::string> names;
  for (const MethodInfo* m : window::buttonMethods(gadget->type())) names.push_back(m->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Reset", "Explode"}));
}

TEST_F(InspectorTest, SceneRootsLeaveOutChildrenAndDestroyedObjects) {
  // Asks again on each call, so the same expression shows the list before and after the
  // destruction.
  auto roots = [&] { return window::sceneRoots(engine, root->sceneHandle()); };
  EXPECT_EQ(roots(), (std::vector<SceneObject*>{root, other}));
  // No tick follows, so Other is only queued here, yet it has to be missing from the roots
  // already.
  engine.destroy(*other);
  EXPECT_EQ(roots(), (std::vector<SceneObject*>{root}));
  EXPECT_EQ(window::objectPath(*holder), "Base/Holder");
}

// ImGui without a display: a frame is laid out and turned into draw lists, nothing is shown.
class InspectorDrawing : public InspectorTest {
 protected:
  void SetUp() override {
    // The override replaces the base version, so the scene is built only if it is called here.
    InspectorTest::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from loading or saving its settings file, which would carry window state from
    // one run to the next.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which ImGui needs before the first NewFrame
    // when no renderer does it. The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }
  // The order is fixed by ImGui: NewFrame opens the frame, the panel adds its windows, and Render
  // turns them into the draw data that a test can inspect. The time step is set because ImGui
  // expects a positive one.
  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    inspector.draw(engine, 1280, 720);
    ImGui::Render();
  }
  window::Inspector inspector;
};

TEST_F(InspectorDrawing, ASelectedObjectThatGoesAwayLeavesThePanelEmpty) {
  inspector.visible = true;
  gadget->target = other;
  gadget->group = {Ref<SceneObject>(other)};
  inspector.select(holder);
  frame();
  // Shows that the panel really drew something with the holder selected. Without this the later
  // frames could pass by drawing nothing at all.
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  // The referenced object goes first, then the selected one itself, while the panel is open.
  engine.destroy(*other);
  frame();
  // A frame is drawn on both sides of each tick: first with the object queued but still in memory,
  // then with it gone.
  engine.tick(1.0f / 60.0f);
  frame();
  // The gadget is still valid for this call, but after the next tick neither it nor the holder may
  // be touched. From there on the test asks only the inspector, which must have dropped its
  // selection.
  gadget->Explode();
  frame();
  engine.tick(1.0f / 60.0f);
  frame();
  EXPECT_EQ(inspector.selected(), nullptr);
}

}  // namespace
}  // namespace fl
