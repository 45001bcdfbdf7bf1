#include "engine/render/RenderComponents.h"

#include "engine/scene/Registry.h"

namespace sky {

void RegisterRenderTypes() {
  Registry& r = Registry::Instance();
  r.Type<MeshRenderer>("MeshRenderer").Field("mesh", &MeshRenderer::mesh).Field("material", &MeshRenderer::material);
  r.Type<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("near", &Camera::near)
      .Field("far", &Camera::far);
  r.Type<Light>("Light").Field("color", &Light::color).Field("intensity", &Light::intensity);
}

}  // namespace sky
