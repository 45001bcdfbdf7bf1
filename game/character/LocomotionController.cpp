#include "game/character/LocomotionController.h"

#include <cmath>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/core/Scene.h"
#include "engine/core/SimMath.h"
#include "engine/core/Time.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/InputReader.h"
#include "game/character/SampleCameraController.h"
#include "game/common/SceneErrors.h"
#include "game/services/AudioManager.h"

namespace game {

namespace {
constexpr const char* kLockOnPointName = "TargetLockOnPos";
constexpr const char* kJumpSound = "Jump";
constexpr float kLiftedSlopeLimit = 90.0f;   ///< degrees: the player's capsule walks up anything
constexpr float kInclineDampTime = 20.0f;    ///< 1/s: rate at which the incline angle follows
constexpr float kIdleSpeed = 0.01f;          ///< units/s: rounded speeds below this are idle
constexpr float kRadToDeg = 57.29578f;       ///< the incline's own conversion factor
constexpr float kUnlimited = std::numeric_limits<float>::infinity();

std::int32_t Hash(const char* name) { return sky::Animator::StringToHash(name); }
}  // namespace

LocomotionController::LocomotionController(LocomotionVariant variant)
    : variant_(variant),
      _movementInputTappedHash(Hash("MovementInputTapped")),
      _movementInputPressedHash(Hash("MovementInputPressed")),
      _movementInputHeldHash(Hash("MovementInputHeld")),
      _shuffleDirectionXHash(Hash("ShuffleDirectionX")),
      _shuffleDirectionZHash(Hash("ShuffleDirectionZ")),
      _moveSpeedHash(Hash("MoveSpeed")),
      _currentGaitHash(Hash("CurrentGait")),
      _isJumpingAnimHash(Hash("IsJumping")),
      _fallingDurationHash(Hash("FallingDuration")),
      _inclineAngleHash(Hash("InclineAngle")),
      _strafeDirectionXHash(Hash("StrafeDirectionX")),
      _strafeDirectionZHash(Hash("StrafeDirectionZ")),
      _forwardStrafeHash(Hash("ForwardStrafe")),
      _cameraRotationOffsetHash(Hash("CameraRotationOffset")),
      _isStrafingHash(Hash("IsStrafing")),
      _isTurningInPlaceHash(Hash("IsTurningInPlace")),
      _isCrouchingHash(Hash("IsCrouching")),
      _isWalkingHash(Hash("IsWalking")),
      _isStoppedHash(Hash("IsStopped")),
      _isStartingHash(Hash("IsStarting")),
      _isGroundedHash(Hash("IsGrounded")),
      _leanValueHash(Hash("LeanValue")),
      _headLookXHash(Hash("HeadLookX")),
      _headLookYHash(Hash("HeadLookY")),
      _bodyLookXHash(Hash("BodyLookX")),
      _bodyLookYHash(Hash("BodyLookY")),
      _locomotionStartDirectionHash(Hash("LocomotionStartDirection")) {
  // Curves a new component holds until the scene gives its own: the lean grows with speed, the
  // looks follow the turn rate. Scene files normally override all three.
  _leanCurve = sky::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  _headLookXCurve = sky::AnimationCurve::Linear(-1.0f, -1.0f, 1.0f, 1.0f);
  _bodyLookXCurve = sky::AnimationCurve::Linear(-1.0f, -1.0f, 1.0f, 1.0f);
}

bool LocomotionController::ReferencesPresent() const {
  const char* type = variant_.typeName;
  return Require(*this, type, _cameraController, "_cameraController") &&
         Require(*this, type, _inputReader, "_inputReader") && Require(*this, type, _animator, "_animator") &&
         Require(*this, type, _controller, "_controller") && Require(*this, type, _rearRayPos, "_rearRayPos") &&
         Require(*this, type, _frontRayPos, "_frontRayPos");
}

sky::PhysicsWorld* LocomotionController::Physics() const {
  if (!physics_) physics_ = &sky::PhysicsWorld::Of(scene());
  return physics_;
}

// ---- start-up ----------------------------------------------------------------------------------

void LocomotionController::Start() {
  if (!ReferencesPresent()) return;
  // 1. Only the player lifts the slope limit.
  if (variant_.liftSlopeLimitAtStart) _controller->slopeLimit = kLiftedSlopeLimit;
  // 2.
  _targetLockOnPos = transform().Find(kLockOnPointName);
  // 3. Never removed: the controller lives as long as its adapter.
  InputReader& input = *_inputReader;
  input.onLockOnToggled.Subscribe(this, &LocomotionController::ToggleLockOn);
  input.onWalkToggled.Subscribe(this, &LocomotionController::ToggleWalk);
  input.onSprintActivated.Subscribe(this, &LocomotionController::ActivateSprint);
  input.onSprintDeactivated.Subscribe(this, &LocomotionController::DeactivateSprint);
  input.onCrouchActivated.Subscribe(this, &LocomotionController::ActivateCrouch);
  input.onCrouchDeactivated.Subscribe(this, &LocomotionController::DeactivateCrouch);
  input.onAimActivated.Subscribe(this, &LocomotionController::ActivateAim);
  input.onAimDeactivated.Subscribe(this, &LocomotionController::DeactivateAim);
  // 4.
  _isStrafing = _alwaysStrafe;
  // 5.
  SwitchState(AnimationState::Locomotion);
}

// ---- the state table ---------------------------------------------------------------------------

const LocomotionController::StateActions LocomotionController::kStateTable[5] = {
    /* Base */ {nullptr, nullptr, nullptr},
    /* Locomotion */
    {&LocomotionController::EnterLocomotionState, &LocomotionController::UpdateLocomotionState,
     &LocomotionController::ExitLocomotionState},
    /* Jump */
    {&LocomotionController::EnterJumpState, &LocomotionController::UpdateJumpState,
     &LocomotionController::ExitJumpState},
    /* Fall */ {&LocomotionController::EnterFallState, &LocomotionController::UpdateFallState, nullptr},
    /* Crouch */
    {&LocomotionController::EnterCrouchState, &LocomotionController::UpdateCrouchState,
     &LocomotionController::ExitCrouchState},
};

void LocomotionController::SwitchState(AnimationState newState) {
  ExitCurrentState();
  _currentState = newState;
  EnterState(newState);
}

void LocomotionController::EnterState(AnimationState stateToEnter) {
  if (auto enter = kStateTable[static_cast<int>(stateToEnter)].enter) (this->*enter)();
}

void LocomotionController::ExitCurrentState() {
  if (auto exit = kStateTable[static_cast<int>(_currentState)].exit) (this->*exit)();
}

void LocomotionController::Update() {
  if (!ReferencesPresent()) return;
  dt_ = time().deltaTime;
  gameTime_ = time().time;
  // A switch in the middle of a frame does not end it: the rest of the state that began the
  // frame still runs.
  if (auto update = kStateTable[static_cast<int>(_currentState)].update) (this->*update)();
}

// Locomotion -------------------------------------------------------------------------------------

// Enter and exit actions also run inside the adapter's event handlers, outside the frame's
// reference check, so they look at their references themselves.

void LocomotionController::EnterLocomotionState() {
  if (InputReader* input = _inputReader.get())
    input->onJumpPerformed.Subscribe(this, &LocomotionController::LocomotionToJumpState);
}

void LocomotionController::UpdateLocomotionState() {
  UpdateBestTarget();
  GroundedCheck();
  if (!_isGrounded) SwitchState(AnimationState::Fall);
  // From whichever state is current now: a ledge and a crouch in one frame end in Crouch.
  if (_isCrouching) SwitchState(AnimationState::Crouch);
  CheckEnableTurns();
  CheckEnableLean();
  CalculateRotationalAdditives(_enableLean, _enableHeadTurn, _enableBodyTurn);
  CalculateMoveDirection();
  CheckIfStarting();
  CheckIfStopped();
  FaceMoveDirection();
  Move();
  UpdateAnimatorController();
}

void LocomotionController::ExitLocomotionState() {
  if (InputReader* input = _inputReader.get())
    input->onJumpPerformed.Unsubscribe(this, &LocomotionController::LocomotionToJumpState);
  // Every way out of Locomotion (a jump, a ledge, a crouch, even re-entering it) sounds "Jump".
  AudioManager::instance->Play(kJumpSound);
}

void LocomotionController::LocomotionToJumpState() { SwitchState(AnimationState::Jump); }

// Jump -------------------------------------------------------------------------------------------

void LocomotionController::EnterJumpState() {
  if (sky::Animator* animator = _animator.get()) animator->SetBool(_isJumpingAnimHash, true);
  _isSliding = false;
  _velocity.y = _jumpForce;
}

void LocomotionController::UpdateJumpState() {
  UpdateBestTarget();
  ApplyGravity();
  // The top of the arc ends the jump, landed or not.
  if (_velocity.y <= 0.0f) {
    _animator->SetBool(_isJumpingAnimHash, false);
    SwitchState(AnimationState::Fall);
  }
  GroundedCheck();
  // The enable checks do not run in the air; their last values stand.
  CalculateRotationalAdditives(false, _enableHeadTurn, _enableBodyTurn);
  CalculateMoveDirection();
  FaceMoveDirection();
  Move();
  UpdateAnimatorController();
}

void LocomotionController::ExitJumpState() {
  if (sky::Animator* animator = _animator.get()) animator->SetBool(_isJumpingAnimHash, false);
}

// Fall -------------------------------------------------------------------------------------------

void LocomotionController::EnterFallState() {
  ResetFallingDuration();
  _velocity.y = 0.0f;
  DeactivateCrouch();
  _isSliding = false;
}

void LocomotionController::UpdateFallState() {
  UpdateBestTarget();
  GroundedCheck();
  CalculateRotationalAdditives(false, _enableHeadTurn, _enableBodyTurn);
  CalculateMoveDirection();
  FaceMoveDirection();
  ApplyGravity();
  Move();
  UpdateAnimatorController();
  // The capsule's own flag from the move just made lands the fall, not the ground sphere.
  if (_controller->isGrounded()) SwitchState(AnimationState::Locomotion);
  UpdateFallingDuration();
}

// Crouch -----------------------------------------------------------------------------------------

void LocomotionController::EnterCrouchState() {
  if (InputReader* input = _inputReader.get())
    input->onJumpPerformed.Subscribe(this, &LocomotionController::CrouchToJumpState);
}

void LocomotionController::UpdateCrouchState() {
  UpdateBestTarget();
  GroundedCheck();
  if (!_isGrounded) {
    DeactivateCrouch();
    // Standing size even when the release kept the crouch (something above, or sliding).
    CapsuleCrouchingSize(false);
    SwitchState(AnimationState::Fall);
  }
  CeilingHeightCheck();
  // Button up and room above: stand. With the button up and nothing above, step 6 below fires
  // as well, so standing up leaves and re-enters Locomotion once more.
  if (!_crouchKeyPressed && !_cannotStandUp) {
    DeactivateCrouch();
    SwitchToLocomotionState();
  }
  if (!_isCrouching) {
    CapsuleCrouchingSize(false);
    SwitchToLocomotionState();
  }
  CheckEnableTurns();
  CheckEnableLean();
  CalculateRotationalAdditives(false, _enableHeadTurn, false);
  CalculateMoveDirection();
  CheckIfStarting();
  CheckIfStopped();
  FaceMoveDirection();
  Move();
  UpdateAnimatorController();
}

void LocomotionController::ExitCrouchState() {
  if (InputReader* input = _inputReader.get())
    input->onJumpPerformed.Unsubscribe(this, &LocomotionController::CrouchToJumpState);
}

void LocomotionController::CrouchToJumpState() {
  if (_cannotStandUp) return;
  DeactivateCrouch();
  SwitchState(AnimationState::Jump);
}

void LocomotionController::SwitchToLocomotionState() {
  DeactivateCrouch();
  SwitchState(AnimationState::Locomotion);
}

// ---- handlers ----------------------------------------------------------------------------------

void LocomotionController::ToggleWalk() { _isWalking = !_isWalking && _isGrounded && !_isSprinting; }

void LocomotionController::ActivateSprint() {
  if (_isCrouching) return;
  _isStrafing = false;
  _isSprinting = true;
  _isWalking = false;
}

void LocomotionController::DeactivateSprint() {
  _isSprinting = false;
  if (_alwaysStrafe || _isAiming || _isLockedOn) _isStrafing = true;
}

void LocomotionController::ActivateCrouch() {
  _crouchKeyPressed = true;
  if (!_isGrounded) return;
  CapsuleCrouchingSize(true);
  _isSprinting = false;
  if (_alwaysStrafe || _isAiming || _isLockedOn) _isStrafing = true;
  _isCrouching = true;
}

void LocomotionController::DeactivateCrouch() {
  _crouchKeyPressed = false;
  if (!_cannotStandUp && !_isSliding) {
    CapsuleCrouchingSize(false);
    _isCrouching = false;
  }
}

void LocomotionController::ActivateAim() {
  _isAiming = true;
  _isStrafing = !_isSprinting;
}

void LocomotionController::DeactivateAim() {
  _isAiming = false;
  _isStrafing = !_isSprinting && (_alwaysStrafe || _isLockedOn);
}

// ---- locomotion steps --------------------------------------------------------------------------

void LocomotionController::CalculateInput() {
  InputReader& input = *_inputReader;
  if (input._movementInputDetected) {
    if (input._movementInputDuration == 0.0f) {
      _movementInputTapped = true;
    } else if (input._movementInputDuration > 0.0f && input._movementInputDuration < _buttonHoldThreshold) {
      _movementInputTapped = false;
      _movementInputPressed = true;
      _movementInputHeld = false;
    } else {
      _movementInputTapped = false;
      _movementInputPressed = false;
      _movementInputHeld = true;
    }
    input._movementInputDuration += dt_;
  } else {
    _movementInputTapped = false;
    _movementInputPressed = false;
    _movementInputHeld = false;
    input._movementInputDuration = 0.0f;
  }
  const SampleCameraController& camera = *_cameraController;
  _moveDirection = camera.GetCameraForwardZeroedYNormalised() * input._moveComposite.y +
                   camera.GetCameraRightZeroedYNormalised() * input._moveComposite.x;
}

void LocomotionController::CalculateMoveDirection() {
  CalculateInput();
  // In the air the limit stays what it was when the ground was lost.
  if (!_isGrounded)
    _targetMaxSpeed = _currentMaxSpeed;
  else if (_isCrouching)
    _targetMaxSpeed = _walkSpeed;
  else if (_isSprinting)
    _targetMaxSpeed = _sprintSpeed;
  else if (_isWalking)
    _targetMaxSpeed = _walkSpeed;
  else
    _targetMaxSpeed = _runSpeed;
  _currentMaxSpeed = sky::math::Lerp(_currentMaxSpeed, _targetMaxSpeed, _ANIMATION_DAMP_TIME * dt_);
  _targetVelocity.x = _moveDirection.x * _currentMaxSpeed;
  _targetVelocity.z = _moveDirection.z * _currentMaxSpeed;
  _velocity.z = sky::math::Lerp(_velocity.z, _targetVelocity.z, _speedChangeDamping * dt_);
  _velocity.x = sky::math::Lerp(_velocity.x, _targetVelocity.x, _speedChangeDamping * dt_);
  _speed2D = sky::math::Round3(sky::math::Length(sky::vec3(_velocity.x, 0.0f, _velocity.z)));
  const sky::vec3 forward = transform().forward();
  _newDirectionDifferenceAngle =
      sky::math::Equal(forward, _moveDirection) ? 0.0f : sky::math::SignedAngle(forward, _moveDirection);
  CalculateGait();
}

void LocomotionController::CalculateGait() {
  // Bounds half-way between the gait speeds, against the rounded speed.
  const float runThreshold = (_runSpeed + _walkSpeed) / 2.0f;
  const float sprintThreshold = (_runSpeed + _sprintSpeed) / 2.0f;
  if (_speed2D < kIdleSpeed)
    _currentGait = GaitState::Idle;
  else if (_speed2D < runThreshold)
    _currentGait = GaitState::Walk;
  else if (_speed2D < sprintThreshold)
    _currentGait = GaitState::Run;
  else
    _currentGait = GaitState::Sprint;
}

void LocomotionController::ApplyGravity() {
  const float g = Physics()->gravity().y;
  // The fall speed stops growing once it has passed |g| (by at most one frame's step).
  if (_velocity.y > g) _velocity.y += g * _gravityMultiplier * dt_;
}

void LocomotionController::Move() {
  _controller->Move(_velocity * dt_);
  if (_isLockedOn && _currentLockOnTarget && _targetLockOnPos)
    _targetLockOnPos->SetPosition(_currentLockOnTarget->transform().position());
}

void LocomotionController::GroundedCheck() {
  const sky::vec3 p = _controller->transform().position();
  const sky::vec3 centre(p.x, p.y - _groundedOffset, p.z);
  _isGrounded = Physics()->CheckSphere(centre, _controller->radius, _groundLayerMask.bits, sky::QueryTriggers::Ignore);
  if (_isGrounded) GroundInclineCheck();
}

void LocomotionController::GroundInclineCheck() {
  // 1. The ray points turn about world x by the rotation quaternion's x component read as
  // degrees: for a character that only turns about the vertical that is 0 and the rays point
  // straight down.
  const float tilt = transform().rotation().x;
  const sky::quat rayRotation = sky::math::FromEuler({tilt, 0.0f, 0.0f});
  _rearRayPos->SetRotation(rayRotation);
  _frontRayPos->SetRotation(rayRotation);
  // 2. A ray that hits nothing contributes the zero point.
  auto hitPoint = [this](const sky::Transform& from) {
    sky::RayHit hit;
    const sky::vec3 down = from.rotation() * sky::vec3(0.0f, -1.0f, 0.0f);
    return Physics()->Raycast(from.position(), down, kUnlimited, _groundLayerMask.bits, sky::QueryTriggers::Collide, hit)
               ? hit.point
               : sky::vec3(0.0f);
  };
  const sky::vec3 rear = hitPoint(*_rearRayPos);
  const sky::vec3 front = hitPoint(*_frontRayPos);
  // 3.
  const sky::vec3 d = front - rear;
  const float angle = sky::simmath::Atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kRadToDeg;
  // 4.
  _inclineAngle = sky::math::Lerp(_inclineAngle, angle, kInclineDampTime * dt_);
}

void LocomotionController::CeilingHeightCheck() {
  const float h = _frontRayPos->localPosition().y;
  const sky::vec3 p = transform().position();
  sky::RayHit hit;
  const bool hitSomething = Physics()->Raycast({p.x, p.y + h, p.z}, transform().up(), kUnlimited,
                                               _groundLayerMask.bits, sky::QueryTriggers::Collide, hit);
  _cannotStandUp = hitSomething && hit.distance < _capsuleStandingHeight - h;
}

void LocomotionController::CapsuleCrouchingSize(bool crouching) {
  sky::CapsuleController* capsule = _controller.get();
  if (!capsule) return;  // a handler after the capsule's object went away
  capsule->center = {0.0f, crouching ? _capsuleCrouchingCentre : _capsuleStandingCentre, 0.0f};
  capsule->height = crouching ? _capsuleCrouchingHeight : _capsuleStandingHeight;
}

void LocomotionController::FaceMoveDirection() {
  using namespace sky::math;
  const sky::vec3 F = Normalise(Flat(transform().forward()));
  const sky::vec3 R = Normalise(Flat(transform().right()));
  const sky::vec3 D = Normalise(Flat(_moveDirection));
  _cameraForward = _cameraController->GetCameraForwardZeroedYNormalised();
  const sky::quat towardCamera = LookRotation(_cameraForward, kUp);
  _strafeAngle = Equal(F, D) ? 0.0f : SignedAngle(F, D);
  _isTurningInPlace = false;
  const float turn = _rotationSmoothing * dt_;
  if (_isStrafing) {
    if (Length(_moveDirection) > 0.01f) {
      StrafeValuesForMove(F, R, D);
      transform().SetRotation(Slerp(transform().rotation(), towardCamera, turn));
    } else {
      StrafeValuesOnTheSpot(F);
    }
  } else {
    StrafeValuesForFreeMovement();
    const sky::vec3 horizontalVelocity(_velocity.x, 0.0f, _velocity.z);
    if (!Equal(horizontalVelocity, sky::vec3(0.0f)))
      transform().SetRotation(Slerp(transform().rotation(), LookRotation(horizontalVelocity, kUp), turn));
  }
}

void LocomotionController::ResetFallingDuration() {
  _fallStartTime = static_cast<float>(gameTime_);
  _fallingDuration = 0.0f;
}

void LocomotionController::UpdateFallingDuration() { _fallingDuration = static_cast<float>(gameTime_) - _fallStartTime; }

}  // namespace game
