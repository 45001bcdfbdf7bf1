#include <gtest/gtest.h>

#include "engine/anim/RegisterAnim.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/ProceduralMesh.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/SceneDrawList.h"
#include "engine/render/SceneToClip.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"

using namespace sky;

namespace {

/// A component that draws two shapes of its own: a named mesh and run-time geometry.
struct TwoShapes : Component, DrawSource {
  MeshData triangle{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}, {0, 1, 2}, 1};
  void CollectDrawItems(std::vector<DrawItem>& out) const override {
    out.push_back(DrawItem{"sphere", nullptr, WorldMatrix(transform()), "", Color{0.1f, 0.2f, 0.3f, 1.0f}, 0.5f});
    out.push_back(DrawItem{"", &triangle, WorldMatrix(transform()), "glass", Color{}, 0.0f});
  }
};

const char* kScene = R"J({
  "materials": {"stone": {"color": [0.5, 0.4, 0.3], "emissive": 0.25}, "glass": {"color": [0.8, 0.9, 1.0, 0.5]}},
  "objects": [
    {"id": "camFar", "active": false, "components": [{"type": "Camera"}]},
    {"id": "cam", "position": [0, 2, -5], "components": [{"type": "Camera", "fieldOfView": 50}]},
    {"id": "sun", "rotation": [90, 0, 0], "components": [{"type": "Light", "intensity": 0.5}]},
    {"id": "rock", "position": [1, 0, 0], "scale": [2, 1, 1], "children": [
      {"id": "pebble", "position": [1, 0, 0], "components": [{"type": "MeshRenderer", "mesh": "box", "material": "stone"}]}]},
    {"id": "hidden", "active": false, "components": [{"type": "MeshRenderer", "mesh": "box", "material": "stone"}]},
    {"id": "skin", "components": [{"type": "SkinnedMesh", "mesh": "capsule", "material": "stone"}]},
    {"id": "rigged", "components": [{"type": "SkinnedMesh", "mesh": "capsule", "material": "stone"}, {"type": "TwoShapes"}]},
    {"id": "near", "position": [0, 0, -2], "components": [{"type": "MeshRenderer", "mesh": "sphere", "material": "glass"}]},
    {"id": "odd1", "components": [{"type": "MeshRenderer", "mesh": "teapot", "material": "stone"}]},
    {"id": "odd2", "components": [{"type": "MeshRenderer", "mesh": "teapot", "material": "nope"}]},
    {"id": "odd3", "components": [{"type": "MeshRenderer", "mesh": "cube", "material": "nope"}]}
  ]})J";

class SceneDrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderTypes();
    RegisterAnimTypes();
    Registry::Instance().Type<TwoShapes>("TwoShapes");
    ASSERT_TRUE(SceneLoader::LoadText(scene, kScene, "draw.json"));
  }
  Scene scene;
};

TEST_F(SceneDrawListTest, CameraLightShapesAndMaterialsAsTheSceneHasThem) {
  MemoryLog log;
  SceneDrawCollector collector;
  SceneDrawList list;
  collector.Collect(scene, list);

  EXPECT_TRUE(list.hasCamera);  // the first active camera
  EXPECT_FLOAT_EQ(list.view.fieldOfView, 50.0f);
  EXPECT_NEAR(list.view.position.z, -5.0f, 1e-5f);
  EXPECT_NEAR(list.light.direction.y, -1.0f, 1e-5f);  // pitched 90: straight down
  EXPECT_FLOAT_EQ(list.light.intensity, 0.5f);

  // Mesh renderers (pebble; odd3 in grey; the unknown mesh draws nothing), then the plain
  // skinned mesh (the one beside a draw source is left to the source), then the source's shapes.
  ASSERT_EQ(list.opaque.size(), 4u);
  const ShapeToDraw& pebble = list.opaque[0];
  EXPECT_EQ(pebble.mesh, FindProceduralMesh("box"));
  EXPECT_NEAR(pebble.world[3].x, 3.0f, 1e-5f);  // parent at 1, scaled 2: child at 1 + 2 * 1
  EXPECT_NEAR(pebble.world[0].x, 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(pebble.color.g, 0.4f);
  EXPECT_FLOAT_EQ(pebble.emissive, 0.25f);
  EXPECT_EQ(list.opaque[1].mesh, FindProceduralMesh("cube"));
  EXPECT_FLOAT_EQ(list.opaque[1].color.r, 0.5f);  // unknown material: neutral grey
  EXPECT_FLOAT_EQ(list.opaque[1].color.b, 0.5f);
  EXPECT_EQ(list.opaque[2].mesh, FindProceduralMesh("capsule"));
  EXPECT_EQ(list.opaque[3].mesh, FindProceduralMesh("sphere"));
  EXPECT_FLOAT_EQ(list.opaque[3].color.b, 0.3f);  // the item's own colour
  EXPECT_FLOAT_EQ(list.opaque[3].emissive, 0.5f);

  // Translucent: farthest from the camera first.
  ASSERT_EQ(list.translucent.size(), 2u);
  EXPECT_EQ(list.translucent[0].mesh->indices.size(), 3u);  // the rig's triangle at the origin
  EXPECT_EQ(list.translucent[1].mesh, FindProceduralMesh("sphere"));

  // One warning per unknown name, however many frames.
  collector.Collect(scene, list);
  int meshWarnings = 0, materialWarnings = 0;
  for (const auto& line : log.lines()) {
    meshWarnings += line.text.find("unknown mesh \"teapot\"") != std::string::npos;
    materialWarnings += line.text.find("unknown material \"nope\"") != std::string::npos;
  }
  EXPECT_EQ(meshWarnings, 1);
  EXPECT_EQ(materialWarnings, 1);
}

TEST(SceneDrawListDefaults, NoCameraOrLightGivesTheDefaultViewAndSun) {
  Scene empty;
  SceneDrawCollector collector;
  SceneDrawList list;
  collector.Collect(empty, list);
  EXPECT_FALSE(list.hasCamera);
  EXPECT_LT(list.light.direction.y, 0.0f);  // from above
  EXPECT_GT(list.light.direction.z, 0.0f);  // travelling away from a camera that looks along +z
  EXPECT_TRUE(list.opaque.empty());
}

}  // namespace

namespace {

TEST(SceneToClip, TheLeftHandedSceneIsSeenTheRightWayRound) {
  // A camera at the origin looking along +z: +x is right on screen, +y up, nearer is less deep.
  ViewPose view;
  view.position = vec3(0.0f);
  view.rotation = quat(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::mat4 clip = ProjectionMatrix(view, 16.0f / 9.0f) * ViewMatrix(view);
  const auto ndc = [&](vec3 p) {
    const glm::vec4 c = clip * glm::vec4(p, 1.0f);
    return vec3(c) / c.w;
  };
  EXPECT_GT(ndc({1, 0, 5}).x, 0.0f);
  EXPECT_GT(ndc({0, 1, 5}).y, 0.0f);
  EXPECT_LT(ndc({0, 0, 2}).z, ndc({0, 0, 9}).z);
  EXPECT_NEAR(ndc({0, 0, view.near}).z, -1.0f, 1e-4f);
  EXPECT_NEAR(ndc({0, 0, view.far}).z, 1.0f, 1e-3f);
}

TEST(SceneToClip, TheShadowBoxMovesInWholeTexels) {
  SunLight sun;
  const int texels = 1024;
  // A fixed world point keeps its place within a texel however the box's centre moves.
  const vec3 point{3.3f, 0.2f, 7.9f};
  float firstFraction = -1.0f;
  for (vec3 focus : {vec3(0.0f), vec3(0.013f, 0.0f, 0.021f), vec3(5.37f, 1.0f, -2.2f)}) {
    const glm::vec4 c = LightViewProjection(sun, focus, 30.0f, texels) * glm::vec4(point, 1.0f);
    const float x = (c.x * 0.5f + 0.5f) * texels;
    const float fraction = x - std::floor(x);
    if (firstFraction < 0.0f) firstFraction = fraction;
    EXPECT_NEAR(fraction, firstFraction, 0.02f);
    EXPECT_LE(std::abs(c.x), 1.0f);  // still inside the map
  }
}

}  // namespace
