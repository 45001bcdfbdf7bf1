#pragma once
// A plain orbit camera: turns with touch-field drags, smooths its Euler angles with a critically
// damped spring, and stays exactly 5 units behind its target (no obstacle test). It runs after
// every per-frame update, so it sees where the target ended up this frame.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace game {

class FixedTouchField;

class CameraController : public sky::Component {
 public:
  float YAxis = 0.0f;                   ///< degrees: target yaw
  float XAxis = 0.0f;                   ///< degrees: target pitch
  sky::Ref<FixedTouchField> touchField; ///< source of the look input
  sky::Ref<sky::Transform> target;      ///< the point orbited

  static constexpr float kOrbitDistance = 5.0f;  ///< units between the camera and its target

  // Fixed settings and the smoothing's state (not set by scenes).
  float RotationSensitivity = 0.2f;  ///< degrees per pixel of drag
  float RotationMin = -40.0f;        ///< degrees: lowest pitch
  float RotationMax = 80.0f;         ///< degrees: highest pitch
  sky::vec3 targetRotation{0.0f};    ///< degrees: the smoothed Euler angles applied
  sky::vec3 currentVelocity{0.0f};   ///< degrees/s: the spring's velocity
  float velocitySmoothTime = 0.1f;   ///< s: the spring's smooth time

  void LateUpdate() override;

  /// Critically damped spring of `current` toward `goal` over dt, without a speed limit; never
  /// overshoots (an overshoot lands on the goal with zero velocity).
  static sky::vec3 SmoothDamp(sky::vec3 current, sky::vec3 goal, sky::vec3& velocity, float smoothTime, float dt);

  static void Register();
};

}  // namespace game
