#pragma once
// How a canvas's reference layout maps onto the screen. The renderer draws with it and the
// pointer hit-testing reads it, so what is drawn under a finger is what the finger hits.
//
// The canvas scales by the smaller of screen/reference on the two axes, so the whole reference
// rect fits on any screen; the canvas rect (in reference px) is the screen divided by that
// scale, so the spare room on the longer side goes to widgets anchored to the edges.
#include <vector>

#include "engine/core/Math.h"

namespace sky {

class Canvas;
class Scene;

struct CanvasLayout {
  float scale = 1.0f;  ///< screen px per reference px
  vec4 rect{0.0f};     ///< the canvas root rect in reference px (x, y, width, height; y up)

  vec2 ToReference(vec2 screenPos) const { return screenPos / scale; }
  /// A rect in reference px as screen px.
  vec4 ToScreen(vec4 referenceRect) const { return referenceRect * scale; }
};

CanvasLayout LayoutCanvas(const Canvas& canvas, vec2 screenSize);

/// The active canvases of a scene in drawing order: ascending sortOrder, then creation order.
/// The last one is on top and takes pointers first.
std::vector<Canvas*> CanvasesInDrawOrder(const Scene& scene);

}  // namespace sky
