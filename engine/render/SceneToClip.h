#pragma once
// The one place where the scene's left-handed space (x right, y up, z forward) meets GL's clip
// space. The view and projection are left-handed too, so no axis is flipped anywhere else: a
// triangle that is clockwise seen from outside in the scene is clockwise on screen, which the
// GL back end declares as the front face.
#include <glm/mat4x4.hpp>

#include "engine/render/SceneDrawList.h"

namespace sky {

glm::mat4 ViewMatrix(const ViewPose& view);
/// GL clip space (depth -1..1) for a viewport of width / height `aspect`.
glm::mat4 ProjectionMatrix(const ViewPose& view, float aspect);
/// The shadow map's view and projection: an orthographic box of half-size `radius` along the
/// light's direction, centred on `focus`. The box moves in whole texels of a `texels`-wide map,
/// so the shadows' edges stand still while the camera moves instead of shimmering.
glm::mat4 LightViewProjection(const SunLight& light, vec3 focus, float radius, int texels);

}  // namespace sky
