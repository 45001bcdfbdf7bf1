#pragma once
// A screen area that measures finger (or mouse) drags: while a pointer that went down on it is
// held, TouchDist is how far that pointer moved since the previous frame, in screen pixels.
// Both cameras turn with it.
//
// Touch pointers are followed by their touch id, not by their place in the frame's touch list:
// with two fingers down, lifting the other finger shifts the list, and reading by place would
// hand the camera the wrong finger (or the mouse) and make it jump.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Pointer.h"

namespace game {

class FixedTouchField : public sky::Component, public sky::IPointerDownHandler, public sky::IPointerUpHandler {
 public:
  sky::vec2 TouchDist{0.0f};   ///< px: movement of the tracked pointer since the previous frame
  sky::vec2 PointerOld{0.0f};  ///< px: the tracked pointer's position at the last sample
  int PointerId = 0;           ///< pointer that went down on the field; negative = a mouse button
  bool Pressed = false;        ///< a pointer that went down on the field has not gone up yet

  /// A pointer went down on the field: it becomes the tracked one, replacing any other.
  void OnPointerDown(const sky::PointerEventData& e) override;
  /// Any pointer that went down on the field went up: tracking ends, whichever it was.
  void OnPointerUp(const sky::PointerEventData& e) override;

  void Update() override;

  static void Register();
};

}  // namespace game
