/*
 * Checks the poses of a procedural humanoid by measuring where its limbs end up, not by comparing
 * joint angles. Inputs such as speed, gait, crouch and look are fed to a poser in fixed steps, its
 * bone frames are turned into a few landmark points, and the tests compare those points. The poser
 * keeps a cycle phase and blends between postures, so the tests let it run for a while before they
 * measure.
 */
#include "engine/anim/HumanoidPose.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace sky {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The fourth component of 1 makes the frame's translation count, so the result is a position in
// model space.
glm::vec3 Point(const std::array<glm::mat4, kBoneCount>& frames, Bone bone, glm::vec3 local) {
  return glm::vec3(frames[static_cast<std::size_t>(bone)] * glm::vec4(local, 1.0f));
}

/// Where the body's ends are, in the character's model space.
struct Landmarks {
  glm::vec3 footL, footR, kneeL, kneeR, handL, handR, head, headForward;
};

// A limb hangs along its bone's negative y, so a foot is the shin's frame moved down by the shin's
// length, while a knee is that frame's origin. The head's forward direction uses a fourth
// component of 0, which leaves the translation out.
Landmarks Measure(const HumanoidPoser& p) {
  const auto f = p.BoneFrames();
  const HumanoidProportions& q = p.proportions();
  return {Point(f, Bone::ShinL, {0, -q.shin, 0}), Point(f, Bone::ShinR, {0, -q.shin, 0}),
          Point(f, Bone::ShinL, {0, 0, 0}), Point(f, Bone::ShinR, {0, 0, 0}),
          Point(f, Bone::ForeArmL, {0, -q.foreArm, 0}), Point(f, Bone::ForeArmR, {0, -q.foreArm, 0}),
          Point(f, Bone::Head, {0, q.neck, 0}),
          glm::normalize(glm::vec3(f[static_cast<std::size_t>(Bone::Head)] * glm::vec4(0, 0, 1, 0)))};
}

// Runs whole frames until the time is used up, so half a second is about 30 updates. The inputs
// stay the same throughout; in particular, fallingDuration does not grow by itself.
void Pose(HumanoidPoser& p, const HumanoidInputs& in, float seconds) {
  for (float t = 0.0f; t < seconds; t += kDt) p.Update(in, kDt);
}

HumanoidInputs Moving(float speed, int gait) {
  HumanoidInputs in;
  in.moveSpeed = speed;
  in.gait = gait;
  return in;
}

TEST(HumanoidPoseTest, TheGaitCycleKeepsPaceWithTheSpeedAtEachGaitsStride) {
  const struct {
    float speed;
    int gait;
  } cases[] = {{1.4f, 1}, {2.5f, 2}, {7.0f, 3}};
  for (const auto& c : cases) {
    HumanoidPoser p;
    Pose(p, Moving(c.speed, c.gait), 0.5f);
    const float before = p.cyclePhase();
    p.Update(Moving(c.speed, c.gait), 0.1f);
    // The phase wraps at 1, so the difference can be negative. Going from 0.95 to 0.05 gives -0.9
    // + 1 = 0.1. This works only because the single step is shorter than a full cycle.
    const float advanced = std::fmod(p.cyclePhase() - before + 1.0f, 1.0f);
    EXPECT_NEAR(advanced, 0.1f * c.speed / HumanoidPoser::StrideLength(c.gait), 1e-4f) << "gait " << c.gait;
  }
}

TEST(HumanoidPoseTest, FasterGaitsStrideWiderAndStandingStill) {
  // Starting at -1 lets the idle case pass the growth check below, as its knee distance cannot be
  // negative.
  float previous = -1.0f;
  const struct {
    float speed;
    int gait;
    Posture posture;
  } cases[] = {{0.0f, 0, Posture::Idle}, {1.4f, 1, Posture::Walk}, {2.5f, 2, Posture::Run}, {7.0f, 3, Posture::Sprint}};
  for (const auto& c : cases) {
    HumanoidPoser p;
    Pose(p, Moving(c.speed, c.gait), 1.0f);
    EXPECT_EQ(p.posture(), c.posture);
    float widest = 0.0f;  // over two whole cycles
    // One cycle lasts the stride length divided by the speed. The floor of 0.1 keeps the idle
    // case, with speed 0, from dividing by zero.
    for (float t = 0.0f; t < 2.0f * HumanoidPoser::StrideLength(c.gait) / std::max(c.speed, 0.1f); t += kDt) {
      p.Update(Moving(c.speed, c.gait), kDt);
      const Landmarks m = Measure(p);
      widest = std::max(widest, std::abs(m.kneeL.z - m.kneeR.z));
      ASSERT_GT(m.head.y, 1.4f) << ToString(c.posture);
    }
    if (c.posture == Posture::Idle) {
      EXPECT_LT(widest, 0.02f);
    }
    EXPECT_GT(widest, previous + 0.05f) << ToString(c.posture);
    previous = widest;
  }
}

TEST(HumanoidPoseTest, CrouchJumpAndFallHaveTheirOwnShapes) {
  HumanoidPoser standing;
  Pose(standing, {}, 0.5f);
  const Landmarks stand = Measure(standing);

  HumanoidInputs crouch;
  crouch.crouching = true;
  HumanoidPoser p;
  Pose(p, crouch, 0.5f);
  EXPECT_EQ(p.posture(), Posture::Crouch);
  const Landmarks c = Measure(p);
  EXPECT_LT(c.head.y, stand.head.y - 0.3f);
  EXPECT_NEAR(c.footL.y, 0.05f, 0.1f);  // feet stay on the ground

  HumanoidInputs jump;
  jump.jumping = true;
  jump.grounded = false;
  // The poser carries on from the crouch, so this half second also has to be enough to blend out
  // of the earlier posture.
  Pose(p, jump, 0.5f);
  EXPECT_EQ(p.posture(), Posture::Jump);
  const Landmarks j = Measure(p);
  EXPECT_GT(j.handL.y, j.head.y);  // arms up
  EXPECT_GT(j.footL.y, 0.2f);      // legs tucked

  HumanoidInputs fall;
  fall.grounded = false;
  fall.fallingDuration = 0.05f;
  Pose(p, fall, 0.3f);
  EXPECT_EQ(p.posture(), Posture::Fall);
  const float early = Measure(p).handR.x - Measure(p).handL.x;
  fall.fallingDuration = 1.0f;
  Pose(p, fall, 0.5f);
  const Landmarks f = Measure(p);
  EXPECT_GT(f.handR.x - f.handL.x, early + 0.3f);  // the longer the fall, the wider the arms
}

TEST(HumanoidPoseTest, StrafingStepsSidewaysAndLeanAndLooksTurnTheBody) {
  HumanoidInputs side = Moving(2.0f, 2);
  side.strafing = true;
  side.strafeDirection = {1.0f, 0.0f};
  HumanoidPoser p;
  Pose(p, side, 0.5f);
  float acrossX = 0.0f, acrossZ = 0.0f;
  for (int i = 0; i < 60; ++i) {
    p.Update(side, kDt);
    const Landmarks m = Measure(p);
    acrossX = std::max(acrossX, std::abs((m.kneeR.x - m.kneeL.x) - 0.2f));  // beyond the hips' own spread
    acrossZ = std::max(acrossZ, std::abs(m.kneeR.z - m.kneeL.z));
  }
  // The knees must part more than twice as far sideways as forwards, which a forward run merely
  // turned by the strafe flag would not give.
  EXPECT_GT(acrossX, 2.0f * acrossZ);

  HumanoidInputs look;
  look.lean = 1.0f;
  look.headLook = {1.0f, -0.1f};  // turning right, the camera tilted down
  HumanoidPoser q;
  Pose(q, look, 1.0f);
  const Landmarks l = Measure(q);
  EXPECT_GT(l.head.x, 0.15f);         // leaning right, into the turn
  EXPECT_GT(l.headForward.x, 0.5f);   // looking right
  EXPECT_LT(l.headForward.y, -0.05f); // and a little down
}

TEST(HumanoidPoseTest, PosturesBlendRatherThanSnapAndAPausedGameHoldsThePose) {
  HumanoidPoser p;
  Pose(p, {}, 0.5f);
  const float standingHead = Measure(p).head.y;
  HumanoidInputs crouch;
  crouch.crouching = true;
  p.Update(crouch, kDt);
  const float oneFrame = standingHead - Measure(p).head.y;
  EXPECT_GT(oneFrame, 0.0f);
  // A settled crouch lowers the head by more than 0.3, as tested above, so a drop under 0.15 after
  // one frame shows that the change is spread over time.
  EXPECT_LT(oneFrame, 0.15f);
  const Landmarks held = Measure(p);
  p.Update(crouch, 0.0f);
  // The comparison is exact: an update of zero length may not move the blend or the cycle at all.
  EXPECT_EQ(Measure(p).head, held.head);
}

}  // namespace
}  // namespace sky
