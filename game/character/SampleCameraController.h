#pragma once
// The third-person follow camera. It sits on a rig that follows the character's look-at point
// with a positional lag and turns by yaw and pitch from touch-field drags with a rotational
// lag; the camera is the rig's first child, held at a fixed offset behind it. While locked on,
// the rig's yaw turns toward the lock-on point instead of following horizontal drags.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace sky {
class Camera;
}

namespace game {

class FixedTouchField;

class SampleCameraController : public sky::Component {
 public:
  sky::Ref<sky::SceneObject> _tovikCharacter;  ///< the character followed
  sky::Ref<sky::Camera> _mainCamera;           ///< the camera whose pose the queries report
  sky::Ref<sky::Transform> _playerTarget;      ///< look-at point; replaced at start-up
  sky::Ref<sky::Transform> _lockOnTarget;      ///< lock-on point; replaced at start-up
  bool _invertCamera = false;                  ///< inverts the vertical drag
  bool _hideCursor = false;                    ///< hide and lock the mouse cursor at start-up
  bool _isLockedOn = false;                    ///< normally changed only through LockOn
  float _mouseSensitivity = 5.0f;              ///< degrees per pixel of drag
  float _cameraDistance = 5.0f;                ///< units: camera behind the rig
  float _cameraHeightOffset = 0.0f;            ///< units: camera above the rig
  float _cameraHorizontalOffset = 0.0f;        ///< units: camera to the rig's right
  float _cameraTiltOffset = 0.0f;              ///< degrees: fixed pitch of the camera on the rig
  sky::vec2 _cameraTiltBounds{-10.0f, 45.0f};  ///< degrees (min, max) of the rig's pitch
  float _positionalCameraLag = 1.0f;           ///< larger is slower; 0 = none
  float _rotationalCameraLag = 1.0f;           ///< larger is slower; 0 = none
  sky::Ref<FixedTouchField> fixedTouchField;   ///< source of the look input

  /// Divisor that turns a lag into a smoothing rate (rate = 20 / lag per second).
  static constexpr int _LAG_DELTA_TIME_ADJUSTMENT = 20;

  // Run-time state.
  float _cameraInversion = 0.0f;  ///< +1 inverted, -1 normal; set at start-up
  float _rotationX = 0.0f;        ///< degrees: this frame's pitch change from the drag
  float _rotationY = 0.0f;        ///< degrees: this frame's yaw change from the drag
  float _newAngleX = 0.0f;        ///< degrees
  float _newAngleY = 0.0f;        ///< degrees; never wrapped
  float _lastAngleX = 0.0f;       ///< degrees
  float _lastAngleY = 0.0f;       ///< degrees
  sky::vec3 _newPosition{0.0f};
  sky::vec3 _lastPosition{0.0f};
  sky::Ref<sky::SceneObject> _tovikCamera;  ///< the rig's first child

  void Start() override;
  void Update() override;

  void LockOn(bool enable, sky::Transform* newLockOnTarget);
  sky::vec3 GetCameraPosition() const;
  sky::vec3 GetCameraForward() const;
  sky::vec3 GetCameraForwardZeroedY() const;
  sky::vec3 GetCameraForwardZeroedYNormalised() const;
  sky::vec3 GetCameraRightZeroedY() const;
  sky::vec3 GetCameraRightZeroedYNormalised() const;
  /// Pitch of the camera as an Euler angle in [0, 360): looking up by 10 degrees gives 350.
  float GetCameraTiltX() const;

  static void Register();

 private:
  void PlaceCamera();
  /// The smoothing factor of one frame for a lag: clamp(20 / lag * dt, 0, 1); 1 for no lag.
  static float LagFactor(float lag, float dt);
  bool ReferencesPresent() const;
};

}  // namespace game
