#pragma once
// A mesh drawn with a material whose geometry can be swapped (skins) and morphed by blend-shape
// weights.
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/BlendShapeSet.h"
#include "engine/core/Component.h"

namespace sky {

class SkinnedMesh : public Component {
 public:
  std::string mesh;      ///< procedural mesh name
  std::string material;  ///< material name from the scene's materials

  std::vector<BlendShape> blendShapes() const { return shapes_.shapes(); }
  /// Replaces the blend shapes; weights are clamped to [0, 100].
  void SetBlendShapes(std::vector<BlendShape> shapes);

  int blendShapeCount() const { return shapes_.count(); }
  /// The first shape of that name, or -1.
  int GetBlendShapeIndex(std::string_view name) const { return shapes_.IndexOf(name); }
  /// Percent. An index the mesh does not have logs an error and reads 0.
  float GetBlendShapeWeight(int index) const;
  /// Percent, clamped to [0, 100]. An index the mesh does not have logs an error and does nothing.
  void SetBlendShapeWeight(int index, float weight);
  const BlendShapeSet& blendShapeSet() const { return shapes_; }

  static void Register();

 private:
  void ReportBadIndex(int index) const;

  BlendShapeSet shapes_;
};

}  // namespace sky
