#pragma once
// A device: a named set of controls built from a layout. Its values change only through the
// input system's queued events (see InputSystem), so every change is seen by the actions.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input/InputControl.h"

namespace sky {

class InputDevice {
 public:
  /// `name` is the device's own name used in paths for setting values (`gamepad`,
  /// `virtualGamepad`); `layout` is the catalogue entry it is built from.
  InputDevice(std::string name, std::string layout);
  virtual ~InputDevice() = default;
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Layout() const { return layout_; }
  /// The more specific product layout, if one was given (`dualShockGamepad`), else Layout().
  const std::string& ProductLayout() const { return productLayout_.empty() ? layout_ : productLayout_; }
  /// Marks the device as a more specific product (must extend its layout and add no controls).
  bool SetProductLayout(std::string_view layout);
  /// Whether a binding to `layout/...` reads this device.
  bool IsA(std::string_view layout) const;

  /// Whether the device is there (control schemes ask for present devices). All are by default.
  bool Present() const { return present_; }

  InputControl* FindControl(std::string_view name);
  const InputControl* FindControl(std::string_view name) const;
  const std::vector<std::unique_ptr<InputControl>>& Controls() const { return controls_; }

 protected:
  friend class InputSystem;
  /// Sets a control's value and recomputes the controls derived from it.
  void Apply(InputControl& control, glm::vec2 value);
  /// Start of an input update: per-frame controls go back to zero, except those in `queued`
  /// (set again by this update's events), which go straight to their new value instead.
  /// `deviceQueued`: this update has events for this device.
  virtual void BeginUpdate(const std::vector<const InputControl*>& queued, bool deviceQueued);
  /// Every control back to rest (focus lost, device gone).
  virtual void Reset();
  void SetPresent(bool present);
  /// Writes a device-fed control (see DerivedRule::DeviceFed).
  void Feed(InputControl& control, glm::vec2 value) { control.Store(value); }

 private:
  void RecomputeDerived();

  std::string name_;
  std::string layout_;
  std::string productLayout_;
  bool present_ = true;
  std::vector<std::unique_ptr<InputControl>> controls_;
};

}  // namespace sky
