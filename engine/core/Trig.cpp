#include "engine/core/Trig.h"

#include <algorithm>
#include <cmath>

namespace sky::trig {

namespace {
// pi/2 in three parts (Cody and Waite): k * kPiOver2A is exact while k < 2^20, far beyond the
// angles a game turns through in one call.
constexpr double kPiOver2A = 1.57079632673412561417e+00;
constexpr double kPiOver2B = 6.07710050650619224932e-11;
constexpr double kPiOver2C = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kPiOver2 = 1.57079632679489655800e+00;
constexpr double kPiOver4 = 7.85398163397448278999e-01;
/// tan(pi/8): above it atan reduces through atan(t) = pi/4 + atan((t - 1) / (t + 1)).
constexpr double kTanPiOver8 = 4.14213562373095034e-01;
/// Terms of each series: on the reduced ranges below the next term is under 1e-17.
constexpr int kSinTerms = 10;   // r^1 .. r^19, |r| <= pi/4
constexpr int kCosTerms = 10;   // r^0 .. r^18
constexpr int kAtanTerms = 22;  // u^1 .. u^43, |u| <= tan(pi/8)

constexpr double Factorial(int n) { return n <= 1 ? 1.0 : n * Factorial(n - 1); }

// Horner in r^2, from the smallest term up; the coefficients are exact compile-time quotients.
double SinSeries(double r) {
  const double r2 = r * r;
  double s = 0.0;
  for (int k = kSinTerms - 1; k >= 0; --k) s = s * r2 + ((k % 2) ? -1.0 : 1.0) / Factorial(2 * k + 1);
  return s * r;
}

double CosSeries(double r) {
  const double r2 = r * r;
  double s = 0.0;
  for (int k = kCosTerms - 1; k >= 0; --k) s = s * r2 + ((k % 2) ? -1.0 : 1.0) / Factorial(2 * k);
  return s;
}

/// The angle split into a quadrant (0..3) and a remainder in [-pi/4, pi/4].
double Reduce(double x, int& quadrant) {
  const double k = std::nearbyint(x * kTwoOverPi);  // an exact IEEE operation on every library
  quadrant = static_cast<int>(static_cast<long long>(k) & 3);
  return ((x - k * kPiOver2A) - k * kPiOver2B) - k * kPiOver2C;
}

double AtanSeries(double u) {
  const double u2 = u * u;
  double s = 0.0;
  for (int k = kAtanTerms - 1; k >= 0; --k) s = s * u2 + ((k % 2) ? -1.0 : 1.0) / (2 * k + 1);
  return s * u;
}

/// atan for t >= 0.
double AtanPositive(double t) {
  if (t > 1.0) return kPiOver2 - AtanPositive(1.0 / t);
  if (t > kTanPiOver8) return kPiOver4 + AtanSeries((t - 1.0) / (t + 1.0));
  return AtanSeries(t);
}

double Atan2D(double y, double x) {
  if (x == 0.0) {
    if (y == 0.0) return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : y;  // keeps the zero's sign
    return y > 0.0 ? kPiOver2 : -kPiOver2;
  }
  const double a = AtanPositive(std::fabs(y / x));
  if (x > 0.0) return std::signbit(y) ? -a : a;
  return std::signbit(y) ? a - kPi : kPi - a;
}

void SinCosD(double x, double& sine, double& cosine) {
  int quadrant = 0;
  const double r = Reduce(x, quadrant);
  const double s = SinSeries(r), c = CosSeries(r);
  switch (quadrant) {
    case 0: sine = s; cosine = c; break;
    case 1: sine = c; cosine = -s; break;
    case 2: sine = -s; cosine = -c; break;
    default: sine = -c; cosine = s; break;
  }
}
}  // namespace

void SinCos(float radians, float& sine, float& cosine) {
  if (!std::isfinite(radians)) {
    sine = cosine = std::nanf("");
    return;
  }
  double s = 0.0, c = 0.0;
  SinCosD(radians, s, c);
  sine = static_cast<float>(s);
  cosine = static_cast<float>(c);
}

float Sin(float radians) {
  float s = 0.0f, c = 0.0f;
  SinCos(radians, s, c);
  return s;
}

float Cos(float radians) {
  float s = 0.0f, c = 0.0f;
  SinCos(radians, s, c);
  return c;
}

float Atan2(float y, float x) {
  if (std::isnan(y) || std::isnan(x)) return std::nanf("");
  if (std::isinf(y) || std::isinf(x)) return std::atan2(y, x);  // exact multiples of pi/4 everywhere
  return static_cast<float>(Atan2D(y, x));
}

float Asin(float x) {
  if (std::isnan(x)) return x;
  const double d = std::clamp(static_cast<double>(x), -1.0, 1.0);
  return static_cast<float>(Atan2D(d, std::sqrt(1.0 - d * d)));  // d * d is exact for a float d
}

float Acos(float x) {
  if (std::isnan(x)) return x;
  const double d = std::clamp(static_cast<double>(x), -1.0, 1.0);
  return static_cast<float>(Atan2D(std::sqrt(1.0 - d * d), d));
}

}  // namespace sky::trig
