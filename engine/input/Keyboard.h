#pragma once
// The keyboard: one Button control per key, by lower-camel name (see InputLayout.h).
#include <string_view>

#include "engine/input/InputDevice.h"

namespace sky {

class Keyboard : public InputDevice {
 public:
  Keyboard() : InputDevice("keyboard", "keyboard") {}

  /// Whether the key is held; false for a name that is not a key.
  bool IsPressed(std::string_view key) const {
    const InputControl* control = FindControl(key);
    return control != nullptr && control->ReadFloat() > 0.0f;
  }
};

}  // namespace sky
