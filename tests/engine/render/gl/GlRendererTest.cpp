// The GL back end in a window on a private Xvfb display (Mesa's software renderer): where
// shapes land on screen (the left-handed scene seen the right way round), run-time geometry from
// a draw source, translucency and the UI on top.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/DrawItem.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/SceneDrawList.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Widgets.h"
#include "tests/support/XvfbDisplay.h"

using namespace sky;

namespace {

/// Run-time geometry: a unit square facing the camera (-z), clockwise seen from there, and a
/// broken mesh whose index runs past its vertices.
struct Panel : Component, DrawSource {
  MeshData square{{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}},
                  {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}},
                  {0, 1, 2, 0, 2, 3},
                  1};
  MeshData broken{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}, {0, 1, 7}, 1};
  void CollectDrawItems(std::vector<DrawItem>& out) const override {
    out.push_back(DrawItem{"", &square, WorldMatrix(transform()), "", Color{1, 1, 0, 1}, 1.0f});
    out.push_back(DrawItem{"", &broken, WorldMatrix(transform()), "", Color{1, 1, 1, 1}, 1.0f});
  }
};

// Looking along +z from the origin: red on the right, green on the left, blue above, the panel
// below, a white box behind a half-transparent black sphere, and a magenta UI square in the
// bottom left corner.
const char* kScene = R"J({
  "materials": {"red": {"color": [1, 0, 0], "emissive": 1}, "green": {"color": [0, 1, 0], "emissive": 1},
                "blue": {"color": [0, 0, 1], "emissive": 1}, "white": {"color": [1, 1, 1], "emissive": 1},
                "smoke": {"color": [0, 0, 0, 0.5], "emissive": 1}},
  "objects": [
    {"id": "cam", "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"id": "right", "position": [3, 0, 8], "components": [{"type": "MeshRenderer", "mesh": "box", "material": "red"}]},
    {"id": "left", "position": [-3, 0, 8], "components": [{"type": "MeshRenderer", "mesh": "box", "material": "green"}]},
    {"id": "up", "position": [0, 2.5, 8], "components": [{"type": "MeshRenderer", "mesh": "box", "material": "blue"}]},
    {"id": "panel", "position": [0, -2.5, 8], "components": [{"type": "Panel"}]},
    {"id": "back", "position": [0, 0, 10], "scale": [1.5, 1.5, 1.5], "components": [{"type": "MeshRenderer", "mesh": "box", "material": "white"}]},
    {"id": "front", "position": [0, 0, 6], "components": [{"type": "MeshRenderer", "mesh": "sphere", "material": "smoke"}]},
    {"id": "canvas", "components": [{"type": "Canvas", "referenceResolution": [640, 360]}], "children": [
      {"id": "corner", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                       "sizeDelta": [60, 60]}, {"type": "Image", "color": [1, 0, 1, 1]}]}]}
  ]})J";

class GlRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display.display().empty()) << "Xvfb did not start (package xvfb)";
    RegisterRenderTypes();
    RegisterUiTypes();
    Registry::Instance().Type<Panel>("Panel");
    WindowOptions window;
    window.width = 640;
    window.height = 360;
    std::string error;
    ASSERT_TRUE(platform.Open(window, error)) << error;
    ASSERT_TRUE(renderer.Init(error)) << error;
    ASSERT_TRUE(SceneLoader::LoadText(scene, kScene, "gl.json"));
  }

  /// RGB at (x, y) from the top left.
  glm::ivec3 At(int x, int y) const {
    const unsigned char* p = pixels.data() + (static_cast<size_t>(y) * 640 + x) * 4;
    return {p[0], p[1], p[2]};
  }

  testsupport::XvfbDisplay display{"640x360x24"};
  SdlPlatform platform;
  GlRenderer renderer;
  Scene scene;
  std::vector<unsigned char> pixels;
};

TEST_F(GlRendererTest, ShapesLandWhereTheSceneHasThemWithTheUiOnTop) {
  MemoryLog log;
  ASSERT_EQ(platform.drawableSize(), glm::ivec2(640, 360));
  for (int frame = 0; frame < 2; ++frame) renderer.Render(scene, {640, 360}, 0.0);
  pixels = renderer.ReadPixels({640, 360});

  // A box 3 units right at 8 ahead sits about 0.37 of the half-width right of the centre.
  const auto isMostly = [](glm::ivec3 c, int channel) {
    return c[channel] > 200 && c[(channel + 1) % 3] < 80 && c[(channel + 2) % 3] < 80;
  };
  EXPECT_TRUE(isMostly(At(320 + 130, 180), 0)) << "red on the right";
  EXPECT_TRUE(isMostly(At(320 - 130, 180), 1)) << "green on the left";
  EXPECT_TRUE(isMostly(At(320, 180 - 105), 2)) << "blue above";
  const glm::ivec3 panel = At(320, 180 + 105);
  EXPECT_TRUE(panel.r > 200 && panel.g > 200 && panel.b < 80) << "the draw source's square, front face out";
  // White seen through half-black smoke: grey, lighter than black, darker than white.
  const glm::ivec3 through = At(320, 180);
  EXPECT_GT(through.r, 120);
  EXPECT_LT(through.r, 220);
  EXPECT_NEAR(through.r, through.g, 8);
  // The UI's corner square covers the bottom left, whatever is behind it.
  EXPECT_EQ(At(10, 350), glm::ivec3(255, 0, 255));
  EXPECT_NE(At(100, 250), glm::ivec3(255, 0, 255));  // 60 reference px scale to 60 px here
  // The broken mesh is refused once, not drawn, and not a crash.
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains("index past its 3 vertices"));
}

}  // namespace
