#include "engine/platform/Platform.h"

#include <algorithm>

namespace sky {

void Screen::SetSize(vec2 pixels) { size_ = {pixels.x < 1.0f ? 1.0f : pixels.x, pixels.y < 1.0f ? 1.0f : pixels.y}; }

vec4 Screen::safeArea() {
  // Clipped to the screen, so a stale area from before a resize never puts controls off it.
  const float x0 = std::clamp(safeArea_.x, 0.0f, size_.x), y0 = std::clamp(safeArea_.y, 0.0f, size_.y);
  const float x1 = std::clamp(safeArea_.x + safeArea_.z, x0, size_.x), y1 = std::clamp(safeArea_.y + safeArea_.w, y0, size_.y);
  if (x1 - x0 < 1.0f || y1 - y0 < 1.0f) return {0.0f, 0.0f, size_.x, size_.y};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace sky
