#pragma once
// Facts about the device the game runs on that the platform back end sets and the game reads:
// the screen size and safe area, whether it is a touch device, and the mouse cursor's lock and
// visibility.
#include "engine/core/Math.h"

namespace sky {

class Screen {
 public:
  static vec2 size() { return size_; }                    ///< px: width, height
  static void SetSize(vec2 pixels);                       ///< back ends; clamped to at least 1x1
  /// px (x, y from the bottom left, width, height): the part no notch, rounded corner or system
  /// bar covers, where controls go. The whole screen unless the back end says otherwise.
  static vec4 safeArea();
  /// Back ends; an empty area means the whole screen.
  static void SetSafeArea(vec4 pixels) { safeArea_ = pixels; }

 private:
  static inline vec2 size_{1920.0f, 1080.0f};             ///< headless default: a landscape phone
  static inline vec4 safeArea_{0.0f};
};

/// What kind of device the game runs on, as the back end reports it.
class Device {
 public:
  /// Played with fingers on the screen (phones, tablets, touch browsers): on-screen controls show.
  static bool touchScreen() { return touchScreen_; }
  static void SetTouchScreen(bool touch) { touchScreen_ = touch; }

 private:
  static inline bool touchScreen_ = false;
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
