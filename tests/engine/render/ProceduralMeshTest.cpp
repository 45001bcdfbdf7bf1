/*
 * Looks up built-in meshes by name and checks their geometry against known solids. One
 * parameterized test measures bounds, winding, enclosed volume and normal length for each shape,
 * and a separate test covers the ramp's direction, repeated lookups and unknown names.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Math.h"
#include "engine/render/ProceduralMesh.h"

using namespace sky;

namespace {

struct MeshCase {
  const char* name;
  vec3 min, max;  ///< bounds
  float volume;   ///< enclosed volume; 0 for an open surface
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

constexpr float kPi = math::kPi;

class ProceduralMeshTest : public ::testing::TestWithParam<MeshCase> {};

TEST_P(ProceduralMeshTest, SizeVolumeAndOutwardClockwiseTriangles) {
  const MeshCase& c = GetParam();
  const MeshData* mesh = FindProceduralMesh(c.name);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->positions.size(), mesh->normals.size());
  ASSERT_EQ(mesh->indices.size() % 3, 0u);
  // Starts inside out, so the first vertex replaces both corners.
  vec3 lo(1e9f), hi(-1e9f);
  for (vec3 p : mesh->positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(lo[axis], c.min[axis], 1e-4f) << "axis " << axis;
    EXPECT_NEAR(hi[axis], c.max[axis], 1e-4f) << "axis " << axis;
  }
  float volume = 0.0f;
  for (size_t i = 0; i < mesh->indices.size(); i += 3) {
    const vec3 a = mesh->positions[mesh->indices[i]], b = mesh->positions[mesh->indices[i + 1]],
               d = mesh->positions[mesh->indices[i + 2]];
    // Vertex normals differ across a curved face, so their sum stands in for the outward
    // direction; only its sign against the cross product matters.
    const vec3 n = mesh->normals[mesh->indices[i]] + mesh->normals[mesh->indices[i + 1]] + mesh->normals[mesh->indices[i + 2]];
    // Left-handed: clockwise seen from outside is (b - a) x (c - a) along the outward normal.
    ASSERT_GT(glm::dot(glm::cross(b - a, d - a), n), 0.0f) << "triangle " << i / 3;
    // Adds the signed volume of the tetrahedron between the origin and this triangle. Over a
    // closed, consistently wound surface the sum is the enclosed volume. The plane lies at y = 0
    // through the origin, so its terms are all zero.
    volume += glm::dot(a, glm::cross(b, d)) / 6.0f;
  }
  // Tessellated round shapes hold a little less than the true solid.
  EXPECT_NEAR(volume, c.volume, c.volume * 0.04f + 1e-6f);
  for (vec3 n : mesh->normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
}

// Volumes follow from the bounds. The capsule is a cylinder of radius 0.5 and height 1, pi * 0.25,
// plus two half spheres making pi / 6. The torus uses 2 * pi^2 * R * r^2 with R = 0.4 and r = 0.1,
// so it reaches 0.5 outward and 0.1 up.
INSTANTIATE_TEST_SUITE_P(
    Meshes, ProceduralMeshTest,
    ::testing::Values(MeshCase{"box", vec3(-0.5f), vec3(0.5f), 1.0f}, MeshCase{"cube", vec3(-0.5f), vec3(0.5f), 1.0f},
                      MeshCase{"sphere", vec3(-0.5f), vec3(0.5f), kPi / 6.0f},
                      MeshCase{"capsule", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, kPi * 0.25f + kPi / 6.0f},
                      MeshCase{"cylinder", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, kPi * 0.5f},
                      MeshCase{"cone", vec3(-0.5f), vec3(0.5f), kPi * 0.25f / 3.0f},
                      MeshCase{"torus", {-0.5f, -0.1f, -0.5f}, {0.5f, 0.1f, 0.5f}, 2.0f * kPi * kPi * 0.4f * 0.01f},
                      MeshCase{"ramp", vec3(-0.5f), vec3(0.5f), 0.5f},
                      MeshCase{"plane", {-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProceduralMesh, RampRisesTowardItsBackAndUnknownNamesAreNone) {
  const MeshData* ramp = FindProceduralMesh("ramp");
  ASSERT_NE(ramp, nullptr);
  for (vec3 p : ramp->positions) {
    // The margin picks the vertices on the z = -0.5 edge without an exact float comparison.
    if (p.z < -0.49f) {
      EXPECT_FLOAT_EQ(p.y, -0.5f);  // the low edge lies on the floor
    }
  }
  EXPECT_EQ(FindProceduralMesh("cube"), FindProceduralMesh("cube"));  // made once
  EXPECT_EQ(FindProceduralMesh("teapot"), nullptr);
}

}  // namespace
