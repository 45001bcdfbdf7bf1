#pragma once
// What the renderer draws, as scene data. Headless runs keep and change it; only the renderer
// back end turns it into pixels.
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Component.h"

namespace sky {

/// A procedural mesh drawn with a named material.
class MeshRenderer : public Component {
 public:
  std::string mesh;      ///< procedural mesh name ("cube", "sphere", "capsule", "plane", ...)
  std::string material;  ///< a name from the scene's "materials"
};

/// The view the scene is drawn from: the object's pose, looking along its forward.
class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  ///< degrees, vertical
  float near = 0.1f;          ///< units to the near clip plane
  float far = 500.0f;         ///< units to the far clip plane
};

/// The one directional light; the object's forward is the light's direction.
class Light : public Component {
 public:
  Color color{};
  float intensity = 1.0f;  ///< multiplier of the colour
};

void RegisterRenderTypes();

}  // namespace sky
