#pragma once
// Draws a blend-shape prop: the morph mesh its SkinnedMesh names ("spikes", "blob"), morphed by
// that mesh's current blend-shape weights. The geometry is made again only when a weight
// changed since the last draw. It reads the scene and never writes to it.
#include <string>
#include <vector>

#include "engine/anim/BlendShapeSet.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/DrawItem.h"

namespace sky {

class SkinnedMesh;

class BlendShapeMesh : public Component, public DrawSource {
 public:
  void Awake() override;
  /// Warns when there is no SkinnedMesh on the object.
  void Start() override;
  void CollectDrawItems(std::vector<DrawItem>& out) const override;

  /// The geometry of the last draw (empty before the first).
  const MeshData& geometry() const { return geometry_; }

  static void Register();

 private:
  Ref<SkinnedMesh> mesh_;
  // The renderer's cache, not game state: filled on draw.
  mutable MeshData geometry_;
  mutable std::string morphedMesh_;          ///< the mesh name geometry_ was made for
  mutable std::vector<BlendShape> morphedShapes_;  ///< the weights geometry_ was made with
  mutable std::string warnedMesh_;
};

}  // namespace sky
