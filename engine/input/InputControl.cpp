/*
 * Keeps one control's value and change counter in step, and builds its path and magnitude from the
 * layout's name and type.
 */
#include "engine/input/InputControl.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/input/InputDevice.h"

namespace sky {

std::string InputControl::Path() const { return device_.Name() + "/" + layout_.name; }

float InputControl::Magnitude() const {
  return layout_.type == ControlType::Vector2 ? glm::length(value_) : std::fabs(value_.x);
}

void InputControl::Store(glm::vec2 value) {
  // Cleared before the comparison, so a stray y on a one-float control cannot count as a change.
  if (layout_.type != ControlType::Vector2) value.y = 0.0f;
  if (value == value_) return;
  value_ = value;
  ++version_;
}

}  // namespace sky
