#pragma once
// The registry entry of a locomotion controller type: the same fields and operations under the
// type's own name (the player's SamplePlayerAnimationController, the runners'
// FakePlayerBehaviour). Include only where a concrete type registers itself.
#include "engine/anim/AnimationCurveCodec.h"
#include "engine/anim/Animator.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Registry.h"
#include "game/character/InputReader.h"
#include "game/character/LocomotionController.h"
#include "game/character/SampleCameraController.h"

namespace game {

namespace locomotion_detail {
/// The pointer-to-member type `V D::*` for a member `V B::*` of a base B of D.
template <class P>
struct MemberOf;
template <class V, class B>
struct MemberOf<V B::*> {
  template <class D>
  using In = V D::*;
};
}  // namespace locomotion_detail

template <class T>
void LocomotionController::RegisterMembers(sky::TypeBuilder<T>& type) {
  using C = LocomotionController;
  RegisterLocomotionEnums();
  // Members of the shared class, seen as members of the concrete type.
  auto field = [&type](const char* name, auto member) {
    type.Field(name, static_cast<typename locomotion_detail::MemberOf<decltype(member)>::template In<T>>(member));
  };
  auto state = [&type](const char* name, auto member) {
    type.State(name, static_cast<typename locomotion_detail::MemberOf<decltype(member)>::template In<T>>(member));
  };
  // Fixed when the component is created: watched, never set.
  auto constant = [&type](const char* name, const std::int32_t C::*member) {
    type.Watch(name, [member](const T& t) { return sky::json(static_cast<const C&>(t).*member); });
  };

  // External Components
  field("_cameraController", &C::_cameraController);
  field("_inputReader", &C::_inputReader);
  field("_animator", &C::_animator);
  field("_controller", &C::_controller);
  // Player Locomotion / Main Settings
  field("_alwaysStrafe", &C::_alwaysStrafe);
  field("_walkSpeed", &C::_walkSpeed);
  field("_runSpeed", &C::_runSpeed);
  field("_sprintSpeed", &C::_sprintSpeed);
  field("_speedChangeDamping", &C::_speedChangeDamping);
  field("_rotationSmoothing", &C::_rotationSmoothing);
  field("_cameraRotationOffset", &C::_cameraRotationOffset);
  // Shuffles
  field("_buttonHoldThreshold", &C::_buttonHoldThreshold);
  field("_shuffleDirectionX", &C::_shuffleDirectionX);
  field("_shuffleDirectionZ", &C::_shuffleDirectionZ);
  // Capsule Values
  field("_capsuleStandingHeight", &C::_capsuleStandingHeight);
  field("_capsuleStandingCentre", &C::_capsuleStandingCentre);
  field("_capsuleCrouchingHeight", &C::_capsuleCrouchingHeight);
  field("_capsuleCrouchingCentre", &C::_capsuleCrouchingCentre);
  // Grounded Angle
  field("_rearRayPos", &C::_rearRayPos);
  field("_frontRayPos", &C::_frontRayPos);
  field("_groundLayerMask", &C::_groundLayerMask);
  field("_inclineAngle", &C::_inclineAngle);
  field("_groundedOffset", &C::_groundedOffset);
  // Player In-Air
  field("_jumpForce", &C::_jumpForce);
  field("_gravityMultiplier", &C::_gravityMultiplier);
  field("_fallingDuration", &C::_fallingDuration);
  // Player Strafing
  field("_forwardStrafeMinThreshold", &C::_forwardStrafeMinThreshold);
  field("_forwardStrafeMaxThreshold", &C::_forwardStrafeMaxThreshold);
  field("_forwardStrafe", &C::_forwardStrafe);
  // Player Head Look
  field("_enableHeadTurn", &C::_enableHeadTurn);
  field("_headLookDelay", &C::_headLookDelay);
  field("_headLookX", &C::_headLookX);
  field("_headLookY", &C::_headLookY);
  field("_headLookXCurve", &C::_headLookXCurve);
  // Player Body Look
  field("_enableBodyTurn", &C::_enableBodyTurn);
  field("_bodyLookDelay", &C::_bodyLookDelay);
  field("_bodyLookX", &C::_bodyLookX);
  field("_bodyLookY", &C::_bodyLookY);
  field("_bodyLookXCurve", &C::_bodyLookXCurve);
  // Player Lean
  field("_enableLean", &C::_enableLean);
  field("_leanDelay", &C::_leanDelay);
  field("_leanValue", &C::_leanValue);
  field("_leanCurve", &C::_leanCurve);
  // No group
  field("_velocity", &C::_velocity);

  // Run-time state.
  state("_currentState", &C::_currentState);
  state("_currentGait", &C::_currentGait);
  state("_isGrounded", &C::_isGrounded);
  state("_isCrouching", &C::_isCrouching);
  state("_crouchKeyPressed", &C::_crouchKeyPressed);
  state("_cannotStandUp", &C::_cannotStandUp);
  state("_isSliding", &C::_isSliding);
  state("_isSprinting", &C::_isSprinting);
  state("_isWalking", &C::_isWalking);
  state("_isStrafing", &C::_isStrafing);
  state("_isAiming", &C::_isAiming);
  state("_isLockedOn", &C::_isLockedOn);
  state("_movementInputTapped", &C::_movementInputTapped);
  state("_movementInputPressed", &C::_movementInputPressed);
  state("_movementInputHeld", &C::_movementInputHeld);
  state("_moveDirection", &C::_moveDirection);
  state("_currentMaxSpeed", &C::_currentMaxSpeed);
  state("_targetMaxSpeed", &C::_targetMaxSpeed);
  state("_targetVelocity", &C::_targetVelocity);
  state("_speed2D", &C::_speed2D);
  state("_newDirectionDifferenceAngle", &C::_newDirectionDifferenceAngle);
  state("_fallStartTime", &C::_fallStartTime);
  state("_cameraForward", &C::_cameraForward);
  state("_strafeAngle", &C::_strafeAngle);
  state("_currentLockOnTarget", &C::_currentLockOnTarget);
  state("_targetLockOnPos", &C::_targetLockOnPos);
  state("_currentTargetCandidates", &C::_currentTargetCandidates);
  state("_isStarting", &C::_isStarting);
  state("_isStopped", &C::_isStopped);
  state("_isTurningInPlace", &C::_isTurningInPlace);
  state("_locomotionStartDirection", &C::_locomotionStartDirection);
  state("_locomotionStartTimer", &C::_locomotionStartTimer);
  state("_strafeDirectionX", &C::_strafeDirectionX);
  state("_strafeDirectionZ", &C::_strafeDirectionZ);
  state("_rotationRate", &C::_rotationRate);
  state("_initialLeanValue", &C::_initialLeanValue);
  state("_initialTurnValue", &C::_initialTurnValue);
  state("_currentRotation", &C::_currentRotation);
  state("_previousRotation", &C::_previousRotation);

  // The animator's parameter identifiers and the rate constants.
  constant("_movementInputTappedHash", &C::_movementInputTappedHash);
  constant("_movementInputPressedHash", &C::_movementInputPressedHash);
  constant("_movementInputHeldHash", &C::_movementInputHeldHash);
  constant("_shuffleDirectionXHash", &C::_shuffleDirectionXHash);
  constant("_shuffleDirectionZHash", &C::_shuffleDirectionZHash);
  constant("_moveSpeedHash", &C::_moveSpeedHash);
  constant("_currentGaitHash", &C::_currentGaitHash);
  constant("_isJumpingAnimHash", &C::_isJumpingAnimHash);
  constant("_fallingDurationHash", &C::_fallingDurationHash);
  constant("_inclineAngleHash", &C::_inclineAngleHash);
  constant("_strafeDirectionXHash", &C::_strafeDirectionXHash);
  constant("_strafeDirectionZHash", &C::_strafeDirectionZHash);
  constant("_forwardStrafeHash", &C::_forwardStrafeHash);
  constant("_cameraRotationOffsetHash", &C::_cameraRotationOffsetHash);
  constant("_isStrafingHash", &C::_isStrafingHash);
  constant("_isTurningInPlaceHash", &C::_isTurningInPlaceHash);
  constant("_isCrouchingHash", &C::_isCrouchingHash);
  constant("_isWalkingHash", &C::_isWalkingHash);
  constant("_isStoppedHash", &C::_isStoppedHash);
  constant("_isStartingHash", &C::_isStartingHash);
  constant("_isGroundedHash", &C::_isGroundedHash);
  constant("_leanValueHash", &C::_leanValueHash);
  constant("_headLookXHash", &C::_headLookXHash);
  constant("_headLookYHash", &C::_headLookYHash);
  constant("_bodyLookXHash", &C::_bodyLookXHash);
  constant("_bodyLookYHash", &C::_bodyLookYHash);
  constant("_locomotionStartDirectionHash", &C::_locomotionStartDirectionHash);
  type.Watch("_ANIMATION_DAMP_TIME", [](const T&) { return sky::json(C::_ANIMATION_DAMP_TIME); });
  type.Watch("_STRAFE_DIRECTION_DAMP_TIME", [](const T&) { return sky::json(C::_STRAFE_DIRECTION_DAMP_TIME); });

  // Operations for scene bindings and simulator calls.
  type.Op("ActivateSliding", static_cast<void (T::*)()>(&C::ActivateSliding));
  type.Op("DeactivateSliding", static_cast<void (T::*)()>(&C::DeactivateSliding));
  type.Op("ToggleLockOn", static_cast<void (T::*)()>(&C::ToggleLockOn));
  type.Op("EnableLockOn", static_cast<void (T::*)(bool)>(&C::EnableLockOn));
}

}  // namespace game
