/*
 * Climbs from a widget through its parents to the nearest canvas, then resolves the collected
 * rects downwards from the canvas's root rect and scales the result to screen px.
 */
#include "engine/ui/WidgetRect.h"

#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/ui/Widgets.h"

namespace sky {

std::optional<vec4> ScreenRectOf(const SceneObject& widget, vec2 screen) {
  if (!widget.GetComponent<RectTransform>()) return std::nullopt;
  // The chain from the widget up to its canvas, resolved from the top down.
  std::vector<const RectTransform*> chain;
  const Canvas* canvas = nullptr;
  for (const SceneObject* o = &widget; o && !canvas;
       o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) {
    // Stops before adding a RectTransform on the canvas's own object, because the root rect stands
    // in for it.
    if ((canvas = o->GetComponent<Canvas>())) break;
    if (const auto* rect = o->GetComponent<RectTransform>()) chain.push_back(rect);
  }
  if (!canvas) return std::nullopt;
  vec4 rect = canvas->RootRectFor(screen);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) rect = (*it)->Resolve(rect);
  return rect * canvas->ScaleFor(screen);
}

}  // namespace sky
