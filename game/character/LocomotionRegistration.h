/*
 * Exposes the controller's tunable settings, required references, run-time values and a few
 * operations to the scene registry on behalf of a concrete component type. A concrete type passes
 * its own builder to one template, which hands each member on through one of three small lambdas
 * that retype the base-class member pointer as the concrete type's. Which lambda is used decides
 * whether an entry goes in as a setting, a required reference or run-time state. The name strings
 * are separate from the member pointers, so the compiler does not notice when a renamed member
 * leaves its string behind.
 */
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
// Splits a member pointer into its value type V and its class B. The primary template has no
// definition, so passing something that is not a member pointer fails to compile.
template <class V, class B>
struct MemberOf<V B::*> {
  // B is dropped here and D takes its place, so float LocomotionController::* becomes float D::*.
  template <class D>
  using In = V D::*;
};
}  // namespace locomotion_detail

// T must be LocomotionController or derive from it without virtual inheritance, otherwise the
// member pointer casts do not compile. The function is protected, so a concrete type reaches it
// from its own members or friends, and static, so no instance is needed.
template <class T>
void LocomotionController::RegisterMembers(sky::TypeBuilder<T>& type) {
  using C = LocomotionController;
  // Keep this ahead of the member entries: _currentState and _currentGait below have enum types.
  RegisterLocomotionEnums();
  // Members of the shared class, seen as members of the concrete type.
  auto field = [&type](const char* name, auto member, const char* meaning = "") {
    // The cast is needed because &C::_walkSpeed is a float LocomotionController::* even when T
    // inherits the member; for a runner it becomes float FakePlayerBehaviour::*. The template
    // keyword is required because In is a member template of a dependent type.
    type.Field(name, static_cast<typename locomotion_detail::MemberOf<decltype(member)>::template In<T>>(member), meaning);
  };
  // Unlike the other two lambdas this one has no default meaning, so a required reference cannot
  // be added without a description.
  auto needs = [&type](const char* name, auto member, const char* meaning) {
    type.Needs(name, static_cast<typename locomotion_detail::MemberOf<decltype(member)>::template In<T>>(member), meaning);
  };
  // Same conversion, but the member goes in through State rather than Field. Meaning may stay
  // empty, as it does for many of the entries below.
  auto state = [&type](const char* name, auto member, const char* meaning = "") {
    type.State(name, static_cast<typename locomotion_detail::MemberOf<decltype(member)>::template In<T>>(member), meaning);
  };

  // External Components
  needs("_cameraController", &C::_cameraController, "camera-relative directions");
  needs("_inputReader", &C::_inputReader, "movement vector and button events");
  needs("_animator", &C::_animator, "receives the animation parameters");
  needs("_controller", &C::_controller, "moved every frame; resized to crouch");
  // Player Locomotion / Main Settings
  field("_alwaysStrafe", &C::_alwaysStrafe, "normal stance keeps facing the camera's direction");
  field("_walkSpeed", &C::_walkSpeed, "units/s: target speed when walking or crouching");
  field("_runSpeed", &C::_runSpeed, "units/s: default target speed");
  field("_sprintSpeed", &C::_sprintSpeed, "units/s: target speed when sprinting");
  field("_speedChangeDamping", &C::_speedChangeDamping, "1/s: rate at which the horizontal velocity follows");
  field("_rotationSmoothing", &C::_rotationSmoothing, "1/s: rate at which the character turns");
  // Goes through field although it is computed while running, as do several later members; only
  // the word run-time in the meaning text sets them apart from settings.
  field("_cameraRotationOffset", &C::_cameraRotationOffset, "degrees (run-time): smoothed camera-to-facing angle on the spot");
  // Shuffles
  field("_buttonHoldThreshold", &C::_buttonHoldThreshold, "s: shorter movement input is \"pressed\", longer \"held\"");
  field("_shuffleDirectionX", &C::_shuffleDirectionX, "run-time: sideways part of the move in the character's frame");
  field("_shuffleDirectionZ", &C::_shuffleDirectionZ, "run-time: forward part of the move in the character's frame");
  // Capsule Values
  field("_capsuleStandingHeight", &C::_capsuleStandingHeight, "units; also the head room the ceiling check asks for");
  // Tune height and centre together, because the capsule's bottom is the centre minus half the
  // height. The defaults give 0.93 - 0.9 = 0.03 units standing and 0.6 - 0.6 = 0 crouching.
  field("_capsuleStandingCentre", &C::_capsuleStandingCentre, "units");
  field("_capsuleCrouchingHeight", &C::_capsuleCrouchingHeight, "units");
  field("_capsuleCrouchingCentre", &C::_capsuleCrouchingCentre, "units");
  // Grounded Angle
  field("_rearRayPos", &C::_rearRayPos, "rear ground ray origin, behind the feet");
  field("_frontRayPos", &C::_frontRayPos, "front ground ray origin; its local height places the ceiling ray");
  field("_groundLayerMask", &C::_groundLayerMask, "layers that count as ground (and as ceiling)");
  field("_inclineAngle", &C::_inclineAngle, "degrees (run-time): smoothed slope, positive uphill");
  // The default is negative, so subtracting -0.14 adds 0.14 units.
  field("_groundedOffset", &C::_groundedOffset, "units: subtracted from the capsule's height for the ground sphere");
  // Player In-Air
  field("_jumpForce", &C::_jumpForce, "units/s: upward speed at the start of a jump");
  field("_gravityMultiplier", &C::_gravityMultiplier, "factor on the world's gravity while jumping and falling");
  field("_fallingDuration", &C::_fallingDuration, "s (run-time): time since the current fall began");
  // Player Strafing
  field("_forwardStrafeMinThreshold", &C::_forwardStrafeMinThreshold, "degrees: exclusive lower bound for forward strafing");
  // With the default bounds, forward strafing covers 180 degrees centred on 35 rather than on 0.
  field("_forwardStrafeMaxThreshold", &C::_forwardStrafeMaxThreshold, "degrees: exclusive upper bound for forward strafing");
  field("_forwardStrafe", &C::_forwardStrafe, "run-time: smoothed 1-or-0");
  // Player Head Look
  field("_enableHeadTurn", &C::_enableHeadTurn, "run-time: overwritten by the enable checks");
  field("_headLookDelay", &C::_headLookDelay, "s (run-time): left before head look is allowed again");
  field("_headLookX", &C::_headLookX, "run-time");
  field("_headLookY", &C::_headLookY, "run-time");
  field("_headLookXCurve", &C::_headLookXCurve, "normalised turn rate (-1..1) -> horizontal head look");
  // Player Body Look
  field("_enableBodyTurn", &C::_enableBodyTurn, "run-time");
  field("_bodyLookDelay", &C::_bodyLookDelay, "s (run-time)");
  field("_bodyLookX", &C::_bodyLookX, "run-time");
  field("_bodyLookY", &C::_bodyLookY, "run-time");
  field("_bodyLookXCurve", &C::_bodyLookXCurve, "normalised turn rate (-1..1) -> horizontal body look");
  // Player Lean
  field("_enableLean", &C::_enableLean, "run-time");
  field("_leanDelay", &C::_leanDelay, "s (run-time)");
  field("_leanValue", &C::_leanValue, "run-time");
  // The ratio depends on _sprintSpeed, so changing that speed shifts where the other gaits fall on
  // the curve: by default walking is at 1.4 / 7 = 0.2 and running near 0.36.
  field("_leanCurve", &C::_leanCurve, "speed ratio (speed / sprint speed, 0..1) -> lean factor");
  // No group
  field("_velocity", &C::_velocity, "units/s: x, z damped horizontal velocity; y vertical speed");

  // Run-time state.
  state("_currentState", &C::_currentState, "the animation state: Base, Locomotion, Jump, Fall or Crouch");
  state("_currentGait", &C::_currentGait, "the gait: Idle, Walk, Run or Sprint");
  state("_isGrounded", &C::_isGrounded, "the ground check found ground under the feet");
  state("_isCrouching", &C::_isCrouching);
  state("_crouchKeyPressed", &C::_crouchKeyPressed);
  state("_cannotStandUp", &C::_cannotStandUp);
  state("_isSliding", &C::_isSliding);
  state("_isSprinting", &C::_isSprinting);
  state("_isWalking", &C::_isWalking);
  // EnableLockOn recomputes this. Locking on gives true unless sprinting; letting go gives true
  // when _alwaysStrafe or _isAiming is set.
  state("_isStrafing", &C::_isStrafing);
  state("_isAiming", &C::_isAiming);
  // EnableLockOn also updates _isStrafing and tells the camera, so writing this flag alone leaves
  // both of them behind.
  state("_isLockedOn", &C::_isLockedOn, "normally changed only through LockOn");
  state("_movementInputTapped", &C::_movementInputTapped);
  state("_movementInputPressed", &C::_movementInputPressed);
  state("_movementInputHeld", &C::_movementInputHeld);
  state("_moveDirection", &C::_moveDirection, "the movement input turned to world space by the camera");
  state("_currentMaxSpeed", &C::_currentMaxSpeed);
  state("_targetMaxSpeed", &C::_targetMaxSpeed);
  state("_targetVelocity", &C::_targetVelocity);
  state("_speed2D", &C::_speed2D, "units/s: horizontal speed");
  state("_newDirectionDifferenceAngle", &C::_newDirectionDifferenceAngle);
  state("_fallStartTime", &C::_fallStartTime);
  state("_cameraForward", &C::_cameraForward);
  state("_strafeAngle", &C::_strafeAngle);
  // A non-null value does not mean locked on: without a lock, UpdateBestTarget stores the best
  // candidate here each time it runs.
  state("_currentLockOnTarget", &C::_currentLockOnTarget);
  state("_targetLockOnPos", &C::_targetLockOnPos);
  // Duplicates are kept and RemoveTarget erases one entry per call, so a target added twice stays
  // a candidate until it is removed twice.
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

  // Operations for scene bindings and simulator calls.
  type.Op("ActivateSliding", static_cast<void (T::*)()>(&C::ActivateSliding));
  type.Op("DeactivateSliding", static_cast<void (T::*)()>(&C::DeactivateSliding));
  // Works from the current _isLockedOn, so calling it twice in a row restores the flag.
  type.Op("ToggleLockOn", static_cast<void (T::*)()>(&C::ToggleLockOn));
  // Locking on without a current target lasts only until the next UpdateBestTarget, which does not
  // count null as a candidate and lets go again.
  type.Op("EnableLockOn", static_cast<void (T::*)(bool)>(&C::EnableLockOn));
}

}  // namespace game
