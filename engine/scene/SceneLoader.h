#pragma once
// Loads JSON scene files (comments allowed) into a Scene. A bad file fails as a whole with the
// file, the JSON path and the reason; nothing of it is created.
#include <string>

#include <nlohmann/json.hpp>

namespace sky {

class Scene;

struct LoadResult {
  bool ok = false;
  std::string error;  ///< "FILE: at /objects/2/components/0/size: expected ..., found ..."
  explicit operator bool() const { return ok; }
};

class SceneLoader {
 public:
  static constexpr size_t kMaxFileBytes = 32u << 20;  ///< larger files are refused, not read

  /// Adds the file's objects to the scene (the first scene, or more objects into it).
  static LoadResult LoadFile(Scene& scene, const std::string& path);
  /// Replaces the scene's objects with the file's, keeping objects kept across loads. On failure
  /// the current objects stay as they were.
  static LoadResult LoadNextFile(Scene& scene, const std::string& path);
  /// Same from JSON text; `name` stands in for the file name in errors.
  static LoadResult LoadText(Scene& scene, const std::string& text, const std::string& name, bool replace = false);
};

/// Values of a scene file (and of the other JSON the game reads through ParseJsonText) nest at
/// most this deep; a deeper file is refused while it is parsed.
inline constexpr size_t kMaxJsonDepth = 100;

/// Reads a whole file, refusing files larger than maxBytes. False with a reason on failure.
bool ReadFileCapped(const std::string& path, size_t maxBytes, std::string& out, std::string& error);
/// Parses JSON with comments; on a syntax error gives "line L, column C: reason", and values
/// nested deeper than kMaxJsonDepth are refused.
bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string& error);

}  // namespace sky
