#include "engine/core/SimMath.h"

#include <cmath>
#include <limits>

namespace sky::simmath {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
// pi/2 in three parts: k * part1 is exact for |k| < 2^20, so the reduction loses nothing there.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050650619224932e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;

/// sin and cos of r, |r| <= pi/4, by their Taylor series to well below double precision.
double SinSeries(double r) {
  const double r2 = r * r;
  double term = r, sum = r;
  for (int n = 1; n <= 11; ++n) {
    term *= -r2 / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}
double CosSeries(double r) {
  const double r2 = r * r;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 11; ++n) {
    term *= -r2 / static_cast<double>((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}

/// x in the quadrant k and the remainder r = x - k*pi/2.
double Reduce(double x, long long& quadrant) {
  const double k = std::nearbyint(x / kHalfPi);
  quadrant = static_cast<long long>(std::fmod(k, 4.0));
  if (quadrant < 0) quadrant += 4;
  return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

/// atan of 0 <= x <= 1.
double AtanUnit(double x) {
  // Above tan(pi/12), shift by pi/6: atan(x) = pi/6 + atan((x*sqrt3 - 1) / (x + sqrt3)).
  constexpr double kTan15 = 0.26794919243112270647;
  constexpr double kSqrt3 = 1.73205080756887729353;
  double offset = 0.0;
  if (x > kTan15) {
    x = (x * kSqrt3 - 1.0) / (x + kSqrt3);
    offset = kPi / 6;
  }
  // |x| <= tan(pi/12): the series converges by 0.072 a term.
  const double x2 = x * x;
  double power = x, sum = x;
  for (int n = 1; n <= 14; ++n) {
    power *= -x2;
    sum += power / static_cast<double>(2 * n + 1);
  }
  return offset + sum;
}

double AtanDouble(double x) {
  if (x == 0.0) return x;  // keeps the sign of a zero
  const bool negative = x < 0.0;
  const double a = negative ? -x : x;
  const double r = a <= 1.0 ? AtanUnit(a) : kHalfPi - AtanUnit(1.0 / a);
  return negative ? -r : r;
}

double Atan2Double(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0 && y == 0.0) return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : y;  // keeps the sign of a zero y
  if (std::isinf(x) || std::isinf(y)) {
    const double ax = std::isinf(x) ? (x > 0 ? 1.0 : -1.0) : 0.0;
    const double ay = std::isinf(y) ? (y > 0 ? 1.0 : -1.0) : 0.0;
    if (ax != 0.0 && ay != 0.0) return Atan2Double(ay, ax);
    if (ay != 0.0) return ay * kHalfPi;
    return ax > 0 ? (std::signbit(y) ? -0.0 : 0.0) : (std::signbit(y) ? -kPi : kPi);
  }
  if (x == 0.0) return y > 0 ? kHalfPi : -kHalfPi;
  const double base = AtanDouble(y / x);
  if (x > 0.0) return base;
  return std::signbit(y) ? base - kPi : base + kPi;
}

}  // namespace

float Sin(float radians) {
  if (!std::isfinite(radians)) return std::numeric_limits<float>::quiet_NaN();
  long long q = 0;
  const double r = Reduce(radians, q);
  switch (q) {
    case 0: return static_cast<float>(SinSeries(r));
    case 1: return static_cast<float>(CosSeries(r));
    case 2: return static_cast<float>(-SinSeries(r));
    default: return static_cast<float>(-CosSeries(r));
  }
}

float Cos(float radians) {
  if (!std::isfinite(radians)) return std::numeric_limits<float>::quiet_NaN();
  long long q = 0;
  const double r = Reduce(radians, q);
  switch (q) {
    case 0: return static_cast<float>(CosSeries(r));
    case 1: return static_cast<float>(-SinSeries(r));
    case 2: return static_cast<float>(-CosSeries(r));
    default: return static_cast<float>(SinSeries(r));
  }
}

float Atan2(float y, float x) { return static_cast<float>(Atan2Double(y, x)); }

float Asin(float x) {
  const double c = std::fmin(1.0, std::fmax(-1.0, static_cast<double>(x)));
  return static_cast<float>(Atan2Double(c, std::sqrt((1.0 - c) * (1.0 + c))));
}

float Acos(float x) {
  const double c = std::fmin(1.0, std::fmax(-1.0, static_cast<double>(x)));
  return static_cast<float>(Atan2Double(std::sqrt((1.0 - c) * (1.0 + c)), c));
}

quat AngleAxis(float radians, vec3 axis) {
  const float half = radians * 0.5f;
  const float s = Sin(half);
  return quat(Cos(half), axis.x * s, axis.y * s, axis.z * s);
}

quat Slerp(const quat& a, const quat& bIn, float t) {
  quat b = bIn;
  float cosTheta = glm::dot(a, b);
  // The shorter way round.
  if (cosTheta < 0.0f) {
    b = -b;
    cosTheta = -cosTheta;
  }
  // Nearly the same rotation: a straight blend is exact enough and avoids dividing by sin 0.
  if (cosTheta > 1.0f - std::numeric_limits<float>::epsilon()) {
    return quat(glm::mix(a.w, b.w, t), glm::mix(a.x, b.x, t), glm::mix(a.y, b.y, t), glm::mix(a.z, b.z, t));
  }
  const float angle = Acos(cosTheta);
  return (Sin((1.0f - t) * angle) * a + Sin(t * angle) * b) / Sin(angle);
}

}  // namespace sky::simmath
