#pragma once
// Procedural meshes with morph targets for blend-shape props: a base geometry and, per blend
// shape, how far each vertex moves at a weight of 100. The morphed mesh is the base plus every
// target's offsets times its weight / 100, with normals made again from the moved triangles.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/BlendShapeSet.h"
#include "engine/render/DrawItem.h"

namespace sky {

struct MorphTarget {
  std::string name;
  std::vector<glm::vec3> offsets;  ///< one per base position
};

struct MorphMesh {
  std::string name;
  MeshData base;
  std::vector<MorphTarget> targets;

  /// The target a blend shape drives: the one of its name, else the one at its index.
  const MorphTarget* TargetFor(const BlendShape& shape, int index) const;
  /// Fills `out` (positions, normals, indices) for these weights; bumps its version.
  void Morph(const std::vector<BlendShape>& shapes, MeshData& out) const;
};

/// "spikes" (shape "Extend": the spikes grow out of the plate) and "blob" (shapes "Squash" and
/// "Bulge"); null for any other name.
const MorphMesh* FindMorphMesh(std::string_view name);
std::span<const MorphMesh> MorphMeshes();

}  // namespace sky
