/*
 * Flattens the scene's canvases into one vertex and index list in screen pixels. BuildUiDrawList
 * walks the canvases in drawing order, DrawWidgets recurses through each tree, and AddImage and
 * AddText append quads or fans. Layout stays in reference pixels down the tree and is scaled only
 * for drawing; text is measured in bake pixels and scaled to its size. There is no depth, so
 * append order decides what lies on top. Plain fills sample the atlas's white spot, which lets
 * images and glyphs share one texture.
 */
#include "engine/render/UiDrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/render/FontAtlas.h"
#include "engine/ui/CanvasOrder.h"
#include "engine/ui/Pointer.h"

namespace sky {

namespace {

constexpr int kRadialSegments = 64;          ///< of a full turn
constexpr float kFieldTextShare = 0.55f;     ///< an input field's text height per field height
constexpr float kFieldPaddingShare = 0.25f;  ///< its left and right padding per field height
constexpr double kCaretBlinkSeconds = 0.5;
const Color kFieldBackground{1.0f, 1.0f, 1.0f, 0.9f};  ///< a field without an Image of its own
const Color kFieldText{0.1f, 0.1f, 0.1f, 1.0f};
const Color kPlaceholderText{0.1f, 0.1f, 0.1f, 0.5f};

Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

std::uint32_t Vertex(UiDrawList& out, vec2 p, vec2 uv, Color c) {
  out.vertices.push_back({p, uv, c});
  return static_cast<std::uint32_t>(out.vertices.size() - 1);
}

void Quad(UiDrawList& out, vec2 min, vec2 max, vec2 uvMin, vec2 uvMax, Color c) {
  // uv v runs down the atlas while screen y runs up: the top edge takes uvMin.y.
  const auto a = Vertex(out, {min.x, max.y}, uvMin, c);
  const auto b = Vertex(out, {max.x, max.y}, {uvMax.x, uvMin.y}, c);
  const auto d = Vertex(out, {max.x, min.y}, uvMax, c);
  const auto e = Vertex(out, {min.x, min.y}, {uvMin.x, uvMax.y}, c);
  out.indices.insert(out.indices.end(), {a, b, d, a, d, e});
}

/// Where a ray from the rect's centre at `angle` (radians clockwise from up) leaves the rect.
vec2 RectEdge(vec4 r, float angle) {
  const vec2 half{r.z * 0.5f, r.w * 0.5f};
  const vec2 d{std::sin(angle), std::cos(angle)};
  // Distance along the ray to the vertical and to the horizontal side it meets; a ray parallel to
  // a pair gets 1e30 so the other wins. For a 100 x 50 rect at 45 degrees, tx is about 70.7 and ty
  // 35.4, so the ray leaves through the top, 25 right and 25 up from the centre.
  const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : 1e30f;
  const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : 1e30f;
  return vec2(r.x, r.y) + half + d * std::min(tx, ty);
}

void RadialFan(UiDrawList& out, vec4 r, Color c, float fill, vec2 white) {
  const float end = fill * 2.0f * math::kPi;
  std::vector<float> angles;
  for (int i = 0; i <= kRadialSegments; ++i) angles.push_back(std::min(end, end * i / kRadialSegments));
  // The corners too, so the fan's outline follows the rect exactly.
  for (vec2 corner : {vec2(r.z, r.w), vec2(r.z, -r.w), vec2(-r.z, -r.w), vec2(-r.z, r.w)}) {
    // atan2 with x first measures clockwise from up, as RectEdge does. On a square the corners
    // come out at 45, 135, -135 and -45 degrees, the last two wrapping to 225 and 315. A quarter
    // fill ends at 90, so just the 45 degree corner joins the fan.
    float a = std::atan2(corner.x, corner.y);
    if (a < 0.0f) a += 2.0f * math::kPi;
    if (a < end) angles.push_back(a);
  }
  std::sort(angles.begin(), angles.end());
  const auto centre = Vertex(out, {r.x + r.z * 0.5f, r.y + r.w * 0.5f}, white, c);
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    if (angles[i + 1] - angles[i] < 1e-6f) continue;
    const auto a = Vertex(out, RectEdge(r, angles[i]), white, c);
    const auto b = Vertex(out, RectEdge(r, angles[i + 1]), white, c);
    out.indices.insert(out.indices.end(), {centre, a, b});
  }
}

struct Line {
  std::u32string text;
  float width = 0.0f;  ///< bake px
};

// Plain sum of advances without kerning, matching how AddText moves its pen, so alignment agrees
// with what is drawn.
float Advance(const FontAtlas& font, const std::u32string& text) {
  float w = 0.0f;
  for (char32_t c : text) w += font.Find(c).advance;
  return w;
}

/// Lines of at most `maxWidth` bake px, broken at spaces (a longer word stands alone).
std::vector<Line> Wrap(const FontAtlas& font, const std::u32string& text, float maxWidth) {
  std::vector<Line> lines;
  std::u32string paragraph;
  auto flushParagraph = [&] {
    Line line;
    size_t i = 0;
    // The <= lets an empty paragraph through once, so a blank line still takes up a line.
    while (i <= paragraph.size()) {
      size_t space = paragraph.find(U' ', i);
      if (space == std::u32string::npos) space = paragraph.size();
      const std::u32string word = paragraph.substr(i, space - i);
      const std::u32string candidate = line.text.empty() ? word : line.text + U' ' + word;
      const float width = Advance(font, candidate);
      // With advances of 10 and a maxWidth of 50, "aa bbb cc" gives "aa" (20), since "aa bbb" is
      // 60, then "bbb" and "cc". The emptiness test keeps an overlong word from pushing an empty
      // line ahead of itself.
      if (width > maxWidth && !line.text.empty()) {
        lines.push_back(line);
        line = Line{word, Advance(font, word)};
      } else {
        line = Line{candidate, width};
      }
      i = space + 1;
    }
    lines.push_back(line);
    paragraph.clear();
  };
  for (char32_t c : text) {
    if (c == U'\n') flushParagraph();
    else paragraph.push_back(c);
  }
  flushParagraph();
  return lines;
}

/// Draws a widget and its children (later ones on top), laid out in reference px and scaled.
void DrawWidgets(UiDrawList& out, const Scene& scene, const FontAtlas& font, double seconds, SceneObject& o,
                 vec4 parentRect, float scale) {
  if (!o.activeInHierarchy()) return;
  // As for pointers, a widget is on screen only with a rect of its own; an object without one
  // (a panel grouping widgets) passes its parent's rect on.
  auto* rt = o.GetComponent<RectTransform>();
  if (!rt) {
    for (Transform* child : o.transform().children()) DrawWidgets(out, scene, font, seconds, child->object(), parentRect, scale);
    return;
  }
  // Children get the unscaled rect; handing on screenRect would apply the scale again at each
  // level.
  const vec4 rect = rt->Resolve(parentRect);
  const vec4 screenRect = rect * scale;
  const vec2 white = font.WhiteUv();
  const UiPointerSystem* pointers = scene.GetService<UiPointerSystem>();

  Color tint{};
  if (auto* button = o.GetComponent<Button>(); button && button->isActiveAndEnabled()) {
    if (!button->interactable) tint = kDisabledTint;
    else if (pointers && pointers->IsPressed(o)) tint = kPressedTint;
  }
  auto* field = o.GetComponent<InputField>();
  if (field && !field->isActiveAndEnabled()) field = nullptr;
  auto* image = o.GetComponent<Image>();
  if (image && image->isActiveAndEnabled()) {
    AddImage(out, screenRect, Times(image->color, tint), image->fillMethod, image->fillAmount(), white);
  } else if (field) {
    AddImage(out, screenRect, kFieldBackground, FillMethod::None, 1.0f, white);
  }
  if (auto* text = o.GetComponent<Text>(); text && text->isActiveAndEnabled())
    AddText(out, font, text->text, screenRect, text->fontSize * scale, text->alignment, text->color);
  if (field) {
    // A field 200 wide and 40 high has padding 10, leaving 180 for text of size 22.
    const float padding = screenRect.w * kFieldPaddingShare;
    const vec4 inner{screenRect.x + padding, screenRect.y, std::max(0.0f, screenRect.z - 2.0f * padding), screenRect.w};
    const float size = screenRect.w * kFieldTextShare;
    const bool empty = field->text.empty();
    const bool focused = pointers && pointers->focused() == field;
    AddText(out, font, empty ? field->placeholder : field->text, inner, size, TextAlignment::Left,
            empty ? kPlaceholderText : kFieldText);
    // Half a second on, half off: at 3.2 s the remainder 0.2 shows the caret, at 3.7 s the
    // remainder 0.7 hides it. An empty field has it at the left edge, over the placeholder.
    if (focused && std::fmod(seconds, 2.0 * kCaretBlinkSeconds) < kCaretBlinkSeconds) {
      const float x = inner.x + (empty ? 0.0f : Advance(font, DecodeUtf8(field->text)) * size / font.bakeSize());
      const float caretWidth = std::max(1.0f, size * 0.06f);
      Quad(out, {x, inner.y + inner.w * 0.2f}, {x + caretWidth, inner.y + inner.w * 0.8f}, white, white, kFieldText);
    }
  }
  for (Transform* child : o.transform().children()) DrawWidgets(out, scene, font, seconds, child->object(), rect, scale);
}

}  // namespace

void AddImage(UiDrawList& out, vec4 r, Color c, FillMethod fill, float amount, vec2 white) {
  if (c.a <= 0.0f || r.z <= 0.0f || r.w <= 0.0f) return;
  amount = std::clamp(amount, 0.0f, 1.0f);
  if (fill != FillMethod::None && amount <= 0.0f) return;
  switch (fill) {
    case FillMethod::None: Quad(out, {r.x, r.y}, {r.x + r.z, r.y + r.w}, white, white, c); break;
    // Partial fills keep the left part or, as y runs up, the bottom part: 200 wide at 0.25 covers
    // the left 50.
    case FillMethod::Horizontal: Quad(out, {r.x, r.y}, {r.x + r.z * amount, r.y + r.w}, white, white, c); break;
    case FillMethod::Vertical: Quad(out, {r.x, r.y}, {r.x + r.z, r.y + r.w * amount}, white, white, c); break;
    case FillMethod::Radial: RadialFan(out, r, c, amount, white); break;
  }
}

void AddText(UiDrawList& out, const FontAtlas& font, const std::string& text, vec4 r, float pixelSize,
             TextAlignment alignment, Color color) {
  if (text.empty() || pixelSize <= 0.0f || color.a <= 0.0f) return;
  // k turns bake px into screen px; the wrap width goes the other way. At half the bake size k is
  // 0.5 and a 200 px rect wraps at 400 bake px.
  const float k = pixelSize / font.bakeSize();
  const std::vector<Line> lines = Wrap(font, DecodeUtf8(text), r.z / k);
  const float lineHeight = font.lineHeight() * k;
  // Centred as a block: the first baseline sits an ascent below the block's top.
  const float blockTop = r.y + r.w * 0.5f + lineHeight * static_cast<float>(lines.size()) * 0.5f;
  // Spare line height is split evenly above and below the glyphs: line height 50, ascent 36 and
  // descent 10 leave 4, so the baseline lies 2 + 36 = 38 bake px below the block's top.
  float baseline = blockTop - (font.ascent() + (font.lineHeight() - font.ascent() - font.descent()) * 0.5f) * k;
  for (const Line& line : lines) {
    const float width = line.width * k;
    float pen = alignment == TextAlignment::Left ? r.x : alignment == TextAlignment::Right ? r.x + r.z - width : r.x + (r.z - width) * 0.5f;
    for (char32_t c : line.text) {
      const FontAtlas::Glyph& g = font.Find(c);
      // Glyphs with an empty box add no quad but still move the pen. Box y runs down from the
      // baseline, hence the subtraction.
      if (g.boxMax.x > g.boxMin.x)
        Quad(out, {pen + g.boxMin.x * k, baseline - g.boxMax.y * k}, {pen + g.boxMax.x * k, baseline - g.boxMin.y * k},
             g.uvMin, g.uvMax, color);
      pen += g.advance * k;
    }
    baseline -= lineHeight;
  }
}

void BuildUiDrawList(const Scene& scene, vec2 screen, const FontAtlas& font, double seconds, UiDrawList& out) {
  out.Clear();
  for (Canvas* canvas : CanvasesInDrawOrder(scene)) {
    const float scale = canvas->ScaleFor(screen);
    const vec4 root = canvas->RootRectFor(screen);
    // Starts below the canvas's object, so a widget on that object itself is not drawn.
    for (Transform* child : canvas->object().transform().children())
      DrawWidgets(out, scene, font, seconds, child->object(), root, scale);
  }
}

}  // namespace sky
