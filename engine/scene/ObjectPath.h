#pragma once
// Paths into a live scene, as the simulator's watches and scripts write them:
//   #id.position  #id.localPosition  #id.localScale  #id.rotation  #id.localRotation
//   #id.active  #id.parent  #id.name  #id.tag
//   #id/Type.field   #id/Type.field[2].member   #id/Animator.NAME (a type's extra members)
#include <string>

#include <nlohmann/json.hpp>

namespace sky {

class Scene;

/// Reads the value at path as JSON (vectors as arrays, enumerations by name).
bool ReadPath(Scene& scene, const std::string& path, nlohmann::json& out, std::string& error);
/// Writes a value at path; run-time state included (the simulator may set anything).
bool WritePath(Scene& scene, const std::string& path, const nlohmann::json& value, std::string& error);
/// Runs "#id/Type.Operation" or "#id/Type.Operation(ARG)".
bool CallOperation(Scene& scene, const std::string& binding, std::string& error);
/// Checks that a path names something (without reading it), for validating scripts up front.
bool CheckPath(Scene& scene, const std::string& path, std::string& error);

}  // namespace sky
