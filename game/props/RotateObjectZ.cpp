/*
 * Turns its object about local z, the kForward axis, by rotationSpeed times the fixed step; at 100
 * degrees/s a step of 0.02 s adds 2 degrees.
 */
#include "game/props/RotateObjectZ.h"

#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "game/props/LocalTurn.h"

namespace game {

void RotateObjectZ::FixedUpdate() {
  TurnAboutLocalAxis(transform(), sky::math::kForward, rotationSpeed * time().fixedDeltaTime);
}

void RotateObjectZ::Register() {
  sky::Registry::Instance().Type<RotateObjectZ>("RotateObjectZ").Field("rotationSpeed", &RotateObjectZ::rotationSpeed, "degrees/s about the local z axis; negative turns the other way");
}

}  // namespace game
