#pragma once
// Reading an action's value as the type the caller asks for.
#include <type_traits>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "engine/input/ControlType.h"

namespace sky {

template <typename>
inline constexpr bool kUnsupportedInputValue = false;

/// `value` holds one float in x for Button and Axis values. A vector read as float gives its
/// length; one float read as a vector gives (value, 0).
template <typename T>
T ReadInputValue(ControlType type, glm::vec2 value) {
  if constexpr (std::is_same_v<T, glm::vec2>) {
    return value;
  } else if constexpr (std::is_same_v<T, float>) {
    return type == ControlType::Vector2 ? glm::length(value) : value.x;
  } else {
    static_assert(kUnsupportedInputValue<T>, "ReadValue takes float or glm::vec2");
  }
}

}  // namespace sky
