#pragma once
// What one frame of the 3D scene draws, read from the scene: the camera, the light and every
// shape with its resolved colour. Pure data, built on the main thread before the GL back end
// draws it; the back end never walks the scene itself.
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/core/Color.h"
#include "engine/core/Math.h"
#include "engine/render/DrawItem.h"

namespace sky {

class Scene;
class Transform;
struct SceneSettings;

struct Material {
  Color color{0.5f, 0.5f, 0.5f, 1.0f};  ///< linear; a < 1 draws translucent
  float emissive = 0.0f;               ///< 0..1: share of the colour shown regardless of light
};

struct ViewPose {
  vec3 position{0.0f, 4.0f, -8.0f};
  quat rotation = math::FromEuler({20.0f, 0.0f, 0.0f});  ///< forward is the view direction
  float fieldOfView = 60.0f;  ///< degrees, vertical
  float near = 0.1f;  ///< units
  float far = 500.0f;
};

struct SunLight {
  /// Where the light travels: a soft sun from above and in front of a camera looking along +z
  /// when the scene has no Light.
  vec3 direction = glm::normalize(vec3(-0.35f, -0.8f, 0.5f));
  Color color{1.0f, 0.97f, 0.9f, 1.0f};
  float intensity = 1.0f;
};

struct ShapeToDraw {
  const MeshData* mesh = nullptr;
  glm::mat4 world{1.0f};
  Color color{};
  float emissive = 0.0f;
  float viewDistance = 0.0f;  ///< from the camera to the shape's origin (translucent order)
};

struct SceneDrawList {
  ViewPose view;
  bool hasCamera = false;
  SunLight light;
  std::vector<ShapeToDraw> opaque;
  std::vector<ShapeToDraw> translucent;  ///< farthest first
};

/// Builds draw lists; remembers which unknown meshes and materials it has already warned about,
/// so each is named once.
class SceneDrawCollector {
 public:
  void Collect(const Scene& scene, SceneDrawList& out);

  /// The scene's material of that name; an unknown one warns once and reads neutral grey, as
  /// does an empty name (without a warning).
  Material FindMaterial(const std::string& name);

 private:
  void AddShape(SceneDrawList& out, const std::string& mesh, const MeshData* geometry, const glm::mat4& world,
                const Color& color, float emissive);
  void LoadMaterials(const SceneSettings* settings);

  const SceneSettings* materialsFrom_ = nullptr;
  std::size_t materialsSeen_ = 0;
  std::unordered_map<std::string, Material> materials_;
  std::set<std::string, std::less<>> warnedMeshes_;
  std::set<std::string, std::less<>> warnedMaterials_;
  std::vector<DrawItem> items_;  ///< reused between frames
};

/// Model to scene space of an object's transform, parents included.
glm::mat4 WorldMatrix(const Transform& transform);

}  // namespace sky
