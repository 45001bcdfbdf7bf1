#pragma once
// The character's locomotion controller, shared by the player (SamplePlayerAnimationController)
// and the rival runners (FakePlayerBehaviour): one class, one source, with the single difference
// between the two (whether start-up lifts the capsule's slope limit) as configuration.
//
// Every frame it reads the input adapter's movement vector, turns it into a direction relative
// to the follow camera, damps the horizontal velocity toward the gait's speed, applies gravity
// and jumps, probes the ground below and the room above, turns the character, moves the capsule
// and writes the animator's parameters. Five states decide which steps run; the table in
// LocomotionController.cpp keeps each state's enter, update and exit together, and every
// change of state goes through SwitchState.
//
// The animation half (start / stop detection, strafe values, lean and look additives, the
// animator writes) is in LocomotionAnimation.cpp, the lock-on operations in LocomotionLockOn.cpp.
#include <cstdint>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/anim/AnimatorParameters.h"
#include "engine/core/Component.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "game/character/AnimationState.h"

namespace sky {
class Animator;
class CapsuleController;
class PhysicsWorld;
template <class T>
class TypeBuilder;
}  // namespace sky

namespace game {

class InputReader;
class SampleCameraController;

/// What differs between the player's controller and a runner's.
struct LocomotionVariant {
  const char* typeName = "SamplePlayerAnimationController";  ///< names the component in scene errors
  /// The player's start-up lifts the capsule's slope limit to 90 degrees; a runner's capsule
  /// keeps the limit its scene gives it.
  bool liftSlopeLimitAtStart = true;
};

class LocomotionController : public sky::Component {
 public:
  using AnimationState = game::AnimationState;
  using GaitState = game::GaitState;

  explicit LocomotionController(LocomotionVariant variant);

  void Start() override;
  void Update() override;

  // Handlers of the input adapter's events.
  void ToggleWalk();
  void ActivateSprint();
  void DeactivateSprint();
  void ActivateCrouch();
  void DeactivateCrouch();
  void ActivateAim();
  void DeactivateAim();
  /// Available to scene bindings; nothing in the game calls them.
  void ActivateSliding() { _isSliding = true; }
  void DeactivateSliding() { _isSliding = false; }

  // Lock-on.
  void AddTargetCandidate(sky::SceneObject* newTarget);
  void RemoveTarget(sky::SceneObject* targetToRemove);
  void ToggleLockOn();
  void EnableLockOn(bool enable);
  void UpdateBestTarget();

  AnimationState currentState() const { return _currentState; }
  const LocomotionVariant& variant() const { return variant_; }

 protected:
  /// Registers every field and operation on a concrete type's registry entry.
  template <class T>
  static void RegisterMembers(sky::TypeBuilder<T>& type);

 private:
  // ---- state machine ----
  struct StateActions {
    void (LocomotionController::*enter)();
    void (LocomotionController::*update)();
    void (LocomotionController::*exit)();
  };
  static const StateActions kStateTable[5];

  void SwitchState(AnimationState newState);
  void EnterState(AnimationState stateToEnter);
  void ExitCurrentState();
  void EnterLocomotionState();
  void UpdateLocomotionState();
  void ExitLocomotionState();
  void LocomotionToJumpState();
  void EnterJumpState();
  void UpdateJumpState();
  void ExitJumpState();
  void EnterFallState();
  void UpdateFallState();
  void EnterCrouchState();
  void UpdateCrouchState();
  void ExitCrouchState();
  void CrouchToJumpState();
  void SwitchToLocomotionState();

  // ---- locomotion steps ----
  void CalculateInput();
  void CalculateMoveDirection();
  void CalculateGait();
  void ApplyGravity();
  void Move();
  void GroundedCheck();
  void GroundInclineCheck();
  void CeilingHeightCheck();
  void CapsuleCrouchingSize(bool crouching);
  void FaceMoveDirection();
  void ResetFallingDuration();
  void UpdateFallingDuration();

  // ---- animation steps ----
  void UpdateAnimatorController();
  void UpdateStrafeDirection(float TargetZ, float TargetX);
  void StrafeValuesForMove(sky::vec3 F, sky::vec3 R, sky::vec3 D);
  void StrafeValuesOnTheSpot(sky::vec3 F);
  void StrafeValuesForFreeMovement();
  void CheckIfStarting();
  void CheckIfStopped();
  void CheckEnableTurns();
  void CheckEnableLean();
  void CalculateRotationalAdditives(bool leansActivated, bool headLookActivated, bool bodyLookActivated);
  float CalculateSmoothedValue(float mainVariable, float newValue, float maxRateChange, float smoothness,
                               const sky::AnimationCurve& referenceCurve, float referenceValue, bool isMultiplier) const;
  float VariableOverrideDelayTimer(float timeVariable) const;

  // ---- lock-on helpers ----
  static void Highlight(sky::SceneObject* target, bool enable, bool targetLock);
  bool IsCandidate(const sky::SceneObject* target) const;

  /// The references every frame needs; a missing one is reported once and the frame skipped.
  bool ReferencesPresent() const;
  sky::PhysicsWorld* Physics() const;

  LocomotionVariant variant_;
  mutable sky::PhysicsWorld* physics_ = nullptr;  ///< the scene's, found once: it lives as long as the scene
  float dt_ = 0.0f;         ///< s: this frame's time, read once at the top of Update
  double gameTime_ = 0.0;   ///< s: game time of this frame

 public:
  // ---- "External Components" ----
  sky::Ref<SampleCameraController> _cameraController;  ///< camera-relative directions
  sky::Ref<InputReader> _inputReader;                  ///< movement vector and button events
  sky::Ref<sky::Animator> _animator;                   ///< receives the animation parameters
  sky::Ref<sky::CapsuleController> _controller;        ///< moved every frame; resized to crouch

  // ---- "Player Locomotion" / "Main Settings" ----
  bool _alwaysStrafe = true;        ///< normal stance keeps facing the camera's direction
  float _walkSpeed = 1.4f;          ///< units/s: target speed when walking or crouching
  float _runSpeed = 2.5f;           ///< units/s: default target speed
  float _sprintSpeed = 7.0f;        ///< units/s: target speed when sprinting
  float _speedChangeDamping = 10.0f;  ///< 1/s: rate at which the horizontal velocity follows
  float _rotationSmoothing = 10.0f;   ///< 1/s: rate at which the character turns
  float _cameraRotationOffset = 0.0f; ///< degrees (run-time): smoothed camera-to-facing angle on the spot

  // ---- "Shuffles" ----
  float _buttonHoldThreshold = 0.15f;  ///< s: shorter movement input is "pressed", longer "held"
  float _shuffleDirectionX = 0.0f;     ///< run-time: sideways part of the move in the character's frame
  float _shuffleDirectionZ = 0.0f;     ///< run-time: forward part of the move in the character's frame

  // ---- "Capsule Values" (centre as a height above the character's origin) ----
  float _capsuleStandingHeight = 1.8f;   ///< units; also the head room the ceiling check asks for
  float _capsuleStandingCentre = 0.93f;  ///< units
  float _capsuleCrouchingHeight = 1.2f;  ///< units
  float _capsuleCrouchingCentre = 0.6f;  ///< units

  // ---- "Grounded Angle" ----
  sky::Ref<sky::Transform> _rearRayPos;   ///< rear ground ray origin, behind the feet
  sky::Ref<sky::Transform> _frontRayPos;  ///< front ground ray origin; its local height places the ceiling ray
  sky::LayerMask _groundLayerMask;        ///< layers that count as ground (and as ceiling)
  float _inclineAngle = 0.0f;             ///< degrees (run-time): smoothed slope, positive uphill
  float _groundedOffset = -0.14f;         ///< units: subtracted from the capsule's height for the ground sphere

  // ---- "Player In-Air" ----
  float _jumpForce = 10.0f;         ///< units/s: upward speed at the start of a jump
  float _gravityMultiplier = 2.0f;  ///< factor on the world's gravity while jumping and falling
  float _fallingDuration = 0.0f;    ///< s (run-time): time since the current fall began

  // ---- "Player Strafing" ----
  float _forwardStrafeMinThreshold = -55.0f;  ///< degrees: exclusive lower bound for forward strafing
  float _forwardStrafeMaxThreshold = 125.0f;  ///< degrees: exclusive upper bound for forward strafing
  float _forwardStrafe = 1.0f;                ///< run-time: smoothed 1-or-0

  // ---- "Player Head Look" ----
  bool _enableHeadTurn = true;   ///< run-time: overwritten by the enable checks
  float _headLookDelay = 0.0f;   ///< s (run-time): left before head look is allowed again
  float _headLookX = 0.0f;       ///< run-time
  float _headLookY = 0.0f;       ///< run-time
  sky::AnimationCurve _headLookXCurve;  ///< normalised turn rate (-1..1) -> horizontal head look

  // ---- "Player Body Look" ----
  bool _enableBodyTurn = true;   ///< run-time
  float _bodyLookDelay = 0.0f;   ///< s (run-time)
  float _bodyLookX = 0.0f;       ///< run-time
  float _bodyLookY = 0.0f;       ///< run-time
  sky::AnimationCurve _bodyLookXCurve;  ///< normalised turn rate (-1..1) -> horizontal body look

  // ---- "Player Lean" ----
  bool _enableLean = true;   ///< run-time
  float _leanDelay = 0.0f;   ///< s (run-time)
  float _leanValue = 0.0f;   ///< run-time
  sky::AnimationCurve _leanCurve;  ///< speed ratio (speed / sprint speed, 0..1) -> lean factor

  // ---- no group ----
  sky::vec3 _velocity{0.0f};  ///< units/s: x, z damped horizontal velocity; y vertical speed

  // ---- run-time state ----
  AnimationState _currentState = AnimationState::Base;
  GaitState _currentGait = GaitState::Idle;
  bool _isGrounded = true;
  bool _isCrouching = false;
  bool _crouchKeyPressed = false;
  bool _cannotStandUp = false;
  bool _isSliding = false;
  bool _isSprinting = false;
  bool _isWalking = false;
  bool _isStrafing = false;
  bool _isAiming = false;
  bool _isLockedOn = false;
  bool _movementInputTapped = false;
  bool _movementInputPressed = false;
  bool _movementInputHeld = false;
  sky::vec3 _moveDirection{0.0f};
  float _currentMaxSpeed = 0.0f;
  float _targetMaxSpeed = 0.0f;
  sky::vec3 _targetVelocity{0.0f};
  float _speed2D = 0.0f;
  float _newDirectionDifferenceAngle = 0.0f;
  float _fallStartTime = 0.0f;
  sky::vec3 _cameraForward{0.0f};
  float _strafeAngle = 0.0f;
  sky::Ref<sky::SceneObject> _currentLockOnTarget;
  sky::Ref<sky::Transform> _targetLockOnPos;
  std::vector<sky::Ref<sky::SceneObject>> _currentTargetCandidates;

  // Animation run-time state.
  bool _isStarting = false;
  bool _isStopped = true;
  bool _isTurningInPlace = false;
  float _locomotionStartDirection = 0.0f;
  float _locomotionStartTimer = 0.0f;
  float _strafeDirectionX = 0.0f;
  float _strafeDirectionZ = 0.0f;
  float _rotationRate = 0.0f;
  float _initialLeanValue = 0.0f;
  float _initialTurnValue = 0.0f;
  sky::vec3 _currentRotation{0.0f};
  sky::vec3 _previousRotation{0.0f};

  // Rates of the class (per second).
  static constexpr float _ANIMATION_DAMP_TIME = 5.0f;
  static constexpr float _STRAFE_DIRECTION_DAMP_TIME = 20.0f;

  // Animator parameter ids, computed once when the component is created; each keeps the place
  // it was found in the animator, so a frame's writes skip the id lookup.
  sky::AnimatorParameterSlot _movementInputTappedHash;
  sky::AnimatorParameterSlot _movementInputPressedHash;
  sky::AnimatorParameterSlot _movementInputHeldHash;
  sky::AnimatorParameterSlot _shuffleDirectionXHash;
  sky::AnimatorParameterSlot _shuffleDirectionZHash;
  sky::AnimatorParameterSlot _moveSpeedHash;
  sky::AnimatorParameterSlot _currentGaitHash;
  sky::AnimatorParameterSlot _isJumpingAnimHash;
  sky::AnimatorParameterSlot _fallingDurationHash;
  sky::AnimatorParameterSlot _inclineAngleHash;
  sky::AnimatorParameterSlot _strafeDirectionXHash;
  sky::AnimatorParameterSlot _strafeDirectionZHash;
  sky::AnimatorParameterSlot _forwardStrafeHash;
  sky::AnimatorParameterSlot _cameraRotationOffsetHash;
  sky::AnimatorParameterSlot _isStrafingHash;
  sky::AnimatorParameterSlot _isTurningInPlaceHash;
  sky::AnimatorParameterSlot _isCrouchingHash;
  sky::AnimatorParameterSlot _isWalkingHash;
  sky::AnimatorParameterSlot _isStoppedHash;
  sky::AnimatorParameterSlot _isStartingHash;
  sky::AnimatorParameterSlot _isGroundedHash;
  sky::AnimatorParameterSlot _leanValueHash;
  sky::AnimatorParameterSlot _headLookXHash;
  sky::AnimatorParameterSlot _headLookYHash;
  sky::AnimatorParameterSlot _bodyLookXHash;
  sky::AnimatorParameterSlot _bodyLookYHash;
  sky::AnimatorParameterSlot _locomotionStartDirectionHash;
};

}  // namespace game
