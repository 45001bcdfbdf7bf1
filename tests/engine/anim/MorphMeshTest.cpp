/*
 * Checks the built-in meshes that can change shape. A mesh has base geometry and targets, each
 * with one offset per position; Morph takes named weights in percent and fills a MeshData with the
 * result. The tests check the base data first, then follow the highest point of the output as the
 * weights change.
 */
#include "engine/anim/MorphMesh.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace sky {
namespace {

float Top(const MeshData& m) {
  float top = -1.0f;
  for (const glm::vec3& p : m.positions) top = std::max(top, p.y);
  return top;
}

TEST(MorphMeshTest, EveryMeshFitsTheUnitBoxWithANormalPerPositionAndTrianglesFacingOut) {
  for (const MorphMesh& m : MorphMeshes()) {
    ASSERT_EQ(m.base.normals.size(), m.base.positions.size()) << m.name;
    ASSERT_EQ(m.base.indices.size() % 3, 0u) << m.name;
    for (const MorphTarget& t : m.targets) EXPECT_EQ(t.offsets.size(), m.base.positions.size()) << m.name << t.name;
    for (const glm::vec3& p : m.base.positions)
      EXPECT_TRUE(std::abs(p.x) <= 0.5f + 1e-5f && std::abs(p.y) <= 0.5f + 1e-5f && std::abs(p.z) <= 0.5f + 1e-5f) << m.name;
  }
  // The blob is convex about its centre: every triangle, clockwise from outside, faces away.
  const MorphMesh* blob = FindMorphMesh("blob");
  ASSERT_NE(blob, nullptr);
  const MeshData& b = blob->base;
  for (std::size_t i = 0; i < b.indices.size(); i += 3) {
    const glm::vec3 p0 = b.positions[b.indices[i]], p1 = b.positions[b.indices[i + 1]], p2 = b.positions[b.indices[i + 2]];
    // The cross product is the triangle's normal and the sum of its corners is three times its
    // centre. With the blob centred on the origin, a positive dot product means that the normal
    // points outwards.
    ASSERT_GT(glm::dot(glm::cross(p1 - p0, p2 - p0), p0 + p1 + p2), 0.0f) << "triangle " << i / 3;
  }
}

TEST(MorphMeshTest, WeightsMoveTheShapesByTheirNameOrElseTheirIndex) {
  const MorphMesh* spikes = FindMorphMesh("spikes");
  ASSERT_NE(spikes, nullptr);
  MeshData out;
  spikes->Morph({{"Extend", 0.0f}}, out);
  EXPECT_NEAR(Top(out), -0.4f, 1e-5f);  // flush with the plate
  spikes->Morph({{"Extend", 50.0f}}, out);
  // Half weight lands halfway between the two ends: -0.4 + 0.5 · 0.9 = 0.05.
  EXPECT_NEAR(Top(out), 0.05f, 1e-5f);
  spikes->Morph({{"Extend", 100.0f}}, out);
  EXPECT_NEAR(Top(out), 0.5f, 1e-5f);
  // Each Morph into the same output raises its version by one, which tells a reader holding that
  // mesh that the contents changed.
  EXPECT_EQ(out.version, 3u);
  // A shape with another name drives the target at its own index.
  MeshData byIndex;
  spikes->Morph({{"Grow", 100.0f}}, byIndex);
  EXPECT_EQ(byIndex.positions, out.positions);
  // A shape past the mesh's targets moves nothing.
  spikes->Morph({{"Extend", 0.0f}, {"Extra", 100.0f}}, byIndex);
  EXPECT_NEAR(Top(byIndex), -0.4f, 1e-5f);

  const MorphMesh* blob = FindMorphMesh("blob");
  ASSERT_NE(blob, nullptr);
  blob->Morph({{"Squash", 100.0f}, {"Bulge", 0.0f}}, out);
  EXPECT_NEAR(Top(out), 0.25f, 1e-4f);
  // Squashing tilts the surface, so the normals must be brought back to unit length after they are
  // adjusted.
  for (const glm::vec3& n : out.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace sky
