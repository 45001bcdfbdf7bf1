#include <gtest/gtest.h>

#include "engine/core/Math.h"

using namespace sky;
using namespace sky::math;

TEST(Math, LerpClampsItsFactor) {
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, -1.0f), 2.0f);
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 7.0f), 4.0f);
}

TEST(Math, NormaliseHasAFloor) {
  EXPECT_EQ(Normalise(vec3(0.000009f, 0, 0)), vec3(0.0f));
  EXPECT_EQ(Normalise(vec3(0.00002f, 0, 0)), vec3(1, 0, 0));
  EXPECT_EQ(Normalise(vec2(0, 3)), vec2(0, 1));
}

TEST(Math, EqualityWithinOneHundredThousandth) {
  EXPECT_TRUE(Equal(vec3(1, 2, 3), vec3(1.000009f, 2, 3)));
  EXPECT_FALSE(Equal(vec3(1, 2, 3), vec3(1.00002f, 2, 3)));
}

TEST(Math, SignedAngleAboutTheVertical) {
  EXPECT_NEAR(SignedAngle(kForward, kRight), 90.0f, 1e-4f);   // a right turn is positive
  EXPECT_NEAR(SignedAngle(kForward, -kRight), -90.0f, 1e-4f);
  EXPECT_NEAR(SignedAngle(kForward, -kForward), 180.0f, 1e-3f);
  EXPECT_EQ(SignedAngle(vec3(0), kRight), 0.0f);
}

TEST(Math, Round3TiesGoToEven) {
  struct Case {
    double in;
    float out;
  };
  // Inputs exactly representable so that x*1000 is an exact half.
  for (const Case& c : {Case{0.0625, 0.062f}, Case{0.1875, 0.188f}, Case{-0.0625, -0.062f}, Case{1.23449, 1.234f},
                        Case{2.5, 2.5f}})
    EXPECT_FLOAT_EQ(Round3(static_cast<float>(c.in)), c.out) << c.in;
}

TEST(Math, EulerRoundTripsInZeroTo360) {
  const vec3 cases[] = {{10, 20, 0}, {350, 90.5f, 0}, {-10, -30, 5}, {0, 0, 0}, {45, 180, 30}};
  for (vec3 e : cases) {
    const vec3 back = ToEuler(FromEuler(e));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    const quat a = FromEuler(e), b = FromEuler(back);
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(Math, ConventionsOfYawAndPitch) {
  // A positive yaw turns forward to the right; a positive pitch tilts it down.
  const vec3 yawed = FromEuler({0, 90, 0}) * kForward;
  EXPECT_NEAR(yawed.x, 1.0f, 1e-6f);
  const vec3 pitched = FromEuler({30, 0, 0}) * kForward;
  EXPECT_LT(pitched.y, 0.0f);
  // Yaw applies about the world vertical after the pitch: the forward keeps its downward tilt.
  const vec3 both = FromEuler({30, 90, 0}) * kForward;
  EXPECT_NEAR(both.y, -0.5f, 1e-5f);
  EXPECT_GT(both.x, 0.8f);
  // A view tilted up by 10 degrees reads back as 350.
  EXPECT_NEAR(ToEuler(FromEuler({-10, 0, 0})).x, 350.0f, 1e-3f);
}

TEST(Math, LookRotationFacesItsForward) {
  const vec3 dir = glm::normalize(vec3(1, 0, 1));
  const quat q = LookRotation(dir);
  const vec3 f = q * kForward;
  EXPECT_NEAR(glm::distance(f, dir), 0.0f, 1e-5f);
  EXPECT_NEAR(ToEuler(q).y, 45.0f, 1e-3f);
  EXPECT_EQ(LookRotation(vec3(0)), quat(1, 0, 0, 0));
}
