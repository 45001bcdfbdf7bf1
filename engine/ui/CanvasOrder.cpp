/*
 * Drops inactive canvases, then sorts stably, so canvases with equal sortOrder keep the order in
 * which FindComponents returned them.
 */
#include "engine/ui/CanvasOrder.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/ui/Widgets.h"

namespace sky {

std::vector<Canvas*> CanvasesInDrawOrder(const Scene& scene) {
  std::vector<Canvas*> canvases = scene.FindComponents<Canvas>();
  std::erase_if(canvases, [](Canvas* c) { return !c->isActiveAndEnabled(); });
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return canvases;
}

}  // namespace sky
