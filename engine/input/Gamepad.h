#pragma once
// A gamepad: two sticks, face and shoulder buttons, analog triggers (0..1), d-pad.
// Stick values are taken as they are set; a back end applies its own dead zone.
#include <string>

#include "engine/input/InputDevice.h"

namespace sky {

class Gamepad : public InputDevice {
 public:
  Gamepad() : InputDevice("gamepad", "gamepad") {}

  glm::vec2 LeftStick() const { return FindControl("leftStick")->Value(); }
  glm::vec2 RightStick() const { return FindControl("rightStick")->Value(); }

 protected:
  Gamepad(std::string name, std::string layout) : InputDevice(std::move(name), std::move(layout)) {}
};

}  // namespace sky
