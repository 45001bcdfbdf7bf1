#pragma once
// An object's model-to-scene matrix, as draw items carry it.
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "engine/core/Transform.h"

namespace sky {

inline glm::mat4 ObjectToScene(const Transform& t) {
  return glm::scale(glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation()), t.lossyScale());
}

}  // namespace sky
