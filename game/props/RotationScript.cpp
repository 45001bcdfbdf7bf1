/*
 * Turns its object about a selectable local axis once per frame. Update maps rotationAxis to a
 * unit vector and scales the speed by the frame time, so 50 degrees/s over a 0.02 s frame gives 1
 * degree.
 */
#include "game/props/RotationScript.h"

#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "game/props/LocalTurn.h"

namespace game {

namespace {
// A new enumerator needs a case here and in ToString, and an entry in the table in Register;
// without a case here it would turn about y.
sky::vec3 LocalAxis(RotationScript::RotationAxis axis) {
  switch (axis) {
    case RotationScript::RotationAxis::X: return sky::math::kRight;
    case RotationScript::RotationAxis::Y: return sky::math::kUp;
    case RotationScript::RotationAxis::Z: return sky::math::kForward;
  }
  return sky::math::kUp;  // a value outside the enumeration (set from code) turns about y
}
}  // namespace

const char* ToString(RotationScript::RotationAxis axis) {
  switch (axis) {
    case RotationScript::RotationAxis::X: return "X";
    case RotationScript::RotationAxis::Y: return "Y";
    case RotationScript::RotationAxis::Z: return "Z";
  }
  return "?";
}

void RotationScript::Update() {
  TurnAboutLocalAxis(transform(), LocalAxis(rotationAxis), rotationSpeed * time().deltaTime);
}

void RotationScript::Register() {
  // These names are the same strings that ToString returns, so keep the two in step.
  sky::EnumTable::Register<RotationAxis>({{"X", RotationAxis::X}, {"Y", RotationAxis::Y}, {"Z", RotationAxis::Z}});
  sky::Registry::Instance()
      .Type<RotationScript>("RotationScript")
      .Field("rotationAxis", &RotationScript::rotationAxis, "which local axis to turn about")
      .Field("rotationSpeed", &RotationScript::rotationSpeed, "degrees/s; negative turns the other way");
}

}  // namespace game
