#include "engine/platform/Platform.h"

namespace sky {

void Screen::SetSize(vec2 pixels) { size_ = {pixels.x < 1.0f ? 1.0f : pixels.x, pixels.y < 1.0f ? 1.0f : pixels.y}; }

}  // namespace sky
