/*
 * Tests a scheme's device list against the input system: each non-optional entry needs one present
 * device of its layout, so a scheme without such entries is satisfied.
 */
#include "engine/input/ControlScheme.h"

#include "engine/input/InputSystem.h"

namespace sky {

bool ControlScheme::IsSatisfiedBy(const InputSystem& system) const {
  for (const auto& requirement : devices) {
    if (requirement.isOptional) continue;
    bool found = false;
    for (const InputDevice* device : system.Devices()) {
      if (device->Present() && device->IsA(requirement.layout)) found = true;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace sky
