#pragma once
// A control scheme: the binding group it stands for and the devices it asks for.
#include <string>
#include <vector>

namespace sky {

class InputSystem;

struct DeviceRequirement {
  std::string layout;       ///< `keyboard`, `mouse`, `gamepad`, `dualShockGamepad`, ...
  bool isOptional = false;  ///< an optional device is used when there but not asked for
};

struct ControlScheme {
  std::string name;          ///< "Keyboard and Mouse"
  std::string bindingGroup;  ///< the group of the bindings that belong to it
  std::vector<DeviceRequirement> devices;

  /// Every device that is not optional is present in `system`.
  bool IsSatisfiedBy(const InputSystem& system) const;
};

}  // namespace sky
