/*
 * Turns a transform by multiplying its local rotation with a small quaternion built from an angle
 * in degrees.
 */
#include "game/props/LocalTurn.h"

#include "engine/core/SimMath.h"
#include "engine/core/Transform.h"

namespace game {

void TurnAboutLocalAxis(sky::Transform& transform, sky::vec3 localAxis, float degrees) {
  const sky::quat increment = sky::simmath::AngleAxis(degrees * sky::math::kDeg2Rad, localAxis);
  // The increment must stay on the right: on the left it would turn about the parent's axis.
  transform.SetLocalRotation(transform.localRotation() * increment);
}

}  // namespace game
