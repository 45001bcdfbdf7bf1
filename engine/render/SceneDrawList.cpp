/*
 * Turns the scene's components into one frame's flat draw list. Collect refreshes the material
 * table, takes the first active camera and light, then passes mesh renderers, skinned meshes and
 * draw sources through AddShape, which finds the geometry and files each shape as opaque or
 * translucent. The camera has to be read before the shapes, since their view distance is measured
 * from it, and the translucent list is sorted last. Material table, warning sets and item buffer
 * live on in the collector between frames.
 */
#include "engine/render/SceneDrawList.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/ProceduralMesh.h"
#include "engine/render/RenderComponents.h"
#include "engine/scene/SceneSettings.h"

namespace sky {

namespace {

// A disabled draw source does not count, so switching it off brings the skinned mesh's named mesh
// back.
bool HasDrawSource(const SceneObject& o) {
  for (const auto& c : o.components())
    if (c->isActiveAndEnabled() && dynamic_cast<const DrawSource*>(c.get())) return true;
  return false;
}

bool IsColor(const nlohmann::json& value) {
  if (!value.is_array() || value.size() < 3 || value.size() > 4) return false;
  return std::all_of(value.begin(), value.end(), [](const nlohmann::json& channel) { return channel.is_number(); });
}

// Call only after IsColor has passed: it indexes three channels unchecked, and get<float> throws
// on a string. Three channels give alpha 1.
Color ReadColor(const nlohmann::json& value) {
  return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), value.size() == 4 ? value[3].get<float>() : 1.0f};
}

}  // namespace

// Recurses to the root, so each ancestor's matrix is applied after the child's own scale, rotation
// and translation. Under an unrotated parent at x = 10 with scale 2, a child at local x = 1 lands
// at 10 + 2 * 1 = 12.
glm::mat4 WorldMatrix(const Transform& t) {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation());
  local = glm::scale(local, t.localScale());
  return t.parent() ? WorldMatrix(*t.parent()) * local : local;
}

void SceneDrawCollector::LoadMaterials(const SceneSettings* settings) {
  const std::size_t count = settings ? settings->materials.size() : 0;
  if (settings == materialsFrom_ && count == materialsSeen_) return;
  materialsFrom_ = settings;
  materialsSeen_ = count;
  materials_.clear();
  if (!settings) return;
  for (auto it = settings->materials.begin(); it != settings->materials.end(); ++it) {
    Material m;
    if (!it.value().is_object()) {
      Log::Warning("Render: material \"" + it.key() + "\" is not an object of {color, emissive}; drawn grey");
    } else {
      const auto& fields = it.value();
      if (fields.contains("color")) {
        if (IsColor(fields["color"])) m.color = ReadColor(fields["color"]);
        else Log::Warning("Render: material \"" + it.key() + "\": color must be [r, g, b] or [r, g, b, a]; drawn grey");
      }
      // Clamped to 0..1; a value that is not a number is passed over silently and leaves 0.
      if (fields.contains("emissive") && fields["emissive"].is_number())
        m.emissive = std::clamp(fields["emissive"].get<float>(), 0.0f, 1.0f);
    }
    materials_[it.key()] = m;
  }
}

Material SceneDrawCollector::FindMaterial(const std::string& name) {
  if (auto it = materials_.find(name); it != materials_.end()) return it->second;
  // No material named at all is the plain grey default, not a mistake to warn about.
  if (!name.empty() && warnedMaterials_.insert(name).second) Log::Warning("Render: unknown material \"" + name + "\"; drawn grey");
  return Material{};
}

void SceneDrawCollector::AddShape(SceneDrawList& out, const std::string& mesh, const MeshData* geometry,
                                  const glm::mat4& world, const Color& color, float emissive) {
  // Geometry handed in wins over the name, which then is not even looked up.
  if (!geometry) {
    geometry = FindProceduralMesh(mesh);
    if (!geometry) {
      if (warnedMeshes_.insert(mesh).second) Log::Warning("Render: unknown mesh \"" + mesh + "\"; not drawn");
      return;
    }
  }
  if (geometry->indices.empty()) return;
  // world[3] is the translation column, so the distance runs to the shape's origin, not to its
  // nearest point. The pointer is stored, not the geometry, which therefore has to outlive the
  // list.
  ShapeToDraw shape{geometry, world, color, emissive, glm::distance(vec3(world[3]), out.view.position)};
  (color.a < 1.0f ? out.translucent : out.opaque).push_back(shape);
}

void SceneDrawCollector::Collect(const Scene& scene, SceneDrawList& out) {
  out = SceneDrawList{};
  LoadMaterials(scene.GetService<SceneSettings>());

  for (Camera* camera : scene.FindComponents<Camera>()) {
    if (!camera->isActiveAndEnabled()) continue;
    const Transform& t = camera->transform();
    out.view = ViewPose{t.position(), t.rotation(), camera->fieldOfView, camera->near, camera->far};
    out.hasCamera = true;
    break;
  }
  for (Light* light : scene.FindComponents<Light>()) {
    if (!light->isActiveAndEnabled()) continue;
    out.light = SunLight{light->transform().forward(), light->color, light->intensity};
    break;
  }

  for (MeshRenderer* r : scene.FindComponents<MeshRenderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    const Material m = FindMaterial(r->material);
    AddShape(out, r->mesh, nullptr, WorldMatrix(r->transform()), m.color, m.emissive);
  }
  // Until something draws a skinned mesh's real geometry beside it, it shows as its named mesh.
  for (SkinnedMesh* s : scene.FindComponents<SkinnedMesh>()) {
    if (!s->isActiveAndEnabled() || HasDrawSource(s->object())) continue;
    const Material m = FindMaterial(s->material);
    AddShape(out, s->mesh, nullptr, WorldMatrix(s->transform()), m.color, m.emissive);
  }
  for (DrawSource* source : scene.FindComponents<DrawSource>()) {
    const auto* component = dynamic_cast<const Component*>(source);
    if (component && !component->isActiveAndEnabled()) continue;
    items_.clear();
    source->CollectDrawItems(items_);
    for (const DrawItem& item : items_) {
      Color color = item.color;
      float emissive = item.emissive;
      // A named material replaces both the item's colour and its emissive, even when the name is
      // unknown and yields grey.
      if (!item.material.empty()) {
        const Material m = FindMaterial(item.material);
        color = m.color;
        emissive = m.emissive;
      }
      AddShape(out, item.mesh, item.geometry, item.world, color, emissive);
    }
  }
  // Blending needs far shapes drawn first. Opaque ones keep their collection order, as the depth
  // test sorts them out.
  std::sort(out.translucent.begin(), out.translucent.end(),
            [](const ShapeToDraw& a, const ShapeToDraw& b) { return a.viewDistance > b.viewDistance; });
}

}  // namespace sky
