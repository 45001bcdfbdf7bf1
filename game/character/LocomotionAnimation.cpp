// The animation half of the locomotion controller: strafe and shuffle values, start and stop
// detection, the lean / head-look / body-look additives, and the animator writes at the end of
// every frame. Nothing here moves or turns the character.
#include <cmath>

#include "engine/anim/Animator.h"
#include "game/character/LocomotionController.h"
#include "game/character/SampleCameraController.h"

namespace game {

namespace {
constexpr float kMaxTurnRate = 275.0f;        ///< degrees/s: turn rate that gives a curve's full value
constexpr float kAdditiveSmoothness = 5.0f;   ///< 1/s: rate of the lean and look values
constexpr float kStartDelay = 0.2f;           ///< s: shortest start; also how long looks and lean pause
constexpr float kStartMaxSpeed = 1.0f;        ///< units/s: a start is only detected below this speed
constexpr float kStopMaxSpeed = 0.5f;         ///< units/s: stopped only below this speed
constexpr float kMoveDeadZone = 0.01f;        ///< move directions this short count as no move
constexpr float kTurnInPlaceAngle = 10.0f;    ///< degrees of camera offset that start a turn on the spot
constexpr float kTurnInPlaceLookScale = 200.0f;  ///< degrees of offset per unit of head look
constexpr float kForwardStrafeSnap = 0.001f;  ///< the forward strafe snaps to its target this close
constexpr float kHalfTurn = 180.0f;           ///< degrees
constexpr float kMinLookY = -0.1f;            ///< vertical look limits: -0.1 is reached looking 18 degrees down
constexpr float kMaxLookY = 1.0f;
}  // namespace

void LocomotionController::UpdateAnimatorController() {
  sky::Animator& animator = *_animator;
  animator.SetFloat(_leanValueHash, _leanValue);
  animator.SetFloat(_headLookXHash, _headLookX);
  animator.SetFloat(_headLookYHash, _headLookY);
  animator.SetFloat(_bodyLookXHash, _bodyLookX);
  animator.SetFloat(_bodyLookYHash, _bodyLookY);
  // A float on purpose: the animator blends on it.
  animator.SetFloat(_isStrafingHash, _isStrafing ? 1.0f : 0.0f);
  animator.SetFloat(_inclineAngleHash, _inclineAngle);
  animator.SetFloat(_moveSpeedHash, _speed2D);
  animator.SetInt(_currentGaitHash, static_cast<std::int32_t>(_currentGait));
  animator.SetFloat(_strafeDirectionXHash, _strafeDirectionX);
  animator.SetFloat(_strafeDirectionZHash, _strafeDirectionZ);
  animator.SetFloat(_forwardStrafeHash, _forwardStrafe);
  animator.SetFloat(_cameraRotationOffsetHash, _cameraRotationOffset);
  animator.SetBool(_movementInputHeldHash, _movementInputHeld);
  animator.SetBool(_movementInputPressedHash, _movementInputPressed);
  animator.SetBool(_movementInputTappedHash, _movementInputTapped);
  animator.SetFloat(_shuffleDirectionXHash, _shuffleDirectionX);
  animator.SetFloat(_shuffleDirectionZHash, _shuffleDirectionZ);
  animator.SetBool(_isTurningInPlaceHash, _isTurningInPlace);
  animator.SetBool(_isCrouchingHash, _isCrouching);
  animator.SetFloat(_fallingDurationHash, _fallingDuration);
  animator.SetBool(_isGroundedHash, _isGrounded);
  animator.SetBool(_isWalkingHash, _isWalking);
  animator.SetBool(_isStoppedHash, _isStopped);
  animator.SetFloat(_locomotionStartDirectionHash, _locomotionStartDirection);
}

float LocomotionController::VariableOverrideDelayTimer(float timeVariable) const {
  if (timeVariable <= 0.0f) return 0.0f;
  const float left = timeVariable - dt_;
  return left < 0.0f ? 0.0f : (left > 1.0f ? 1.0f : left);
}

void LocomotionController::CheckEnableTurns() {
  // _isStarting and _isTurningInPlace are still last frame's: those steps come later.
  _headLookDelay = VariableOverrideDelayTimer(_headLookDelay);
  _enableHeadTurn = _headLookDelay == 0.0f && !_isStarting;
  _bodyLookDelay = VariableOverrideDelayTimer(_bodyLookDelay);
  _enableBodyTurn = _bodyLookDelay == 0.0f && !_isStarting && !_isTurningInPlace;
}

void LocomotionController::CheckEnableLean() {
  _leanDelay = VariableOverrideDelayTimer(_leanDelay);
  _enableLean = _leanDelay == 0.0f && !_isStarting && !_isTurningInPlace;
}

void LocomotionController::CheckIfStarting() {
  _locomotionStartTimer = VariableOverrideDelayTimer(_locomotionStartTimer);
  bool isStarting;
  if (_locomotionStartTimer > 0.0f) {
    isStarting = true;
  } else {
    isStarting = sky::math::Length(_moveDirection) > kMoveDeadZone && _speed2D < kStartMaxSpeed && !_isStrafing;
    if (isStarting) {
      // The direction is latched once, at the first frame of a start.
      if (!_isStarting) {
        _locomotionStartDirection = _newDirectionDifferenceAngle;
        _animator->SetFloat(_locomotionStartDirectionHash, _locomotionStartDirection);
      }
      _locomotionStartTimer = kStartDelay;
      _bodyLookDelay = kStartDelay;
      _headLookDelay = kStartDelay;
      _leanDelay = kStartDelay;
    }
  }
  _isStarting = isStarting;
  _animator->SetBool(_isStartingHash, _isStarting);
}

void LocomotionController::CheckIfStopped() {
  // Exactly no input: any remaining input, however small, keeps the character "moving".
  _isStopped = sky::math::Length(_moveDirection) == 0.0f && _speed2D < kStopMaxSpeed;
}

void LocomotionController::UpdateStrafeDirection(float TargetZ, float TargetX) {
  _strafeDirectionZ = sky::math::Lerp(_strafeDirectionZ, TargetZ, _ANIMATION_DAMP_TIME * dt_);
  _strafeDirectionX = sky::math::Lerp(_strafeDirectionX, TargetX, _ANIMATION_DAMP_TIME * dt_);
  _strafeDirectionZ = sky::math::Round3(_strafeDirectionZ);
  _strafeDirectionX = sky::math::Round3(_strafeDirectionX);
}

void LocomotionController::StrafeValuesForMove(sky::vec3 F, sky::vec3 R, sky::vec3 D) {
  if (sky::math::Equal(_cameraForward, sky::vec3(0.0f))) return;
  const float forwardPart = glm::dot(F, D);
  const float sidePart = glm::dot(R, D);
  _shuffleDirectionZ = forwardPart;
  _shuffleDirectionX = sidePart;
  UpdateStrafeDirection(forwardPart, sidePart);
  _cameraRotationOffset = sky::math::Lerp(_cameraRotationOffset, 0.0f, _rotationSmoothing * dt_);
  const float target =
      (_forwardStrafeMinThreshold < _strafeAngle && _strafeAngle < _forwardStrafeMaxThreshold) ? 1.0f : 0.0f;
  if (std::fabs(_forwardStrafe - target) <= kForwardStrafeSnap) {
    _forwardStrafe = target;
  } else {
    const float u = sky::math::Clamp01(_STRAFE_DIRECTION_DAMP_TIME * dt_);
    const float s = 3.0f * u * u - 2.0f * u * u * u;
    _forwardStrafe = _forwardStrafe * (1.0f - s) + target * s;
  }
}

void LocomotionController::StrafeValuesOnTheSpot(sky::vec3 F) {
  UpdateStrafeDirection(1.0f, 0.0f);
  const float a = sky::math::Equal(F, _cameraForward) ? 0.0f : sky::math::SignedAngle(F, _cameraForward);
  _cameraRotationOffset = sky::math::Lerp(_cameraRotationOffset, a, _STRAFE_DIRECTION_DAMP_TIME * dt_);
  if (std::fabs(_cameraRotationOffset) > kTurnInPlaceAngle) _isTurningInPlace = true;
}

void LocomotionController::StrafeValuesForFreeMovement() {
  UpdateStrafeDirection(1.0f, 0.0f);
  _cameraRotationOffset = sky::math::Lerp(_cameraRotationOffset, 0.0f, _rotationSmoothing * dt_);
  _shuffleDirectionZ = 1.0f;
  _shuffleDirectionX = 0.0f;
}

void LocomotionController::CalculateRotationalAdditives(bool leansActivated, bool headLookActivated,
                                                        bool bodyLookActivated) {
  // 1. Turn rate of the forward direction since the last calculation.
  if (leansActivated || headLookActivated || bodyLookActivated) {
    _currentRotation = transform().forward();
    _rotationRate = sky::math::Equal(_currentRotation, _previousRotation)
                        ? 0.0f
                        : -sky::math::SignedAngle(_currentRotation, _previousRotation) / dt_;
  }
  // 2. Lean.
  _initialLeanValue = leansActivated ? _rotationRate : 0.0f;
  _leanValue = CalculateSmoothedValue(_leanValue, _initialLeanValue, kMaxTurnRate, kAdditiveSmoothness, _leanCurve,
                                      _speed2D / _sprintSpeed, true);
  // 3. Head look: toward the camera offset while turning on the spot, else with the turn rate.
  if (headLookActivated && _isTurningInPlace) {
    _initialTurnValue = _cameraRotationOffset;
    _headLookX = sky::math::Lerp(_headLookX, _initialTurnValue / kTurnInPlaceLookScale, kAdditiveSmoothness * dt_);
  } else {
    _initialTurnValue = headLookActivated ? _rotationRate : 0.0f;
    _headLookX = CalculateSmoothedValue(_headLookX, _initialTurnValue, kMaxTurnRate, kAdditiveSmoothness,
                                        _headLookXCurve, _headLookX, false);
  }
  // 4. Body look.
  _initialTurnValue = bodyLookActivated ? _rotationRate : 0.0f;
  _bodyLookX = CalculateSmoothedValue(_bodyLookX, _initialTurnValue, kMaxTurnRate, kAdditiveSmoothness,
                                      _bodyLookXCurve, _bodyLookX, false);
  // 5. Vertical look from the camera's pitch (positive pitch looks down).
  float tilt = _cameraController->GetCameraTiltX();
  _previousRotation = _currentRotation;
  if (tilt > kHalfTurn) tilt -= 2.0f * kHalfTurn;
  const float lookY = sky::math::Clamp(tilt / -kHalfTurn, kMinLookY, kMaxLookY);
  _headLookY = lookY;
  _bodyLookY = lookY;
}

float LocomotionController::CalculateSmoothedValue(float mainVariable, float newValue, float maxRateChange,
                                                   float smoothness, const sky::AnimationCurve& referenceCurve,
                                                   float referenceValue, bool isMultiplier) const {
  const float change = sky::math::Clamp(newValue / maxRateChange, -1.0f, 1.0f);
  const float target =
      isMultiplier ? referenceCurve.Evaluate(referenceValue) * change : referenceCurve.Evaluate(change);
  return sky::math::Lerp(mainVariable, target, smoothness * dt_);
}

}  // namespace game
