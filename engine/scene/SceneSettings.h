#pragma once
// Scene-wide settings read from the top of a scene file.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace sky {

struct SceneSettings {
  std::string file;                               ///< the scene file it came from
  float fixedDeltaTime = 0.02f;                   ///< s per physics step
  vec3 gravity{0.0f, -9.81f, 0.0f};               ///< units/s²
  std::vector<std::string> layers{"Default"};     ///< layer names; index = layer number
  nlohmann::json materials = nlohmann::json::object();  ///< name -> {color, ...}, for the renderer
  nlohmann::json settings = nlohmann::json::object();   ///< deployment settings the scene carries

  /// Layer number by name, or -1.
  int LayerIndex(const std::string& name) const;
};

}  // namespace sky
