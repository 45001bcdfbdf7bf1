#include "engine/render/SceneToClip.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace sky {

glm::mat4 ViewMatrix(const ViewPose& view) {
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), view.position) * glm::mat4_cast(view.rotation);
  return glm::inverse(world);
}

glm::mat4 ProjectionMatrix(const ViewPose& view, float aspect) {
  return glm::perspectiveLH_NO(view.fieldOfView * math::kDeg2Rad, aspect, view.near, view.far);
}

glm::mat4 LightViewProjection(const SunLight& light, vec3 focus, float radius, int texels) {
  const vec3 direction = glm::length(light.direction) > 0.0f ? glm::normalize(light.direction) : -math::kUp;
  // Any up that is not along the light will do; straight down takes +z.
  const vec3 up = std::abs(direction.y) > 0.99f ? math::kForward : math::kUp;
  const glm::mat4 view = glm::lookAtLH(focus - direction * (radius * 2.0f), focus, up);
  glm::mat4 projection = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, radius * 4.0f);
  // Where the world's origin falls on the map, in texels: shift the box so it falls on a texel
  // corner, whatever the focus.
  const glm::vec4 origin = projection * view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  const float half = static_cast<float>(texels) * 0.5f;
  const glm::vec2 texel(origin.x * half, origin.y * half);
  const glm::vec2 offset = (glm::round(texel) - texel) / half;
  projection[3][0] += offset.x;
  projection[3][1] += offset.y;
  return projection * view;
}

}  // namespace sky
