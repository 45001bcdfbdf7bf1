/*
 * Supplies one draw item for the object's SkinnedMesh on each collection, or none without that
 * component. A mesh name with no morph data goes out by name, to be drawn plain; otherwise the
 * item points at geometry morphed by the current weights. That geometry is a cache kept in mutable
 * members, so the const draw call can refresh it.
 */
#include "engine/anim/BlendShapeMesh.h"

#include "engine/anim/MorphMesh.h"
#include "engine/anim/ObjectMatrix.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"

namespace sky {

namespace {
bool SameShapes(const std::vector<BlendShape>& a, const std::vector<BlendShape>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].weight != b[i].weight) return false;
  return true;
}
}  // namespace

void BlendShapeMesh::Awake() { mesh_ = object().GetComponent<SkinnedMesh>(); }

void BlendShapeMesh::Start() {
  // Again now that every component exists, whatever their order in the file.
  if (!mesh_) mesh_ = object().GetComponent<SkinnedMesh>();
  if (!mesh_)
    Log::Warning("BlendShapeMesh on '" + object().name() + "': no SkinnedMesh on its object; nothing is drawn");
}

void BlendShapeMesh::CollectDrawItems(std::vector<DrawItem>& out) const {
  const SkinnedMesh* mesh = mesh_.get();
  if (!mesh) return;
  DrawItem item;
  item.world = ObjectToScene(object().transform());
  item.material = mesh->material;
  const MorphMesh* morph = FindMorphMesh(mesh->mesh);
  if (!morph) {
    // Drawn unmorphed, as a plain mesh of that name.
    if (warnedMesh_ != mesh->mesh) {
      // Only the last name warned about is kept: the same mesh warns once however many frames it
      // is drawn, while switching A, B, A warns three times.
      warnedMesh_ = mesh->mesh;
      std::string known;
      for (const MorphMesh& m : MorphMeshes()) known += (known.empty() ? "" : ", ") + m.name;
      Log::Warning("BlendShapeMesh on '" + object().name() + "': SkinnedMesh.mesh \"" + mesh->mesh +
                   "\" has no blend shapes (meshes with them: " + known + "); drawn without morphing");
    }
    item.mesh = mesh->mesh;
    out.push_back(std::move(item));
    return;
  }
  const std::vector<BlendShape>& shapes = mesh->blendShapeSet().shapes();
  if (morphedMesh_ != mesh->mesh || geometry_.positions.empty() || !SameShapes(shapes, morphedShapes_)) {
    morph->Morph(shapes, geometry_);
    morphedMesh_ = mesh->mesh;
    morphedShapes_ = shapes;
  }
  // The item borrows this component's cache, so it must be used before the component goes away or
  // a later collection morphs again into the same buffer.
  item.geometry = &geometry_;
  out.push_back(std::move(item));
}

void BlendShapeMesh::Register() { Registry::Instance().Type<BlendShapeMesh>("BlendShapeMesh"); }

}  // namespace sky
