#pragma once
// The mouse: pointer position, per-frame movement and scroll, five buttons.
#include "engine/input/InputDevice.h"

namespace sky {

class Mouse : public InputDevice {
 public:
  Mouse() : InputDevice("mouse", "mouse") {}

  glm::vec2 Position() const { return FindControl("position")->Value(); }  ///< screen pixels
  glm::vec2 Delta() const { return FindControl("delta")->Value(); }        ///< pixels this frame
};

}  // namespace sky
