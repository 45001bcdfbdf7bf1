/*
 * Turns touch drags and the character's position into the pose of the camera rig, once per frame.
 * Start has to run first: it finds the camera and the two named points, sets the sign of the
 * vertical drag and puts the rig on the look-at point. Update then blends angles and position from
 * the last frame's values toward the new ones, writes them to the rig and stores them as the start
 * of the next blend. LockOn changes only the flag and the target that the next Update reads. The
 * Get queries read _mainCamera, not the rig.
 */
#include "game/character/SampleCameraController.h"

#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderComponents.h"
#include "engine/scene/Registry.h"
#include "game/character/FixedTouchField.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "SampleCameraController";
constexpr const char* kLookAtName = "TovikPlayer_LookAt";
constexpr const char* kLockOnPointName = "TargetLockOnPos";
}  // namespace

float SampleCameraController::LagFactor(float lag, float dt) {
  // A lag of 0 means no lag; handled here so that a paused frame (dt 0) does not give 0 / 0.
  if (lag <= 0.0f) return 1.0f;
  const float rate = 1.0f / (lag / static_cast<float>(_LAG_DELTA_TIME_ADJUSTMENT));
  // With a lag of 1 the rate is 20 per second, so a frame of 0.02 s closes 0.4 of the gap. From
  // 0.05 s up the product reaches 1, and the clamp keeps a long frame from overshooting the
  // target.
  return sky::math::Clamp01(rate * dt);
}

bool SampleCameraController::ReferencesPresent() const {
  // The && stops at the first missing reference, so one call reports at most one of them.
  // _lockOnTarget is not in the list because the rig can follow without it.
  return Require(*this, kType, _tovikCamera, "_tovikCamera (the rig's first child)") &&
         Require(*this, kType, _playerTarget, "_playerTarget (child TovikPlayer_LookAt)") &&
         Require(*this, kType, fixedTouchField, "fixedTouchField") && Require(*this, kType, _mainCamera, "_mainCamera");
}

void SampleCameraController::Start() {
  // 1. The camera is the rig's first child.
  _tovikCamera = transform().childCount() > 0 ? &transform().GetChild(0)->object() : nullptr;
  // 2. The look-at and lock-on points are the character's named children, whatever the scene set.
  if (sky::SceneObject* character = Require(*this, kType, _tovikCharacter, "_tovikCharacter")) {
    _playerTarget = character->transform().Find(kLookAtName);
    _lockOnTarget = character->transform().Find(kLockOnPointName);
  } else {
    // Clearing both drops any points the scene set, so without a character ReferencesPresent fails
    // and the rig stays where it is.
    _playerTarget = nullptr;
    _lockOnTarget = nullptr;
  }
  // 3.
  if (_hideCursor) {
    sky::Cursor::SetVisible(false);
    sky::Cursor::SetLocked(true);
  }
  // 4.
  _cameraInversion = _invertCamera ? 1.0f : -1.0f;
  // The cursor and the drag sign are already set at this point; a missing reference skips only the
  // placing of the rig and camera.
  if (!ReferencesPresent()) return;
  // 5. Start on the look-at point.
  transform().SetPositionAndRotation(_playerTarget->position(), _playerTarget->rotation());
  // Without this the first Update would blend from the world origin, and the rig would glide in
  // from there.
  _lastPosition = transform().position();
  // 6.
  PlaceCamera();
}

void SampleCameraController::PlaceCamera() {
  sky::Transform& camera = _tovikCamera->transform();
  // The offset is local to the rig, so turning the rig swings the camera around it at a constant
  // distance. Update writes it again each frame, which lets a changed offset show at once.
  camera.SetLocalPosition({_cameraHorizontalOffset, _cameraHeightOffset, -_cameraDistance});
  camera.SetLocalEulerAngles({_cameraTiltOffset, 0.0f, 0.0f});
}

void SampleCameraController::Update() {
  if (!ReferencesPresent()) return;
  const float dt = time().deltaTime;
  // The drag is used as a distance and is not multiplied by dt: 2 pixels at a sensitivity of 5 ask
  // for 10 degrees, whatever the frame time.
  const sky::vec2 drag = fixedTouchField->TouchDist;

  // 1. Rates from the lags.
  const float rotationFactor = LagFactor(_rotationalCameraLag, dt);
  const float positionFactor = LagFactor(_positionalCameraLag, dt);

  // 2. The drag as angle changes.
  _rotationX = drag.y * _cameraInversion * _mouseSensitivity;
  _rotationY = drag.x * _mouseSensitivity;

  // 3. Pitch: clamp first, then lag, so the lag only ever blends values inside the bounds.
  _newAngleX = sky::math::Clamp(_newAngleX + _rotationX, _cameraTiltBounds.x, _cameraTiltBounds.y);
  // From 40 degrees a change of +10 is clamped to 45, and a factor of 0.4 then gives 42. The
  // result becomes _lastAngleX, so the part the blend leaves out is dropped, not carried into the
  // next frame.
  _newAngleX = _lastAngleX + (_newAngleX - _lastAngleX) * rotationFactor;

  // 4. Yaw: toward the lock-on point while locked on, otherwise from the drag.
  if (_isLockedOn && _lockOnTarget) {
    const sky::quat look = sky::math::LookRotation(_lockOnTarget->position() - _playerTarget->position(), sky::math::kUp);
    const sky::quat turned = sky::math::Nlerp(transform().rotation(), look, rotationFactor);
    // Only the yaw is taken from the blended rotation. Pitch stays with the drag, so a target
    // above or below the character does not tilt the rig.
    _newAngleY = sky::math::ToEuler(turned).y;
  } else if (!_isLockedOn) {
    // With the lock on but no target, neither branch runs and the yaw holds its last value. Here
    // both yaw angles count on past 360 together, so their difference is just this frame's drag
    // and the blend never takes the long way round.
    _newAngleY = _newAngleY + _rotationY;
    _newAngleY = _lastAngleY + (_newAngleY - _lastAngleY) * rotationFactor;
  }

  // 5. Position.
  _newPosition = _lastPosition + (_playerTarget->position() - _lastPosition) * positionFactor;

  // 6.-7.
  transform().SetPosition(_newPosition);
  // Rebuilding the rotation from the two angles keeps the rig's roll at zero.
  transform().SetEulerAngles({_newAngleX, _newAngleY, 0.0f});
  PlaceCamera();

  // 8.
  _lastPosition = _newPosition;
  _lastAngleX = _newAngleX;
  // Stored while locked on as well, so after a release the drag carries on from the yaw the lock
  // had reached, without a jump.
  _lastAngleY = _newAngleY;
}

void SampleCameraController::LockOn(bool enable, sky::Transform* newLockOnTarget) {
  _isLockedOn = enable;
  // A null target keeps the previous one: LockOn(false, nullptr) releases the lock, and
  // LockOn(true, nullptr) takes up the same target again.
  if (newLockOnTarget) _lockOnTarget = newLockOnTarget;
}

sky::vec3 SampleCameraController::GetCameraPosition() const {
  return _mainCamera ? _mainCamera->transform().position() : sky::vec3(0.0f);
}

sky::vec3 SampleCameraController::GetCameraForward() const {
  // Without a camera the world's forward axis stands in, so callers still get a usable direction.
  return _mainCamera ? _mainCamera->transform().forward() : sky::math::kForward;
}

sky::vec3 SampleCameraController::GetCameraForwardZeroedY() const {
  const sky::vec3 f = GetCameraForward();
  // The length shrinks as the camera pitches: looking down by 60 degrees leaves a vector of length
  // 0.5. Code that needs a pure direction uses the normalised variant.
  return {f.x, 0.0f, f.z};
}

sky::vec3 SampleCameraController::GetCameraForwardZeroedYNormalised() const {
  return sky::math::Normalise(GetCameraForwardZeroedY());
}

sky::vec3 SampleCameraController::GetCameraRightZeroedY() const {
  const sky::vec3 r = _mainCamera ? _mainCamera->transform().right() : sky::math::kRight;
  // A camera without roll has a level right vector, so dropping y changes the result only when the
  // camera is rolled.
  return {r.x, 0.0f, r.z};
}

sky::vec3 SampleCameraController::GetCameraRightZeroedYNormalised() const {
  return sky::math::Normalise(GetCameraRightZeroedY());
}

float SampleCameraController::GetCameraTiltX() const {
  return _mainCamera ? _mainCamera->transform().eulerAngles().x : 0.0f;
}

void SampleCameraController::Register() {
  sky::Registry::Instance()
      .Type<SampleCameraController>(kType)
      .Field("_tovikCharacter", &SampleCameraController::_tovikCharacter, "the character followed")
      .Field("_mainCamera", &SampleCameraController::_mainCamera, "the camera whose pose the queries report")
      .Field("_playerTarget", &SampleCameraController::_playerTarget, "look-at point; replaced at start-up")
      .Field("_lockOnTarget", &SampleCameraController::_lockOnTarget, "lock-on point; replaced at start-up")
      .Field("_invertCamera", &SampleCameraController::_invertCamera, "inverts the vertical drag")
      .Field("_hideCursor", &SampleCameraController::_hideCursor, "hide and lock the mouse cursor at start-up")
      .Field("_isLockedOn", &SampleCameraController::_isLockedOn, "normally changed only through LockOn")
      .Field("_mouseSensitivity", &SampleCameraController::_mouseSensitivity, "degrees per pixel of drag")
      .Field("_cameraDistance", &SampleCameraController::_cameraDistance, "units: camera behind the rig")
      .Field("_cameraHeightOffset", &SampleCameraController::_cameraHeightOffset, "units: camera above the rig")
      .Field("_cameraHorizontalOffset", &SampleCameraController::_cameraHorizontalOffset, "units: camera to the rig's right")
      .Field("_cameraTiltOffset", &SampleCameraController::_cameraTiltOffset, "degrees: fixed pitch of the camera on the rig")
      .Field("_cameraTiltBounds", &SampleCameraController::_cameraTiltBounds, "degrees (min, max) of the rig's pitch")
      .Field("_positionalCameraLag", &SampleCameraController::_positionalCameraLag, "larger is slower; 0 = none")
      .Field("_rotationalCameraLag", &SampleCameraController::_rotationalCameraLag, "larger is slower; 0 = none")
      .Field("fixedTouchField", &SampleCameraController::fixedTouchField, "source of the look input")
      .State("_cameraInversion", &SampleCameraController::_cameraInversion, "+1 inverted, -1 normal; set at start-up")
      .State("_rotationX", &SampleCameraController::_rotationX, "degrees: this frame's pitch change from the drag")
      .State("_rotationY", &SampleCameraController::_rotationY, "degrees: this frame's yaw change from the drag")
      .State("_newAngleX", &SampleCameraController::_newAngleX, "degrees")
      .State("_newAngleY", &SampleCameraController::_newAngleY, "degrees; never wrapped")
      .State("_lastAngleX", &SampleCameraController::_lastAngleX, "degrees")
      .State("_lastAngleY", &SampleCameraController::_lastAngleY, "degrees")
      .State("_newPosition", &SampleCameraController::_newPosition)
      .State("_lastPosition", &SampleCameraController::_lastPosition)
      .State("_tovikCamera", &SampleCameraController::_tovikCamera, "the rig's first child");
}

}  // namespace game
