// The inspector: what it reads through the reflection for each kind of field, what it writes back,
// which methods get buttons, the scene roots it lists, and drawing it (with ImGui, no display)
// while the selected object and its references go away.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>

#include "inspector.h"
#include "inspector_model.h"

namespace fl {

enum class Mood { Calm, Alert, Angry };
enum class Code : int { A = 1 };  // no names: read and written as a number

template <>
struct EnumNames<Mood> {
  static constexpr std::array<const char*, 3> names{"Calm", "Alert", "Angry"};
};

struct Waypoint {
  Vec3 at{0};
  float wait = 1;
  static void reflect(Fields<Waypoint>& r) {
    r.field("at", &Waypoint::at);
    r.field("wait", &Waypoint::wait);
  }
};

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
  Vec3 offset{1, 2, 3};
  Quat turn{1, 0, 0, 0};
  Color tint{1, 0, 0, 1};
  Ref<SceneObject> target;
  Ref<Gadget> partner;
  std::vector<int> counts{4, 5, 6};
  std::vector<Ref<SceneObject>> group;
  Waypoint stop;
  int resets = 0;
  void Reset() { ++resets; }
  void Add(int n) { charges += n; }
  void Explode() { engine().destroy(gameObject()); }
};

FL_REGISTER(Gadget) {
  r.field("armed", &Gadget::armed);
  r.field("charges", &Gadget::charges);
  r.field("range", &Gadget::range);
  r.field("weight", &Gadget::weight);
  r.field("label", &Gadget::label);
  r.field("mood", &Gadget::mood);
  r.field("code", &Gadget::code);
  r.field("offset", &Gadget::offset);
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

const FieldView& field(const std::vector<FieldView>& fields, std::string_view name) {
  for (const FieldView& f : fields)
    if (f.info->name == name) return f;
  throw std::runtime_error("no field " + std::string(name));
}

class InspectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = &SceneObject::create("Base");
    holder = &SceneObject::create("Holder", &root->transform());
    gadget = &holder->addComponent<Gadget>();
    other = &SceneObject::create("Other");
  }
  Engine engine{options()};
  SceneObject* root = nullptr;
  SceneObject* holder = nullptr;
  SceneObject* other = nullptr;
  Gadget* gadget = nullptr;
};

TEST_F(InspectorTest, EveryFieldIsReadWithItsKindAndOneLineText) {
  gadget->target = other;
  gadget->partner = gadget;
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
  const Case cases[] = {
      {"enabled", FieldKind::Bool, "true", true},
      {"armed", FieldKind::Bool, "true", true},
      {"charges", FieldKind::Int, "3", true},
      {"range", FieldKind::Float, "2.5", true},
      {"weight", FieldKind::Double, "0.125", true},
      {"label", FieldKind::String, "gadget", true},
      {"mood", FieldKind::Enum, "Alert", true},
      {"code", FieldKind::Int, "1", true},
      {"offset", FieldKind::Vector, "(1, 2, 3)", false},
      {"turn", FieldKind::Rotation, "(0, 0, 0) deg", false},
      {"tint", FieldKind::Colour, "(1, 0, 0, 1)", false},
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
  engine.destroyImmediate(*other);
  FieldView f = window::readField(*gadget, *gadget->type().field("target"));
  EXPECT_EQ(f.kind, FieldKind::Reference);
  EXPECT_TRUE(f.value.is_null());
  EXPECT_EQ(f.text, "None");
}

TEST_F(InspectorTest, WritesGoThroughTheReflectionAndBadValuesAreRefused) {
  std::vector<FieldView> fields = window::readFields(*gadget);
  std::string why;
  EXPECT_TRUE(window::writeField(*gadget, field(fields, "charges"), 7, why)) << why;
  EXPECT_TRUE(window::writeField(*gadget, field(fields, "mood"), "Angry", why)) << why;
  EXPECT_TRUE(window::writeField(*gadget, field(fields, "label"), "mine", why)) << why;
  EXPECT_TRUE(window::writeField(*gadget, field(fields, "enabled"), false, why)) << why;
  EXPECT_EQ(gadget->charges, 7);
  EXPECT_EQ(gadget->mood, Mood::Angry);
  EXPECT_EQ(gadget->label, "mine");
  EXPECT_FALSE(gadget->enabled()) << "a property's setter is used";

  EXPECT_FALSE(window::writeField(*gadget, field(fields, "mood"), "Sleepy", why));
  EXPECT_NE(why.find("Calm"), std::string::npos) << why;
  EXPECT_FALSE(window::writeField(*gadget, field(fields, "charges"), 1.5, why));
  EXPECT_EQ(gadget->mood, Mood::Angry);
  EXPECT_EQ(gadget->charges, 7);
}

TEST_F(InspectorTest, ButtonsAreTheMethodsWithoutAnArgument) {
  std::vector<std::string> names;
  for (const MethodInfo* m : window::buttonMethods(gadget->type())) names.push_back(m->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Reset", "Explode"}));
}

TEST_F(InspectorTest, SceneRootsLeaveOutChildrenAndDestroyedObjects) {
  auto roots = [&] { return window::sceneRoots(engine, root->sceneHandle()); };
  EXPECT_EQ(roots(), (std::vector<SceneObject*>{root, other}));
  engine.destroy(*other);
  EXPECT_EQ(roots(), (std::vector<SceneObject*>{root}));
  EXPECT_EQ(window::objectPath(*holder), "Base/Holder");
}

// ImGui without a display: a frame is laid out and turned into draw lists, nothing is shown.
class InspectorDrawing : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }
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
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  // The referenced object goes first, then the selected one itself, while the panel is open.
  engine.destroy(*other);
  frame();
  engine.tick(1.0f / 60.0f);
  frame();
  gadget->Explode();
  frame();
  engine.tick(1.0f / 60.0f);
  frame();
  EXPECT_EQ(inspector.selected(), nullptr);
}

}  // namespace
}  // namespace fl
