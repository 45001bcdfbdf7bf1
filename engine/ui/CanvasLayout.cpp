/*
 * Fits a canvas's reference resolution to the screen, and lists a scene's active canvases from
 * bottom to top.
 */
#include "engine/ui/CanvasLayout.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/ui/Widgets.h"

namespace sky {

CanvasLayout LayoutCanvas(const Canvas& canvas, vec2 screen) {
  const vec2 reference = glm::max(canvas.referenceResolution, vec2(1.0f));
  CanvasLayout layout;
  // A 1920x1080 reference on a 2400x1080 screen gives min(1.25, 1) = 1, so the rect is 2400x1080
  // with 480 px spare across.
  layout.scale = std::min(screen.x / reference.x, screen.y / reference.y);
  layout.rect = {0.0f, 0.0f, screen.x / layout.scale, screen.y / layout.scale};
  return layout;
}

std::vector<Canvas*> CanvasesInDrawOrder(const Scene& scene) {
  std::vector<Canvas*> canvases = scene.FindComponents<Canvas>();
  std::erase_if(canvases, [](Canvas* c) { return !c->isActiveAndEnabled(); });
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return canvases;
}

}  // namespace sky
