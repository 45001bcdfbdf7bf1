/*
 * Turns the touch field's per-frame drag into yaw and pitch goals, eases the applied angles toward
 * them with a spring, then places the camera behind its target. The goals (YAxis, XAxis), the
 * smoothed angles and the spring's velocity carry over from frame to frame, so the view keeps
 * gliding after a drag ends.
 */
#include "game/character/CameraController.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"
#include "game/character/FixedTouchField.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "CameraController";
constexpr float kMinSmoothTime = 0.0001f;  ///< s: keeps the spring's rate finite
}  // namespace

sky::vec3 CameraController::SmoothDamp(sky::vec3 current, sky::vec3 goal, sky::vec3& velocity, float smoothTime,
                                        float dt) {
  smoothTime = std::max(kMinSmoothTime, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  // Padé approximation of exp(-x), accurate enough for any frame time.
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  // With smoothTime 0.1 and dt 0.016, omega is 20, x is 0.32 and e about 0.726. From rest, 10
  // degrees short of the goal, step is -3.2 and the output is about 9.59 degrees short.
  const sky::vec3 change = current - goal;
  const sky::vec3 step = (velocity + omega * change) * dt;
  velocity = (velocity - omega * step) * e;
  sky::vec3 output = goal + (change + step) * e;
  // Positive when the output lies past the goal as seen from the start. The test covers the whole
  // vector, so all three angles land together.
  if (glm::dot(goal - current, output - goal) > 0.0f) {
    output = goal;
    velocity = sky::vec3(0.0f);
  }
  return output;
}

void CameraController::LateUpdate() {
  // Both references are looked up before the test, so a missing touchField does not hide a missing
  // target.
  FixedTouchField* field = Require(*this, kType, touchField, "touchField");
  sky::Transform* orbited = Require(*this, kType, target, "target");
  if (!field || !orbited) return;
  const float dt = time().deltaTime;
  const sky::vec2 drag = field->TouchDist;

  // The drag is already a distance per frame, so it is not scaled by dt: 50 px turn 10 degrees.
  // Yaw is not wrapped, because the spring compares plain numbers and a jump from 359 to 0 would
  // swing the view all the way back.
  YAxis = YAxis + drag.x * RotationSensitivity;
  // A drag upward (positive y) tilts the view up, which is a smaller pitch.
  XAxis = sky::math::Clamp(XAxis - drag.y * RotationSensitivity, RotationMin, RotationMax);
  targetRotation = SmoothDamp(targetRotation, {XAxis, YAxis, 0.0f}, currentVelocity, velocitySmoothTime, dt);
  transform().SetEulerAngles(targetRotation);
  // Needs the rotation set just above, since forward() gives the direction to back away along.
  transform().SetPosition(orbited->position() - transform().forward() * kOrbitDistance);
}

void CameraController::Register() {
  sky::Registry::Instance()
      .Type<CameraController>(kType)
      .Field("YAxis", &CameraController::YAxis, "degrees: target yaw")
      .Field("XAxis", &CameraController::XAxis, "degrees: target pitch")
      .Field("touchField", &CameraController::touchField, "source of the look input")
      .Field("target", &CameraController::target, "the point orbited")
      .State("RotationSensitivity", &CameraController::RotationSensitivity, "degrees per pixel of drag")
      .State("RotationMin", &CameraController::RotationMin, "degrees: lowest pitch")
      .State("RotationMax", &CameraController::RotationMax, "degrees: highest pitch")
      .State("targetRotation", &CameraController::targetRotation, "degrees: the smoothed Euler angles applied")
      .State("currentVelocity", &CameraController::currentVelocity, "degrees/s: the spring's velocity")
      .State("velocitySmoothTime", &CameraController::velocitySmoothTime, "s: the spring's smooth time");
}

}  // namespace game
