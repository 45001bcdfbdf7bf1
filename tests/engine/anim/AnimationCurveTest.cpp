/*
 * Checks a keyframed curve by sampling it at chosen times and comparing the results with values
 * worked out by hand. The cases build a curve from keys or from a helper, then pass it with time
 * and value pairs to one shared checker that allows an error of 1e-6. Keys are written as time,
 * value, in tangent, out tangent.
 */
#include "engine/anim/AnimationCurve.h"

#include <gtest/gtest.h>

#include <limits>

namespace sky {
namespace {

struct Sample {
  float time;
  float expected;
};

void ExpectSamples(const AnimationCurve& curve, const std::vector<Sample>& samples) {
  for (const auto& s : samples) EXPECT_NEAR(curve.Evaluate(s.time), s.expected, 1e-6f) << "at t = " << s.time;
}

// Keys (0, 0, out 2) and (2, 1, in -1); the unused tangents are set to values that would show if
// the wrong side were taken. Worked by hand with d = 2:
//   t = 1   (s = 0.5):  0.125·2·2 + 0.5·1 + (-0.125)·2·(-1)        = 1.25
//   t = 0.5 (s = 0.25): 0.140625·2·2 + 0.15625·1 + (-0.046875)·2·(-1) = 0.8125
// and a third key (3, 5) with flat tangents on [2, 3]: 1 + 4·(3·0.25 - 2·0.125) = 3 at t = 2.5.
TEST(AnimationCurveTest, HermiteUsesLeftOutAndRightInTangentsScaledByTheInterval) {
  // The keys are given in the order 3, 0, 2, so the expected values also depend on the constructor
  // sorting them by time.
  const AnimationCurve curve({{3.0f, 5.0f, 0.0f, 9.0f}, {0.0f, 0.0f, 7.0f, 2.0f}, {2.0f, 1.0f, -1.0f, 0.0f}});
  ExpectSamples(curve, {{0.0f, 0.0f}, {0.5f, 0.8125f}, {1.0f, 1.25f}, {2.0f, 1.0f}, {2.5f, 3.0f}, {3.0f, 5.0f}});
}

TEST(AnimationCurveTest, IsConstantOutsideItsKeys) {
  const AnimationCurve curve({{1.0f, 4.0f, 3.0f, 3.0f}, {2.0f, -2.0f, 3.0f, 3.0f}});
  ExpectSamples(curve, {{-100.0f, 4.0f}, {0.999f, 4.0f}, {2.001f, -2.0f}, {1e9f, -2.0f},
                        {std::numeric_limits<float>::infinity(), -2.0f}});
  // NaN compares false with every key time, so a search by time has no natural answer for it; the
  // curve must settle on the first key's value.
  EXPECT_EQ(curve.Evaluate(std::numeric_limits<float>::quiet_NaN()), 4.0f);
}

TEST(AnimationCurveTest, EmptyCurveIsZeroAndOneKeyGivesItsValue) {
  ExpectSamples(AnimationCurve(), {{-1.0f, 0.0f}, {0.0f, 0.0f}, {5.0f, 0.0f}});
  ExpectSamples(AnimationCurve({{2.0f, 7.5f, 4.0f, 4.0f}}), {{-1.0f, 7.5f}, {2.0f, 7.5f}, {9.0f, 7.5f}});
}

TEST(AnimationCurveTest, EaseInOutIsTheFlatEndedCubic) {
  // 3p² - 2p³ at p = 0.25, 0.5, 0.75: 0.15625, 0.5, 0.84375.
  ExpectSamples(AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f),
                {{0.0f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1.0f, 1.0f}});
  // Scaled in time and value: from (1, 10) to (3, 20), t = 1.5 is p = 0.25.
  ExpectSamples(AnimationCurve::EaseInOut(1.0f, 10.0f, 3.0f, 20.0f), {{1.5f, 11.5625f}, {2.0f, 15.0f}});
}

TEST(AnimationCurveTest, LinearAndConstantHelpers) {
  ExpectSamples(AnimationCurve::Linear(0.0f, 0.0f, 4.0f, 8.0f), {{1.0f, 2.0f}, {3.0f, 6.0f}, {5.0f, 8.0f}});
  // Both ends lie at time 1, where a slope would divide by zero. The curve must still give the
  // first value before that time and the second after it.
  ExpectSamples(AnimationCurve::Linear(1.0f, 3.0f, 1.0f, 5.0f), {{0.0f, 3.0f}, {2.0f, 5.0f}});
  ExpectSamples(AnimationCurve::Constant(0.0f, 1.0f, 7.0f), {{-1.0f, 7.0f}, {0.5f, 7.0f}, {2.0f, 7.0f}});
}

TEST(AnimationCurveTest, InfiniteTangentMakesAStep) {
  const float inf = std::numeric_limits<float>::infinity();
  // The infinite out tangent holds the first value until the next key. Putting it through the
  // cubic would give 0 times infinity, which is NaN, at t = 0.
  const AnimationCurve curve({{0.0f, 1.0f, 0.0f, inf}, {1.0f, 3.0f, 0.0f, 0.0f}});
  ExpectSamples(curve, {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.999f, 1.0f}, {1.0f, 3.0f}});
}

TEST(AnimationCurveTest, AddKeyKeepsTimeOrder) {
  AnimationCurve curve;
  curve.AddKey({2.0f, 20.0f});
  curve.AddKey({0.0f, 0.0f});
  curve.AddKey({1.0f, 10.0f});
  ASSERT_EQ(curve.keys().size(), 3u);
  EXPECT_EQ(curve.keys()[0].time, 0.0f);
  EXPECT_EQ(curve.keys()[1].time, 1.0f);
  EXPECT_EQ(curve.keys()[2].time, 2.0f);
  ExpectSamples(curve, {{0.5f, 5.0f}, {1.5f, 15.0f}});
}

}  // namespace
}  // namespace sky
