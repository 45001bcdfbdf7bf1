#include "engine/physics/CapsuleMotor.h"

#include <cmath>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace sky {
namespace {

using geometry::ShapeKind;

const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};
constexpr float kDt = 0.02f;
constexpr float kGravity = -9.81f;
constexpr float kSkin = 0.08f;
/// Centre height of the default capsule (radius 0.5, height 2) standing on y = 0, skin below it.
constexpr float kRest = 1.0f + kSkin;

// A capsule in a world with a floor whose top is y = 0, moved like a character: gravity keeps
// pressing it down. Defaults: radius 0.5, height 2, slope limit 45, step offset 0.3, skin 0.08.
class CapsuleMotorTest : public ::testing::Test {
 protected:
  CollisionWorld world;
  CapsuleMotor motor;
  CapsuleMotorSettings settings;
  glm::vec3 center{0.0f, kRest, 0.0f};
  bool grounded = true;
  float fallSpeed = 0.0f;
  ColliderHandle floor;

  void SetUp() override { floor = Box({0, -0.5f, 0}, {200, 1, 200}); }

  ColliderHandle Box(glm::vec3 c, glm::vec3 size, glm::quat rotation = kIdentity, bool trigger = false) {
    ColliderDesc d;
    d.shape.kind = ShapeKind::Box;
    d.shape.halfExtents = 0.5f * size;
    d.position = c;
    d.rotation = rotation;
    d.isTrigger = trigger;
    return world.Add(d);
  }
  /// A ramp rising toward +x at `degrees`, its top face leaving the floor at x = x0.
  ColliderHandle Ramp(float degrees, float x0) {
    const glm::quat r = glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1));
    const glm::vec3 halfSize(10.0f, 0.5f, 5.0f);
    const glm::vec3 c = glm::vec3(x0, 0, 0) - r * glm::vec3(0, halfSize.y, 0) + r * glm::vec3(0.5f * halfSize.x, 0, 0);
    return Box(c, 2.0f * halfSize, r);
  }

  MotorResult Move(glm::vec3 d) {
    const MotorResult r = motor.Move(world, settings, center, d, grounded);
    center = r.center;
    grounded = r.grounded;
    return r;
  }
  /// One character step: horizontal displacement plus gravity, which resets on ground.
  MotorResult Walk(glm::vec3 horizontal) {
    fallSpeed += kGravity * kDt;
    const MotorResult r = Move(horizontal + glm::vec3(0, fallSpeed * kDt, 0));
    if (r.grounded) fallSpeed = kGravity * kDt;
    return r;
  }
  float Bottom() const { return center.y - 0.5f * settings.height; }
};

TEST_F(CapsuleMotorTest, WalksOnATiledFloorAndStaysGrounded) {
  // Level tiles of 1 x 1 over the big floor: walking crosses their seams.
  for (int i = -2; i < 14; ++i)
    for (int k = -2; k < 10; ++k) Box({i + 0.5f, 0.1f, k + 0.5f}, {1, 0.2f, 1});
  center.y = kRest + 0.2f;
  for (int i = 0; i < 200; ++i) {
    const MotorResult r = Walk({0.05f, 0, 0.03f});
    ASSERT_TRUE(r.grounded) << "move " << i;
    ASSERT_NEAR(Bottom(), 0.2f + kSkin, 2e-4f) << "move " << i;
    for (const MotorHit& h : motor.hits()) ASSERT_GT(h.normal.y, 0.999f) << "only the ground, no seam snags";
  }
  EXPECT_NEAR(center.x, 10.0f, 1e-3f);
  EXPECT_NEAR(center.z, 6.0f, 1e-3f);
}

TEST_F(CapsuleMotorTest, SlidesAlongAWallAt45DegreesWithoutSticking) {
  const auto wall = Box({0, 2, 2.5f}, {100, 4, 1});  // face at z = 2
  int wallHits = 0;
  for (int i = 0; i < 100; ++i) {
    const float x = center.x;
    Walk({0.05f, 0, 0.05f});
    ASSERT_NEAR(center.x - x, 0.05f, 1e-4f) << "the along-wall part is kept in full, move " << i;
    for (const MotorHit& h : motor.hits()) wallHits += h.collider == wall;
  }
  EXPECT_NEAR(center.z, 2.0f - 0.5f - kSkin, 2e-4f);
  EXPECT_NEAR(center.y, kRest, 2e-4f);
  EXPECT_GT(wallHits, 60);
}

TEST_F(CapsuleMotorTest, FallsLandsAndIsGroundedAgain) {
  center.y = 6.0f;
  grounded = false;
  fallSpeed = 0.0f;
  int airborne = 0;
  MotorResult r;
  do {
    r = Walk({0.01f, 0, 0});
    ++airborne;
    ASSERT_LT(airborne, 200);
  } while (!r.grounded);
  // Free fall of 4.92 units under 9.81 takes about 1 s: 50 moves.
  EXPECT_NEAR(airborne, 50, 3);
  EXPECT_NEAR(center.y, kRest, 2e-4f);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(Walk({0.01f, 0, 0}).grounded);
  EXPECT_NEAR(center.y, kRest, 2e-4f);
}

struct TunnelCase {
  float speed;  ///< units/s
  glm::vec3 direction;
};

// Case names are identifiers: 0.3 reads "0p3", -0.2 "m0p2".
std::string NumberName(float v) {
  std::ostringstream os;
  os << v;
  std::string s = os.str();
  for (char& c : s) c = c == '.' ? 'p' : (c == '-' ? 'm' : c);
  return s;
}
std::string CaseName(const TunnelCase& c) {
  return "Speed" + NumberName(c.speed) + "_Towards" + NumberName(c.direction.x) + "_" + NumberName(c.direction.y) + "_" +
         NumberName(c.direction.z);
}

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const TunnelCase& c, std::ostream* os) { *os << CaseName(c); }

class CapsuleTunnelTest : public CapsuleMotorTest, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(CapsuleTunnelTest, NeverPassesThroughAThinWall) {
  const TunnelCase c = GetParam();
  // 0.1 thick with its front face at x = 3, too wide and tall to go round or over.
  world.Remove(floor);
  Box({0, -0.5f, 0}, {1e5f, 1, 1e5f});
  Box({3.05f, 0, 0}, {0.1f, 1e5f, 1e5f});
  const glm::vec3 step = glm::normalize(c.direction) * c.speed * kDt;
  for (int i = 0; i < 10; ++i) {
    Walk(step);
    ASSERT_LE(center.x, 3.0f - 0.5f - kSkin + 1e-3f) << "move " << i;
  }
  EXPECT_NEAR(center.x, 3.0f - 0.5f - kSkin, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, CapsuleTunnelTest,
                         ::testing::Values(TunnelCase{20, {1, 0, 0}}, TunnelCase{200, {1, 0, 0}},
                                           TunnelCase{200, {1, 0, 0.3f}}, TunnelCase{200, {1, 0.5f, -0.2f}},
                                           TunnelCase{2000, {1, 0, 0}}, TunnelCase{20000, {1, 0, 1}}),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(CapsuleMotorTest, NeverFallsThroughAThinFloorAtAnySpeed) {
  world.Remove(floor);
  Box({0, -0.05f, 0}, {10, 0.1f, 10});
  center.y = 500.0f;
  grounded = false;
  Move({0, -400.0f, 0});
  Move({0, -400.0f, 0});
  EXPECT_NEAR(center.y, kRest, 2e-4f);
  EXPECT_TRUE(grounded);
}

struct LedgeCase {
  float height;
  bool climbs;
};
std::string CaseName(const LedgeCase& c) { return "Ledge" + NumberName(c.height) + (c.climbs ? "_StepsUp" : "_Blocks"); }

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const LedgeCase& c, std::ostream* os) { *os << CaseName(c); }

class CapsuleLedgeTest : public CapsuleMotorTest, public ::testing::WithParamInterface<LedgeCase> {};

TEST_P(CapsuleLedgeTest, StepsOntoLedgesUpToTheStepOffset) {
  const LedgeCase c = GetParam();
  Box({7, 0.5f * (c.height - 1.0f), 0}, {10, c.height + 1.0f, 10});  // from x = 2 on, top at `height`
  for (int i = 0; i < 100; ++i) Walk({0.05f, 0, 0});
  if (c.climbs) {
    EXPECT_NEAR(center.x, 5.0f, 1e-3f);
    EXPECT_NEAR(Bottom(), c.height + kSkin, 2e-4f);
  } else {
    // Stopped where its lower cap (grown by the skin) touches the ledge: the face, or the top
    // edge when that is below the cap's centre.
    const float reach = 0.5f + kSkin;
    const float below = std::max(0.0f, reach - c.height);
    EXPECT_NEAR(center.x, 2.0f - std::sqrt(reach * reach - below * below), 1e-3f);
    EXPECT_NEAR(Bottom(), kSkin, 2e-4f);
  }
  EXPECT_TRUE(grounded);
}

INSTANTIATE_TEST_SUITE_P(Heights, CapsuleLedgeTest,
                         ::testing::Values(LedgeCase{0.1f, true}, LedgeCase{0.25f, true}, LedgeCase{0.29f, true},
                                           LedgeCase{0.35f, false}, LedgeCase{0.6f, false}, LedgeCase{1.2f, false}),
                         [](const auto& info) { return CaseName(info.param); });

struct SlopeCase {
  float degrees;
  float slopeLimit;
  bool climbs;
};
std::string CaseName(const SlopeCase& c) {
  return "Slope" + NumberName(c.degrees) + "_Limit" + NumberName(c.slopeLimit) + (c.climbs ? "_Climbs" : "_Blocks");
}

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const SlopeCase& c, std::ostream* os) { *os << CaseName(c); }

class CapsuleSlopeTest : public CapsuleMotorTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(CapsuleSlopeTest, ClimbsSlopesUpToTheLimitOnly) {
  const SlopeCase c = GetParam();
  settings.slopeLimit = c.slopeLimit;
  Ramp(c.degrees, 3.0f);
  for (int i = 0; i < 150; ++i) Walk({0.05f, 0, 0});
  if (c.climbs) {
    EXPECT_GT(center.x, 3.5f);
    EXPECT_GT(center.y, kRest + 1.0f);
    EXPECT_TRUE(grounded);
  } else {
    EXPECT_LT(center.x, 3.0f);
    EXPECT_LT(center.y, kRest + 0.05f);
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, CapsuleSlopeTest,
                         ::testing::Values(SlopeCase{20, 45, true}, SlopeCase{40, 45, true}, SlopeCase{50, 45, false},
                                           SlopeCase{70, 45, false}, SlopeCase{60, 90, true}),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(CapsuleMotorTest, StandsOnWalkableSlopesAndSlidesDownSteepOnes) {
  Ramp(30.0f, 3.0f);
  center = {5.0f, 4.0f, 0.0f};
  grounded = false;
  for (int i = 0; i < 60; ++i) Walk({0, 0, 0});
  ASSERT_TRUE(grounded);
  const glm::vec3 landed = center;
  for (int i = 0; i < 100; ++i) Walk({0, 0, 0});
  EXPECT_NEAR(center.x, landed.x, 1e-4f) << "walkable ground holds it";
  EXPECT_NEAR(center.y, landed.y, 1e-4f);
}

TEST_F(CapsuleMotorTest, SlidesDownSlopesSteeperThanTheLimit) {
  Ramp(60.0f, 3.0f);
  center = {5.0f, 6.0f, 0.0f};  // above the ramp, which is 3.46 high there
  grounded = false;
  for (int i = 0; i < 200; ++i) {
    fallSpeed += kGravity * kDt;  // sliding keeps gathering speed
    Move({0, fallSpeed * kDt, 0});
  }
  EXPECT_LT(center.x, 3.0f) << "slid down to the foot of the ramp";
  EXPECT_NEAR(center.y, kRest, 1e-3f);
}

TEST_F(CapsuleMotorTest, HitsRepeatWhilePushingAWall) {
  const auto wall = Box({2.5f, 2, 0}, {1, 4, 10});  // face at x = 2
  center.x = 2.0f - 0.5f - kSkin;
  for (int i = 0; i < 10; ++i) {
    Walk({0.05f, 0, 0});
    int wallHits = 0;
    for (const MotorHit& h : motor.hits()) {
      if (h.collider != wall) continue;
      ++wallHits;
      EXPECT_NEAR(h.normal.x, -1.0f, 1e-4f);
      EXPECT_NEAR(h.moveDirection.x, 1.0f, 1e-4f);
      EXPECT_NEAR(h.point.x, 2.0f, 1e-4f);
    }
    EXPECT_EQ(wallHits, 1) << "move " << i;
    EXPECT_NEAR(center.x, 2.0f - 0.5f - kSkin, 2e-4f);
  }
}

TEST_F(CapsuleMotorTest, OtherCapsulesAreSolidTriggersAndOwnCollidersAreNot) {
  ColliderDesc other;
  other.shape.kind = ShapeKind::Capsule;
  other.shape.radius = 0.5f;
  other.shape.height = 2.0f;
  other.position = {3, kRest, 0};
  const auto otherCapsule = world.Add(other);
  Box({1.5f, 1, 0}, {0.5f, 2, 4}, kIdentity, /*trigger=*/true);
  ColliderDesc own;
  own.shape.kind = ShapeKind::Box;
  own.shape.halfExtents = {0.25f, 1, 2};
  own.position = {1, 1, 0};
  own.group = 9;
  world.Add(own);
  settings.ignoreGroup = 9;

  bool hitOther = false;
  for (int i = 0; i < 40; ++i) {
    Walk({0.1f, 0, 0});
    for (const MotorHit& h : motor.hits()) hitOther |= h.collider == otherCapsule;
  }
  EXPECT_NEAR(center.x, 3.0f - 1.0f - kSkin, 1e-3f);
  EXPECT_TRUE(hitOther);
}

TEST_F(CapsuleMotorTest, IsPushedOutOfWhatMovesIntoIt) {
  const auto block = Box({3, 1, 0}, {1, 2, 2});
  world.SetPose(block, {0.8f, 1, 0}, kIdentity);  // its face now at x = 0.3, 0.2 inside the capsule
  Walk({0, 0, 0});
  EXPECT_NEAR(center.x, 0.3f - 0.5f, 1e-3f);
  EXPECT_NEAR(center.y, kRest, 2e-4f);
}

TEST_F(CapsuleMotorTest, AJumpStopsUnderACeiling) {
  Box({0, 3.5f, 0}, {4, 1, 4});  // underside at y = 3
  const MotorResult r = Move({0, 2.0f, 0});
  EXPECT_TRUE(r.above);
  EXPECT_FALSE(r.grounded);
  EXPECT_NEAR(center.y + 1.0f + kSkin, 3.0f, 2e-4f);
}

}  // namespace
}  // namespace sky
