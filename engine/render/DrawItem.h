#pragma once
// What a component hands the renderer besides its MeshRenderer: a list of shapes to draw this
// frame. The procedural character and blend-shape props produce these; the GL back end draws
// them; headless runs never ask. Pure data: no GL here.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Color.h"

namespace sky {

/// Geometry made at run time (a morphed blend-shape mesh, a generated skin). Positions and
/// normals are in the owner's model space, scene convention (left-handed, y up). Whoever fills
/// it bumps `version` on every change so the renderer knows to upload it again.
struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;  ///< one per position
  std::vector<std::uint32_t> indices;  ///< triangles, clockwise seen from outside (left-handed)
  std::uint64_t version = 0;
};

/// One shape to draw. Either `mesh` names a procedural mesh ("box", "sphere", "capsule",
/// "cylinder", "cone", "torus", "ramp") or `geometry` points at geometry its source owns and
/// keeps alive until the next collect.
struct DrawItem {
  std::string mesh;                    ///< a procedural mesh name; ignored when geometry is set
  const MeshData* geometry = nullptr;  ///< run-time geometry owned by the source
  glm::mat4 world{1.0f};               ///< model to scene space (scene convention)
  std::string material;                ///< a scene material name; empty = use `color`
  Color color{};                       ///< used when `material` is empty; alpha < 1 is translucent
  float emissive = 0.0f;               ///< 0..1: how much the colour glows regardless of light
};

/// Implemented by components (alongside Component) that draw more than one MeshRenderer. The
/// renderer walks the active components of active objects and asks each DrawSource.
class DrawSource {
 public:
  virtual ~DrawSource() = default;
  virtual void CollectDrawItems(std::vector<DrawItem>& out) const = 0;
};

}  // namespace sky
