#pragma once
// The kinds of value a control or an action carries.
#include <optional>
#include <string_view>

namespace sky {

/// Button: 0..1, pressed from the press point on (keys, mouse buttons, triggers).
/// Axis: one signed float. Vector2: two floats (sticks, mouse delta, positions).
enum class ControlType { Button, Axis, Vector2 };

const char* ToString(ControlType type);
std::optional<ControlType> ParseControlType(std::string_view text);

/// Whether a control of type `control` can feed an action that expects `expected`:
/// one-float controls feed Button and Axis actions; vectors feed only vector actions.
bool CanFeed(ControlType control, ControlType expected);

}  // namespace sky
