/*
 * Runs the registration functions of the character's enums and components one after another, enums
 * first. Each component describes its own members in its static Register; only the list and its
 * order are kept here.
 */
#include "game/character/RegisterCharacter.h"

#include "game/character/AnimationState.h"
#include "game/character/CameraController.h"
#include "game/character/FixedTouchField.h"
#include "game/character/InputReader.h"
#include "game/character/SampleCameraController.h"
#include "game/character/SampleObjectLockOn.h"
#include "game/character/SamplePlayerAnimationController.h"

namespace game {

void RegisterCharacterTypes() {
  RegisterLocomotionEnums();
  InputReader::Register();
  FixedTouchField::Register();
  SampleCameraController::Register();
  CameraController::Register();
  SamplePlayerAnimationController::Register();
  SampleObjectLockOn::Register();
}

}  // namespace game
