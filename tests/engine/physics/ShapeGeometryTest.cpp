#include "engine/physics/ShapeGeometry.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace sky::geometry {
namespace {

constexpr float kEps = 1e-4f;
const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

glm::quat AboutY(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }
glm::quat AboutZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }

void ExpectVec(glm::vec3 actual, glm::vec3 expected, float eps = kEps) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

struct ClosestCase {
  const char* name;
  glm::vec3 a, b;
  float distance;
  bool sharp;
};

TEST(ShapeGeometry, SegmentToBoxDistances) {
  // Unit box (half extents 1) at the origin.
  const WorldShape box = MakeBox(glm::vec3(0.0f), kIdentity, glm::vec3(1.0f));
  const ClosestCase cases[] = {
      {"beside a face", {3, -0.5f, 0}, {3, 0.5f, 0}, 2.0f, false},
      {"above, crossing the top plane's extent", {0.2f, 2, 0}, {0.2f, 4, 0}, 1.0f, false},
      {"beside an edge", {2, 2, -0.5f}, {2, 2, 0.5f}, std::sqrt(2.0f), true},
      {"off a corner", {2, 2, 2}, {3, 3, 3}, std::sqrt(3.0f), true},
      {"slanted past an edge", {3, 0, 2}, {0, 0, 5}, 3.0f / std::sqrt(2.0f), true},
      {"crossing the box", {-3, 0, 0}, {3, 0, 0}, 0.0f, false},
      {"a point (zero length)", {0, -1.5f, 0}, {0, -1.5f, 0}, 0.5f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CoreContact got = ClosestToSegment(box, c.a, c.b);
    EXPECT_NEAR(got.distance, c.distance, kEps);
    if (c.distance > 0.0f) {
      EXPECT_EQ(got.sharp, c.sharp);
    }
  }
}

TEST(ShapeGeometry, SegmentToRotatedBoxIsMeasuredInTheBoxFrame) {
  // Turned 45 degrees about y, a unit box reaches sqrt(2) along x: a vertical segment at x = 3
  // is 3 - sqrt(2) from its vertical edge.
  const WorldShape box = MakeBox(glm::vec3(0.0f), AboutY(45.0f), glm::vec3(1.0f));
  const CoreContact got = ClosestToSegment(box, {3, -0.5f, 0}, {3, 0.5f, 0});
  EXPECT_NEAR(got.distance, 3.0f - std::sqrt(2.0f), kEps);
  EXPECT_TRUE(got.sharp);
  ExpectVec(got.onShape, {std::sqrt(2.0f), got.onShape.y, 0.0f});
}

TEST(ShapeGeometry, SegmentToSphereAndCapsule) {
  const WorldShape sphere = MakeSphere({0, 5, 0}, 1.0f);
  EXPECT_NEAR(ClosestToSegment(sphere, {2, 0, 0}, {2, 10, 0}).distance, 2.0f, kEps);
  // Capsule of height 4, radius 0.5: its axis runs from y = -1.5 to 1.5.
  const WorldShape capsule = MakeCapsule({0, 0, 0}, kIdentity, 0.5f, 4.0f);
  EXPECT_NEAR(capsule.halfSegment, 1.5f, kEps);
  EXPECT_NEAR(ClosestToSegment(capsule, {3, 3, 0}, {3, 4, 0}).distance, std::sqrt(9.0f + 2.25f), kEps);
  // Lying along x (turned 90 degrees about z), the same capsule reaches x = 1.5 + 0.5.
  const WorldShape lying = MakeCapsule({0, 0, 0}, AboutZ(90.0f), 0.5f, 4.0f);
  ExpectVec(lying.bounds.max, {2.0f, 0.5f, 0.5f});
}

struct OverlapCase {
  const char* name;
  WorldShape a, b;
  bool overlap;
};

TEST(ShapeGeometry, OverlapsOfEveryPairing) {
  const WorldShape unitBox = MakeBox({0, 0, 0}, kIdentity, glm::vec3(1.0f));
  const OverlapCase cases[] = {
      {"boxes apart", unitBox, MakeBox({2.1f, 0, 0}, kIdentity, glm::vec3(1.0f)), false},
      {"boxes touching faces", unitBox, MakeBox({2.0f, 0, 0}, kIdentity, glm::vec3(1.0f)), true},
      // Turned 45 degrees a unit box reaches sqrt(2): 2.3 apart its edge pokes in, 2.5 apart it stays clear.
      {"turned box reaching in", unitBox, MakeBox({2.3f, 0, 0}, AboutY(45.0f), glm::vec3(1.0f)), true},
      {"turned box short of it", unitBox, MakeBox({2.5f, 0, 0}, AboutY(45.0f), glm::vec3(1.0f)), false},
      {"sphere near a box corner, inside the bounds only", unitBox, MakeSphere({1.5f, 1.5f, 0}, 0.6f), false},
      {"sphere reaching a box edge", unitBox, MakeSphere({1.5f, 1.5f, 0}, 0.8f), true},
      {"capsule beside a box", unitBox, MakeCapsule({1.6f, 0, 0}, kIdentity, 0.5f, 2.0f), false},
      {"capsule against a box", unitBox, MakeCapsule({1.5f, 0, 0}, kIdentity, 0.5f, 2.0f), true},
      {"spheres apart", MakeSphere({0, 0, 0}, 1.0f), MakeSphere({2.01f, 0, 0}, 1.0f), false},
      {"sphere and capsule cap", MakeSphere({0, 2.4f, 0}, 1.0f), MakeCapsule({0, 0, 0}, kIdentity, 0.5f, 3.0f), true},
      {"crossed capsules", MakeCapsule({0, 0, 0}, kIdentity, 0.2f, 4.0f),
       MakeCapsule({0, 0, 0.3f}, AboutZ(90.0f), 0.2f, 4.0f), true},
      {"crossed capsules apart", MakeCapsule({0, 0, 0}, kIdentity, 0.2f, 4.0f),
       MakeCapsule({0, 0, 0.5f}, AboutZ(90.0f), 0.2f, 4.0f), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Overlap(c.a, c.b), c.overlap);
    EXPECT_EQ(Overlap(c.b, c.a), c.overlap);
  }
}

struct RayCase {
  const char* name;
  WorldShape shape;
  glm::vec3 origin, direction;
  bool hit;
  float distance;
  glm::vec3 normal;
};

TEST(ShapeGeometry, RayEntries) {
  const float s = std::sqrt(0.5f);
  const RayCase cases[] = {
      {"box face", MakeBox({0, 0, 5}, kIdentity, glm::vec3(1)), {0, 0, 0}, {0, 0, 1}, true, 4.0f, {0, 0, -1}},
      // Through the turned box's local +x face: 5 - (1 - 0.5 * s) / s.
      {"turned box", MakeBox({0, 0, 5}, AboutY(45.0f), glm::vec3(1)), {0.5f, 0, 0}, {0, 0, 1}, true,
       5.0f - (1.0f - 0.5f * s) / s, {s, 0, -s}},
      {"from inside a box", MakeBox({0, 0, 0}, kIdentity, glm::vec3(1)), {0, 0, 0}, {0, 0, 1}, false, 0, {}},
      {"box behind", MakeBox({0, 0, -5}, kIdentity, glm::vec3(1)), {0, 0, 0}, {0, 0, 1}, false, 0, {}},
      {"sphere", MakeSphere({0, 0, 10}, 2.0f), {0, 0, 0}, {0, 0, 1}, true, 8.0f, {0, 0, -1}},
      {"from inside a sphere", MakeSphere({0, 0, 0}, 2.0f), {0, 0, 0}, {0, 0, 1}, false, 0, {}},
      {"capsule side", MakeCapsule({3, 0, 0}, kIdentity, 0.5f, 3.0f), {0, 0.5f, 0}, {1, 0, 0}, true, 2.5f, {-1, 0, 0}},
      {"capsule cap", MakeCapsule({3, 0, 0}, kIdentity, 0.5f, 3.0f), {3, 5, 0}, {0, -1, 0}, true, 3.5f, {0, 1, 0}},
      {"capsule missed", MakeCapsule({3, 0, 0}, kIdentity, 0.5f, 3.0f), {0, 2, 0}, {1, 0, 0}, false, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RayEntry e;
    ASSERT_EQ(Raycast(c.shape, c.origin, c.direction, 100.0f, e), c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(e.distance, c.distance, kEps);
    ExpectVec(e.normal, c.normal);
  }
  RayEntry e;
  EXPECT_FALSE(Raycast(MakeSphere({0, 0, 10}, 2.0f), {0, 0, 0}, {0, 0, 1}, 7.9f, e)) << "beyond the ray's length";
}

TEST(ShapeGeometry, SweepStopsAtFirstTouch) {
  const WorldShape box = MakeBox({0, 0, 0}, kIdentity, glm::vec3(1));
  SweepContact c;
  // A vertical segment grown by 0.5 moving from x = 3 by -2 touches the face at x = 1.5: t = 0.75.
  ASSERT_TRUE(Sweep(box, {3, -0.5f, 0}, {3, 0.5f, 0}, 0.5f, {-2, 0, 0}, 1e-5f, c));
  EXPECT_NEAR(c.t, 0.75f, kEps);
  ExpectVec(c.normal, {1, 0, 0});
  EXPECT_FALSE(c.sharp);
  // A ball moving diagonally at the edge (1, 1): touching when sqrt(2) (2 - 4t) = 0.5.
  ASSERT_TRUE(Sweep(box, {3, 3, 0}, {3, 3, 0}, 0.5f, {-4, -4, 0}, 1e-5f, c));
  EXPECT_NEAR(c.t, (2.0f - 0.5f / std::sqrt(2.0f)) / 4.0f, kEps);
  ExpectVec(c.normal, {std::sqrt(0.5f), std::sqrt(0.5f), 0});
  ExpectVec(c.point, {1, 1, 0});
  EXPECT_TRUE(c.sharp);
  ExpectVec(c.surfaceNormal, {0, 1, 0});
  // Moving away, or past it, is no contact.
  EXPECT_FALSE(Sweep(box, {3, -0.5f, 0}, {3, 0.5f, 0}, 0.5f, {2, 0, 0}, 1e-5f, c));
  EXPECT_FALSE(Sweep(box, {3, 2, 0}, {3, 3, 0}, 0.5f, {-6, 0, 0}, 1e-5f, c));
}

TEST(ShapeGeometry, SweepIgnoresGrazesButNotShallowApproaches) {
  // Two level boxes side by side; a ball resting on the first (gap 0) slides across the seam.
  const WorldShape second = MakeBox({2, -1, 0}, kIdentity, glm::vec3(1));  // top at y = 0, from x = 1
  SweepContact c;
  EXPECT_FALSE(Sweep(second, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, 0.5f, {1.0f, 0, 0}, 1e-4f, c));
  // Sliding along a wall while closing in on it by a hair still stops at the wall.
  const WorldShape wall = MakeBox({0, 0, 2}, kIdentity, glm::vec3(10, 10, 1));  // face at z = 1
  ASSERT_TRUE(Sweep(wall, {0, 0, 0.5f}, {0, 0, 0.5f}, 0.5f, {10, 0, 0.01f}, 1e-4f, c));
  EXPECT_NEAR(c.t, 0.0f, kEps);
}

}  // namespace
}  // namespace sky::geometry
