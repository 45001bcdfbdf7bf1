#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/SimMath.h"

namespace sky::math {

bool Equal(vec2 a, vec2 b) {
  const vec2 d = a - b;
  return d.x * d.x + d.y * d.y < kEqualSqrDistance;
}
bool Equal(vec3 a, vec3 b) {
  const vec3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z < kEqualSqrDistance;
}

float Angle(vec3 a, vec3 b) {
  const float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  if (denom < 1e-15f) return 0.0f;
  const float c = Clamp(glm::dot(a, b) / denom, -1.0f, 1.0f);
  return simmath::Acos(c) * kRad2Deg;
}

float SignedAngle(vec3 a, vec3 b) {
  const float angle = Angle(a, b);
  return glm::dot(glm::cross(a, b), kUp) < 0.0f ? -angle : angle;
}

float Round3(float x) {
  // nearbyint honours the default rounding mode, round-half-to-even.
  return static_cast<float>(std::nearbyint(static_cast<double>(x) * 1000.0) / 1000.0);
}

quat FromEuler(vec3 d) {
  // Callers tend to ask for the same angles over and over (every character's level rays), and
  // the six transcendental evaluations are most of the cost: the last answer is kept, keyed on
  // the exact bits of the angles.
  thread_local std::uint32_t lastBits[3] = {0x7fc00001u, 0u, 0u};  // a NaN no angle matches
  thread_local quat last{1.0f, 0.0f, 0.0f, 0.0f};
  std::uint32_t bits[3];
  std::memcpy(bits, &d, sizeof bits);
  if (bits[0] == lastBits[0] && bits[1] == lastBits[1] && bits[2] == lastBits[2]) return last;
  const quat qx = simmath::AngleAxis(d.x * kDeg2Rad, kRight);
  const quat qy = simmath::AngleAxis(d.y * kDeg2Rad, kUp);
  const quat qz = simmath::AngleAxis(d.z * kDeg2Rad, kForward);
  last = qy * qx * qz;
  std::memcpy(lastBits, bits, sizeof bits);
  return last;
}

float WrapDegrees(float degrees) {
  float w = std::fmod(degrees, 360.0f);
  if (w < 0.0f) w += 360.0f;
  if (w >= 360.0f) w -= 360.0f;  // fmod of a tiny negative can round up to 360
  return w;
}

vec3 ToEuler(const quat& qIn) {
  // Decompose R = Ry(yaw) * Rx(pitch) * Rz(roll).
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // glm is column-major: m[col][row].
  const float r12 = m[2][1];  // row 1, col 2 = -sin(pitch)
  const float sp = Clamp(-r12, -1.0f, 1.0f);
  float pitch, yaw, roll;
  if (std::fabs(sp) < 0.9999999f) {
    pitch = simmath::Asin(sp);
    yaw = simmath::Atan2(m[2][0], m[2][2]);   // r02, r22
    roll = simmath::Atan2(m[0][1], m[1][1]);  // r10, r11
  } else {
    // Gimbal lock: fold roll into yaw.
    pitch = sp > 0 ? kPi / 2 : -kPi / 2;
    yaw = simmath::Atan2(-m[0][2], m[0][0]);
    roll = 0.0f;
  }
  return {WrapDegrees(pitch * kRad2Deg), WrapDegrees(yaw * kRad2Deg), WrapDegrees(roll * kRad2Deg)};
}

quat LookRotation(vec3 forward, vec3 up) {
  const vec3 f = Normalise(forward);
  if (f == vec3(0.0f)) return quat(1.0f, 0.0f, 0.0f, 0.0f);
  vec3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-12f) {
    // Looking straight along up: pick any perpendicular right.
    r = glm::cross(std::fabs(f.x) < 0.9f ? kRight : kForward, f);
  }
  r = glm::normalize(r);
  const vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

quat Slerp(const quat& a, const quat& b, float t) { return glm::normalize(simmath::Slerp(a, b, Clamp01(t))); }

quat Nlerp(const quat& a, const quat& b, float t) {
  t = Clamp01(t);
  const float sign = glm::dot(a, b) < 0.0f ? -1.0f : 1.0f;
  const quat r(a.w + (sign * b.w - a.w) * t, a.x + (sign * b.x - a.x) * t, a.y + (sign * b.y - a.y) * t,
               a.z + (sign * b.z - a.z) * t);
  return glm::normalize(r);
}

float DeltaAngle(float a, float b) {
  float d = WrapDegrees(b - a);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  const float original = target;
  const float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // Never overshoot the target.
  if ((original - current > 0.0f) == (out > original)) {
    out = original;
    velocity = dt > 0.0f ? (out - original) / dt : 0.0f;
  }
  return out;
}

float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  target = current + DeltaAngle(current, target);
  return SmoothDamp(current, target, velocity, smoothTime, dt, maxSpeed);
}

}  // namespace sky::math
