#pragma once
// The gamepad that on-screen sticks and buttons drive. It has the gamepad's controls, so every
// binding to `gamepad/...` reads it as well; its own name for setting values is `virtualGamepad`
// (`virtualGamepad/leftStick`).
#include "engine/input/Gamepad.h"

namespace sky {

class VirtualGamepad : public Gamepad {
 public:
  VirtualGamepad() : Gamepad("virtualGamepad", "virtualGamepad") {}
};

}  // namespace sky
