#pragma once
// Where an action is in its press-to-release course.

namespace sky {

/// Disabled: its map is off. Waiting: enabled, at rest. Started/Performed: pressed or actuated
/// (a callback's phase tells which step it reports). Canceled is only ever a callback's phase:
/// the action is Waiting again once the canceled callbacks have run.
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

inline const char* ToString(InputActionPhase phase) {
  switch (phase) {
    case InputActionPhase::Disabled: return "Disabled";
    case InputActionPhase::Waiting: return "Waiting";
    case InputActionPhase::Started: return "Started";
    case InputActionPhase::Performed: return "Performed";
    case InputActionPhase::Canceled: return "Canceled";
  }
  return "?";
}

}  // namespace sky
