#pragma once
// The game's vector helpers and orientation conventions.
//
// Space is left-handed as the game sees it: x right, y up, z forward. Numerically the
// quaternion and matrix formulas are the usual ones (a positive yaw about +y turns +z toward
// +x, a positive pitch about +x tilts +z downward), so glm is used as is; only the renderer
// converts to GL's camera convention.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sky {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;

namespace math {

inline constexpr float kNormaliseFloor = 0.00001f;       ///< shorter vectors normalise to zero
inline constexpr float kEqualSqrDistance = 9.99999944e-11f; ///< 0.00001 squared: vectors closer are equal
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline const vec3 kUp{0.0f, 1.0f, 0.0f};
inline const vec3 kRight{1.0f, 0.0f, 0.0f};
inline const vec3 kForward{0.0f, 0.0f, 1.0f};

// The smallest helpers are defined here: game code calls them many times a frame, and inlined
// they give the same results (the build never contracts or reorders floating-point operations).
inline float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
/// a + (b - a) * clamp(t, 0, 1)
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline vec2 Lerp(vec2 a, vec2 b, float t) {
  t = Clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
inline vec3 Lerp(vec3 a, vec3 b, float t) {
  t = Clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

inline float Length(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline float Length(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
/// v / |v| when |v| > 0.00001, otherwise the zero vector.
inline vec2 Normalise(vec2 v) {
  const float len = Length(v);
  return len > kNormaliseFloor ? v / len : vec2(0.0f);
}
inline vec3 Normalise(vec3 v) {
  const float len = Length(v);
  return len > kNormaliseFloor ? v / len : vec3(0.0f);
}
/// True when the squared length of the difference is below 0.00001 squared.
bool Equal(vec2 a, vec2 b);
bool Equal(vec3 a, vec3 b);
/// (v.x, 0, v.z)
inline vec3 Flat(vec3 v) { return {v.x, 0.0f, v.z}; }

/// Unsigned angle between a and b in degrees; 0 when either is (nearly) zero.
float Angle(vec3 a, vec3 b);
/// Angle from a to b in degrees, negative when (a x b) points down.
float SignedAngle(vec3 a, vec3 b);
/// Rounds to three decimals, an exact half going to the even neighbour.
float Round3(float x);

/// Orientation from Euler angles in degrees (pitch x, yaw y, roll z): roll first, then pitch
/// about the object's right axis, then yaw about the world vertical.
quat FromEuler(vec3 degrees);
/// Euler angles in degrees of an orientation, each in [0, 360).
vec3 ToEuler(const quat& q);
/// Orientation whose forward is `forward` and whose up is as close to `up` as it can be.
/// A zero forward gives the identity.
quat LookRotation(vec3 forward, vec3 up = kUp);
/// Spherical interpolation with the factor clamped to [0, 1].
quat Slerp(const quat& a, const quat& b, float t);
/// Normalised linear interpolation with the factor clamped to [0, 1].
quat Nlerp(const quat& a, const quat& b, float t);
/// Wraps an angle in degrees into [0, 360).
float WrapDegrees(float degrees);
/// Smallest signed difference from a to b in degrees, in (-180, 180].
float DeltaAngle(float a, float b);
/// Critically damped spring toward target (position-style smoothing with a velocity state).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed = 1e30f);
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt,
                      float maxSpeed = 1e30f);

}  // namespace math
}  // namespace sky
