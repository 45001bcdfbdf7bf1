/*
 * Turns its object about local y on the fixed step, so the rate does not depend on the frame rate:
 * 100 degrees/s over 0.02 s gives 2 degrees.
 */
#include "game/props/RotateObject.h"

#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "game/props/LocalTurn.h"

namespace game {

void RotateObject::FixedUpdate() {
  TurnAboutLocalAxis(transform(), sky::math::kUp, rotationSpeed * time().fixedDeltaTime);
}

void RotateObject::Register() {
  sky::Registry::Instance().Type<RotateObject>("RotateObject").Field("rotationSpeed", &RotateObject::rotationSpeed, "degrees/s about the local y axis; negative turns the other way");
}

}  // namespace game
