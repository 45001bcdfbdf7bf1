#pragma once
// Facts about the device the game runs on that the platform back end sets and the game reads:
// the screen size and the mouse cursor's lock and visibility.
#include "engine/core/Math.h"

namespace sky {

class Screen {
 public:
  static vec2 size() { return size_; }                    ///< px: width, height
  static void SetSize(vec2 pixels);                       ///< back ends; clamped to at least 1x1
 private:
  static inline vec2 size_{1920.0f, 1080.0f};             ///< headless default: a landscape phone
};

class Cursor {
 public:
  /// Locked keeps the cursor inside the window (camera drags); the back end applies it.
  static void SetLocked(bool locked) { locked_ = locked; }
  static bool locked() { return locked_; }
  static void SetVisible(bool visible) { visible_ = visible; }
  static bool visible() { return visible_; }

 private:
  static inline bool locked_ = false;
  static inline bool visible_ = true;
};

}  // namespace sky
