/*
 * Checks the way from JSON text to a live scene and back: loading, refusals, replacing one scene
 * with another, and reading, writing and calling through text paths. RegisterProbe makes Probe
 * known to the loader and the fixture runs it before each test; Probe's operations leave their
 * trace in plain members that the tests read. Several tests start from kGood, while the refusals
 * use texts built around a single fault. A load that fails must give a reason on one line and
 * leave the scene as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneSettings.h"
#include "engine/ui/Widgets.h"

using namespace sky;

namespace {

enum class Mood { Calm, Angry };

struct Sound {
  std::string name;
  float volume = 1.0f;
};

struct Probe : Component {
  int count = 3;
  float speed = 1.5f;
  Mood mood = Mood::Calm;
  vec3 offset{0.0f};
  quat turn{1, 0, 0, 0};
  Color tint{};
  LayerMask mask{};
  std::vector<Ref<Transform>> points;
  std::vector<Sound> sounds;
  Ref<Text> label;
  Ref<SceneObject> panel;
  int hidden = 0;  // run-time state
  int awakeCount = 0;
  std::string lastArg;
  float lastFloat = 0;
  void Awake() override { ++awakeCount; }
  void Ping() { lastArg = "ping"; }
  void Say(std::string s) { lastArg = std::move(s); }
  void Nudge(float f) { lastFloat = f; }
};

// Gives the loader its names for Probe's members; any other name in a file is an error. Field
// opens a member to scene files, State keeps it out of them but within reach of WritePath, and Op
// makes a method callable from onClick and CallOperation. The enum names also appear, in this
// order, in the error for an unknown value.
void RegisterProbe() {
  RegisterUiTypes();
  EnumTable::Register<Mood>({{"Calm", Mood::Calm}, {"Angry", Mood::Angry}});
  RecordBuilder<Sound>().Field("name", &Sound::name).Field("volume", &Sound::volume);
  Registry::Instance()
      .Type<Probe>("Probe")
      .Field("count", &Probe::count)
      .Field("speed", &Probe::speed)
      .Field("mood", &Probe::mood)
      .Field("offset", &Probe::offset)
      .Field("turn", &Probe::turn)
      .Field("tint", &Probe::tint)
      .Field("mask", &Probe::mask)
      .Field("points", &Probe::points)
      .Field("sounds", &Probe::sounds)
      .Field("label", &Probe::label)
      .Field("panel", &Probe::panel)
      .State("hidden", &Probe::hidden)
      .Op("Ping", &Probe::Ping)
      .Op("Say", &Probe::Say)
      .Op("Nudge", &Probe::Nudge);
}

// Object a refers to #c before c is defined, so a reference can't be resolved at the moment it is
// read. Both of c's click bindings lead back to the Probe on a.
const char* kGood = R"J({
  // comments are allowed
  "fixedDeltaTime": 0.01,
  "layers": ["Default", "Ground"],
  "objects": [
    {"id": "a", "name": "A", "tag": "Player", "layer": "Ground", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Probe", "count": 7, "mood": "Angry", "offset": [1, 0, 0], "tint": [1, 0, 0],
                     "mask": ["Ground"], "points": ["#b", "#c"], "sounds": [{"name": "Jump", "volume": 0.5}],
                     "label": "#c", "panel": "#b"}],
     "children": [{"id": "b", "name": "B", "active": false}]},
    {"id": "c", "name": "C", "components": [{"type": "Text", "text": "hi"},
                                             {"type": "Button", "onClick": ["#a/Probe.Ping", "#a/Probe.Nudge(0.5)"]}]}
  ]
})J";

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProbe(); }
  Scene scene;
};

}  // namespace

TEST_F(LoaderTest, LoadsObjectsFieldsReferencesAndBindings) {
  ASSERT_TRUE(SceneLoader::LoadText(scene, kGood, "good.json")) << SceneLoader::LoadText(scene, kGood, "x").error;
  EXPECT_FLOAT_EQ(scene.time().fixedDeltaTime, 0.01f);
  SceneObject* a = scene.FindById("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag(), "Player");
  // Index of Ground in the layers list; the same index makes the mask below 1 << 1 = 2.
  EXPECT_EQ(a->layer(), 1);
  EXPECT_NEAR(a->transform().eulerAngles().y, 90.0f, 1e-3f);
  auto* p = a->GetComponent<Probe>();
  EXPECT_EQ(p->count, 7);
  EXPECT_FLOAT_EQ(p->speed, 1.5f);  // default kept
  EXPECT_EQ(p->mood, Mood::Angry);
  EXPECT_EQ(p->tint, (Color{1, 0, 0, 1}));
  EXPECT_EQ(p->mask.bits, 2u);
  ASSERT_EQ(p->points.size(), 2u);
  EXPECT_EQ(p->points[0].get(), &scene.FindById("b")->transform());
  EXPECT_EQ(p->sounds[0].name, "Jump");
  EXPECT_EQ(p->label.get(), scene.FindById("c")->GetComponent<Text>());
  EXPECT_EQ(p->awakeCount, 1);
  EXPECT_FALSE(scene.FindById("b")->activeSelf());

  // One click runs both bindings, Ping and Nudge(0.5), which leave their marks in different
  // members.
  scene.FindById("c")->GetComponent<Button>()->Click();
  EXPECT_EQ(p->lastArg, "ping");
  EXPECT_FLOAT_EQ(p->lastFloat, 0.5f);
}

TEST_F(LoaderTest, BadFilesFailWholeWithPathAndReason) {
  struct Case {
    const char* text;
    const char* fragment;  // expected in the error
  };
  // 4294967296 is 2^32, one past the largest unsigned 32-bit value; 1e39 fits a double but not a
  // float, whose limit is about 3.4e38. In these raw strings \n is a JSON escape, so the loader
  // gets a real newline inside the key or value.
  const Case cases[] = {
      {R"J({"objects": [ {"name": "x"} )J", "JSON syntax error at line 1"},
      {R"J({"objects": [{"components": [{"type": "Nope"}]}]})J", "/objects/0/components/0/type: unknown component type \"Nope\""},
      {R"J({"objects": [{"components": [{"type": "Probe", "cuont": 1}]}]})J", "/objects/0/components/0/cuont: unknown field of Probe"},
      {R"J({"objects": [{"components": [{"type": "Probe", "count": "many"}]}]})J", "/objects/0/components/0/count: expected an integer, found string \"many\""},
      {R"J({"objects": [{"components": [{"type": "Probe", "count": 4294967296}]}]})J", "expected a 32-bit integer"},
      {R"J({"objects": [{"components": [{"type": "Probe", "label": "#ghost"}]}]})J", "no object with id \"ghost\""},
      {R"J({"objects": [{"id": "t", "components": [{"type": "Probe", "label": "#t"}]}]})J", "has no component of the type"},
      {R"J({"objects": [{"id": "d"}, {"id": "d"}]})J", "/objects/1/id: duplicate id \"d\""},
      {R"J({"objects": [{"components": [{"type": "Probe", "hidden": 1}]}]})J", "is run-time state"},
      {R"J({"objects": [{"components": [{"type": "Probe", "mood": "Sad"}]}]})J", "unknown value \"Sad\" (one of Calm, Angry)"},
      {R"J({"objects": [{"components": [{"type": "Probe", "sounds": [{"name": "a"}, {"nmae": "b"}]}]}]})J", "/sounds/1/nmae: unknown member"},
      {R"J({"objects": [{"components": [{"type": "Probe", "mask": ["Water"]}]}]})J", "unknown layer \"Water\""},
      {R"J({"objects": [{"id": "b", "components": [{"type": "Button", "onClick": ["#b/Probe.Ping"]}]}]})J", "has no Probe"},
      {R"J({"objects": [{"id": "b", "components": [{"type": "Probe"}, {"type": "Button", "onClick": ["#b/Probe.Say(3)"]}]}]})J", "takes a string"},
      {R"J({"objects": [{"position": [1, 2]}]})J", "/objects/0/position: expected an array of 3 numbers"},
      {R"J({"objects": [{"position": [1e39, 0, 0]}]})J", "/objects/0/position/0: expected a finite 32-bit number, found number 1e+39"},
      {R"J({"objects": [{"components": [{"type": "Probe", "tint": [1, -1e39, 0]}]}]})J", "/tint/1: expected a finite 32-bit number"},
      {R"J({"fixedDeltaTime": 1e-20})J", "/fixedDeltaTime: the physics step must be 0.001 to 1 seconds"},
      {R"J({"fixedDeltaTime": 1.5})J", "/fixedDeltaTime: the physics step must be 0.001 to 1 seconds"},
      {R"J({"objects": [{"colour": 1}]})J", "/objects/0/colour: unknown object key"},
      {R"J({"objects": [{"col\nour": 1}]})J", "/objects/0/col\\nour: unknown object key"},
      {R"J({"objects": [{"components": [{"type": "Probe", "mood": "Sa\nd"}]}]})J", "unknown value \"Sa\\nd\""},
      {R"J([1, 2])J", "expected a JSON object at the top"},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so an object count of zero proves that this load left nothing
    // behind.
    Scene s;
    const LoadResult r = SceneLoader::LoadText(s, c.text, "bad.json");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(c.fragment), std::string::npos) << "error: " << r.error << "\nwanted: " << c.fragment;
    // Searching backwards from position 0 can match only at the start, so the file name must come
    // first.
    EXPECT_EQ(r.error.rfind("bad.json: ", 0), 0u) << r.error;
    // Text quoted from the file has to be escaped, or a newline in a key would split the message.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    EXPECT_EQ(s.objectCount(), 0u) << "half-created: " << c.text;
    EXPECT_EQ(s.FindComponent<Probe>(), nullptr);
  }
}

// Nesting is limited while the text is parsed, so no part of the loader (nor a copy of a value)
// goes as deep as a hostile file does; objects are created in a loop, not a recursion.
TEST_F(LoaderTest, NestingDeeperThanTheLimitIsRefusedWhileParsing) {
  // Builds a chain of objects, each the sole child of the one before, with "leaf" innermost. With
  // the limit of 100 levels, deepest is (100 - 3) / 2 = 48, which nests 2 * 48 + 3 = 99 levels; 49
  // would need 101.
  const auto Nested = [](size_t levels) {
    std::string text = R"({"objects": [)";
    for (size_t i = 0; i < levels; ++i) text += R"({"children": [)";
    text += R"({"id": "leaf"})";
    for (size_t i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
  };
  // The top object and its list are two levels, each child two more, the leaf one.
  const size_t deepest = (kMaxJsonDepth - 3) / 2;
  {
    Scene s;
    const LoadResult r = SceneLoader::LoadText(s, Nested(deepest), "deep.json");
    ASSERT_TRUE(r.ok) << r.error;
    int depth = 0;
    for (Transform* t = &s.FindById("leaf")->transform(); t->parent(); t = t->parent()) ++depth;
    EXPECT_EQ(depth, static_cast<int>(deepest));
  }
  // These brackets do close and sit outside the objects, so the limit has to hold for the rest of
  // the file too.
  const std::string deepSettings =
      R"({"settings": {"a": )" + std::string(10000, '[') + std::string(10000, ']') + "}}";
  for (const std::string& text : {Nested(deepest + 1), Nested(20000), deepSettings}) {
    Scene s;
    const LoadResult r = SceneLoader::LoadText(s, text, "deep.json");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "deep.json: values are nested deeper than 100 levels, the limit of a file the game reads "
                       "(an object's children nest two levels each)");
    EXPECT_EQ(s.objectCount(), 0u);
  }
}

TEST_F(LoaderTest, AFailedNextSceneLeavesTheCurrentOne) {
  ASSERT_TRUE(SceneLoader::LoadText(scene, kGood, "good.json"));
  const size_t before = scene.objectCount();
  // The last argument asks for the loaded scene to replace the current one. The duplicate id makes
  // this load fail, so a, b and c must stay; the good file after it removes them.
  EXPECT_FALSE(SceneLoader::LoadText(scene, R"J({"objects": [{"id": "n"}, {"id": "n"}]})J", "next.json", true));
  EXPECT_EQ(scene.objectCount(), before);
  ASSERT_TRUE(SceneLoader::LoadText(scene, R"J({"objects": [{"id": "n"}]})J", "next.json", true));
  EXPECT_EQ(scene.objectCount(), 1u);
  EXPECT_NE(scene.FindById("n"), nullptr);
  EXPECT_EQ(scene.FindById("a"), nullptr);
}

TEST_F(LoaderTest, RefusesFilesOverTheCapAndMissingFiles) {
  EXPECT_NE(SceneLoader::LoadFile(scene, "/nonexistent/x.json").error.find("cannot open"), std::string::npos);
  const std::string path = ::testing::TempDir() + "/huge.json";
  {
    // The inner block closes the stream, so the file is fully written before LoadFile looks at it.
    std::ofstream out(path);
    out << "{\"objects\": [";
    const std::string chunk(1 << 20, ' ');
    // The division rounds down, so the extra chunk takes the file past the cap even when the cap
    // isn't a whole number of chunks.
    for (size_t i = 0; i < SceneLoader::kMaxFileBytes / chunk.size() + 1; ++i) out << chunk;
  }
  const LoadResult r = SceneLoader::LoadFile(scene, path);
  std::filesystem::remove(path);
  EXPECT_NE(r.error.find("larger than"), std::string::npos) << r.error;
}

TEST_F(LoaderTest, PathsReadAndWriteFieldsArraysRecordsAndObjects) {
  ASSERT_TRUE(SceneLoader::LoadText(scene, kGood, "good.json"));
  json v;
  std::string err;
  // A path is #id, then either a dot and a key of the object itself or /Component.field, with
  // [index] and further members for arrays and records.
  ASSERT_TRUE(ReadPath(scene, "#a/Probe.sounds[0].volume", v, err)) << err;
  EXPECT_FLOAT_EQ(v.get<float>(), 0.5f);
  ASSERT_TRUE(ReadPath(scene, "#a/Probe.mood", v, err));
  // Values come back in the form a scene file uses: an enum as its name, a parent as #id, a vector
  // as an array.
  EXPECT_EQ(v, "Angry");
  ASSERT_TRUE(ReadPath(scene, "#b.parent", v, err));
  EXPECT_EQ(v, "#a");
  ASSERT_TRUE(ReadPath(scene, "#a.position", v, err));
  EXPECT_EQ(v, json::array({1.0, 2.0, 3.0}));

  ASSERT_TRUE(WritePath(scene, "#a/Probe.sounds[0].volume", 0.25, err)) << err;
  EXPECT_FLOAT_EQ(scene.FindById("a")->GetComponent<Probe>()->sounds[0].volume, 0.25f);
  ASSERT_TRUE(WritePath(scene, "#a/Probe.hidden", 9, err)) << err;  // state is settable here
  EXPECT_EQ(scene.FindById("a")->GetComponent<Probe>()->hidden, 9);
  ASSERT_TRUE(WritePath(scene, "#b.active", true, err));
  EXPECT_TRUE(scene.FindById("b")->activeSelf());
  ASSERT_TRUE(CallOperation(scene, "#a/Probe.Say(\"hello\")", err)) << err;
  EXPECT_EQ(scene.FindById("a")->GetComponent<Probe>()->lastArg, "hello");

  // sounds holds one element; reading past it is an error, not a default value.
  EXPECT_FALSE(ReadPath(scene, "#a/Probe.sounds[3].volume", v, err));
  EXPECT_NE(err.find("outside the array"), std::string::npos);
  EXPECT_FALSE(WritePath(scene, "#a/Probe.count", "x", err));
  EXPECT_FALSE(ReadPath(scene, "#zz.position", v, err));
  EXPECT_FALSE(ReadPath(scene, "#a/Probe.nothing", v, err));
  EXPECT_FALSE(CallOperation(scene, "#a/Probe.Nudge", err));  // needs its float
}
