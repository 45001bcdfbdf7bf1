/*
 * Enters the mesh, camera and light components in the shared registry, tying each string name to a
 * member pointer and a help text; a field left out of these chains is not registered here, so a
 * new one needs its own entry.
 */
#include "engine/render/RenderComponents.h"

#include "engine/scene/Registry.h"

namespace sky {

void RegisterRenderTypes() {
  Registry& r = Registry::Instance();
  r.Type<MeshRenderer>("MeshRenderer").Field("mesh", &MeshRenderer::mesh, "procedural mesh name (\"cube\", \"sphere\", \"capsule\", \"plane\", ...)").Field("material", &MeshRenderer::material, "a name from the scene's \"materials\"");
  r.Type<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView, "degrees, vertical")
      .Field("near", &Camera::near, "units to the near clip plane")
      .Field("far", &Camera::far, "units to the far clip plane");
  r.Type<Light>("Light").Field("color", &Light::color, "colour of the light").Field("intensity", &Light::intensity, "multiplier of the colour");
}

}  // namespace sky
