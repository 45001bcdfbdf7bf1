// The drawn figures in a scene: the character posed from its animator and dressed by its
// SkinnedMesh, and a blend-shape prop's morphed geometry. Both only read the scene.
#include "engine/anim/ProceduralCharacter.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/BlendShapeMesh.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/SceneLoader.h"

namespace sky {
namespace {

// The hero stands away from the origin, so the drawn positions show whether its object's transform
// was applied. Its animator declares just three parameters, which leaves the figure to use
// defaults for the others it reads. The spikes start at weight 0, flush with their plate.
constexpr const char* kScene = R"({"objects": [
  {"id": "hero", "position": [2, 0, 5], "components": [
    {"type": "Animator", "parameters": [{"name": "MoveSpeed", "kind": "float"}, {"name": "CurrentGait", "kind": "int"},
                                        {"name": "IsGrounded", "kind": "bool"}]},
    {"type": "SkinnedMesh", "mesh": "runner", "material": "hero"},
    {"type": "ProceduralCharacter"}]},
  {"id": "spikes", "components": [
    {"type": "SkinnedMesh", "mesh": "spikes", "material": "metal", "blendShapes": [{"name": "Extend", "weight": 0}]},
    {"type": "BlendShapeMesh"}]}
]})";

// Loads both figures afresh for each test. The component types are registered before the load,
// since the scene text refers to them by name, and registration therefore has to bear being
// repeated in one process. Bool parameters start false, so the hero is put on the ground by hand
// for the standing and running checks.
class ProceduralCharacterTest : public ::testing::Test {
 protected:
  ProceduralCharacterTest() {
    Log::SetStderr(false);
    RegisterAnimTypes();
    const LoadResult r = SceneLoader::LoadText(scene_, kScene, "figures.json");
    EXPECT_TRUE(r.ok) << r.error;
    animator_ = scene_.FindById("hero")->GetComponent<Animator>();
    animator_->SetBool("IsGrounded", true);
  }
  ~ProceduralCharacterTest() override { Log::SetStderr(true); }

  // Asks each component of the object that can draw for its items and collects them in component
  // order; the others are skipped by the failed cast. Each call collects again, so calling it
  // twice stands for drawing two frames.
  std::vector<DrawItem> Items(const char* id) {
    std::vector<DrawItem> out;
    for (const auto& c : scene_.FindById(id)->components())
      if (auto* source = dynamic_cast<const DrawSource*>(c.get())) source->CollectDrawItems(out);
    return out;
  }

  Scene scene_;
  MemoryLog log_;
  // Points into the scene, which owns the component; it is valid only while the object stays
  // there.
  Animator* animator_ = nullptr;
};

TEST_F(ProceduralCharacterTest, TheFigureStandsOnItsObjectInItsMaterialAndMovesWithTheParameters) {
  scene_.Step(1.0f / 60);
  std::vector<DrawItem> still = Items("hero");
  ASSERT_EQ(still.size(), DefaultHumanoidSkin().parts.size());
  float lowest = 10.0f, highest = -10.0f;
  for (const DrawItem& item : still) {
    // The fourth column of the world matrix is the part's position.
    const glm::vec3 at(item.world[3]);
    lowest = std::min(lowest, at.y);
    highest = std::max(highest, at.y);
    EXPECT_NEAR(at.x, 2.0f, 0.5f);
    EXPECT_NEAR(at.z, 5.0f, 0.5f);
    if (item.material.empty()) {
      EXPECT_LT(item.color.r, 0.5f);  // the visor, an accent
    } else {
      EXPECT_EQ(item.material, "hero");
    }
  }
  EXPECT_LT(lowest, 0.15f);
  EXPECT_GT(highest, 1.5f);

  animator_->SetFloat("MoveSpeed", 2.5f);
  animator_->SetInt("CurrentGait", 2);
  // A third of a second lets the figure leave its standing posture and get into the run cycle
  // before it is read.
  for (int i = 0; i < 20; ++i) scene_.Step(1.0f / 60);
  std::string error;
  nlohmann::json posture;
  ASSERT_TRUE(ReadPath(scene_, "#hero/ProceduralCharacter.posture", posture, error)) << error;
  EXPECT_EQ(posture, "Run");
  const std::vector<DrawItem> running = Items("hero");
  int moved = 0;
  // Each comparison adds 0 or 1. Matching items by index relies on the parts being drawn in the
  // same order every time.
  for (std::size_t i = 0; i < running.size(); ++i) moved += running[i].world != still[i].world;
  EXPECT_GT(moved, 8);
}

TEST_F(ProceduralCharacterTest, TheSkinTheMeshNamesIsItsOwnGeometry) {
  scene_.Step(1.0f / 60);
  SkinnedMesh* mesh = scene_.FindById("hero")->GetComponent<SkinnedMesh>();
  // Each skin is reduced to the list of mesh names it draws. Equal lists would merge in the set,
  // so three entries mean three different looks.
  std::set<std::vector<std::string>> looks;
  for (const HumanoidSkin& skin : HumanoidSkins()) {
    // The name is changed after loading, so the figure has to notice a new skin when it draws, not
    // only when it starts.
    mesh->mesh = std::string(skin.name);
    std::vector<std::string> shapes;
    for (const DrawItem& item : Items("hero")) shapes.push_back(item.mesh);
    looks.insert(shapes);
  }
  EXPECT_EQ(looks.size(), 3u);
  EXPECT_TRUE(log_.lines().empty());

  mesh->mesh = "dragon";
  // An unknown skin name falls back to the default skin, so the figure is still drawn.
  EXPECT_EQ(Items("hero").size(), DefaultHumanoidSkin().parts.size());
  Items("hero");
  ASSERT_EQ(log_.lines().size(), 1u);  // once, naming the skins there are
  EXPECT_NE(log_.lines()[0].text.find("\"dragon\" is not a character skin (one of runner, robot, knight)"), std::string::npos)
      << log_.lines()[0].text;
}

TEST_F(ProceduralCharacterTest, DrawingReadsTheAnimatorWithoutWritingOrWarning) {
  // Recording is turned on before any frame runs, so even a write that repeats the current value
  // would show up in the list.
  animator_->values().SetRecording(true);
  for (int i = 0; i < 30; ++i) {
    scene_.Step(1.0f / 60);
    Items("hero");
    Items("spikes");
  }
  EXPECT_TRUE(animator_->values().writes().empty());
  EXPECT_TRUE(log_.lines().empty()) << log_.lines().front().text;  // parameters it lacks read as defaults, silently
}

TEST_F(ProceduralCharacterTest, TheBlendShapePropIsMorphedByItsWeightsAndRemadeOnlyWhenOneChanges) {
  scene_.Step(1.0f / 60);
  SkinnedMesh* mesh = scene_.FindById("spikes")->GetComponent<SkinnedMesh>();
  auto top = [](const MeshData& m) {
    float t = -1.0f;
    for (const glm::vec3& p : m.positions) t = std::max(t, p.y);
    return t;
  };
  std::vector<DrawItem> items = Items("spikes");
  ASSERT_EQ(items.size(), 1u);
  ASSERT_NE(items[0].geometry, nullptr);
  EXPECT_EQ(items[0].material, "metal");
  EXPECT_NEAR(top(*items[0].geometry), -0.4f, 1e-5f);
  // The number is copied because the geometry may be remade in place, in which case the pointer
  // alone would not reveal a change.
  const std::uint64_t version = items[0].geometry->version;
  Items("spikes");
  // Drawing again with the same weights must not rebuild the mesh, so its version stays put.
  EXPECT_EQ(items[0].geometry->version, version);

  mesh->SetBlendShapeWeight(0, 100.0f);
  items = Items("spikes");
  EXPECT_NEAR(top(*items[0].geometry), 0.5f, 1e-5f);
  EXPECT_GT(items[0].geometry->version, version);

  // A mesh without blend shapes is drawn as that plain mesh.
  mesh->mesh = "box";
  items = Items("spikes");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].mesh, "box");
  // An item with no geometry of its own is drawn by its mesh name, so a plain mesh leaves the
  // pointer null.
  EXPECT_EQ(items[0].geometry, nullptr);
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
}

}  // namespace
}  // namespace sky

namespace sky {
namespace {

// In the first object the figure is listed before the mesh it depends on, so it cannot count on
// finding that mesh while the components are still being created. The second object has no mesh at
// all, and both of its drawing components must say so.
TEST(DrawnFiguresOrderTest, TheMeshMayComeAfterTheFigureInTheFileAndAMissingOneIsNamedOnce) {
  Log::SetStderr(false);
  RegisterAnimTypes();
  MemoryLog log;
  Scene scene;
  const LoadResult r = SceneLoader::LoadText(scene, R"({"objects": [
    {"id": "late", "components": [{"type": "ProceduralCharacter"}, {"type": "SkinnedMesh", "mesh": "knight"}]},
    {"id": "bare", "name": "bare", "components": [{"type": "ProceduralCharacter"}, {"type": "BlendShapeMesh"}]}]})", "order.json");
  ASSERT_TRUE(r.ok) << r.error;
  scene.Step(1.0f / 60);
  EXPECT_EQ(scene.FindById("late")->GetComponent<ProceduralCharacter>()->skin().name, "knight");
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.Contains("ProceduralCharacter on 'bare': no SkinnedMesh"));
  EXPECT_TRUE(log.Contains("BlendShapeMesh on 'bare': no SkinnedMesh"));
  scene.Step(1.0f / 60);
  // The second step finds the mesh still missing but adds no lines: each component complains once,
  // not every frame.
  EXPECT_EQ(log.lines().size(), 2u);
  Log::SetStderr(true);
}

}  // namespace
}  // namespace sky
