// The simulation's own transcendental functions stay within an ulp of the C library's (which is
// itself within an ulp of the truth) over the ranges the game uses, and keep the special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/SimMath.h"

namespace {

using namespace sky::simmath;

/// Distance in ulps between two floats of the same sign region.
long long Ulps(float a, float b) {
  // Equal values leave early, which also makes +0 and -0 zero apart. A NaN equals nothing, so it
  // goes on to the bit comparison.
  if (a == b) return 0;
  auto key = [](float f) {
    // Read as integers, the bits of positive floats rise in the same order as the floats, one step
    // per ulp. Negative floats rise the wrong way, so they are mirrored around zero.
    std::int32_t i;
    std::memcpy(&i, &f, sizeof i);
    // A negative float holds INT32_MIN plus its magnitude bits, so the subtraction gives minus the
    // magnitude. -0 becomes 0, and the smallest negative float becomes -1, two steps from the
    // smallest positive one at 1. The 64-bit type keeps the later difference from overflowing.
    return i < 0 ? static_cast<long long>(std::numeric_limits<std::int32_t>::min()) - i : static_cast<long long>(i);
  };
  return std::llabs(key(a) - key(b));
}

TEST(SimMath, WithinAnUlpOfTheLibraryOverTheGamesRanges) {
  long long worst[5] = {0, 0, 0, 0, 0};
  for (int i = -200000; i <= 200000; ++i) {
    const float x = static_cast<float>(i) * 0.0001f * 3.2f;  // [-64, 64] radians, 400k points
    worst[0] = std::max(worst[0], Ulps(Sin(x), static_cast<float>(std::sin(static_cast<double>(x)))));
    worst[1] = std::max(worst[1], Ulps(Cos(x), static_cast<float>(std::cos(static_cast<double>(x)))));
    const float u = static_cast<float>(i) / 200000.0f;  // [-1, 1]
    worst[2] = std::max(worst[2], Ulps(Asin(u), static_cast<float>(std::asin(static_cast<double>(u)))));
    worst[3] = std::max(worst[3], Ulps(Acos(u), static_cast<float>(std::acos(static_cast<double>(u)))));
    // The differing phases of y and z scatter the points over all four quadrants. How exact y and
    // z are does not matter, since both functions get the same pair.
    const float y = std::sin(static_cast<float>(i)) * 50.0f, z = std::cos(static_cast<float>(i) * 1.3f) * 50.0f;
    worst[4] = std::max(worst[4], Ulps(Atan2(y, z), static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(z)))));
  }
  const char* names[] = {"sin", "cos", "asin", "acos", "atan2"};
  // The limits are checked after the sweep, so a bad function is reported once with its worst
  // distance.
  for (int k = 0; k < 5; ++k) EXPECT_LE(worst[k], 1) << names[k];
}

TEST(SimMath, SpecialValues) {
  const float pi = 3.14159265f;
  EXPECT_EQ(Sin(0.0f), 0.0f);
  EXPECT_EQ(Cos(0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(Sin(std::numeric_limits<float>::infinity())));
  EXPECT_EQ(Atan2(0.0f, 1.0f), 0.0f);
  // EXPECT_EQ cannot tell -0 from 0, hence the look at the sign bit.
  EXPECT_TRUE(std::signbit(Atan2(-0.0f, 1.0f)));
  EXPECT_FLOAT_EQ(Atan2(0.0f, -1.0f), pi);
  EXPECT_FLOAT_EQ(Atan2(-0.0f, -1.0f), -pi);
  EXPECT_FLOAT_EQ(Atan2(1.0f, 0.0f), pi / 2);
  // Two infinities count as a diagonal: up and to the left gives 135 degrees.
  EXPECT_FLOAT_EQ(Atan2(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()), 3 * pi / 4);
  EXPECT_TRUE(std::isnan(Atan2(std::numeric_limits<float>::quiet_NaN(), 1.0f)));
  EXPECT_FLOAT_EQ(Asin(2.0f), pi / 2);  // clamped
  EXPECT_EQ(Acos(1.0f), 0.0f);
}

TEST(SimMath, RotationsMatchGlm) {
  const sky::vec3 axis = glm::normalize(sky::vec3(0.3f, 1.0f, -0.2f));
  for (float angle : {0.0f, 0.5f, 1.7f, -2.9f, 6.0f}) {
    const sky::quat ours = AngleAxis(angle, axis), theirs = glm::angleAxis(angle, axis);
    // q and -q are the same rotation, so the sign of the dot product is dropped. For unit
    // quaternions, 1 means the same rotation.
    EXPECT_NEAR(std::fabs(glm::dot(ours, theirs)), 1.0f, 1e-6f) << angle;
  }
  // The two are 2.2 radians apart around one axis, so at t = 0.25 the result should be a turn of
  // 0.2 + 0.55 = 0.75.
  const sky::quat a = AngleAxis(0.2f, axis), b = AngleAxis(2.4f, axis);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    EXPECT_NEAR(std::fabs(glm::dot(Slerp(a, b, t), glm::slerp(a, b, t))), 1.0f, 1e-6f) << t;
  // With equal ends the angle between them is zero, and the usual slerp formula would divide by
  // its sine. The result must be exactly a.
  EXPECT_EQ(Slerp(a, a, 0.5f), a);
}

}  // namespace
