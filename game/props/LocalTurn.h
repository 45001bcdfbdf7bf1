#pragma once
// The one rule every rotator shares: an incremental turn composed onto the object's own local
// rotation, so a rotator on a tilted object spins about its tilted axis and never reads back or
// resets an angle.
#include "engine/core/Math.h"

namespace sky {
class Transform;
}

namespace game {

/// new local rotation = current local rotation × (degrees about the local axis).
void TurnAboutLocalAxis(sky::Transform& transform, sky::vec3 localAxis, float degrees);

}  // namespace game
