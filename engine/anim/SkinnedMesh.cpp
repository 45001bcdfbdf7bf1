/*
 * Stores a mesh's blend shapes and reads or writes their weights by index, with the data itself
 * held in one BlendShapeSet. Both weight accessors check the index first and share one error
 * report, so a bad index from a caller ends in a log line. Register exposes the same data to
 * scenes as a list of records.
 */
#include "engine/anim/SkinnedMesh.h"


#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"

namespace sky {

void SkinnedMesh::SetBlendShapes(std::vector<BlendShape> shapes) {
  // Clearing first makes this a full replacement, so an index obtained before the call may now
  // mean another shape or none.
  shapes_.Clear();
  for (const auto& s : shapes) shapes_.Add(s.name, s.weight);
}

void SkinnedMesh::ReportBadIndex(int index) const {
  Log::Error("SkinnedMesh on '" + object().name() + "': blendShapes has no index " + std::to_string(index) +
             " (it has " + std::to_string(shapes_.count()) + " shapes).");
}

float SkinnedMesh::GetBlendShapeWeight(int index) const {
  if (!shapes_.IsValidIndex(index)) {
    ReportBadIndex(index);
    return 0.0f;
  }
  return shapes_.GetWeight(index);
}

void SkinnedMesh::SetBlendShapeWeight(int index, float weight) {
  if (!shapes_.IsValidIndex(index)) {
    ReportBadIndex(index);
    return;
  }
  // The index is already known to be valid here, so a refusal concerns the weight value.
  if (!shapes_.SetWeight(index, weight))
    Log::Error("SkinnedMesh on '" + object().name() + "': blend-shape weight must be a number.");
}

void SkinnedMesh::Register() {
  RecordBuilder<BlendShape>().Field("name", &BlendShape::name, "the blend shape's name").Field("weight", &BlendShape::weight, "percent: 0 = base shape, 100 = fully morphed");
  Registry::Instance()
      .Type<SkinnedMesh>("SkinnedMesh")
      .Field("mesh", &SkinnedMesh::mesh, "procedural mesh name")
      .Field("material", &SkinnedMesh::material, "material name from the scene's materials")
      .Property("blendShapes", &SkinnedMesh::blendShapes, &SkinnedMesh::SetBlendShapes, FieldAccess::Editor,
                "the morph targets of the mesh, each {name, weight}");
}

}  // namespace sky
