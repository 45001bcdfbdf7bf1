/*
 * Calls the static Register method of the platforms, rotators and animator, where every type gives
 * the shared registry its name and fields. A new prop type needs its own call here.
 */
#include "game/props/RegisterProps.h"

#include "game/props/BlendShapeAnimator.h"
#include "game/props/MoveCube.h"
#include "game/props/MoveXCube.h"
#include "game/props/MoveYCube.h"
#include "game/props/MoveZCube.h"
#include "game/props/RotateObject.h"
#include "game/props/RotateObjectY.h"
#include "game/props/RotateObjectZ.h"
#include "game/props/RotationScript.h"

namespace game {

void RegisterPropsTypes() {
  MoveCube::Register();
  MoveXCube::Register();
  MoveYCube::Register();
  MoveZCube::Register();
  RotateObject::Register();
  RotateObjectY::Register();
  RotateObjectZ::Register();
  RotationScript::Register();
  BlendShapeAnimator::Register();
}

}  // namespace game
