#pragma once
// The order canvases draw in and take pointers: the renderer and the pointer hit-testing walk
// the same list (each canvas laid out by Canvas::ScaleFor and RootRectFor).
#include <vector>

namespace sky {

class Canvas;
class Scene;

/// The active canvases of a scene in drawing order: ascending sortOrder, then creation order.
/// The last one is on top and takes pointers first.
std::vector<Canvas*> CanvasesInDrawOrder(const Scene& scene);

}  // namespace sky
