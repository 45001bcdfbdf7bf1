/*
 * Checks the triangles built for the UI against the numbers the layout should give: scale, draw
 * order, tints, fills, text placement, and the decoding of UTF-8. The scene tests load kUi through
 * the fixture, build a list and compare its vertices with what the pointer hits; the fill and text
 * tests call AddImage and AddText with a rect of their own. Measure reduces a list to a box and an
 * area, whatever triangles a shape is cut into. Screen::SetSize and BuildUiDrawList must get the
 * same size, or drawing and hit-testing would disagree.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Scene.h"
#include "engine/platform/Platform.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/UiDrawList.h"
#include "engine/scene/SceneLoader.h"

#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"

using namespace sky;

namespace {

// A 1920x1080 canvas with one 200x100 button in the middle and a lower canvas under it.
const char* kUi = R"J({"objects": [
  {"id": "low", "components": [{"type": "Canvas", "sortOrder": -1}], "children": [
    {"id": "back", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                  {"type": "Image", "color": [0, 0, 1, 1]}]}]},
  {"id": "canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "button", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]},
                                    {"type": "Image", "color": [1, 0.5, 0, 1]}, {"type": "Button"}]},
    {"id": "loose", "components": [{"type": "Image"}]}]}]})J";

// Loads the font on the first call and shares the one atlas afterwards. A failed load isn't
// retried: the static stays false, so the expectation fails on each call, and the unloaded atlas
// is still returned.
const FontAtlas& Font() {
  static FontAtlas font;
  static bool loaded = [] {
    std::string error;
    return font.Load(FontAtlas::DefaultFontPath(), error);
  }();
  EXPECT_TRUE(loaded);
  return font;
}

// Starts inside out, so the first vertex measured sets both corners; a list with no triangles
// leaves min at 1e9 and max at -1e9.
struct Bounds {
  vec2 min{1e9f}, max{-1e9f};
  float area = 0.0f;
};

// Adds up triangle areas as half the cross product of two edges. The absolute value makes winding
// irrelevant, but triangles that overlap count twice.
Bounds Measure(const UiDrawList& list, size_t firstVertex = 0) {
  Bounds b;
  for (size_t i = 0; i < list.indices.size(); i += 3) {
    // Looks at the first index alone, which is enough while no triangle mixes vertices from both
    // sides of firstVertex.
    if (list.indices[i] < firstVertex) continue;
    const vec2 p = list.vertices[list.indices[i]].position, q = list.vertices[list.indices[i + 1]].position,
               r = list.vertices[list.indices[i + 2]].position;
    b.area += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    for (vec2 v : {p, q, r}) {
      b.min = glm::min(b.min, v);
      b.max = glm::max(b.max, v);
    }
  }
  return b;
}

TEST(CanvasScale, FitsTheReferenceRectAndGivesTheSpareRoomToTheLongerSide) {
  Canvas canvas;
  struct Case {
    vec2 screen;
    float scale;
    vec4 rect;
  };
  // The scale is the smaller of the two side ratios, and the root rect is the screen divided by
  // it: 1080x1080 gives min(1080/1920, 1080/1080) = 0.5625 and so 1920x1920 units, while 2400x1080
  // gives min(1.25, 1) = 1.
  for (const Case& c : {Case{{1920, 1080}, 1.0f, {0, 0, 1920, 1080}}, Case{{1280, 720}, 2.0f / 3.0f, {0, 0, 1920, 1080}},
                        Case{{1080, 1080}, 0.5625f, {0, 0, 1920, 1920}}, Case{{2400, 1080}, 1.0f, {0, 0, 2400, 1080}}}) {
    EXPECT_FLOAT_EQ(canvas.ScaleFor(c.screen), c.scale) << c.screen.x << "x" << c.screen.y;
    const vec4 rect = canvas.RootRectFor(c.screen);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], c.rect[i], 1e-3f) << c.screen.x << "x" << c.screen.y;
  }
}

class UiDrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUiTypes();
    ASSERT_TRUE(SceneLoader::LoadText(scene, kUi, "ui.json"));
  }
  Scene scene;
};

TEST_F(UiDrawListTest, WhatIsDrawnUnderThePointerIsWhatThePointerHits) {
  for (vec2 screen : {vec2(1280, 720), vec2(1000, 1000), vec2(2400, 1080)}) {
    Screen::SetSize(screen);
    UiDrawList list;
    BuildUiDrawList(scene, screen, Font(), 0.0, list);
    // The lower canvas's full-screen quad, then the button's: 4 vertices each; the image
    // without a rect is not drawn.
    ASSERT_EQ(list.vertices.size(), 8u);
    // Blue tells the quads apart: the back image has 1 and the button 0, so the canvas with
    // sortOrder -1 came first, beneath the button.
    EXPECT_FLOAT_EQ(list.vertices[0].color.b, 1.0f);
    const Bounds button = Measure(list, 4);
    const vec2 inset(1.0f);
    UiPointerSystem& ui = UiPointerSystem::Of(scene);
    EXPECT_EQ(ui.HitTest(button.min + inset), scene.FindById("button"));
    EXPECT_EQ(ui.HitTest(button.max - inset), scene.FindById("button"));
    EXPECT_EQ(ui.HitTest(button.min - inset), scene.FindById("back"));
    EXPECT_EQ(ui.HitTest(button.max + inset), scene.FindById("back"));
    // In pixels: at 1280x720 the scale is 2/3, so the 200-unit button is about 133.3 wide.
    EXPECT_NEAR(button.max.x - button.min.x, 200.0f * scene.FindById("canvas")->GetComponent<Canvas>()->ScaleFor(screen), 1e-3f);
  }
}

TEST_F(UiDrawListTest, ButtonsDarkenWhilePressedAndFadeWhenNotInteractable) {
  Screen::SetSize({1920, 1080});
  UiPointerSystem& ui = UiPointerSystem::Of(scene);
  // Builds a fresh list for each reading, since the tint is part of the vertex colours. Vertex 4
  // is the button's first, after the back quad's four.
  const auto buttonColor = [&] {
    UiDrawList list;
    BuildUiDrawList(scene, {1920, 1080}, Font(), 0.0, list);
    return list.vertices[4].color;
  };
  EXPECT_FLOAT_EQ(buttonColor().r, 1.0f);
  ui.Dispatch(0, PointerAction::Down, {960, 540});
  EXPECT_FLOAT_EQ(buttonColor().r, kPressedTint.r);
  EXPECT_FLOAT_EQ(buttonColor().g, 0.5f * kPressedTint.g);
  ui.Dispatch(0, PointerAction::Up, {960, 540});
  scene.FindById("button")->GetComponent<Button>()->interactable = false;
  EXPECT_FLOAT_EQ(buttonColor().a, kDisabledTint.a);
}

TEST(UiImageFill, EachMethodCoversItsShareOfTheRect) {
  // Square, so that a radial fill's share of the angle is its share of the area at quarters.
  const vec4 rect{100, 50, 100, 100};
  struct Case {
    FillMethod method;
    float amount;
    float share;  ///< of the rect's area
    vec4 bounds;  ///< x0, y0, x1, y1
  };
  // y grows upwards, so the vertical half is the lower one, y 50 to 100. None ignores its amount
  // of 0.3. At three quarters a radial fill already touches all four sides, so the area, 7500 of
  // 10000, is what tells it from a full one.
  for (const Case& c : {Case{FillMethod::None, 0.3f, 1.0f, {100, 50, 200, 150}},
                        Case{FillMethod::Horizontal, 0.25f, 0.25f, {100, 50, 125, 150}},
                        Case{FillMethod::Vertical, 0.5f, 0.5f, {100, 50, 200, 100}},
                        Case{FillMethod::Radial, 0.25f, 0.25f, {150, 100, 200, 150}},  // clockwise from the top: top right
                        Case{FillMethod::Radial, 0.5f, 0.5f, {150, 50, 200, 150}},
                        Case{FillMethod::Radial, 0.75f, 0.75f, {100, 50, 200, 150}},
                        Case{FillMethod::Radial, 1.0f, 1.0f, {100, 50, 200, 150}}}) {
    UiDrawList list;
    AddImage(list, rect, Color{}, c.method, c.amount, vec2(0.0f));
    const Bounds b = Measure(list);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.method)) + " " + std::to_string(c.amount));
    EXPECT_NEAR(b.area, rect.z * rect.w * c.share, 0.5f);
    EXPECT_NEAR(b.min.x, c.bounds.x, 1e-3f);
    EXPECT_NEAR(b.min.y, c.bounds.y, 1e-3f);
    EXPECT_NEAR(b.max.x, c.bounds.z, 1e-3f);
    EXPECT_NEAR(b.max.y, c.bounds.w, 1e-3f);
  }
  UiDrawList empty;
  AddImage(empty, rect, Color{}, FillMethod::Radial, 0.0f, vec2(0.0f));
  EXPECT_TRUE(empty.indices.empty());
}

TEST(UiText, AlignedInsideItsRectAndWrappedAtSpaces) {
  const FontAtlas& font = Font();
  const vec4 rect{0, 0, 400, 200};
  UiDrawList left, right, wrapped;
  AddText(left, font, "Level 3", rect, 40.0f, TextAlignment::Left, Color{});
  AddText(right, font, "Level 3", rect, 40.0f, TextAlignment::Right, Color{});
  const Bounds l = Measure(left), r = Measure(right);
  EXPECT_EQ(left.indices.size(), 6u * 6u);  // six glyphs with ink; the space has none
  EXPECT_NEAR(l.min.x, 0.0f, 5.0f);
  EXPECT_NEAR(r.max.x, 400.0f, 5.0f);
  EXPECT_NEAR((l.min.y + l.max.y) * 0.5f, 100.0f, 12.0f);  // centred vertically

  AddText(wrapped, font, "This name is taken", {0, 0, 160, 200}, 40.0f, TextAlignment::Center, Color{});
  const Bounds w = Measure(wrapped);
  EXPECT_LE(w.max.x, 160.0f + 1.0f);
  EXPECT_GT(w.max.y - w.min.y, 2.0f * 40.0f);  // more than one line
}

TEST(Utf8, DecodesAndReplacesBrokenBytes) {
  // C3 A9 gives 3 << 6 | 0x29 = 0xE9. A lead byte cut off by the end of the text and a byte that
  // can't start a sequence become one U+FFFD each, and decoding goes on with the z.
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x80\xA6"), U"a\u00E9\u2026");
  EXPECT_EQ(DecodeUtf8("\xC3"), U"\uFFFD");
  EXPECT_EQ(DecodeUtf8("\xFFz"), U"\uFFFDz");
}

}  // namespace
