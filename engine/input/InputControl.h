#pragma once
// One control of a device (a key, a stick, a mouse button). It holds the current value and a
// change counter; actions compare the counter with the one they last saw to know what moved.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "engine/input/InputLayout.h"

namespace sky {

class InputDevice;

class InputControl {
 public:
  InputControl(InputDevice& device, const ControlLayout& layout) : device_(device), layout_(layout) {}
  InputControl(const InputControl&) = delete;
  InputControl& operator=(const InputControl&) = delete;

  const std::string& Name() const { return layout_.name; }
  /// `device/control`, e.g. `keyboard/space`.
  std::string Path() const;
  ControlType Type() const { return layout_.type; }
  const ControlLayout& Layout() const { return layout_; }
  InputDevice& Device() const { return device_; }
  /// False for controls the device computes itself (`keyboard/shift`, `touchscreen/position`).
  bool Settable() const { return layout_.Settable(); }

  /// Buttons and axes keep their value in x; y is 0.
  glm::vec2 Value() const { return value_; }
  float ReadFloat() const { return value_.x; }
  /// Length for vectors, absolute value for one-float controls.
  float Magnitude() const;
  /// Counts the changes of the value since the control was made.
  std::uint64_t Version() const { return version_; }

 private:
  friend class InputDevice;
  /// Stores a new value; only a real change counts as one.
  void Store(glm::vec2 value);

  InputDevice& device_;
  const ControlLayout& layout_;
  glm::vec2 value_{0.0f, 0.0f};
  std::uint64_t version_ = 0;
};

}  // namespace sky
