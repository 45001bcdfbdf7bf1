#pragma once
// The turning rule shared by the local-axis platforms (MoveXCube, MoveYCube, MoveZCube).
//
// Travel toward + turns once the value has reached or passed `turnBackAt`; travel toward −
// turns only once the value is strictly below `turnForwardBelow`. The value is never clamped:
// the step that crosses a turning point is kept as computed, and the new direction applies from
// the next step. So a platform meant to travel between A < B is given turnBackAt = B and
// turnForwardBelow = A (its `minX` = B and `maxX` = A); given the other way round it reverses
// at nearly every step and trembles where it is.

namespace game {

/// Advances `value` by one step of length `step` in the current direction and updates the
/// direction; returns the new value.
float AxisTravelStep(float value, float step, float turnBackAt, float turnForwardBelow, bool& movingRight);

}  // namespace game
