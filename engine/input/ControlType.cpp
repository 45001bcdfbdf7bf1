/*
 * Converts control types to and from their names and compares them by shape, vector or single
 * float.
 */
#include "engine/input/ControlType.h"

namespace sky {

const char* ToString(ControlType type) {
  switch (type) {
    case ControlType::Button: return "Button";
    case ControlType::Axis: return "Axis";
    case ControlType::Vector2: return "Vector2";
  }
  return "?";
}

// The match is exact and case-sensitive: "button" gives nullopt, and so does the "?" that ToString
// returns for values outside the enum.
std::optional<ControlType> ParseControlType(std::string_view text) {
  if (text == "Button") return ControlType::Button;
  if (text == "Axis") return ControlType::Axis;
  if (text == "Vector2") return ControlType::Vector2;
  return std::nullopt;
}

bool CanFeed(ControlType control, ControlType expected) {
  const bool controlIsVector = control == ControlType::Vector2;
  const bool expectedIsVector = expected == ControlType::Vector2;
  return controlIsVector == expectedIsVector;
}

}  // namespace sky
