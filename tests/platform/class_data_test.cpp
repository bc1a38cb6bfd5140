// Class-wide data reached by name: read and written as JSON through the field codecs, with or
// without objects of its class alive.
#include <gtest/gtest.h>

#include "platform/class_data.h"
#include "runtime_fixture.h"

namespace fl {
namespace {

struct Flags {
  static inline bool on = false;
  static inline int count = 3;
  static inline Ref<Recorder> single;
};

FL_CLASS_DATA(Flags) {
  d.value("on", &Flags::on);
  d.value("count", &Flags::count);
  d.value("single", &Flags::single);
}

const ClassDatum& datum(std::string_view name) {
  const ClassDatum* d = ClassData::find(name);
  if (!d) throw std::runtime_error("no class data " + std::string(name));
  return *d;
}

TEST(ClassData, ValuesAreReadAndWrittenByTheirClassAndName) {
  EXPECT_EQ(ClassData::find("Flags.missing"), nullptr);
  EXPECT_EQ(ClassData::find("on"), nullptr);
  std::string why;
  ASSERT_TRUE(datum("Flags.on").write(true, why)) << why;
  ASSERT_TRUE(datum("Flags.count").write(12, why)) << why;
  EXPECT_TRUE(Flags::on);
  EXPECT_EQ(Flags::count, 12);
  EXPECT_EQ(datum("Flags.count").read(), Json(12));
  EXPECT_TRUE(datum("Flags.single").holdsReference);
  EXPECT_FALSE(datum("Flags.count").holdsReference);
}

TEST(ClassData, ARefusedValueLeavesTheDataAsItWasAndSaysWhy) {
  Flags::count = 7;
  struct Case {
    const char* name;
    Json value;
  };
  const Case cases[] = {{"Flags.count", "seven"}, {"Flags.count", 1.5}, {"Flags.on", 1}, {"Flags.single", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value.dump());
    const Json before = datum(c.name).read();
    std::string checkWhy, writeWhy;
    EXPECT_FALSE(datum(c.name).check(c.value, checkWhy));
    EXPECT_FALSE(datum(c.name).write(c.value, writeWhy));
    EXPECT_FALSE(checkWhy.empty());
    EXPECT_FALSE(writeWhy.empty());
    EXPECT_EQ(datum(c.name).read(), before);
  }
  EXPECT_EQ(Flags::count, 7);
}

TEST(ClassData, ASingleInstanceReadsAsItsObjectsPathAndOutlivesNothing) {
  Engine engine{fixtureOptions()};
  SceneObject& parent = engine.createObject("Menu");
  SceneObject& child = engine.createObject("Controller", &parent.transform());
  auto& rec = child.addComponent<Recorder>();
  const ClassDatum& single = datum("Flags.single");
  std::string why;
  ASSERT_TRUE(single.write("Menu/Controller", why)) << why;
  EXPECT_EQ(Flags::single.get(), &rec);
  EXPECT_EQ(single.read(), Json("Menu/Controller"));
  // A path to an object without the class's component is refused; the instance stays.
  EXPECT_FALSE(single.write("Menu", why));
  EXPECT_EQ(Flags::single.get(), &rec);
  // Once the object is gone the instance reads empty, as the game's own scripts see it.
  engine.destroy(parent);
  engine.tick(1.0f / 60.0f);
  EXPECT_EQ(single.read(), Json(nullptr));
  ASSERT_TRUE(single.write(nullptr, why)) << why;
}

}  // namespace
}  // namespace fl
