// The build-independent trigonometry: it must be as good as the C library's, or replays would
// agree across builds and still look wrong.
#include "engine/core/Trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

/// Distance in units in the last place between two finite floats of the same sign.
std::int64_t Ulps(float a, float b) {
  // The bits are compared as plain integers, with no mirroring of negatives. Floats of opposite
  // sign therefore come out far apart: 0.0f and -0.0f differ by 2^31, so a wrong sign fails the
  // one-ulp limit too.
  std::int32_t ia = 0, ib = 0;
  std::memcpy(&ia, &a, sizeof ia);
  std::memcpy(&ib, &b, sizeof ib);
  // One side is widened before subtracting, since the difference of two 32-bit patterns can
  // overflow 32 bits.
  return std::llabs(static_cast<std::int64_t>(ia) - ib);
}

/// The double function rounded once to float: the correctly rounded answer nearly always.
struct Reference {
  static float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
  static float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
  // x is promoted to double by the mixed-type overload, so both arguments are computed in double
  // here as well.
  static float Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), x)); }
  static float Asin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
  static float Acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
};

}  // namespace

TEST(Trig, WithinOneUlpOfTheDoubleFunctionsOverTheGamesRanges) {
  // The fixed seed repeats the same run. The standard fixes the generator's numbers but not how
  // the distributions turn them into floats, so another standard library may test other points.
  std::mt19937 random(17);
  // 4000 radians is about 636 full turns, so the reduction of large angles to one turn is tested
  // along with the functions themselves.
  std::uniform_real_distribution<float> angle(-4000.0f, 4000.0f), coordinate(-50.0f, 50.0f), unit(-1.0f, 1.0f);
  for (int i = 0; i < 200000; ++i) {
    // Declarators are evaluated from left to right, so the draws keep their order. As arguments of
    // one call their order would be unspecified.
    const float a = angle(random), y = coordinate(random), x = coordinate(random), u = unit(random);
    // ASSERT ends the test at the first bad point, with its input in the message, instead of
    // printing up to 200000 failures.
    ASSERT_LE(Ulps(sky::trig::Sin(a), Reference::Sin(a)), 1) << "sin " << a;
    ASSERT_LE(Ulps(sky::trig::Cos(a), Reference::Cos(a)), 1) << "cos " << a;
    ASSERT_LE(Ulps(sky::trig::Atan2(y, x), Reference::Atan2(y, x)), 1) << "atan2 " << y << ", " << x;
    ASSERT_LE(Ulps(sky::trig::Asin(u), Reference::Asin(u)), 1) << "asin " << u;
    ASSERT_LE(Ulps(sky::trig::Acos(u), Reference::Acos(u)), 1) << "acos " << u;
  }
}

TEST(Trig, EdgesAndSigns) {
  // As a float this is slightly more than pi. The cosine there still rounds to exactly -1, and
  // halving or quartering it loses nothing, so the table can ask for exact results.
  constexpr float kPi = 3.14159265358979f;
  struct Case {
    const char* name;
    float got;
    float expected;
  };
  const Case cases[] = {
      {"sin 0", sky::trig::Sin(0.0f), 0.0f},
      {"sin pi/2", sky::trig::Sin(kPi / 2), 1.0f},
      {"cos pi", sky::trig::Cos(kPi), -1.0f},
      {"sin -pi/2", sky::trig::Sin(-kPi / 2), -1.0f},
      {"atan2 on the negative x axis", sky::trig::Atan2(0.0f, -1.0f), kPi},
      {"atan2 just below it", sky::trig::Atan2(-0.0f, -1.0f), -kPi},
      {"atan2 straight up", sky::trig::Atan2(1.0f, 0.0f), kPi / 2},
      {"atan2 straight down", sky::trig::Atan2(-3.0f, 0.0f), -kPi / 2},
      {"atan2 of two zeros", sky::trig::Atan2(0.0f, 0.0f), 0.0f},
      {"atan2 of a diagonal", sky::trig::Atan2(2.0f, 2.0f), kPi / 4},
      {"asin 1", sky::trig::Asin(1.0f), kPi / 2},
      {"asin above 1 clamps", sky::trig::Asin(1.5f), kPi / 2},
      {"acos -1", sky::trig::Acos(-1.0f), kPi},
      {"acos 1", sky::trig::Acos(1.0f), 0.0f},
  };
  // The comparison is exact, with no ulp of slack. It does treat 0 and -0 as equal. The sign of a
  // zero input still shows in the two rows on the negative x axis, which must give pi and -pi.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // NaN is unequal to itself, so these cases cannot be rows of the table.
  EXPECT_TRUE(std::isnan(sky::trig::Sin(INFINITY)));
  EXPECT_TRUE(std::isnan(sky::trig::Atan2(NAN, 1.0f)));
}
