#pragma once
// Where a widget sits on the screen, by the mapping drawing and hit-testing use (the canvas's
// ScaleFor and RootRectFor, each RectTransform resolved in its parent's rect). Platform code
// that places something of its own over a widget (the browser page's text input) asks here.
#include <optional>

#include "engine/core/Math.h"

namespace sky {

class SceneObject;

/// The widget's rect in screen px (x, y, width, height; y up from the bottom) on a screen of that
/// size, or nothing when it has no RectTransform or no Canvas above it.
std::optional<vec4> ScreenRectOf(const SceneObject& widget, vec2 screen);

}  // namespace sky
