#pragma once
// The UI of a frame as coloured, textured triangles in screen pixels (y up from the bottom),
// built from every active canvas in drawing order (CanvasOrder.h): images with their fill,
// buttons tinted while pressed or not interactable, texts and input fields. One texture, the
// font atlas, so the GL back end draws it all in one call.
#include <cstdint>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Math.h"
#include "engine/ui/Widgets.h"

namespace sky {

class FontAtlas;
class Scene;

struct UiVertex {
  vec2 position{0.0f};  ///< screen px, y up
  vec2 uv{0.0f};        ///< font atlas
  Color color{};
};

struct UiDrawList {
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  void Clear() {
    vertices.clear();
    indices.clear();
  }
};

// Button tints: multipliers of the button's image colour.
inline constexpr Color kPressedTint{0.78f, 0.78f, 0.78f, 1.0f};
inline constexpr Color kDisabledTint{0.78f, 0.78f, 0.78f, 0.5f};

/// `seconds` drives the input field's blinking caret.
void BuildUiDrawList(const Scene& scene, vec2 screenSize, const FontAtlas& font, double seconds, UiDrawList& out);

/// The quad or fan an image covers with its fill, in screen px: appended to `out`.
void AddImage(UiDrawList& out, vec4 rect, Color color, FillMethod fill, float fillAmount, vec2 whiteUv);
/// Text inside a rect (screen px): wrapped at spaces to the rect's width, centred vertically.
void AddText(UiDrawList& out, const FontAtlas& font, const std::string& text, vec4 rect, float pixelSize,
             TextAlignment alignment, Color color);

}  // namespace sky
